// The string table's files: the byte layout of a saved pair, lazy and
// all-at-once loading, damaged files, and saves that fail.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/PlatFile.h"
#include "stringtable/StringTableFormat.h"
#include "stringtable/VantStringTable.h"
#include "support/VantTestSupport.h"

using namespace vant_test;

namespace {

// The bytes go through the format's own PutU32, so expected files and saved files share one byte
// order.
std::string U32(DWORD v)
{
    std::string s(4, '\0');
    vant_strtab::PutU32(reinterpret_cast<unsigned char*>(&s[0]), v);
    return s;
}

// The fixed 32-byte name field is filled up with zeros. Both magics used here are shorter, 26 and
// 24 letters, so a zero byte follows the name.
std::string Field(const char* magic)
{
    std::string s(magic);
    s.resize(32, '\0');
    return s;
}

// The length is the stored one, padding included, and the offset counts from the start of the data
// file. The first text therefore lies at 36, after the 4-byte number and the 32-byte field.
struct Record {
    DWORD id, len, offset;
};

// The count is passed apart from the records so that a test can write one that does not match
// them. The prefix takes 4 + 32 + 4 = 40 bytes and each record 12.
std::string HeaderBytes(const std::vector<Record>& records, DWORD count)
{
    std::string s = U32(10001) + Field("VANT_STRINGTABLEHEADERFILE") + U32(count);
    for (const Record& r : records) s += U32(r.id) + U32(r.len) + U32(r.offset);
    return s;
}
std::string HeaderBytes(const std::vector<Record>& records)
{
    return HeaderBytes(records, static_cast<DWORD>(records.size()));
}

std::string DataBytes(const std::string& texts) { return U32(10001) + Field("VANT_STRINGTABLEDATAFILE") + texts; }

// A folder holding one or more pairs of table files.
class TableFiles : public ::testing::Test {
protected:
    // A base path has no extension; the table adds .shf for the header and .sdf for the data.
    std::string Base(const char* name = "table") const { return m_dir / name; }
    void WritePair(const std::string& header, const std::string& data, const char* name = "table")
    {
        WriteFile(Base(name) + ".shf", header);
        WriteFile(Base(name) + ".sdf", data);
    }
    std::string Header(const char* name = "table") const { return ReadFile(Base(name) + ".shf"); }
    std::string Data(const char* name = "table") const { return ReadFile(Base(name) + ".sdf"); }
    // A table built and loaded from the pair of that name.
    void Load(CStringTableMng& t, const char* name = "table")
    {
        // A failed ASSERT in this helper leaves only the helper, and the calling test goes on with
        // the table as it is.
        ASSERT_EQ(t.Build(), 1);
        ASSERT_EQ(t.LoadHeader(Base(name).c_str()), 1);
    }
    TempDir m_dir;
};

}  // namespace

TEST_F(TableFiles, SavedPairIsByteExact)
{
    CStringTableMng t;
    t.Build();
    // VANT_NONE asks for an automatic ID; these start at 10000 and go up by one.
    ASSERT_EQ(t.AddString("abc", 3, VANT_NONE), 10000u);
    ASSERT_EQ(t.AddString("hello", 5, VANT_NONE), 10001u);
    ASSERT_EQ(t.SaveData(Base().c_str()), 1);
    // The first text takes bytes 36 to 38, so the second starts at 39. Two records make the header
    // 40 + 2 * 12 = 64 bytes.
    EXPECT_EQ(Header(), HeaderBytes({{10000, 3, 36}, {10001, 5, 39}}));
    EXPECT_EQ(Header().size(), 64u);
    EXPECT_EQ(Data(), DataBytes("abchello"));
    EXPECT_EQ(Data().size(), 44u);
    // Saving also moves the entry in memory to its new offset, since the table reads from the
    // saved pair afterwards.
    EXPECT_EQ(t.GetData(10001)->dwOffset, 39u);

    // A length above the text pads it with zero bytes; records stay in ID order.
    CStringTableMng u;
    u.Build();
    // ID 7 is added first but must be written second. ID 3 takes 5 bytes from 36, so ID 7 starts
    // at 41.
    u.AddString("zz", 2, 7);
    u.AddString("abc", 5, 3);
    ASSERT_EQ(u.SaveData(Base("padded").c_str()), 1);
    EXPECT_EQ(Header("padded"), HeaderBytes({{3, 5, 36}, {7, 2, 41}}));
    // The explicit count of 7 is needed because the literal has zero bytes inside, where a plain
    // conversion would stop.
    EXPECT_EQ(Data("padded"), DataBytes(std::string("abc\0\0zz", 7)));

    // An empty table.
    CStringTableMng e;
    e.Build();
    // Saving no entries still writes both files: a header of 40 bytes with a count of 0 and a data
    // file of just its 36-byte prefix.
    ASSERT_EQ(e.SaveData(Base("empty").c_str()), 1);
    EXPECT_EQ(Header("empty"), HeaderBytes({}));
    EXPECT_EQ(Data("empty"), DataBytes(""));
    EXPECT_EQ(ListDir(m_dir.Path()).size(), 6u);  // no temporary files left
}

