// The header and item records: defaults, flag rules, the version check and
// the exact bytes of both records.
#include <cstring>

#include "indexlib/IndexLibInternal.h"
#include "indexlib/IndexLibTestUtil.h"
#include "platform/PlatFile.h"

using namespace vant_test;
using namespace idxlib_test;

TEST(IndexLibHeader, DefaultsAndRawSize)
{
    SVantIndexLibHeader h;
    EXPECT_EQ(h.m_wMajorVersion, 1);
    EXPECT_EQ(h.m_wMinorVersion, 1);
    EXPECT_EQ(h.m_dwNumber, 0u);
    EXPECT_EQ(h.m_dwFlags, 0x2u);
    EXPECT_EQ(h.m_dwCustomFlags, 0u);
    EXPECT_EQ(h.GetLibRawSize(), 1160u);
    unsigned char bytes[1160];
    IdxLib_WriteHeader(h, bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 1160), HeaderBytes(HeaderSpec{}, 0));
    h.m_dwNumber = 3;
    // The raw size covers the item table as well as the header: 1160 bytes plus 3 records of 196
    // give 1748.
    EXPECT_EQ(h.GetLibRawSize(), 1748u);

    SVantIndexLibHeader v(0, 7);
    EXPECT_EQ(v.m_wMajorVersion, 0);
    EXPECT_EQ(v.m_wMinorVersion, 7);
}

TEST(IndexLibHeader, FlagRules)
{
    // Bit 0x1 is packed, 0x2 sorted and 0x4 stream. Packed and stream exclude each other, but not
    // evenly: setting stream on a packed header changes nothing, while setting packed takes the
    // stream bit away, so 0x6 becomes 0x3 and sorted stays.
    struct Case {
        const char* what;
        DWORD before;
        void (*op)(SVantIndexLibHeader&);
        DWORD after;
    } cases[] = {
        {"stream refused on packed", 0x1, [](SVantIndexLibHeader& h) { h.SetStreamLib(1); }, 0x1},
        {"stream set", 0x2, [](SVantIndexLibHeader& h) { h.SetStreamLib(1); }, 0x6},
        {"stream cleared", 0x6, [](SVantIndexLibHeader& h) { h.SetStreamLib(0); }, 0x2},
        {"packed clears stream", 0x6, [](SVantIndexLibHeader& h) { h.SetPacked(1); }, 0x3},
        {"packed cleared", 0x3, [](SVantIndexLibHeader& h) { h.SetPacked(0); }, 0x2},
        {"sorted cleared", 0x3, [](SVantIndexLibHeader& h) { h.SetSorted(0); }, 0x1},
        {"sorted set", 0x0, [](SVantIndexLibHeader& h) { h.SetSorted(1); }, 0x2},
    };
    for (const Case& c : cases) {
        SVantIndexLibHeader h;
        // Writing the field directly bypasses the setters, so a case can start from any mask.
        h.m_dwFlags = c.before;
        c.op(h);
        EXPECT_EQ(h.m_dwFlags, c.after) << c.what;
        // The getters give exactly 1 or 0, not the masked bit: a stream header answers 1, not 4.
        EXPECT_EQ(h.IsPacked(), (c.after & 1) ? 1 : 0) << c.what;
        EXPECT_EQ(h.IsSorted(), (c.after & 2) ? 1 : 0) << c.what;
        EXPECT_EQ(h.IsStreamLib(), (c.after & 4) ? 1 : 0) << c.what;
    }
}

TEST(IndexLibHeader, CustomFlagsTouchOnlyTheCustomField)
{
    SVantIndexLibHeader h;
    h.ModifyCustomFlag(0x1, 0x1);  // clearing comes first
    EXPECT_EQ(h.m_dwCustomFlags, 0x1u);
    h.SetCustomFlag(0x30, 1);
    EXPECT_EQ(h.m_dwCustomFlags, 0x31u);
    EXPECT_EQ(h.IsHaveCustomFlag(0x10), 1);
    // One shared bit is enough for a yes: 0x60 and 0x31 have 0x20 in common. The next line asks
    // for 0x40 alone and gets 0.
    EXPECT_EQ(h.IsHaveCustomFlag(0x40 | 0x20), 1);
    EXPECT_EQ(h.IsHaveCustomFlag(0x40), 0);
    h.SetCustomFlag(0x11, 0);
    EXPECT_EQ(h.m_dwCustomFlags, 0x20u);
    // The first argument is set and the second cleared, so 0x20 turns into 0x4.
    h.ModifyCustomFlag(0x4, 0x20);
    EXPECT_EQ(h.m_dwCustomFlags, 0x4u);
    // The value given replaces the whole field; the 0x4 from the step before is gone.
    h.ResetCustomFlag(0xABCD0000u);
    EXPECT_EQ(h.m_dwCustomFlags, 0xABCD0000u);
    EXPECT_EQ(h.m_dwFlags, 0x2u);
}

