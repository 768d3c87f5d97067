// Console.cpp: errors, prompts and the progress bar of the packer.
#include "vantdex/Console.h"

#include <VantEngineTools.h>

#include <cstdio>
#include <iostream>

#include "vantdex/Terminal.h"

namespace vantdex {
namespace {

struct MessageState {
    Answer answer = Answer::Ask;
    std::string notices;
    int declined = 0;
};

MessageState& State()
{
    static MessageState s;
    return s;
}

// The library's texts use CR LF between their lines; one line is wanted here.
std::string OneLine(const char* text)
{
    std::string out;
    bool gap = false;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\r' || *p == '\n') {
            gap = !out.empty();
            continue;
        }
        if (gap) out += ' ';
        gap = false;
        out += *p;
    }
    return out;
}

bool AskTerminal(const std::string& question)
{
    std::fprintf(stderr, "%s [y/N] ", question.c_str());
    std::fflush(stderr);
    std::string reply;
    if (!std::getline(std::cin, reply)) return false;
    return !reply.empty() && (reply[0] == 'y' || reply[0] == 'Y');
}

int Handler(void*, const char* text, const char* caption, unsigned int style)
{
    MessageState& s = State();
    std::string line = OneLine(text);
    if ((style & 0xFu) != VANT_MB_YESNO) {
        if (!s.notices.empty()) s.notices += "; ";
        s.notices += line;
        return VANT_IDOK;
    }
    bool yes = false;
    switch (s.answer) {
    case Answer::Yes: yes = true; break;
    case Answer::No: yes = false; break;
    case Answer::Ask:
        yes = IsTerminal(Stream::In) && IsTerminal(Stream::Err) &&
              AskTerminal(std::string(caption ? caption : "?") + " " + line);
        break;
    }
    if (!yes) {
        ++s.declined;
        std::fprintf(stderr, "vantdex: kept the existing file (%s); --yes replaces it\n", line.c_str());
    }
    return yes ? VANT_IDYES : VANT_IDNO;
}

}  // namespace

void InstallMessageHandler(Answer answer)
{
    State().answer = answer;
    Vant_SetMessageBoxHandler(Handler, nullptr);
}

std::string TakeLibraryMessages()
{
    std::string out;
    out.swap(State().notices);
    return out;
}

bool AskYes(const char* text, const char* caption)
{
    return Handler(nullptr, text, caption, VANT_MB_YESNO) == VANT_IDYES;
}

int DeclinedQuestions() { return State().declined; }

int Fail(const std::string& command, const std::string& reason)
{
    std::string notices = TakeLibraryMessages();
    std::string line = "vantdex: " + command + ": " + reason;
    if (!notices.empty()) line += " (" + notices + ")";
    std::fprintf(stderr, "%s\n", line.c_str());
    return 1;
}

void Warn(const std::string& command, const std::string& text)
{
    std::fprintf(stderr, "vantdex: %s: warning: %s\n", command.c_str(), text.c_str());
}

// ---------------------------------------------------------------- Progress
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
    std::fprintf(stderr, "\r%-8s [%s] %3d%% %llu/%llu", m_label, bar, permille / 10,
                 static_cast<unsigned long long>(m_done), static_cast<unsigned long long>(m_total));
    std::fflush(stderr);
}

}  // namespace vantdex