TEST_F(TableFiles, HeaderLoadsLazilyAndMovesTheNextId)
{
    WritePair(HeaderBytes({{10000, 3, 36}, {10001, 5, 39}}), DataBytes("abchello"));
    CStringTableMng t;
    Load(t);
    EXPECT_EQ(t.GetStringCount(), 2u);
    // LoadHeader fills in the ID, length and offset only; the text stays empty until it is asked
    // for.
    EXPECT_STREQ(t.GetData(10001)->szString, "");
    EXPECT_EQ(t.GetData(10001)->dwOffset, 39u);
    // GetString reads a pending text on demand, and only that one, as the entry beside it shows.
    EXPECT_STREQ(t.GetString(10001), "hello");
    EXPECT_STREQ(t.GetData(10000)->szString, "");  // still not loaded
    EXPECT_EQ(t.LoadStringA(10000), 1);
    EXPECT_STREQ(t.GetData(10000)->szString, "abc");
    // An ID the table does not hold is reported as 0 and adds no entry.
    EXPECT_EQ(t.LoadStringA(4), 0);
    // Automatic IDs never meet loaded ones.
    EXPECT_EQ(t.AddString("new", 3, VANT_NONE), 10002u);

    // '/' and '\' both separate folders in a base path.
    CStringTableMng w;
    w.Build();
    std::string windowsForm = m_dir.Internal() + "table";
    ASSERT_EQ(w.LoadHeader(windowsForm.c_str()), 1);
    EXPECT_STREQ(w.GetString(10000), "abc");
}

TEST_F(TableFiles, LoadingMergesAndKeepsEntriesPresent)
{
    WritePair(HeaderBytes({{10000, 3, 36}, {10001, 5, 39}}), DataBytes("abchello"));
    CStringTableMng t;
    t.Build();
    // This entry has the ID of a record in the file. The one in memory wins, so two entries and
    // two records make three.
    t.AddString("mine", 4, 10000);
    t.AddString("low", 3, 5);
    ASSERT_EQ(t.LoadHeader(Base().c_str()), 1);
    EXPECT_EQ(t.GetStringCount(), 3u);
    EXPECT_STREQ(t.GetString(10000), "mine");
    EXPECT_STREQ(t.GetString(10001), "hello");
    EXPECT_STREQ(t.GetString(5), "low");
    // An entry added in memory is never read from the data file.
    t.LoadAllString();
    EXPECT_STREQ(t.GetString(10000), "mine");

    // Within one file the first record of an ID wins.
    WritePair(HeaderBytes({{9, 3, 36}, {9, 5, 39}}), DataBytes("abchello"), "dup");
    CStringTableMng d;
    Load(d, "dup");
    // Both records name ID 9; the second, which would give "hello", is dropped and not counted.
    EXPECT_EQ(d.GetStringCount(), 1u);
    EXPECT_STREQ(d.GetString(9), "abc");
}

