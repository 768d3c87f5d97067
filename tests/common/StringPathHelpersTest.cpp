// Segments, case, substring search and the backslash path helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/VantCommon.h"

namespace {

// A destination pre-filled with a marker, so that "untouched" is visible.
constexpr char kMarker[] = "untouched";

// Destination for one call of a helper. The marker is copied with its terminator, so Text() reads
// a valid string even when the helper writes nothing. Text() stops at the first zero byte, so
// bytes behind it are not compared.
struct Dst {
    char buf[64];
    Dst() { std::memcpy(buf, kMarker, sizeof kMarker); }
    std::string Text() const { return buf; }
};

// Only non-empty segments count: ",a,,b," has two and ",,," none. Separator 0 cannot occur inside
// the text, so "abc" is one segment. The '\xff' row needs a comparison of like types: where char
// is signed, that byte is -1 and would not equal 255.
TEST(StringHelpers, GetSegmentCount)
{
    struct Case {
        const char* text;
        char sep;
        int count;
    } cases[] = {
        {",a,,b,", ',', 2}, {"a", ',', 1},     {",,,", ',', 0}, {"", ',', 0},     {"a,b,c", ',', 3},
        {"a b  c ", ' ', 3}, {",a", ',', 1},   {"a,", ',', 1},  {"abc", 0, 1},    {"\x80\xff\x80", '\xff', 2},
    };
    for (const Case& c : cases) EXPECT_EQ(GetSegmentCount(c.text, c.sep), c.count) << c.text;
}

// The index counts non-empty segments from 0, as GetSegmentCount does, so index 1 of "x,,y" is
// "y". A result of 0 goes with an untouched destination, while a segment that is too long is cut
// and still gives 1.
TEST(StringHelpers, CutString)
{
    struct Case {
        const char* text;
        int size, index;
        int result;
        std::string dst;
    } cases[] = {
        {"x,,y", 64, 0, 1, "x"},
        {"x,,y", 64, 1, 1, "y"},
        {"x,,y", 64, 2, 0, kMarker},
        {"x,,y", 64, -1, 0, kMarker},
        {",a,,b,", 64, 1, 1, "b"},
        {"", 64, 0, 0, kMarker},
        {",,,", 64, 0, 0, kMarker},
        {"abcdef", 3, 0, 1, "ab"},       // cut to size - 1
        {"abcdef,g", 3, 0, 1, "ab"},
        {"abc,d", 1, 0, 1, ""},          // a separator ends it: empty and 1
        {"abc", 1, 0, 0, kMarker},       // the text ends it with nothing stored
        {"abc", 0, 0, 0, kMarker},       // size 0 writes nothing
        {"abc,d", 0, 0, 0, kMarker},
        {"abc,d", -5, 0, 0, kMarker},
    };
    for (const Case& c : cases) {
        Dst d;
        EXPECT_EQ(CutString(c.text, d.buf, c.size, c.index, ','), c.result) << c.text << " #" << c.index;
        EXPECT_EQ(d.Text(), c.dst) << c.text << " #" << c.index;
    }
}

// '`' and '{' stand directly before 'a' and after 'z', so a range check that is off by one shows
// here. The bytes from 0x80 up must stay as they are, whatever the locale treats as a letter.
TEST(StringHelpers, StrMakeUpperChangesOnlyAsciiLetters)
{
    char text[] = "abz AZ 09 !~[`{ \x80\xe4\xff";
    StrMakeUpper(text);
    EXPECT_STREQ(text, "ABZ AZ 09 !~[`{ \x80\xe4\xff");
}

// Both strings are lowered even when nothing is found, as "XXX" with "y" shows. An empty pattern
// gives -1, where strstr would report a match at the start. In "aab" the search for "ab" fails at
// 0 after one equal letter and must resume at 1.
TEST(StringHelpers, FindSubStringLowersBothInPlace)
{
    struct Case {
        const char* text;
        const char* pattern;
        int pos;
        const char* textAfter;
        const char* patternAfter;
    } cases[] = {
        {"Hello World", "WORLD", 6, "hello world", "world"},
        {"abc", "", -1, "abc", ""},
        {"", "a", -1, "", "a"},
        {"ab", "abc", -1, "ab", "abc"},       // a match never runs past the text
        {"aab", "AB", 1, "aab", "ab"},
        {"abab", "bab", 1, "abab", "bab"},
        {"xyz", "xyz", 0, "xyz", "xyz"},
        {"XXX", "y", -1, "xxx", "y"},
    };
    for (const Case& c : cases) {
        // The helper writes into both arguments, so it gets copies: the literals in the table must
        // not be modified.
        std::string text = c.text, pattern = c.pattern;
        EXPECT_EQ(FindSubString(&text[0], &pattern[0]), c.pos) << c.text << " / " << c.pattern;
        EXPECT_EQ(text, c.textAfter);
        EXPECT_EQ(pattern, c.patternAfter);
    }
}

// Keeps the last skip + 1 parts of the path: skip 1 turns "C:\\a\\b\\c.txt" into "b\\c.txt". That
// path has three backslashes, so skip 3 and above give all of it, and so does -1. The size
// includes the terminator: 4 leaves "c.t", and 1 writes nothing at all.
TEST(PathHelpers, MakeNakedNameIndex)
{
    struct Case {
        const char* path;
        int size, skip;
        std::string dst;
    } cases[] = {
        {"C:\\a\\b\\c.txt", 64, 0, "c.txt"},
        {"C:\\a\\b\\c.txt", 64, 1, "b\\c.txt"},
        {"C:\\a\\b\\c.txt", 64, 2, "a\\b\\c.txt"},
        {"C:\\a\\b\\c.txt", 64, 3, "C:\\a\\b\\c.txt"},  // at most n backslashes: whole path
        {"C:\\a\\b\\c.txt", 64, 5, "C:\\a\\b\\c.txt"},
        {"C:\\a\\b\\c.txt", 64, -1, "C:\\a\\b\\c.txt"},
        {"C:\\a\\b\\", 64, 0, kMarker},                 // empty part
        {"C:\\a\\b\\", 64, 1, "b\\"},
        {"", 64, 0, kMarker},
        {"c.txt", 64, 0, "c.txt"},
        {"a/b/c.txt", 64, 0, "a/b/c.txt"},              // '/' is no separator
        {"C:\\a\\b\\c.txt", 4, 0, "c.t"},
        {"C:\\a\\b\\c.txt", 1, 0, kMarker},
        {"C:\\a\\b\\c.txt", 0, 0, kMarker},
    };
    for (const Case& c : cases) {
        Dst d;
        MakeNakedNameIndex(c.path, d.buf, c.size, c.skip);
        EXPECT_EQ(d.Text(), c.dst) << c.path << " n" << c.skip << " size " << c.size;
    }
}

// Keeps everything up to and including the last backslash; without one the destination is
// untouched. Size 1 stores an empty string here, whereas MakeNakedNameIndex leaves the marker at
// that size.
TEST(PathHelpers, MakeNakedPath)
{
    struct Case {
        const char* path;
        int size;
        std::string dst;
    } cases[] = {
        {"C:\\a\\b.txt", 64, "C:\\a\\"}, {"b.txt", 64, kMarker},  {"", 64, kMarker},
        {"\\", 64, "\\"},                {"C:\\a\\b.txt", 3, "C:"}, {"C:\\a\\b.txt", 1, ""},
        {"C:\\a\\b.txt", 0, kMarker},    {"a/b", 64, kMarker},
    };
    for (const Case& c : cases) {
        Dst d;
        MakeNakedPath(c.path, d.buf, c.size);
        EXPECT_EQ(d.Text(), c.dst) << c.path << " size " << c.size;
    }
}

// The name ends at the first dot but the extension starts after the last one, so "archive.tar.gz"
// gives "archive" and "gz", and "tar" is in neither. At size 1 the two also differ: the name
// becomes empty, the extension stays untouched.
TEST(PathHelpers, FileNameWithoutAndWithExtension)
{
    struct Case {
        const char* name;
        int size;
        std::string noExt, ext;
    } cases[] = {
        {"archive.tar.gz", 64, "archive", "gz"},
        {"a.b.c", 64, "a", "c"},
        {"name.", 64, "name", kMarker},               // ends with its last dot
        {"noext", 64, "noext", kMarker},
        {".hidden", 64, "", "hidden"},
        {"", 64, "", kMarker},
        {"dir.v2\\file", 64, "dir", "v2\\file"},     // no look at backslashes
        {"archive.tar.gz", 4, "arc", "gz"},
        {"x.extension", 3, "x", "ex"},
        {"archive.tar.gz", 1, "", kMarker},
        {"archive.tar.gz", 0, kMarker, kMarker},
    };
    for (const Case& c : cases) {
        // Two buffers, so that text written by one helper cannot hide that the other wrote
        // nothing.
        Dst noExt, ext;
        GetFileNameNoExt(c.name, noExt.buf, c.size);
        GetFileNameExt(c.name, ext.buf, c.size);
        EXPECT_EQ(noExt.Text(), c.noExt) << c.name << " size " << c.size;
        EXPECT_EQ(ext.Text(), c.ext) << c.name << " size " << c.size;
    }
}

// The whole pathname must fit, not just the part that is kept: "C:\\data\\lib.idx" has 15
// characters and is refused at size 15, though "C:\\data\\" needs only 9 bytes. Without a
// backslash the full text comes back with 1, unlike MakeNakedPath. An empty pathname returns 0 yet
// still empties the destination.
TEST(PathHelpers, OuGetPathFromPathname)
{
    struct Case {
        const char* pathname;
        DWORD size;
        int result;
        std::string dst;
    } cases[] = {
        {"C:\\data\\lib.idx", 64, 1, "C:\\data\\"},
        {"C:\\data\\", 64, 1, "C:\\data\\"},
        {"lib.idx", 64, 1, "lib.idx"},
        {"", 64, 0, ""},
        {"\\lib.idx", 64, 1, "\\"},
        {"C:/data/lib.idx", 64, 1, "C:/data/lib.idx"},
        {"C:\\data\\lib.idx", 16, 1, "C:\\data\\"},     // length 15 fits in 16
        {"C:\\data\\lib.idx", 15, 0, kMarker},          // does not fit: refused whole
        {"C:\\data\\lib.idx", 0, 0, kMarker},
    };
    for (const Case& c : cases) {
        Dst d;
        EXPECT_EQ(OU_GetPathFromPathname(d.buf, c.size, c.pathname), c.result) << c.pathname;
        EXPECT_EQ(d.Text(), c.dst) << c.pathname << " size " << c.size;
    }
    Dst d;
    EXPECT_EQ(OU_GetPathFromPathname(nullptr, 64, "a\\b"), 0);
    EXPECT_EQ(OU_GetPathFromPathname(d.buf, 64, nullptr), 0);
    EXPECT_EQ(d.Text(), kMarker);
}

// These comparisons are between addresses, not texts: the result points just behind the last
// backslash of the argument, so it lives only as long as the argument does. "C:\\data\\" is 8
// characters long, which puts the result for a bare directory on its terminator.
TEST(PathHelpers, OuGetNameFromPathnamePointsIntoTheArgument)
{
    const char* full = "C:\\data\\lib.idx";
    EXPECT_EQ(OU_GetNameFromPathname(full), full + 8);
    const char* dir = "C:\\data\\";
    EXPECT_EQ(OU_GetNameFromPathname(dir), dir + 8);
    EXPECT_EQ(*OU_GetNameFromPathname(dir), 0);
    const char* bare = "lib.idx";
    EXPECT_EQ(OU_GetNameFromPathname(bare), bare);
    const char* empty = "";
    EXPECT_EQ(OU_GetNameFromPathname(empty), empty);
    EXPECT_EQ(OU_GetNameFromPathname(nullptr), nullptr);
}

// One destination serves all the calls, so the marker check at the end covers each helper that was
// given it.
TEST(StringHelpers, NullPointersAreNothingFound)
{
    Dst d;
    EXPECT_EQ(GetSegmentCount(nullptr, ','), 0);
    EXPECT_EQ(CutString(nullptr, d.buf, 64, 0, ','), 0);
    EXPECT_EQ(CutString("a", nullptr, 64, 0, ','), 0);
    // There is no result to check; returning without a crash is the test.
    StrMakeUpper(nullptr);
    // A writable array, because FindSubString lowers its arguments in place.
    char text[] = "A";
    EXPECT_EQ(FindSubString(nullptr, text), -1);
    EXPECT_EQ(FindSubString(text, nullptr), -1);
    MakeNakedNameIndex(nullptr, d.buf, 64, 0);
    MakeNakedPath(nullptr, d.buf, 64);
    GetFileNameNoExt(nullptr, d.buf, 64);
    GetFileNameExt(nullptr, d.buf, 64);
    EXPECT_EQ(d.Text(), kMarker);
}

}  // namespace
