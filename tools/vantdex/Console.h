// Console.h: how the packer talks to its user.
//
// Errors are one line on stderr ("vantdex: cannot <verb> <path>: <reason>")
// through tools/common. The library's message boxes go to the tools' shared
// handler: its common notices are kept so that a failing command can quote
// them in its one line; its Yes/No questions are answered by --yes or --no,
// else asked on the terminal when stdin and stderr are both attached to
// one, else No. The caller says what a No kept.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace vantdex