// Two pairs whose texts lie at the same offsets: read from the wrong data
// file, every text of one pair turns into a text of the other. ID 2 is in
// both; ID 5 holds an empty text (three zero bytes).
class MergedPairs : public TableFiles {
protected:
    void SetUp() override
    {
        // The count of 13 is 5 + 5 + 3, which keeps the three zero bytes of ID 5 in the data.
        WritePair(HeaderBytes({{1, 5, 36}, {2, 5, 41}, {5, 3, 46}}), DataBytes(std::string("alphabravo\0\0\0", 13)),
                  "alpha");
        // IDs 2 and 3 share offset 36. Read from alpha's data file by mistake, ID 3 would come out
        // as "alpha".
        WritePair(HeaderBytes({{2, 5, 36}, {3, 5, 36}, {4, 8, 41}}), DataBytes("zzzzzyyyyyyyy"), "zulu");
    }
    // The texts a merge of `first` and then `second` holds: each from its
    // own file, ID 2 from the first.
    static std::map<DWORD, std::string> Merged(const std::string& first)
    {
        // Only ID 2 depends on the order of loading, as it is the one ID both pairs hold.
        return {{1, "alpha"}, {2, first == "alpha" ? "bravo" : "zzzzz"}, {3, "zzzzz"}, {4, "yyyyyyyy"}, {5, ""}};
    }
    static std::map<DWORD, std::string> Texts(const CStringTableMng& t)
    {
        // Texts are taken as they lie in memory, without going through GetString, so one still
        // pending shows up as empty and is not loaded by the check itself.
        std::map<DWORD, std::string> texts;
        for (const auto& [id, entry] : *t.GetDataList()) texts[id] = entry->szString;
        return texts;
    }
};

TEST_F(MergedPairs, EachTextIsReadFromTheFileItCameFrom)
{
    enum Read { kNothing, kLoadAll, kLoadEach, kGetEach };
    for (const char* first : {"alpha", "zulu"}) {
        const char* second = std::string(first) == "alpha" ? "zulu" : "alpha";
        // kLoadEach is left out before the merge: the lambda below expects 0 for the first pair's
        // IDs, which holds only once the second pair's data file is the current one.
        for (Read before : {kNothing, kLoadAll, kGetEach}) {
            for (Read after : {kNothing, kLoadAll, kLoadEach, kGetEach}) {
                // The names are indexed by the enum, so both must keep the same order.
                static const char* const kNames[] = {"nothing", "LoadAllString", "LoadStringA", "GetString"};
                SCOPED_TRACE(std::string(first) + " then " + second + ", " + kNames[before] + " before, " +
                             kNames[after] + " after");
                const std::map<DWORD, std::string> want = Merged(first);
                CStringTableMng t;
                Load(t, first);
                // The IDs have to be collected before the second LoadHeader; later the table no
                // longer tells which pair an entry came from.
                const std::set<DWORD> own = [&] {
                    std::set<DWORD> ids;
                    for (const auto& [id, entry] : *t.GetDataList()) ids.insert(id);
                    return ids;
                }();
                auto read = [&](Read how) {
                    if (how == kLoadAll) {
                        EXPECT_EQ(t.LoadAllString(), 1);
                    }
                    for (const auto& [id, entry] : *t.GetDataList()) {
                        if (how == kGetEach) {
                            // Using at() rather than [] makes an ID that no pair holds an error
                            // instead of adding an empty text for it.
                            EXPECT_EQ(std::string(t.GetString(id)), want.at(id)) << id;
                        }
                        // Only the current data file is read: texts that came
                        // from the first pair are held in memory.
                        if (how == kLoadEach) {
                            EXPECT_EQ(t.LoadStringA(id), own.count(id) ? 0 : 1) << id;
                        }
                    }
                };
                read(before);
                ASSERT_EQ(t.LoadHeader(Base(second).c_str()), 1);
                read(after);
                // With nothing read after the merge, the second pair's texts are still pending and
                // would compare as empty.
                if (after != kNothing) {
                    EXPECT_EQ(Texts(t), want);
                }

                // The save has to fetch whatever is still pending. The texts are then checked
                // twice, in this table, which now reads from the saved pair, and in a fresh one.
                ASSERT_EQ(t.SaveData(Base("saved").c_str()), 1);
                EXPECT_EQ(t.LoadAllString(), 1);
                EXPECT_EQ(Texts(t), want);
                CStringTableMng back;
                Load(back, "saved");
                EXPECT_EQ(back.LoadAllString(), 1);
                EXPECT_EQ(Texts(back), want);
                // ID 5 has an empty text, so its length of 3 survives only if the stored length is
                // saved and not the length of the string.
                EXPECT_EQ(back.GetData(5)->dwLen, 3u);
                EXPECT_EQ(back.GetData(4)->dwLen, 8u);
            }
        }
    }
}

