// VantTestSupport.cpp: the fixtures that read the same on every system;
// what differs (running a tool, dropping privileges, quoting) is in the
// Posix and Win32 siblings.
#include "support/VantTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/VantPlatform.h"

namespace vant_test {

namespace fs = std::filesystem;

namespace {
// Removes a tree a test may have left read-only (folders without write or
// search rights, files with the read-only attribute), never following links.
void RemoveTree(const std::string& path)
{
    std::error_code ec;
    const fs::path root(path);
    // The root gets its rights first, because the iterator cannot open a folder it may not read.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::file_status st = it->symlink_status(ec);
        // fs::permissions follows links, so a link is passed over lest its target, perhaps outside
        // the tree, be changed. The iterator enters a folder only on the next increment, by which
        // time the folder has its rights.
        if (fs::is_directory(st) || fs::is_regular_file(st))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        // One entry that cannot be changed must not end the walk, which stops on any error left in
        // ec.
        ec.clear();
    }
    fs::remove_all(root, ec);
}
}  // namespace

TempDir::TempDir()
{
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    std::random_device seed;
    std::mt19937 pick(seed());
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "vant_test_";
        // The array's size counts the closing null, so 37 - 1 leaves 36 characters to pick from.
        for (int i = 0; i < 6; ++i) name += kLetters[pick() % (sizeof kLetters - 1)];
        const fs::path dir = (ec ? fs::path(".") : base) / name;
        // create_directory gives false for a name already taken, so a folder left by another run
        // is never shared; the next attempt picks a new name.
        if (fs::create_directory(dir, ec)) {
            // The separator at the end is part of the path: operator/ only appends the name, and
            // the destructor cuts off exactly one character.
            m_path = dir.string() + NativeSeparator();
            return;
        }
    }
    std::abort();
}

TempDir::~TempDir() { RemoveTree(m_path.substr(0, m_path.size() - 1)); }

std::string TempDir::Internal() const
{
    std::string s = m_path;
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

void InTempDir::SetUp()
{
    std::error_code ec;
    // Kept before the change, since TearDown needs it to leave the folder before m_dir's
    // destructor removes it.
    m_oldCwd = fs::current_path(ec).string();
    fs::current_path(m_dir.Path(), ec);
    ASSERT_FALSE(ec) << "cannot enter " << m_dir.Path();
}

void InTempDir::TearDown()
{
    std::error_code ec;
    fs::current_path(m_oldCwd, ec);
    // Going on would run later tests with their relative paths in a folder about to be removed.
    if (ec) std::abort();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // Binary mode keeps Windows from turning LF into CR LF, so tests can compare files byte for
    // byte.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    // A missing or empty file inserts nothing, and the result is then an empty string; callers who
    // must tell the two apart need FileExists.
    ss << in.rdbuf();
    return ss.str();
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

std::vector<std::string> ListDir(const std::string& path)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    // Directory order is unspecified; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

MessageBoxCapture::MessageBoxCapture(int answer) : m_answer(answer)
{
    // The library is handed this object's address, so the object has to stay in place until its
    // destructor takes the handler out. That sets null rather than an earlier handler, so captures
    // are not meant to be nested.
    Vant_SetMessageBoxHandler(&MessageBoxCapture::Handler, this);
}

MessageBoxCapture::~MessageBoxCapture() { Vant_SetMessageBoxHandler(nullptr, nullptr); }

int MessageBoxCapture::Handler(void* user, const char* text, const char* caption, unsigned int style)
{
    auto* self = static_cast<MessageBoxCapture*>(user);
    // A std::string cannot be made from a null pointer, so a null text or caption is recorded as
    // empty.
    self->m_boxes.push_back({text ? text : "", caption ? caption : "", style});
    return self->m_answer;
}

ManualClock::ManualClock(double start) : m_now(start)
{
    // Source reads m_now through this pointer at each call, so Set and Advance take effect at the
    // next reading without registering again.
    Vant_SetAbsoluteTimeSource(&ManualClock::Source, this);
}

ManualClock::~ManualClock() { Vant_SetAbsoluteTimeSource(nullptr, nullptr); }

double ManualClock::Source(void* user) { return static_cast<ManualClock*>(user)->m_now; }

namespace {
VantLocalDate FixedDateSource(void* user)
{
    const uint16_t* ymd = static_cast<const uint16_t*>(user);
    return VantLocalDate{ymd[0], ymd[1], ymd[2]};
}
}  // namespace

FixedDate::FixedDate(uint16_t year, uint16_t month, uint16_t day) : m_date{year, month, day}
{
    // The array itself is passed, not a copy, so a later Set shows in the next date
    // FixedDateSource returns.
    Vant_SetLocalDateSource(&FixedDateSource, m_date);
}

FixedDate::~FixedDate() { Vant_SetLocalDateSource(nullptr, nullptr); }

void FixedDate::Set(uint16_t year, uint16_t month, uint16_t day)
{
    m_date[0] = year;
    m_date[1] = month;
    m_date[2] = day;
}

namespace {
void CollectDebug(void* user, const char* text) { static_cast<std::string*>(user)->append(text); }
}  // namespace

// Pieces are appended to m_text as they come, with no separator, so Text() shows line ends only
// where the output had them.
DebugCapture::DebugCapture() { Vant_SetDebugOutputHandler(&CollectDebug, &m_text); }

DebugCapture::~DebugCapture() { Vant_SetDebugOutputHandler(nullptr, nullptr); }

}  // namespace vant_test
