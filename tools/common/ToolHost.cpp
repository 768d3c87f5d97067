// ToolHost.cpp: the parts of the host pieces that are the same everywhere.
#include "common/ToolHost.h"

#include <filesystem>
#include <iostream>
#include <random>
#include <system_error>
#include <thread>

#include "common/ToolCli.h"

namespace vanttool {

// The deadline is fixed here on the steady clock, so a change of the system time neither shortens
// nor stretches the wait, and one object covers one wait.
LockWait::LockWait(double timeoutSeconds, const std::string& waitingFor)
    : m_timeout(timeoutSeconds),
      m_waitingFor(waitingFor),
      m_deadline(std::chrono::steady_clock::now() +
                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                     std::chrono::duration<double>(timeoutSeconds)))
{
}

// Meant to be called after each failed try: true means a 20 ms pause has passed and the caller may
// try again, false means time is up and why is filled. With a timeout of 0 the first call already
// gives up, without sleeping or a note.
bool LockWait::Again(std::string& why)
{
    if (std::chrono::steady_clock::now() >= m_deadline) {
        char waited[32];
        std::snprintf(waited, sizeof waited, "%g", m_timeout);
        why = std::string("still in use by another program after ") + waited + " s (--lock-wait sets how long to wait)";
        return false;
    }
    if (!m_told) {
        Note("waiting for another program to finish with " + ShownPath(m_waitingFor));
        m_told = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return true;
}

bool IsWorkName(const std::string& name)
{
    // The marker has 9 characters and the tail 6, hence 15: in ".a.dds.vanttmp-00beef" at is 6 and
    // the size 21. The tail's characters are not checked, only their number.
    const size_t at = name.rfind(".vanttmp-");
    return name.size() > 1 && name[0] == '.' && at != std::string::npos && at > 0 && name.size() == at + 15;
}

std::string WorkFolderName(const std::string& beside)
{
    static std::random_device random;
    const size_t slash = LastSeparator(beside);
    char tail[16];
    // The mask keeps 24 bits, so %06x gives exactly the six digits that IsWorkName counts.
    std::snprintf(tail, sizeof tail, "%06x", static_cast<unsigned>(random() & 0xFFFFFF));
    return beside.substr(0, slash + 1) + "." + beside.substr(slash + 1) + ".vanttmp-" + tail;
}

size_t RemoveStaleWorkFolders(const std::string& beside)
{
    namespace fs = std::filesystem;
    const fs::path p(beside);
    const std::string prefix = "." + p.filename().string() + ".vanttmp-";
    fs::path dir = p.parent_path();
    if (dir.empty()) dir = ".";
    std::error_code ec;
    size_t removed = 0;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code e;
        // The length test spares work folders of longer names: for "a",
        // ".a.vanttmp-x.vanttmp-000001" passes the first two tests but belongs to "a.vanttmp-x".
        // Links are ruled out first because is_directory follows them.
        if (name.compare(0, prefix.size(), prefix) != 0 || !IsWorkName(name) || prefix.size() + 6 != name.size() ||
            it->is_symlink(e) || !it->is_directory(e) || !Unclaimed(it->path().string()))
            continue;
        if (fs::remove_all(it->path(), e) != static_cast<std::uintmax_t>(-1) && !e) ++removed;
    }
    return removed;
}

namespace {
Answer g_answer = Answer::Ask;
}  // namespace

void SetAnswer(Answer answer) { g_answer = answer; }

bool CanAsk() { return IsTerminal(stdin) && IsTerminal(stderr); }

// A preset answer wins; without one, no terminal, end of input or an empty reply all count as no.
bool AskYes(const std::string& question)
{
    switch (g_answer) {
    case Answer::Yes: return true;
    case Answer::No: return false;
    case Answer::Ask: break;
    }
    if (!CanAsk()) return false;
    std::fprintf(stderr, "%s: %s [y/N] ", ToolName().c_str(), OneLine(question).c_str());
    std::fflush(stderr);
    std::string reply;
    if (!std::getline(std::cin, reply)) return false;
    return !reply.empty() && (reply[0] == 'y' || reply[0] == 'Y');
}

}  // namespace vanttool