TEST_F(MergedPairs, AMergeThatCannotReadTheEarlierTextsChangesNothing)
{
    const std::string alphaData = Data("alpha");
    struct Case {
        const char* name;
        // Cut to 44 bytes, alpha's file keeps 8 bytes of text: ID 1 at 36 to 40 is whole, but ID 2
        // needs bytes up to 45. The merge meets readable and unreadable texts in one file.
        void (*damage)(const std::string& dataFile, const std::string& bytes);
    } cases[] = {
        {"data file gone", [](const std::string& f, const std::string&) { Plat_DeleteFile(f.c_str()); }},
        {"data file cut short", [](const std::string& f, const std::string& b) { WriteFile(f, b.substr(0, 44)); }},
        {"other magic",
         [](const std::string& f, const std::string& b) { WriteFile(f, "XXXX" + Field("OTHER") + b.substr(36)); }},
    };
    for (const Case& c : cases) {
        // With ID 1 already in memory, the remaining texts are still pending, so the merge must
        // fail just the same.
        for (bool firstLoaded : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (firstLoaded ? ", ID 1 loaded" : ""));
            WriteFile(Base("alpha") + ".sdf", alphaData);
            CStringTableMng t;
            Load(t, "alpha");
            if (firstLoaded) {
                ASSERT_STREQ(t.GetString(1), "alpha");
            }
            // Whole entries are copied by value, because pointers into the table would show later
            // changes on both sides of the comparison.
            std::vector<SStringData> before;
            for (const auto& [id, entry] : *t.GetDataList()) before.push_back(*entry);

            // The damage comes after alpha's header was loaded, so only a read of its texts can
            // notice it.
            c.damage(Base("alpha") + ".sdf", alphaData);
            // A table reads from one data file at a time. It must fetch alpha's pending texts
            // before it turns to zulu's file, and refuses the merge when it cannot.
            EXPECT_EQ(t.LoadHeader(Base("zulu").c_str()), 0);
            EXPECT_EQ(t.SaveData(Base("saved").c_str()), 0);
            EXPECT_FALSE(FileExists(Base("saved") + ".shf"));
            ASSERT_EQ(t.GetStringCount(), before.size());
            for (const SStringData& old : before) {
                const SStringData* now = t.GetData(old.dwID);
                ASSERT_NE(now, nullptr);
                EXPECT_EQ(now->dwOffset, old.dwOffset) << old.dwID;
                EXPECT_EQ(now->dwLen, old.dwLen) << old.dwID;
                // The whole buffer is compared, not just the string. In the cut file ID 1 can be
                // read, yet its text must not stay behind in an entry after the refusal.
                EXPECT_EQ(std::string(now->szString, sizeof now->szString),
                          std::string(old.szString, sizeof old.szString))
                    << old.dwID;
            }

            // Once the file is back, the table still reads from it and merges.
            WriteFile(Base("alpha") + ".sdf", alphaData);
            EXPECT_STREQ(t.GetString(2), "bravo");
            ASSERT_EQ(t.LoadHeader(Base("zulu").c_str()), 1);
            ASSERT_EQ(t.SaveData(Base("saved").c_str()), 1);
            CStringTableMng back;
            Load(back, "saved");
            back.LoadAllString();
            EXPECT_EQ(Texts(back), Merged("alpha"));
            // The saved pair is removed so that the next round's check for a missing .shf starts
            // from a clean folder.
            Plat_DeleteFile((Base("saved") + ".shf").c_str());
            Plat_DeleteFile((Base("saved") + ".sdf").c_str());
        }
    }
}