TEST(IndexLibHeader, VersionCheck)
{
    // A lower major version passes with any minor, so 0.65535 is valid against 1.1. With equal
    // majors the minor decides: 1.1 passes and 1.2 does not. A higher major fails even with minor
    // 0.
    struct Case {
        WORD major, minor;
        int valid;
    } cases[] = {{0, 7, 1}, {0, 0xFFFF, 1}, {1, 0, 1}, {1, 1, 1}, {1, 2, 0}, {2, 0, 0}, {0xFFFF, 0, 0}};
    for (const Case& c : cases) {
        SVantIndexLibHeader h(c.major, c.minor);
        EXPECT_EQ(h.IsValid(1, 1), c.valid) << c.major << "." << c.minor;
    }
    SVantIndexLibHeader h(3, 5);
    EXPECT_EQ(h.IsValid(3, 5), 1);
    // The minor 5 is above the 0 asked for, but it no longer counts once the major is lower.
    EXPECT_EQ(h.IsValid(4, 0), 1);
    EXPECT_EQ(h.IsValid(3, 4), 0);
}

TEST(IndexLibHeader, AssignmentCopiesEveryByte)
{
    SVantIndexLibHeader a(0, 9);
    a.m_dwNumber = 5;
    std::strcpy(a.m_szFolder, "items\\");
    a.m_dwFlags = 0x5;
    a.m_dwCustomFlags = 0x77;
    // Marks far apart in the reserved block show up an assignment that copies the named fields
    // only or stops short.
    a.m_byReserved[0] = 1;
    a.m_byReserved[1015] = 2;
    SVantIndexLibHeader b;
    b = a;
    unsigned char x[1160], y[1160];
    IdxLib_WriteHeader(a, x);
    IdxLib_WriteHeader(b, y);
    EXPECT_EQ(std::memcmp(x, y, 1160), 0);
    SVantIndexLibHeader c;
    // The bytes of the first header go through a read and a second write. This overwrites y, so
    // the last comparison checks the round trip and no longer the assignment.
    IdxLib_ReadHeader(x, c);
    IdxLib_WriteHeader(c, y);
    EXPECT_EQ(std::memcmp(x, y, 1160), 0);
}

TEST(IndexLibItem, DefaultsAndCopies)
{
    SVantIdxLibItem a;
    EXPECT_EQ(a.GetID(), 0u);
    EXPECT_STREQ(a.GetConstFileName(), "");
    EXPECT_EQ(a.m_dwSize, 0u);
    EXPECT_EQ(a.m_dwOffset, 0u);
    for (BYTE b : a.m_byReserved) EXPECT_EQ(b, 0);
    EXPECT_EQ(SVantIdxLibItem::GetItemDataSize(), 196u);

    std::strcpy(a.GetFileName(), "Sword.dds");
    a.m_dwID = 7;
    a.m_dwSize = 10;
    a.m_dwOffset = 1356;
    // The last of the 56 reserved bytes, so a copy that ends early is noticed.
    a.m_byReserved[55] = 0xEE;
    SVantIdxLibItem b(a);
    SVantIdxLibItem c;
    c = a;
    for (const SVantIdxLibItem* p : {&b, &c}) {
        EXPECT_STREQ(p->GetConstFileName(), "Sword.dds");
        EXPECT_EQ(p->m_dwID, 7u);
        EXPECT_EQ(p->m_dwSize, 10u);
        EXPECT_EQ(p->m_dwOffset, 1356u);
        EXPECT_EQ(p->m_byReserved[55], 0xEE);
    }
}

TEST(IndexLibItem, RecordBytesThroughBufferAndStream)
{
    SVantIdxLibItem a;
    std::strcpy(a.m_szFileName, "shield.dds");
    // Four different bytes in the ID and in the size make a wrong byte order or swapped fields
    // visible in the record.
    a.m_dwID = 0x01020304;
    a.m_dwSize = 0xA0B0C0D0;
    a.m_dwOffset = 1552;
    std::memset(a.m_byReserved, 0x5A, sizeof a.m_byReserved);
    // 0x5A is the character 'Z', so 56 of them describe the same reserved block as the memset
    // above.
    ItemSpec spec{"shield.dds", 0x01020304, 0xA0B0C0D0, 1552, std::string(56, 'Z')};
    const std::string expected = ItemBytes(spec);

    unsigned char buf[196];
    a.SaveToBuffer(buf);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 196), expected);
    SVantIdxLibItem b;
    // Comparing a re-saved record checks every stored byte at once, without naming the fields.
    b.ReadFromeBuffer(buf);
    unsigned char again[196];
    b.SaveToBuffer(again);
    EXPECT_EQ(std::memcmp(buf, again, 196), 0);

    TempDir dir;
    std::string path = dir / "rec.bin";
    FILE* fp = Plat_fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    a.SaveToFile(fp);
    // Closing flushes the stream; the file has to be complete before ReadFile looks at it.
    std::fclose(fp);
    EXPECT_EQ(ReadFile(path), expected);
    fp = Plat_fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    SVantIdxLibItem c;
    c.ReadFromeFile(fp);
    std::fclose(fp);
    c.SaveToBuffer(again);
    EXPECT_EQ(std::memcmp(buf, again, 196), 0);
}

