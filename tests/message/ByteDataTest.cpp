// CVantByteData: payload layout, the append limit, reads past the data, the
// string reader and the size and cursor rules.
#include <cstring>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "message/VantMessage.h"
#include "support/VantTestSupport.h"

namespace {

// The length comes from GetSize because payloads hold zero bytes, which would end a plain C string
// early.
std::string Bytes(CVantByteData& d) { return std::string(d.GetData(), static_cast<size_t>(d.GetSize())); }

std::string Hex(const std::string& s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The bytes are taken as unsigned: a signed 0xff would shift to a negative index into the
    // digits.
    for (unsigned char c : s) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Adds the bytes by count, so embedded zeros are kept and no terminator is appended. More than 600
// bytes would be dropped whole and leave the data empty.
CVantByteData WithRaw(const std::string& bytes)
{
    CVantByteData d;
    d.Add(bytes.data(), static_cast<int>(bytes.size()));
    return d;
}

}  // namespace

TEST(ByteData, EachValueIsPackedLittleEndianWithoutGaps)
{
    // Values carry no type tag, length or padding. A string is stored with its terminator, so the
    // first case takes 4 + 3 + 2 = 9 bytes and the short starts at the odd offset 7.
    struct Case {
        const char* name;
        void (*add)(CVantByteData&);
        const char* hex;
    } cases[] = {
        {"int, string, short", [](CVantByteData& d) { d.Add(1); d.Add("ab"); d.Add(short{2}); },
         "01 00 00 00 61 62 00 02 00"},
        {"char", [](CVantByteData& d) { d.Add('z'); }, "7a"},
        {"bool", [](CVantByteData& d) { d.Add(true); d.Add(false); }, "01 00"},
        {"negative short", [](CVantByteData& d) { d.Add(short{-2}); }, "fe ff"},
        {"negative int", [](CVantByteData& d) { d.Add(-2); }, "fe ff ff ff"},
        {"unsigned", [](CVantByteData& d) { d.Add(DWORD{0xAABBCCDDu}); }, "dd cc bb aa"},
        {"float", [](CVantByteData& d) { d.Add(1.0f); }, "00 00 80 3f"},
        {"empty string", [](CVantByteData& d) { d.Add(""); }, "00"},
        {"raw block", [](CVantByteData& d) { d.Add("\x00\x01\xff", 3); }, "00 01 ff"},
        {"nothing from null or negative", [](CVantByteData& d) {
             // The casts choose between the string overload and the block overload, so null is
             // tried on both.
             d.Add(static_cast<const char*>(nullptr));
             d.Add(static_cast<const void*>(nullptr), 4);
             d.Add("abc", -1);
             d.Add("abc", 0);
         }, ""},
    };
    for (const Case& c : cases) {
        CVantByteData d;
        c.add(d);
        EXPECT_EQ(Hex(Bytes(d)), c.hex) << c.name;
    }
}

TEST(ByteData, AppendsThatWouldPassTheCapacityAreDroppedWhole)
{
    const std::string s599(599, 'x'), s600(600, 'x'), b600(600, 'b'), b601(601, 'b');
    // The capacity is 600 bytes and a string's terminator counts: 599 characters fill it, 600
    // would need 601. The huge count starts at size 1, where adding 0x7FFFFFFF to the size would
    // overflow an int, and it must still be refused.
    struct Case {
        const char* name;
        int prefill;  // raw bytes added first
        // A std::function, since some of these lambdas capture the strings above and could not
        // become plain function pointers.
        std::function<void(CVantByteData&)> add;
        int size;  // size afterwards
    } cases[] = {
        {"600-byte block fits", 0, [&](CVantByteData& d) { d.Add(b600.data(), 600); }, 600},
        {"601-byte block dropped", 0, [&](CVantByteData& d) { d.Add(b601.data(), 601); }, 0},
        {"full: char dropped", 600, [](CVantByteData& d) { d.Add('c'); }, 600},
        {"full: bool dropped", 600, [](CVantByteData& d) { d.Add(true); }, 600},
        {"full: empty string dropped", 600, [](CVantByteData& d) { d.Add(""); }, 600},
        {"599 characters fit", 0, [&](CVantByteData& d) { d.Add(s599.c_str()); }, 600},
        {"600 characters dropped", 0, [&](CVantByteData& d) { d.Add(s600.c_str()); }, 0},
        {"int into 3 free bytes dropped", 597, [](CVantByteData& d) { d.Add(7); }, 597},
        {"float into 3 free bytes dropped", 597, [](CVantByteData& d) { d.Add(1.5f); }, 597},
        {"short still fits after a dropped int", 597, [](CVantByteData& d) { d.Add(7); d.Add(short{9}); }, 599},
        {"huge count dropped", 1, [](CVantByteData& d) { d.Add("x", 0x7FFFFFFF); }, 1},
    };
    for (const Case& c : cases) {
        CVantByteData d;
        const std::string fill(static_cast<size_t>(c.prefill), 'p');
        d.Add(fill.data(), c.prefill);
        c.add(d);
        EXPECT_EQ(d.GetSize(), c.size) << c.name;
    }
    // What follows a dropped value lies right behind the earlier ones.
    CVantByteData d = WithRaw(std::string(597, 'p'));
    // Needs 4 bytes where 3 are free, so nothing is stored and the size stays 597. The short then
    // takes offsets 597 and 598, low byte first.
    d.Add(7);
    d.Add(short{0x0102});
    EXPECT_EQ(Hex(Bytes(d).substr(597)), "02 01");
}

TEST(ByteData, TypedReadsRoundTripAndGiveZeroPastTheData)
{
    CVantByteData d;
    d.Add('q');
    d.Add(true);
    d.Add(short{-12345});
    d.Add(-7);
    d.Add(DWORD{0xFFFFFFFEu});
    d.Add(-2.5f);
    // The reads follow the order of the adds. Nothing in the data tells a reader which type comes
    // next, so another order would give wrong values without an error.
    EXPECT_EQ(d.GetChar(), 'q');
    EXPECT_TRUE(d.GetBool());
    EXPECT_EQ(d.GetShort(), -12345);
    EXPECT_EQ(d.GetLong(), -7);
    EXPECT_EQ(d.GetDWORD(), 0xFFFFFFFEu);
    EXPECT_EQ(d.GetFLOAT(), -2.5f);
    // Everything read: every reader gives 0.
    EXPECT_EQ(d.GetChar(), 0);
    EXPECT_FALSE(d.GetBool());
    EXPECT_EQ(d.GetShort(), 0);
    EXPECT_EQ(d.GetLong(), 0);
    EXPECT_EQ(d.GetDWORD(), 0u);
    EXPECT_EQ(d.GetFLOAT(), 0.0f);

    // With fewer bytes left than a reader needs, it gives 0 and the cursor
    // stays: the byte that is left is still there for a narrower read.
    struct Case {
        const char* name;
        int left;
        bool (*readsZero)(CVantByteData&);
    } cases[] = {
        {"short, 1 left", 1, [](CVantByteData& d) { return d.GetShort() == 0; }},
        {"long, 3 left", 3, [](CVantByteData& d) { return d.GetLong() == 0; }},
        {"dword, 2 left", 2, [](CVantByteData& d) { return d.GetDWORD() == 0; }},
        {"float, 3 left", 3, [](CVantByteData& d) { return d.GetFLOAT() == 0.0f; }},
    };
    for (const Case& c : cases) {
        // The filler is nonzero, so a reader that used the few bytes left would not give 0. Had it
        // moved the cursor past them, the GetChar below would not find 'A'.
        CVantByteData e = WithRaw(std::string(static_cast<size_t>(c.left), '\x41'));
        EXPECT_TRUE(c.readsZero(e)) << c.name;
        EXPECT_EQ(e.GetChar(), 'A') << c.name;
    }
    // Any nonzero byte is true.
    CVantByteData b = WithRaw("\x02");
    EXPECT_TRUE(b.GetBool());
}

TEST(ByteData, GetStrCopiesTerminatesAndSkipsWhatDoesNotFit)
{
    // The count of 7 takes in the terminator behind "abcdef"; the four bytes after it are the int
    // 42, low byte first.
    std::string abcdefInt = std::string("abcdef", 7) + std::string("\x2a\x00\x00\x00", 4);
    struct Case {
        const char* name;
        std::string payload;
        int size;          // destination size
        const char* text;  // expected destination
        // Counts the terminator where there is one: "ab" leaves the cursor at 3, and the six
        // letters cut to "ab" still leave it at 7.
        int cursor;        // cursor afterwards
    } cases[] = {
        {"fits", std::string("ab\0cd\0", 6), 10, "ab", 3},
        {"exactly fits", std::string("ab\0cd", 6), 3, "ab", 3},
        {"too long: rest skipped", abcdefInt, 3, "ab", 7},
        {"empty string", std::string("\0x", 2), 5, "", 1},
        {"no terminator at the end", "xyz", 10, "xyz", 3},
        {"no terminator, too long", "xyzw", 3, "xy", 4},
        {"size 1: empty, string skipped", std::string("abc\0d", 5), 1, "", 4},
        {"nothing left", "", 8, "", 0},
    };
    for (const Case& c : cases) {
        CVantByteData d = WithRaw(c.payload);
        char dst[16];
        // Filling with '#' keeps old memory from passing for a terminator that GetStr failed to
        // write.
        std::memset(dst, '#', sizeof dst);
        EXPECT_EQ(d.GetStr(dst, c.size), dst) << c.name;
        EXPECT_STREQ(dst, c.text) << c.name;
        char rest[64];
        // The cursor is measured by draining the data: Get returns how many bytes were left. For
        // the cut "abcdef" that is 11 - 7 = 4.
        EXPECT_EQ(d.Get(rest, sizeof rest), static_cast<int>(c.payload.size()) - c.cursor) << c.name;
    }
    // The value after a skipped string reads whole.
    CVantByteData d = WithRaw(abcdefInt);
    char dst[3];
    // Two characters and the terminator fill the buffer; "cdef" and its terminator are skipped,
    // which puts the cursor on the int.
    d.GetStr(dst, sizeof dst);
    EXPECT_EQ(d.GetLong(), 42);

    // A size below 1 or a null destination writes and moves nothing.
    CVantByteData e = WithRaw(std::string("ab\0", 3));
    char untouched[4] = "zzz";
    EXPECT_EQ(e.GetStr(untouched, 0), untouched);
    EXPECT_EQ(e.GetStr(untouched, -5), untouched);
    EXPECT_EQ(e.GetStr(nullptr, 4), nullptr);
    EXPECT_STREQ(untouched, "zzz");
    // All three bytes are still there, so none of the refused calls moved the cursor.
    EXPECT_EQ(e.Get(untouched, 4), 3);
}

TEST(ByteData, StringsOfEveryLengthRoundTrip)
{
    // Lengths and destination sizes around the word sizes the reader and
    // writer work in.
    for (int len = 0; len <= 70; ++len) {
        for (int size : {1, 2, 3, 4, 5, 8, 9, 16, 17, 31, 32, 33, 64, 100}) {
            std::string text;
            // The letters repeat every 26, not at a power of two, so a block copied to the wrong
            // place does not look right by chance.
            for (int i = 0; i < len; ++i) text += static_cast<char>('a' + i % 26);
            CVantByteData d;
            d.Add(text.c_str());
            // A capital never occurs in the text, so reading it back proves that the cursor
            // stopped right behind the terminator, even when the text was cut.
            d.Add('Z');
            ASSERT_EQ(d.GetSize(), len + 2);
            // The 8 extra bytes catch writes past the size that GetStr is told.
            std::vector<char> dst(static_cast<size_t>(size) + 8, '#');
            d.GetStr(dst.data(), size);
            // One byte goes to the terminator: 70 characters into 33 bytes keep 32, and a size of
            // 1 keeps none.
            const size_t kept = std::min<size_t>(static_cast<size_t>(len), static_cast<size_t>(size - 1));
            ASSERT_EQ(std::string(dst.data()), text.substr(0, kept)) << len << " into " << size;
            // Nothing is written past the terminator.
            ASSERT_EQ(std::string(dst.data() + kept + 1, dst.size() - kept - 1),
                      std::string(dst.size() - kept - 1, '#')) << len << " into " << size;
            ASSERT_EQ(d.GetChar(), 'Z') << len << " into " << size;
        }
    }
}

TEST(ByteData, GetCopiesWhatIsLeftUpToTheCount)
{
    // The steps share one object and depend on their order: after 4 bytes and two requests that
    // move nothing, asking for 100 gives the 6 that remain.
    CVantByteData d = WithRaw("0123456789");
    char buf[100];
    struct Step {
        int count;
        int got;
        const char* bytes;
    } steps[] = {{4, 4, "0123"}, {0, 0, ""}, {-3, 0, ""}, {100, 6, "456789"}, {1, 0, ""}};
    for (const Step& s : steps) {
        EXPECT_EQ(d.Get(buf, s.count), s.got) << s.count;
        // Get adds no terminator, so the count returned is the only limit to what may be read from
        // the buffer.
        EXPECT_EQ(std::string(buf, static_cast<size_t>(s.got)), s.bytes) << s.count;
    }
    CVantByteData e = WithRaw("ab");
    EXPECT_EQ(e.Get(nullptr, 2), 0);
    EXPECT_EQ(e.GetChar(), 'a');
}

TEST(ByteData, SetSizeKeepsBytesAndCursor)
{
    CVantByteData d;
    d.Add(0x11223344);
    d.Add(0x55667788);
    EXPECT_EQ(d.GetLong(), 0x11223344);
    for (int bad : {601, -1, 100000}) {
        EXPECT_FALSE(d.SetSize(bad)) << bad;
        EXPECT_EQ(d.GetSize(), 8) << bad;
    }
    // Below the cursor: every read gives 0 until ClearData.
    EXPECT_TRUE(d.SetSize(2));
    EXPECT_EQ(d.GetChar(), 0);
    char buf[8];
    EXPECT_EQ(d.Get(buf, 8), 0);
    EXPECT_STREQ(d.GetStr(buf, sizeof buf), "");
    // Growing again shows the bytes that were there; the cursor never moved.
    EXPECT_TRUE(d.SetSize(8));
    EXPECT_EQ(d.GetLong(), 0x55667788);
    EXPECT_TRUE(d.SetSize(600));
    EXPECT_EQ(d.GetSize(), 600);
    EXPECT_TRUE(d.SetSize(0));

    // SetSize(0) left the cursor at 8. Without ClearData the 'k' would be stored at offset 0 and
    // never be read.
    d.ClearData();
    EXPECT_EQ(d.GetSize(), 0);
    d.Add('k');
    EXPECT_EQ(d.GetChar(), 'k');
}

TEST(ByteData, CopiesCarryBytesSizeAndCursor)
{
    CVantByteData a;
    a.Add(5);
    a.Add(6);
    EXPECT_EQ(a.GetLong(), 5);
    CVantByteData b;
    // The earlier byte must disappear: assignment replaces the data, so the size is 8 and not 9.
    b.Add('z');
    b = a;
    EXPECT_EQ(b.GetSize(), 8);
    EXPECT_EQ(b.GetLong(), 6);
    // The read from b did not move the cursor of a, which is still at 4, so this copy also starts
    // with 6.
    CVantByteData c(a);
    EXPECT_EQ(c.GetLong(), 6);
    CVantByteData& self = c;
    c = self;
    EXPECT_EQ(c.GetSize(), 8);
    EXPECT_EQ(c.GetLong(), 0);  // the cursor was at 8
}
