// CStringTableMng in memory: building, adding with chosen and automatic IDs,
// deleting, lookups and copies.
#include <string>
#include <vector>

#include "stringtable/VantStringTable.h"
#include "support/VantTestSupport.h"

namespace {

// Checks CStringTableMng and SStringData through return values, lookups and the keys of the data
// list. Most tests use a fixture whose SetUp builds the table first, because adds on an unbuilt
// table fail. Its Add passes the text's own length and, unless told otherwise, VANT_NONE, which
// asks for an automatic ID. Ids returns the keys in the order the container yields them, so
// comparing with it checks order as well as content. Each test gets a fresh fixture, so automatic
// IDs begin at 10000 again.
class BuiltTable : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(m_table.Build(), 1); }
    DWORD Add(const char* text, DWORD id = VANT_NONE)
    {
        // The text goes through std::string to get its length, so it must not be null; the null
        // case below calls AddString directly.
        return m_table.AddString(text, static_cast<DWORD>(std::string(text).size()), id);
    }
    std::vector<DWORD> Ids() const
    {
        std::vector<DWORD> ids;
        for (const auto& [id, entry] : *m_table.GetDataList()) ids.push_back(id);
        return ids;
    }
    CStringTableMng m_table;
};

}  // namespace

TEST(SStringData, StartsAndClearsEmpty)
{
    SStringData d;
    EXPECT_EQ(d.dwID, VANT_NONE);
    EXPECT_EQ(d.dwOffset, 0u);
    EXPECT_EQ(d.dwLen, 0u);
    // Giving the size makes the string take all 512 bytes, zeros included, instead of stopping at
    // the first terminator.
    EXPECT_EQ(std::string(d.szString, sizeof d.szString), std::string(512, '\0'));
    d.dwID = 4;
    d.dwLen = 2;
    d.szString[0] = 'h';
    // The last byte lies far beyond the text's end, so a copy or Clear that stopped at the
    // terminator would be caught.
    d.szString[511] = 'z';
    SStringData e;
    e = d;
    EXPECT_EQ(e.dwID, 4u);
    EXPECT_EQ(e.szString[511], 'z');
    d.Clear();
    EXPECT_EQ(d.dwID, VANT_NONE);
    EXPECT_EQ(std::string(d.szString, sizeof d.szString), std::string(512, '\0'));
}

TEST_F(BuiltTable, AutomaticIdsStartAt10000AndPassExplicitOnes)
{
    EXPECT_EQ(Add("a"), 10000u);
    EXPECT_EQ(Add("b"), 10001u);
    EXPECT_EQ(Add("c", 20000), 20000u);
    // An explicit ID at or above the counter moves it just past itself: 20000 makes the next
    // automatic ID 20001.
    EXPECT_EQ(Add("d"), 20001u);
    EXPECT_EQ(Add("e", 500), 500u);  // below the next ID: it stays
    EXPECT_EQ(Add("f"), 20002u);
    EXPECT_EQ(Ids(), (std::vector<DWORD>{500, 10000, 10001, 20000, 20001, 20002}));
    EXPECT_STREQ(m_table.GetString(20000), "c");
}

TEST_F(BuiltTable, AutomaticIdsStopWhenTheyRunOut)
{
    // This add succeeds but leaves no automatic ID to hand out; explicit IDs such as 7 still work.
    EXPECT_EQ(Add("last", 0xFFFFFFFEu), 0xFFFFFFFEu);
    EXPECT_EQ(Add("more"), VANT_NONE);
    EXPECT_EQ(m_table.GetStringCount(), 1u);
    EXPECT_EQ(Add("explicit", 7), 7u);
}

TEST_F(BuiltTable, AddStringChecksTextAndLength)
{
    const std::string s510(510, 'x');
    struct Case {
        const char* name;
        const char* text;
        DWORD len;
        bool ok;
    } cases[] = {
        {"text longer than the length", "abc", 2, false},
        {"length 0", "abc", 0, false},
        {"length 511", "abc", 511, false},
        {"null text", nullptr, 3, false},
        {"length above the text", "abc", 5, true},
        {"510 bytes", s510.c_str(), 510, true},
        {"empty text", "", 1, true},
    };
    // The ID advances only after a successful add. The four rejected cases therefore all try ID 1
    // and find it still free, and the accepted ones take 1, 2 and 3.
    DWORD id = 1;
    for (const Case& c : cases) {
        const DWORD got = m_table.AddString(c.text, c.len, id);
        if (!c.ok) {
            EXPECT_EQ(got, VANT_NONE) << c.name;
            EXPECT_EQ(m_table.GetData(id), nullptr) << c.name;
            continue;
        }
        // Stops the test here on failure, since the lines below dereference the entry.
        ASSERT_EQ(got, id) << c.name;
        SStringData* d = m_table.GetData(id);
        EXPECT_EQ(d->dwLen, c.len) << c.name;  // the caller's length, not the text's
        EXPECT_STREQ(d->szString, c.text) << c.name;
        EXPECT_EQ(d->dwID, id) << c.name;
        ++id;
    }
    EXPECT_EQ(m_table.GetStringCount(), 3u);
}

TEST_F(BuiltTable, AddingATakenIdFailsAndChangesNothing)
{
    ASSERT_EQ(Add("first", 42), 42u);
    const DWORD next = Add("auto");
    EXPECT_EQ(Add("second", 42), VANT_NONE);
    EXPECT_STREQ(m_table.GetString(42), "first");
    EXPECT_EQ(m_table.GetStringCount(), 2u);
    // The failed add of 42 must not use up an automatic ID, so the two automatic adds get
    // neighbouring ones.
    EXPECT_EQ(Add("auto2"), next + 1);
    // Entries given back on failure are reused: many failed adds cost nothing.
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(Add("again", 42), VANT_NONE);
    EXPECT_EQ(m_table.GetStringCount(), 3u);
}