TEST(IndexLibItem, ReadingEndsTheNameAndKeepsFieldsAStreamCannotSupply)
{
    // A name field of 128 non-zero bytes reads back as 127 characters.
    unsigned char buf[196];
    std::memset(buf, 'n', 128);
    std::memset(buf + 128, 0, 68);
    SVantIdxLibItem a;
    a.ReadFromeBuffer(buf);
    EXPECT_EQ(std::strlen(a.m_szFileName), 127u);

    // A stream that ends inside the size field: name and ID are read, the
    // rest keeps its previous values.
    TempDir dir;
    // 134 bytes are the 128 of the name, the 4 of the ID and only 2 of the 4 that hold the size.
    std::string bytes = ItemBytes(ItemSpec{"cut.dds", 9, 100, 200, ""}).substr(0, 134);
    WriteFile(dir / "cut.bin", bytes);
    FILE* fp = Plat_fopen((dir / "cut.bin").c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    SVantIdxLibItem b;
    // Presets that differ from the 100 and 200 in the record, so a partly stored size would not go
    // unnoticed.
    b.m_dwSize = 55;
    b.m_dwOffset = 66;
    b.ReadFromeFile(fp);
    std::fclose(fp);
    EXPECT_STREQ(b.m_szFileName, "cut.dds");
    EXPECT_EQ(b.m_dwID, 9u);
    EXPECT_EQ(b.m_dwSize, 55u);
    EXPECT_EQ(b.m_dwOffset, 66u);
}

TEST(IndexLibInternal, PathRules)
{
    char out[VANT_IDXLIB_NAME_SIZE];
    // The folder name is the last part of the path, cut at its last dot and ended with a
    // backslash. A dot in first place does not start an extension, so ".hidden" stays whole.
    struct FolderCase {
        const char* path;
        const char* folder;
    } folders[] = {{"C:\\data\\items.lib", "items\\"},
                   {"C:\\data\\items", "items\\"},
                   {"C:\\data\\.hidden", ".hidden\\"},
                   {"C:\\data\\a.b.c", "a.b\\"},
                   {"items.lib", "items\\"}};
    for (const FolderCase& c : folders) {
        IdxLib_FolderNameFromFile(c.path, out);
        EXPECT_STREQ(out, c.folder) << c.path;
    }
    // The name is cut to 126 characters to leave room for the backslash and the terminator in the
    // 128-byte buffer.
    std::string longName(200, 'x');
    IdxLib_FolderNameFromFile(longName.c_str(), out);
    EXPECT_EQ(std::strlen(out), 127u);
    EXPECT_EQ(out[126], '\\');

    // Refused are a part that is exactly "..", with either separator or none behind it, and a
    // leading separator. "...\\" and "..a\\" pass because the whole part is compared, not its
    // first two characters.
    struct SafeCase {
        const char* folder;
        bool safe;
    } safe[] = {{"", true},        {"items\\", true},     {"a\\b\\", true},        {"..\\", false},
                {"a\\..\\", false}, {"..", false},         {"x/../", false},        {"...\\", true},
                {".\\", true},     {"..a\\", true},       {"\\etc\\", false},    {"/etc/", false}};
    for (const SafeCase& c : safe) EXPECT_EQ(IdxLib_IsSafeFolderName(c.folder), c.safe) << c.folder;

    char path[16];
    EXPECT_TRUE(IdxLib_ItemPath("C:\\r\\", "a.dds", path, sizeof path));
    EXPECT_STREQ(path, "C:\\r\\a.dds");
    // The item name must be a single plain name. Each refusal also empties the output, so the path
    // built just before cannot be used by mistake.
    for (const char* bad : {"..", ".", "a\\b", "a/b", ""}) {
        EXPECT_FALSE(IdxLib_ItemPath("C:\\r\\", bad, path, sizeof path)) << bad;
        EXPECT_STREQ(path, "");
    }
    // 5 characters of folder, 20 of name and the terminator need 26 bytes, and the buffer has 16.
    EXPECT_FALSE(IdxLib_ItemPath("C:\\r\\", "a-very-long-name.dds", path, sizeof path));
    EXPECT_STREQ(path, "");

    char part[32];
    EXPECT_TRUE(IdxLib_PathPart(part, sizeof part, "C:\\data\\lib.idx"));
    EXPECT_STREQ(part, "C:\\data\\");
    // A path without a separator is no failure: the call succeeds with an empty folder part.
    EXPECT_TRUE(IdxLib_PathPart(part, sizeof part, "lib.idx"));
    EXPECT_STREQ(part, "");
    EXPECT_STREQ(IdxLib_NamePart("C:\\data\\lib.idx"), "lib.idx");
    EXPECT_STREQ(IdxLib_NamePart("C:\\data\\"), "");

    char folder[8] = "ab";
    IdxLib_EndFolderName(folder, sizeof folder);
    EXPECT_STREQ(folder, "ab\\");
    // A name of one character is left as it is, while "ab" above got its backslash.
    char one[8] = "a";
    IdxLib_EndFolderName(one, sizeof one);
    EXPECT_STREQ(one, "a");
}
