// strcpy_ss, strcat_ss, sprintf_ss: results that fit are written whole,
// everything else is refused with 22, the destination untouched and the
// reason logged to the function's dated log.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "common/CommonTestSupport.h"

using vant_common_test::LogFolder;

namespace {

// Well above the length of every initial text, so the comparison after a refused call also covers
// bytes far behind the text.
constexpr size_t kGuard = 2048;  // destination buffer of every case

// One call that must be refused. The initial bytes are copied by their length and get no
// terminator of their own, so a case can present a destination that has none within its size; a
// case that needs one must include it, as std::string("ab", 3) does.
struct Refusal {
    const char* what;
    const char* function;                  // log name
    std::string initial;                   // destination bytes before the call
    std::function<int(char*)> call;        // gets the destination buffer
    std::string line;                      // the expected log line, without newline
};

TEST(BoundedStrings, RefusalsLeaveTheDestinationAndLogTheirReason)
{
    // Longer than the 1023 characters that the scratch buffer keeps, yet the expected line still
    // reports the full length of 2000. The text before the first q takes 63 characters, so the cut
    // at 1022 leaves 959 of them and drops the closing bracket.
    const std::string longText(2000, 'q');
    // Where several arguments are bad at once, the expected line shows which test comes first:
    // null destination, then size 0, then the source or format. The length cases sit right at the
    // limit, as the terminator needs a byte too: 3 + 2 characters do not fit a size of 5.
    const Refusal cases[] = {
        {"strcpy null destination before size 0", "strcpy_ss", "keep",
         [](char*) { return strcpy_ss(nullptr, 0, nullptr); }, "pDst is NULL"},
        {"strcpy size 0 before null source", "strcpy_ss", "keep",
         [](char* d) { return strcpy_ss(d, 0, nullptr); }, "_DstSize[0] is too small"},
        {"strcpy null source", "strcpy_ss", "keep", [](char* d) { return strcpy_ss(d, 8, nullptr); },
         "pSrc is NULL"},
        {"strcpy source of exactly size characters", "strcpy_ss", "keep",
         [](char* d) { return strcpy_ss(d, 4, "abcd"); }, "_DstSize[4] is too small for _SrcSize[4], pSrc[abcd]"},
        {"strcpy long source", "strcpy_ss", "keep", [](char* d) { return strcpy_ss(d, 1, "xyz"); },
         "_DstSize[1] is too small for _SrcSize[3], pSrc[xyz]"},
        {"strcat null destination", "strcat_ss", "keep", [](char*) { return strcat_ss(nullptr, 0, nullptr); },
         "pDst is NULL"},
        {"strcat size 0", "strcat_ss", "keep", [](char* d) { return strcat_ss(d, 0, nullptr); },
         "_DstSize[0] is too small"},
        {"strcat null source", "strcat_ss", "keep", [](char* d) { return strcat_ss(d, 9, nullptr); },
         "pSrc is NULL"},
        {"strcat lengths adding up to size", "strcat_ss", std::string("ab", 3), [](char* d) { return strcat_ss(d, 5, "cde"); },
         "_DstSize[5] is less than _SrcLen[3] + _DstLen[2], pSrc[cde] pDst[ab]"},
        {"strcat destination without terminator in its size", "strcat_ss", "WXYZ",
         [](char* d) { return strcat_ss(d, 4, ""); }, "_DstSize[4] is less than _SrcLen[0] + _DstLen[4], pSrc[] pDst[WXYZ]"},
        {"strcat full destination", "strcat_ss", "abc",
         [](char* d) { return strcat_ss(d, 3, "x"); }, "_DstSize[3] is less than _SrcLen[1] + _DstLen[3], pSrc[x] pDst[abc]"},
        {"sprintf null destination", "sprintf_ss", "keep", [](char*) { return sprintf_ss(nullptr, 0, nullptr); },
         "pDst is NULL"},
        {"sprintf size 0", "sprintf_ss", "keep", [](char* d) { return sprintf_ss(d, 0, nullptr); },
         "_DstSize[0] is too small"},
        {"sprintf null format", "sprintf_ss", "keep", [](char* d) { return sprintf_ss(d, 16, nullptr); },
         "_Format is NULL"},
        {"sprintf size above 1024, short text", "sprintf_ss", "keep", [](char* d) { return sprintf_ss(d, 1025, "x"); },
         "_DstSize[1025] is Larger than 1024"},
        {"sprintf size above 1024 is tested before the format", "sprintf_ss", "keep",
         [](char* d) { return sprintf_ss(d, 4096, "%s", std::string(3000, 'z').c_str()); },
         "_DstSize[4096] is Larger than 1024"},
        {"sprintf text one character too long shows the formatted text", "sprintf_ss", "keep",
         [](char* d) { return sprintf_ss(d, 5, "%d-%s", 12, "ab"); },
         "_DstSize[5] is too small for _SrcSize[5],  pFormatString[12-ab]"},
        // The formatted text is cut at 1023 characters in the scratch buffer,
        // and the log line at the dated log's 1022.
        {"sprintf text over 1023 characters", "sprintf_ss", "keep",
         [&](char* d) { return sprintf_ss(d, 1024, "%s", longText.c_str()); },
         ("_DstSize[1024] is too small for _SrcSize[2000],  pFormatString[" + std::string(1023, 'q') + "]")
             .substr(0, 1022)},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        // Created anew for each case and before the call, since the checks below expect one log
        // file holding one line.
        LogFolder log;
        char buf[kGuard];
        // Gives the bytes behind the initial text a known value, so the strcat cases without a
        // terminator run on into '#' and must stop at the size they were given.
        std::memset(buf, '#', sizeof buf);
        std::memcpy(buf, c.initial.data(), c.initial.size());
        char before[kGuard];
        std::memcpy(before, buf, sizeof buf);

        EXPECT_EQ(c.call(buf), 22);
        // Compares the whole buffer, not just the size passed to the call. For the null
        // destination cases it holds trivially, as their calls ignore the buffer.
        EXPECT_EQ(std::memcmp(buf, before, sizeof buf), 0) << "destination changed";
        EXPECT_EQ(log.Dated(c.function), vant_test::TextModeBytes(c.line + "\n"));
        EXPECT_EQ(log.Files().size(), 1u) << "only the refusing function's log is written";
    }
}

// One call that must succeed. Unlike in Refusal, the initial text is copied with its terminator,
// so strcat finds an end to append to.
struct Success {
    const char* what;
    std::string initial;
    std::function<int(char*)> call;
    std::string result;
};

TEST(BoundedStrings, ResultsThatFitAreWrittenWholeAndNothingIsLogged)
{
    // The tight cases fill the size exactly: "ab" and "cde" make 5 characters and a terminator for
    // a size of 6, and "%1023d" pads the 5 with 1022 spaces to fill 1024. Two cases read from the
    // destination itself; "<abc>" comes out only if the argument is read before its bytes are
    // overwritten.
    const Success cases[] = {
        {"strcpy source of size minus 1", "########", [](char* d) { return strcpy_ss(d, 5, "abcd"); }, "abcd"},
        {"strcpy empty source, size 1", "########", [](char* d) { return strcpy_ss(d, 1, ""); }, ""},
        {"strcpy into itself", "same", [](char* d) { return strcpy_ss(d, 8, d); }, "same"},
        {"strcat lengths adding up to size minus 1", "ab", [](char* d) { return strcat_ss(d, 6, "cde"); }, "abcde"},
        {"strcat empty onto empty", "", [](char* d) { return strcat_ss(d, 1, ""); }, ""},
        {"strcat has no upper size", "a", [](char* d) { return strcat_ss(d, 100000, "b"); }, "ab"},
        {"sprintf size 1024, short text", "###", [](char* d) { return sprintf_ss(d, 1024, "%s=%d", "n", 7); }, "n=7"},
        {"sprintf text of size minus 1", "###", [](char* d) { return sprintf_ss(d, 6, "%d-%s", 12, "ab"); }, "12-ab"},
        {"sprintf empty text, size 1", "###", [](char* d) { return sprintf_ss(d, 1, "%s", ""); }, ""},
        {"sprintf argument inside the destination", "abc", [](char* d) { return sprintf_ss(d, 16, "<%s>", d); },
         "<abc>"},
        {"sprintf 1023 characters", "", [](char* d) { return sprintf_ss(d, 1024, "%1023d", 5); },
         std::string(1022, ' ') + "5"},
    };
    for (const Success& c : cases) {
        SCOPED_TRACE(c.what);
        LogFolder log;
        // Larger than the 100000 passed in one strcat case, so the size stated there is really
        // available. Being static keeps it off the stack.
        static char buf[200000];
        // Refilling 4096 bytes is enough, because the longest result has 1023 characters and the
        // last byte checked is at 1024.
        std::memset(buf, '#', 4096);
        std::memcpy(buf, c.initial.c_str(), c.initial.size() + 1);
        EXPECT_EQ(c.call(buf), 0);
        EXPECT_EQ(std::string(buf), c.result);
        // The byte after the terminator must still be '#'. An initial text exactly one character
        // longer than the result would put its own terminator there and fail the check, so new
        // cases must avoid that length.
        EXPECT_EQ(buf[c.result.size() + 1], '#') << "written past the terminator";
        EXPECT_TRUE(log.Files().empty());
    }
}

TEST(BoundedStrings, EachRefusalAddsOneLine)
{
    // One folder spans all three calls, so the log must hold both refusals in order and nothing
    // from the success between them.
    LogFolder log;
    char buf[4] = "abc";
    EXPECT_EQ(strcpy_ss(buf, 2, "long"), 22);
    EXPECT_EQ(strcpy_ss(buf, sizeof buf, "ok"), 0);
    // The size passed counts, not the real size of the buffer. The text "ok" from the call before
    // must survive this refusal.
    EXPECT_EQ(strcpy_ss(buf, 3, "four"), 22);
    EXPECT_STREQ(buf, "ok");
    EXPECT_EQ(log.Dated("strcpy_ss"), vant_test::TextModeBytes("_DstSize[2] is too small for _SrcSize[4], pSrc[long]\n"
                                                           "_DstSize[3] is too small for _SrcSize[4], pSrc[four]\n"));
}

}  // namespace
