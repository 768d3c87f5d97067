// Console.cpp: errors, prompts and the progress bar of the packer.
#include "vantdex/Console.h"

#include <VantEngineTools.h>

#include <cstdio>
#include <iostream>

#include "common/ToolCli.h"
#include "common/ToolMessages.h"
#include "vantdex/Terminal.h"

namespace vantdex {
namespace {

struct MessageState {
    Answer answer = Answer::Ask;
    int declined = 0;
};

MessageState& State()
{
    static MessageState s;
    return s;
}

bool AskTerminal(const std::string& question)
{
    std::fprintf(stderr, "%s [y/N] ", question.c_str());
    std::fflush(stderr);
    std::string reply;
    if (!std::getline(std::cin, reply)) return false;
    return !reply.empty() && (reply[0] == 'y' || reply[0] == 'Y');
}

}  // namespace

bool AskYes(const std::string& question)
{
    MessageState& s = State();
    bool yes = false;
    switch (s.answer) {
    case Answer::Yes: yes = true; break;
    case Answer::No: yes = false; break;
    case Answer::Ask:
        yes = IsTerminal(Stream::In) && IsTerminal(Stream::Err) &&
              AskTerminal("vantdex: " + vanttool::OneLine(question));
        break;
    }
    if (!yes) ++s.declined;
    return yes;
}

void InstallMessageHandler(Answer answer)
{
    State().answer = answer;
    vanttool::InstallMessageHandler([](const std::string& question) { return AskYes(question); });
}

std::string TakeLibraryMessages() { return vanttool::TakeLibraryReason(); }

int DeclinedQuestions() { return State().declined; }

int Fail(const std::string& message)
{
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
    : m_label(label), m_total(total), m_enabled(IsTerminal(Stream::Err))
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

void Progress::Clear()
{
    if (!m_enabled || m_finished) return;
    std::fprintf(stderr, "\r%72s\r", "");
    std::fflush(stderr);
    m_lastPermille = -1;
}

void Progress::Done()
{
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

}  // namespace vantdex
