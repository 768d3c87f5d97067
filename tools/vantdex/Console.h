// Console.h: how the packer talks to its user.
//
// Errors are one line on stderr ("vantdex: cannot <verb> <path>: <reason>")
// through tools/common. The library's message boxes go to the tools' shared
// handler: its common notices are kept so that a failing command can quote
// them in its one line; its Yes/No questions are answered by --yes or --no,
// else asked on the terminal when stdin and stderr are both attached to
// one, else No. The caller says what a No kept.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vantdex {

enum class Answer { Ask, Yes, No };

// Installs the message-box handler for this run.
void InstallMessageHandler(Answer answer);

// The library's notices since the last call, joined into one line, and
// forgotten. Empty when there were none.
std::string TakeLibraryMessages();

// Asks a Yes/No question the way the library's questions are answered.
bool AskYes(const std::string& question);

// How many Yes/No questions were answered No since the start of the run.
int DeclinedQuestions();

// Prints "vantdex: <message>" (with the library's notices, if any) and
// returns the exit code 1.
int Fail(const std::string& message);
// "vantdex: cannot <verb> <path as typed>: <reason>" (with the library's
// notices, if any); returns 1.
int Cannot(const std::string& verb, const std::string& path, const std::string& reason);

// Prints a one-line warning that does not stop the command.
void Warn(const std::string& text);

// A progress bar on stderr, drawn only when stderr is a terminal; it
// counts what the caller counts (bytes, for the commands that move data).
class Progress {
public:
    Progress(const char* label, uint64_t total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Step(uint64_t n = 1);
    // Sets how much is done (at most the total).
    void Set(uint64_t done);
    bool Enabled() const { return m_enabled; }
    // Clears the bar's line before a line of text; the next Step draws it
    // again.
    void Clear();
    void Done();

private:
    void Draw(bool force);
    const char* m_label;
    uint64_t m_total;
    uint64_t m_done = 0;
    int m_lastPermille = -1;
    bool m_enabled;
    bool m_finished = false;
};

// The bytes written into folders since a snapshot of them: the sizes of the
// files that are new or changed (in size or time) since, the temporaries a
// writer fills before renaming them included. What a library call that
// writes these folders in one step has done so far.
class WrittenBytes {
public:
    explicit WrittenBytes(std::vector<std::string> folders);
    uint64_t Now() const;

private:
    std::vector<std::string> m_folders;
    std::map<std::string, std::pair<uint64_t, int64_t>> m_before;  // path: size, time
};

// Moves a bar, while it lives, to what a WrittenBytes measures, a few times
// a second on a thread of its own; does nothing when the bar is not drawn.
class ProgressWatch {
public:
    ProgressWatch(Progress& bar, std::vector<std::string> folders);
    ~ProgressWatch();
    ProgressWatch(const ProgressWatch&) = delete;
    ProgressWatch& operator=(const ProgressWatch&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace vantdex