TEST_F(TableFiles, DamagedHeaderIsRefusedWhole)
{
    const std::string goodData = DataBytes("abchello");
    // Several rows miss by little: a count of 2 with one record gives 52 bytes instead of 64, the
    // cut record ends at 60 of 64, a length of 511 is one above the limit, and 39 bytes are one
    // short of the prefix.
    struct Case {
        const char* name;
        std::string header;
    } cases[] = {
        {"other magic", [] {
             std::string h = HeaderBytes({{1, 3, 36}});
             h[4 + 25] = 'X';  // the last letter of the magic
             return h;
         }()},
        {"magic without its zero byte", [] {
             std::string h = HeaderBytes({{1, 3, 36}});
             // The magic has 26 letters, so this is the first zero byte after it. A reader that
             // compares the letters alone would accept the longer name.
             h[4 + 26] = 'S';
             return h;
         }()},
        {"shorter than its count", HeaderBytes({{1, 3, 36}}, 2)},
        {"huge count", HeaderBytes({{1, 3, 36}}, 0xFFFFFFFFu)},
        {"record cut short", HeaderBytes({{1, 3, 36}, {2, 5, 39}}).substr(0, 60)},
        {"length above 510", HeaderBytes({{1, 3, 36}, {2, 511, 39}})},
        {"ID 0xFFFFFFFF", HeaderBytes({{0xFFFFFFFFu, 3, 36}})},
        {"shorter than the count field", HeaderBytes({}).substr(0, 39)},
        {"empty file", ""},
    };
    // A good pair is loaded first, which lets each refusal be checked against a table that has
    // something to lose.
    WritePair(HeaderBytes({{10, 2, 36}}), DataBytes("ok"), "old");
    for (const Case& c : cases) {
        WritePair(c.header, goodData);
        CStringTableMng t;
        Load(t, "old");
        EXPECT_EQ(t.LoadHeader(Base().c_str()), 0) << c.name;
        // A valid record ahead of the bad one must not be kept either: in the row with length 511,
        // ID 1 is sound and still does not enter the table.
        EXPECT_EQ(t.GetStringCount(), 1u) << c.name;
        EXPECT_STREQ(t.GetString(10), "ok") << c.name;  // the old data file still serves
        // The next automatic ID must not move on a refusal. ID 10 lies below the automatic range,
        // so it is still 10000.
        EXPECT_EQ(t.AddString("n", 1, VANT_NONE), 10000u) << c.name;
    }
    CStringTableMng t;
    t.Build();
    EXPECT_EQ(t.LoadHeader(Base("missing").c_str()), 0);
    EXPECT_EQ(t.LoadHeader(nullptr), 0);

    // Bytes after the last record are ignored.
    WritePair(HeaderBytes({{1, 3, 36}}) + "trailing", goodData);
    CStringTableMng u;
    Load(u);
    EXPECT_STREQ(u.GetString(1), "abc");
}

// A count whose records would make a header file over 4 GiB is refused
// before their size is formed (it would wrap a 32-bit size_t), even when
// the file is long enough to hold them. (The file is sparse.)
TEST_F(TableFiles, CountBeyondA32BitHeaderFileIsRefused)
{
    // One above the limit is the smallest count that must be refused.
    const DWORD count = static_cast<DWORD>(vant_strtab::kMaxRecords + 1);
    WritePair(HeaderBytes({{10, 2, 36}}), DataBytes("ok"), "old");
    WritePair(HeaderBytes({{1, 3, 36}}, count), DataBytes("abc"));
    // The file is grown to the exact size its count asks for, so it cannot be refused for being
    // too short. The count is widened to 64 bits before the multiplication, which would wrap in
    // 32.
    ASSERT_EQ(truncate((Base() + ".shf").c_str(),
                       static_cast<off_t>(vant_strtab::kHeaderPrefixSize + uint64_t{count} * vant_strtab::kRecordSize)),
              0);
    CStringTableMng t;
    Load(t, "old");
    EXPECT_EQ(t.LoadHeader(Base().c_str()), 0);
    EXPECT_EQ(t.GetStringCount(), 1u);
    EXPECT_STREQ(t.GetString(10), "ok");
}

