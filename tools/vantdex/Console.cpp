// Console.cpp: errors, prompts and the progress bar of the packer.
#include "vantdex/Console.h"

#include <VantEngineTools.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "common/ToolCli.h"
#include "common/ToolHost.h"
#include "common/ToolMessages.h"

namespace vantdex {
namespace {

// Counts declined questions, words one-line errors and draws the progress bar. The library's
// questions and the packer's own pass through the same AskYes, so one count covers both, and Fail
// drains the library's pending notices into its message. A Progress is stepped by its caller or,
// through ProgressWatch, set from a second thread that compares folders with a snapshot taken
// before the writing starts. InstallMessageHandler also fixes how questions are answered, so it
// has to run before the first one.
struct MessageState {
    int declined = 0;
};

MessageState& State()
{
    static MessageState s;
    return s;
}

}  // namespace

bool AskYes(const std::string& question)
{
    MessageState& s = State();
    const bool yes = vanttool::AskYes(question);
    if (!yes) ++s.declined;
    return yes;
}

// The lambda calls this namespace's AskYes, not vanttool's, so that a No to a library question
// reaches DeclinedQuestions too.
void InstallMessageHandler(Answer answer)
{
    vanttool::SetAnswer(answer == Answer::Yes ? vanttool::Answer::Yes
                        : answer == Answer::No ? vanttool::Answer::No
                                               : vanttool::Answer::Ask);
    vanttool::InstallMessageHandler([](const std::string& question) { return AskYes(question); });
}

std::string TakeLibraryMessages() { return vanttool::TakeLibraryReason(); }

int DeclinedQuestions() { return State().declined; }

int Fail(const std::string& message)
{
    // Taking the notices also forgets them, so they cannot turn up again in a later error. They
    // are added in brackets unless the message already quotes them.
    const std::string notices = TakeLibraryMessages();
    vanttool::ErrorLine(notices.empty() || message.find(notices) != std::string::npos ? message
                                                                                      : message + " (" + notices + ")");
    return vanttool::kExitFailed;
}

int Cannot(const std::string& verb, const std::string& path, const std::string& reason)
{
    return Fail("cannot " + verb + " " + vanttool::ShownPath(path) + ": " + reason);
}

void Warn(const std::string& text) { vanttool::ErrorLine("warning: " + text); }

// ---------------------------------------------------------------- Progress
namespace {

// A byte count for the bar: "812 B", "3.4 MB".
std::string Bytes(uint64_t n)
{
    const char* units[] = {"B", "kB", "MB", "GB", "TB"};
    double v = static_cast<double>(n);
    int u = 0;
    // Steps of 1000, not 1024: 3400000 is divided twice, giving 3.4 and units[2], "3.4 MB". The
    // bound on u stops at the last unit.
    while (v >= 1000 && u < 4) {
        v /= 1000;
        ++u;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, u == 0 ? "%.0f %s" : "%.1f %s", v, units[u]);
    return buf;
}

}  // namespace

Progress::Progress(const char* label, uint64_t total)
    : m_label(label), m_total(total), m_enabled(vanttool::IsTerminal(stderr))
{
    Draw(true);
}

Progress::~Progress() { Done(); }

void Progress::Step(uint64_t n)
{
    m_done += n;
    if (m_done > m_total) m_done = m_total;
    Draw(false);
}

void Progress::Set(uint64_t done)
{
    m_done = done < m_total ? done : m_total;
    Draw(false);
}

void Progress::Clear()
{
    if (!m_enabled || m_finished) return;
    std::fprintf(stderr, "\r%72s\r", "");
    std::fflush(stderr);
    // No real permille is -1, so the next unforced Draw cannot be skipped as unchanged.
    m_lastPermille = -1;
}

void Progress::Done()
{
    // The destructor calls this again after an explicit Done; the flag keeps the bar and its
    // newline from being printed twice.
    if (m_finished) return;
    m_finished = true;
    if (!m_enabled) return;
    m_done = m_total;
    Draw(true);
    std::fputc('\n', stderr);
}

void Progress::Draw(bool force)
{
    if (!m_enabled) return;
    // With 500 of 2000 done this is 250, which fills 250 * 32 / 1000 = 8 cells and shows 25%. A
    // total of 0 counts as complete and avoids the division.
    int permille = m_total ? static_cast<int>(m_done * 1000 / m_total) : 1000;
    if (!force && permille == m_lastPermille) return;
    m_lastPermille = permille;
    constexpr int kWidth = 32;
    int fill = permille * kWidth / 1000;
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i) bar[i] = i < fill ? '#' : '.';
    bar[kWidth] = 0;
    std::fprintf(stderr, "\r%-8s [%s] %3d%% %s of %s ", m_label, bar, permille / 10, Bytes(m_done).c_str(),
                 Bytes(m_total).c_str());
    std::fflush(stderr);
}

// ---------------------------------------------------------------- watching a writer
namespace {

// Each regular file directly in the folders: size and modification time.
template <typename Visit>
void EachFile(const std::vector<std::string>& folders, Visit visit)
{
    namespace fs = std::filesystem;
    for (const std::string& folder : folders) {
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            // Kept apart from ec, so that a file vanishing in mid-scan is skipped without ending
            // the loop over its folder.
            std::error_code e;
            if (!it->is_regular_file(e)) continue;
            const uint64_t size = it->file_size(e);
            if (e) continue;
            const auto time = it->last_write_time(e);
            if (e) continue;
            visit(it->path().string(), size, static_cast<int64_t>(time.time_since_epoch().count()));
        }
    }
}

}  // namespace

WrittenBytes::WrittenBytes(std::vector<std::string> folders) : m_folders(std::move(folders))
{
    EachFile(m_folders, [&](const std::string& path, uint64_t size, int64_t time) { m_before[path] = {size, time}; });
}

uint64_t WrittenBytes::Now() const
{
    uint64_t written = 0;
    EachFile(m_folders, [&](const std::string& path, uint64_t size, int64_t time) {
        const auto was = m_before.find(path);
        // A changed file counts with its whole size, not its growth: one that went from 100 to 150
        // bytes adds 150.
        if (was == m_before.end() || was->second != std::make_pair(size, time)) written += size;
    });
    return written;
}

ProgressWatch::ProgressWatch(Progress& bar, std::vector<std::string> folders)
{
    if (!bar.Enabled()) return;
    // The capture builds WrittenBytes on the calling thread, so the snapshot is complete before
    // the constructor returns and the caller starts writing. The thread holds a reference to bar,
    // which must outlive this object.
    m_thread = std::thread([this, &bar, written = WrittenBytes(std::move(folders))] {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(200), [this] { return m_stop; })) bar.Set(written.Now());
    });
}

ProgressWatch::~ProgressWatch()
{
    if (!m_thread.joinable()) return;
    {
        // Setting m_stop under the mutex keeps the wake-up from falling between the thread's check
        // of it and its wait.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

}  // namespace vantdex