TEST_F(BuiltTable, DeleteLookupAndSort)
{
    // The declarators run left to right, so a is 10000 and b is 10001.
    const DWORD a = Add("alpha"), b = Add("beta");
    EXPECT_EQ(m_table.DelString(999), 0);
    EXPECT_EQ(m_table.GetString(999), nullptr);
    EXPECT_EQ(m_table.GetData(999), nullptr);
    EXPECT_EQ(m_table.DelString(a), 1);
    EXPECT_EQ(m_table.DelString(a), 0);
    EXPECT_EQ(m_table.GetString(a), nullptr);
    EXPECT_STREQ(m_table.GetString(b), "beta");
    EXPECT_EQ(m_table.SortStringTable(), 0);
    EXPECT_EQ(Ids(), (std::vector<DWORD>{b}));
    // A deleted ID may be added again.
    EXPECT_EQ(Add("alpha2", a), a);
    EXPECT_STREQ(m_table.GetString(a), "alpha2");
}

TEST_F(BuiltTable, BuildReleaseAndClearAllData)
{
    EXPECT_EQ(m_table.Build(), 0);
    EXPECT_EQ(m_table.IsBuild(), 1);
    Add("x");
    Add("y", 30000);
    m_table.ClearAllData();
    EXPECT_EQ(m_table.GetStringCount(), 0u);
    EXPECT_EQ(m_table.IsBuild(), 1);
    // Clearing drops the entries but not the counter, which 30000 had moved to 30001. Release
    // followed by Build does reset it, as the last line of this test checks.
    EXPECT_EQ(Add("z"), 30001u);  // the next ID stays

    m_table.Release();
    EXPECT_EQ(m_table.IsBuild(), 0);
    EXPECT_EQ(m_table.GetStringCount(), 0u);
    EXPECT_EQ(Add("not built"), VANT_NONE);
    EXPECT_EQ(m_table.DelString(10000), 0);
    m_table.Release();  // twice is harmless
    ASSERT_EQ(m_table.Build(), 1);
    EXPECT_EQ(Add("again"), 10000u);
}

TEST(StringTable, NothingWorksBeforeBuild)
{
    CStringTableMng t;
    EXPECT_EQ(t.IsBuild(), 0);
    EXPECT_EQ(t.AddString("abc", 3, VANT_NONE), VANT_NONE);
    EXPECT_EQ(t.AddString("abc", 3, 5), VANT_NONE);
    EXPECT_EQ(t.GetString(10000), nullptr);
    EXPECT_EQ(t.LoadAllString(), 0);
    EXPECT_EQ(t.SaveData("/nonexistent/x"), 0);
    EXPECT_EQ(t.LoadHeader("/nonexistent/x"), 0);
    EXPECT_EQ(t.GetStringCount(), 0u);
}

TEST_F(BuiltTable, ManyEntriesGrowThePool)
{
    for (int i = 0; i < 2500; ++i) ASSERT_EQ(Add("text"), 10000u + i);
    // Removes the 1250 even IDs from 10000 to 12498. The adds that follow get 12500 to 13749,
    // because freed IDs are not handed out again automatically, and the count returns to 2500.
    for (DWORD id = 10000; id < 12500; id += 2) ASSERT_EQ(m_table.DelString(id), 1);
    for (int i = 0; i < 1250; ++i) ASSERT_EQ(Add("more"), 12500u + i);
    EXPECT_EQ(m_table.GetStringCount(), 2500u);
    EXPECT_STREQ(m_table.GetString(10001), "text");
    EXPECT_STREQ(m_table.GetString(13749), "more");
}

TEST_F(BuiltTable, CopiesOwnTheirEntries)
{
    Add("one");
    Add("two", 50000);
    {
        CStringTableMng copy(m_table);
        EXPECT_EQ(copy.IsBuild(), 1);
        EXPECT_EQ(copy.GetStringCount(), 2u);
        // Different addresses show that the copy has entries of its own, so the edit and delete
        // below must not reach m_table.
        EXPECT_NE(copy.GetData(10000), m_table.GetData(10000));
        EXPECT_EQ(copy.DelString(10000), 1);
        copy.GetData(50000)->szString[0] = 'T';
        EXPECT_EQ(copy.AddString("three", 5, VANT_NONE), 50001u);  // the next ID came along
    }  // the copy releases only its own entries
    EXPECT_STREQ(m_table.GetString(10000), "one");
    EXPECT_STREQ(m_table.GetString(50000), "two");

    CStringTableMng other;
    other.Build();
    other.AddString("gone", 4, 1);
    other = m_table;
    // Assignment replaces the old content instead of merging, so ID 1 is gone.
    EXPECT_EQ(other.GetData(1), nullptr);
    EXPECT_STREQ(other.GetString(50000), "two");
    CStringTableMng& self = other;
    // Self-assignment must keep both entries; releasing the target before reading the source would
    // lose them.
    other = self;
    EXPECT_EQ(other.GetStringCount(), 2u);

    CStringTableMng unbuilt, target;
    target.Build();
    target = unbuilt;
    // Assigning from an unbuilt table carries that state over, even to a target that was built.
    EXPECT_EQ(target.IsBuild(), 0);
    CStringTableMng fromUnbuilt(unbuilt);
    EXPECT_EQ(fromUnbuilt.IsBuild(), 0);
}