TEST_F(TableFiles, TextsOutsideTheDataFileAreNotRead)
{
    struct Case {
        const char* name;
        Record record;
        std::string data;
        const char* text;  // "" when the read fails
        // The result is needed besides the text, because an empty text that was read (length 0)
        // and a failed read both show as "".
        int loaded;
    } cases[] = {
        {"good", {1, 5, 39}, DataBytes("abchello"), "hello", 1},
        {"ends at the end", {1, 8, 36}, DataBytes("abchello"), "abchello", 1},
        {"one byte past the end", {1, 6, 39}, DataBytes("abchello"), "", 0},
        {"offset past the end", {1, 1, 5000}, DataBytes("abchello"), "", 0},
        {"offset 0xFFFFFFFF", {1, 510, 0xFFFFFFFFu}, DataBytes("abchello"), "", 0},
        {"inside the prefix", {1, 4, 0}, DataBytes("abchello"), "", 0},
        {"zero byte inside", {1, 5, 36}, DataBytes(std::string("ab\0cd", 5)), "ab", 1},
        {"length 0", {1, 0, 36}, DataBytes("abc"), "", 1},
        {"other magic", {1, 3, 36}, "XXXX" + Field("VANT_STRINGTABLEDATAFILF") + "abc", "", 0},
        {"data file too short", {1, 3, 36}, DataBytes("").substr(0, 20), "", 0},
    };
    // The data "abchello" ends at 36 + 8 = 44. Offset 36 with length 8 just fits, and 39 with
    // length 6 reaches 45 and fails. Offset 0 points into the prefix, which is never text.
    for (const Case& c : cases) {
        WritePair(HeaderBytes({c.record}), c.data);
        CStringTableMng t;
        Load(t);
        EXPECT_EQ(t.LoadStringA(1), c.loaded) << c.name;
        EXPECT_STREQ(t.GetString(1), c.text) << c.name;
        // LoadAllString reports 1 even when a text cannot be read; the entry just stays empty.
        EXPECT_EQ(t.LoadAllString(), 1) << c.name;
        EXPECT_STREQ(t.GetData(1)->szString, c.text) << c.name;
    }
    WritePair(HeaderBytes({{1, 3, 36}}), DataBytes("abc"));
    CStringTableMng t;
    Load(t);
    // The data file is opened for each read and not held open after LoadHeader, so deleting it
    // makes the next read fail.
    Plat_DeleteFile((Base() + ".sdf").c_str());
    EXPECT_EQ(t.LoadStringA(1), 0);
    EXPECT_STREQ(t.GetString(1), "");
}

