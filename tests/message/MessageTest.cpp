// CVantMessage: unset values, copies, and the appending assignment.
#include <cstring>
#include <string>

#include "message/VantMessage.h"
#include "support/VantTestSupport.h"

using namespace vant_test;

namespace {

// Refusals of sprintf_ss go to a dated log in a folder of the test.
class LogFolder {
public:
    // Members are built before this body runs, so the folder exists when its path is set. The
    // fixed date makes the log's file name predictable.
    LogFolder() : m_date(2027, 3, 5) { Vant_SetLogPath(m_dir.Path().c_str()); }
    // The body runs before the members are destroyed, so the log path is changed while the folder
    // still exists.
    ~LogFolder() { Vant_SetLogPath(""); }
    std::string SprintfLog() const { return ReadFile(m_dir / "sprintf_ss_2027_03_05.log"); }

private:
    TempDir m_dir;
    FixedDate m_date;
};

// A count of 0 adds nothing; one above 600 would be dropped whole and leave the payload as it was.
void Fill(CVantMessage& m, int bytes, char c)
{
    const std::string s(static_cast<size_t>(bytes), c);
    m.m_ByteData.Add(s.data(), bytes);
}

void ExpectUnset(CVantMessage& m, const char* what)
{
    EXPECT_STREQ(m.GetIP(), "") << what;
    EXPECT_EQ(m.GetPort(), -1) << what;
    EXPECT_EQ(m.GetFromID(), 0xFFFFFFFFu) << what;
    EXPECT_EQ(m.m_ByteData.GetSize(), 0) << what;
    EXPECT_EQ(m.m_ByteData.GetChar(), 0) << what;
}

}  // namespace

TEST(Message, StartsAndClearsUnset)
{
    CVantMessage fresh;
    ExpectUnset(fresh, "default");

    CVantMessage array[3];
    for (CVantMessage& m : array) ExpectUnset(m, "array element");

    CVantMessage from(77);
    EXPECT_EQ(from.GetFromID(), 77u);
    EXPECT_EQ(from.GetPort(), -1);
    from.SetFromID(9);
    EXPECT_EQ(from.GetFromID(), 9u);

    CVantMessage used(5);
    std::strcpy(used.GetIP(), "10.0.0.1");
    used.m_nPort = 4000;
    used.m_ByteData.Add(3);
    // Moves the cursor to 1. If Clear kept it there, the 'a' added later at offset 0 would not be
    // read.
    used.m_ByteData.GetChar();
    used.Clear();
    ExpectUnset(used, "after Clear");
    used.m_ByteData.Add('a');
    EXPECT_EQ(used.m_ByteData.GetChar(), 'a');  // the cursor was reset too
}

TEST(Message, CopyConstructionCopiesEverything)
{
    CVantMessage a(42);
    std::strcpy(a.GetIP(), "192.168.100.200");
    a.m_nPort = 8080;
    a.m_ByteData.Add(1);
    a.m_ByteData.Add(2);
    // Leaves the cursor at 4, so the copy must go on with the second value.
    EXPECT_EQ(a.m_ByteData.GetLong(), 1);

    CVantMessage b(a);
    EXPECT_STREQ(b.GetIP(), "192.168.100.200");
    EXPECT_EQ(b.GetPort(), 8080);
    EXPECT_EQ(b.GetFromID(), 42u);
    EXPECT_EQ(b.m_ByteData.GetSize(), 8);
    EXPECT_EQ(b.m_ByteData.GetLong(), 2);  // the cursor came along
}

TEST(Message, AssignmentAppendsThePayloadAndTakesTheAddress)
{
    LogFolder logs;
    // The payload is appended whole or not at all: 300 + 300 just fits, 10 + 595 = 605 does not.
    // The IP, port and sender ID are taken over in either case.
    struct Case {
        const char* name;
        int target, source;  // payload bytes before
        int size;            // target payload afterwards
    } cases[] = {
        {"onto an empty message: a copy", 0, 7, 7},
        {"5 onto 10", 10, 5, 15},
        {"exactly full", 300, 300, 600},
        {"595 onto 10: dropped", 10, 595, 10},
        {"empty source", 10, 0, 10},
    };
    for (const Case& c : cases) {
        CVantMessage src(100);
        std::strcpy(src.GetIP(), "1.2.3.4");
        src.m_nPort = 1234;
        Fill(src, c.source, 's');
        src.m_ByteData.GetChar();  // the source's cursor plays no part

        CVantMessage dst(200);
        Fill(dst, c.target, 't');
        dst.m_ByteData.GetChar();  // this cursor stays at 1
        dst = src;
        EXPECT_STREQ(dst.GetIP(), "1.2.3.4") << c.name;
        EXPECT_EQ(dst.GetPort(), 1234) << c.name;
        EXPECT_EQ(dst.GetFromID(), 100u) << c.name;
        ASSERT_EQ(dst.m_ByteData.GetSize(), c.size) << c.name;
        const std::string expect = std::string(static_cast<size_t>(c.target), 't') +
                                   (c.size > c.target ? std::string(static_cast<size_t>(c.source), 's') : "");
        char rest[600];
        const int got = dst.m_ByteData.Get(rest, 600);
        // The target read one byte before the assignment, so one is missing from the front. An
        // empty target had nothing to read and its cursor is still at 0.
        EXPECT_EQ(std::string(rest, static_cast<size_t>(got)), expect.substr(c.target ? 1 : 0)) << c.name;
    }
    // A dropped payload leaves no entry in this log; only refused text does.
    EXPECT_EQ(logs.SprintfLog(), "");
}

TEST(Message, AssignmentRefusesAnIpTextThatDoesNotFit)
{
    LogFolder logs;
    CVantMessage src, dst;
    std::strcpy(dst.GetIP(), "old");

    std::strcpy(src.GetIP(), "1234567890123456789");  // 19 characters: the most that fit
    dst = src;
    EXPECT_STREQ(dst.GetIP(), "1234567890123456789");
    EXPECT_EQ(logs.SprintfLog(), "");

    // A host may leave all 20 bytes without a terminator: refused and
    // logged, never read past the buffer, the old text stays.
    std::strcpy(dst.GetIP(), "old");
    // Overwrites the terminator too, so the text has no end inside its 20 bytes.
    std::memset(src.GetIP(), '7', VANT_MESSAGE_IP_SIZE);
    src.m_nPort = 5;
    dst = src;
    EXPECT_STREQ(dst.GetIP(), "old");
    // The port is taken even though the IP text was refused, so the target now holds the old IP
    // with the new port.
    EXPECT_EQ(dst.GetPort(), 5);
    EXPECT_NE(logs.SprintfLog().find("77777777777777777777"), std::string::npos) << logs.SprintfLog();
}

TEST(Message, SelfAssignmentDoublesThePayload)
{
    LogFolder logs;
    CVantMessage m(3);
    std::strcpy(m.GetIP(), "::1");
    m.m_ByteData.Add("ab", 2);
    // There is no shortcut for self-assignment: the 2 bytes are appended to themselves and give 4.
    // The counted Add stored no terminator, so none stands between the halves.
    m = m;
    EXPECT_STREQ(m.GetIP(), "::1");
    EXPECT_EQ(m.GetFromID(), 3u);
    EXPECT_EQ(std::string(m.m_ByteData.GetData(), static_cast<size_t>(m.m_ByteData.GetSize())), "abab");
}