TEST_F(TableFiles, LoadAllStringGivesWhatLoadStringAGives)
{
    // Texts in ID order, out of order, shared, damaged and past the end,
    // spread over more than one read-ahead window.
    std::string texts;
    std::vector<Record> records;
    for (DWORD i = 0; i < 3000; ++i) {
        // The factor and the prime modulus give every i below 3000 a different number (1 gives
        // 7919, 2 gives 5831), so a text read from the wrong place is noticed. The tail of 'x'
        // varies the lengths and keeps them well under 510.
        const std::string text = "text number " + std::to_string(i * 7919 % 10007) + std::string(i % 200, 'x');
        // The offset is taken before the text is appended, so it points to the text's first byte.
        records.push_back({100 + i, static_cast<DWORD>(text.size()), static_cast<DWORD>(36 + texts.size())});
        texts += text;
    }
    // Only the offsets are swapped. Each record keeps its own length and reads that many bytes at
    // the other's place.
    std::swap(records[10].offset, records[2900].offset);
    records[20].offset = records[30].offset;
    // Two bytes are left at this offset, far fewer than the record's length, so the read must
    // fail.
    records[40].offset = static_cast<DWORD>(36 + texts.size() - 2);
    // Offset 3 lies inside the 36-byte prefix and fails too.
    records[50].offset = 3;
    records[60].len = 0;
    WritePair(HeaderBytes(records), DataBytes(texts));

    CStringTableMng all, each;
    Load(all);
    Load(each);
    ASSERT_EQ(all.LoadAllString(), 1);
    size_t failures = 0;
    for (const Record& r : records) failures += each.LoadStringA(r.id) == 0;
    // The two failures are records 40 and 50. Record 60 has length 0, which loads as an empty text
    // and counts as success.
    EXPECT_EQ(failures, 2u);
    for (const Record& r : records) {
        ASSERT_EQ(std::string(all.GetData(r.id)->szString), std::string(each.GetData(r.id)->szString)) << r.id;
    }
    // IDs start at 100, so 110 is record 10, which now points to the start of record 2900's text,
    // and 140 is the record past the end.
    EXPECT_EQ(std::string(all.GetData(110)->szString).substr(0, 12), "text number ");
    EXPECT_STREQ(all.GetData(140)->szString, "");
    // Reloading keeps loaded texts as they are.
    ASSERT_EQ(all.LoadAllString(), 1);
    EXPECT_EQ(std::string(all.GetData(3099)->szString), std::string(each.GetData(3099)->szString));
}

TEST_F(TableFiles, SavingALazyTableKeepsItsTexts)
{
    CStringTableMng t;
    t.Build();
    t.AddString("first", 5, VANT_NONE);
    t.AddString("", 3, VANT_NONE);  // an empty text, padded to 3 bytes
    t.AddString("third", 8, VANT_NONE);
    ASSERT_EQ(t.SaveData(Base().c_str()), 1);
    // Both files are kept as bytes to compare the copy with, padding included: the texts lie at
    // 36, 41 and 44.
    const std::string header = Header(), data = Data();

    CStringTableMng lazy;
    Load(lazy);
    ASSERT_EQ(lazy.SaveData(Base("copy").c_str()), 1);  // no text loaded before
    EXPECT_EQ(Header("copy"), header);
    EXPECT_EQ(Data("copy"), data);
    // Saving over its own pair works too.
    ASSERT_EQ(lazy.AddString("fourth", 6, VANT_NONE), 10003u);
    ASSERT_EQ(lazy.SaveData(Base("copy").c_str()), 1);
    // The second save starts from a pair the table has just replaced itself, so its offsets and
    // data file must already be the new ones.
    ASSERT_EQ(lazy.SaveData(Base("copy").c_str()), 1);
    CStringTableMng back;
    Load(back, "copy");
    EXPECT_STREQ(back.GetString(10000), "first");
    EXPECT_STREQ(back.GetString(10001), "");
    EXPECT_STREQ(back.GetString(10002), "third");
    EXPECT_STREQ(back.GetString(10003), "fourth");

    // After a save the table reads from the saved pair.
    Plat_DeleteFile((Base() + ".shf").c_str());
    // With the first pair gone, texts can come only from "copy".
    Plat_DeleteFile((Base() + ".sdf").c_str());
    EXPECT_STREQ(lazy.GetString(10001), "");
    EXPECT_EQ(lazy.LoadAllString(), 1);
    EXPECT_STREQ(lazy.GetString(10002), "third");
}

TEST_F(TableFiles, FailedSaveKeepsTheOldPair)
{
    WritePair(HeaderBytes({{1, 3, 36}}), DataBytes("old"));
    const std::string oldHeader = Header(), oldData = Data();
    struct Case {
        const char* name;
        // Each row prepares the table, and partly the folder, so that SaveData must fail at a
        // different step.
        void (*arrange)(CStringTableMng&, const std::string& base);
        std::string target;  // base path saved to
    } cases[] = {
        {"a pending text whose data file is gone",
         [](CStringTableMng& t, const std::string& base) {
             // Only the header of this pair is written. ID 5 is pending with no data file to read
             // it from.
             WriteFile(base + "2.shf", HeaderBytes({{5, 3, 36}}));
             t.LoadHeader((base + "2").c_str());
         },
         Base()},
        {"a pending text past the end of its data file",
         [](CStringTableMng& t, const std::string& base) {
             // The record claims 30 bytes from 36, up to 66, while the data file ends at 41.
             WriteFile(base + "3.shf", HeaderBytes({{5, 30, 36}}));
             WriteFile(base + "3.sdf", DataBytes("short"));
             t.LoadHeader((base + "3").c_str());
         },
         Base()},
        {"a length broken through GetData",
         [](CStringTableMng& t, const std::string&) {
             t.AddString("x", 1, 9);
             // GetData gives write access to the entry, so a length that AddString never saw can
             // reach SaveData, which has to check it again before using it on the text buffer.
             t.GetData(9)->dwLen = 100000;
         },
         Base()},
        {"a folder where the data file goes",
         [](CStringTableMng& t, const std::string& base) {
             t.AddString("x", 1, 9);
             // A folder of the data file's name cannot be replaced by a file. The header must then
             // not be written either, or it would be left without its data.
             Plat_CreateDirectory((base + "4.sdf").c_str());
         },
         Base() + "4"},
        {"a missing folder", [](CStringTableMng& t, const std::string&) { t.AddString("x", 1, 9); },
         Base() + "/nofolder/t"},
    };
    for (const Case& c : cases) {
        CStringTableMng t;
        t.Build();
        c.arrange(t, Base());
        // The listing is taken after arrange, because some rows create files of their own.
        const std::vector<std::string> before = ListDir(m_dir.Path());
        EXPECT_EQ(t.SaveData(c.target.c_str()), 0) << c.name;
        EXPECT_EQ(Header(), oldHeader) << c.name;
        EXPECT_EQ(Data(), oldData) << c.name;
        EXPECT_EQ(ListDir(m_dir.Path()), before) << c.name;  // nothing written beside
    }
    CStringTableMng t;
    t.Build();
    EXPECT_EQ(t.SaveData(nullptr), 0);
}

TEST_F(TableFiles, ReloadingAShorterTextLeavesTheBufferZeroFilled)
{
    WritePair(HeaderBytes({{1, 8, 36}}), DataBytes("abcdefgh"));
    CStringTableMng t;
    Load(t);
    // The unary plus turns each lambda into a plain function pointer. Without it the two would
    // have different types and could not share one list.
    for (int (*reload)(CStringTableMng&) : {+[](CStringTableMng& u) { return u.LoadStringA(1); },
                                           +[](CStringTableMng& u) { return u.LoadAllString(); }}) {
        WriteFile(Base() + ".sdf", DataBytes("abcdefgh"));
        // A text already loaded is read from the file again, which brings the long text back for
        // the second round.
        ASSERT_EQ(t.LoadStringA(1), 1);
        EXPECT_STREQ(t.GetString(1), "abcdefgh");
        WriteFile(Base() + ".sdf", DataBytes(std::string("xy\0\0\0\0\0\0", 8)));
        EXPECT_EQ(reload(t), 1);
        const SStringData* d = t.GetData(1);
        // The buffer is 2 + 510 = 512 bytes. A reload that copied "xy" and one zero byte would
        // leave "defgh" behind it, which comparing strings would not show.
        EXPECT_EQ(std::string(d->szString, sizeof d->szString), "xy" + std::string(510, '\0'));
    }
    ASSERT_EQ(t.SaveData(Base("again").c_str()), 1);
    // The stored length is still 8, so the save writes "xy" and six bytes from the buffer after
    // it; these must be zeros and not the rest of the older text.
    EXPECT_EQ(Data("again"), DataBytes(std::string("xy\0\0\0\0\0\0", 8)));
}
