// ToolMessages.cpp: the message-box handler of the tools.
#include "common/ToolMessages.h"

#include <VantEngineTools.h>

#include <vector>

#include "common/ToolCli.h"

namespace vanttool {
namespace {

// A library text with its "%s" and "%d" places, and what it means. In the
// meaning "$1", "$2" stand for what filled the places.
struct KnownText {
    // Compared character for character, so its spelling, odd spaces included, has to stay exactly
    // as the library emits it.
    const char* library;
    const char* plain;
};

// The common messages of the index library (on one line).
const KnownText kKnown[] = {
    {"Cannot open %s to read! Load failed!", "cannot open $1 for reading"},
    {"Cannot read data from %s ! Load failed!", "$1 is not an index library, or it is damaged"},
    {"Not enough memory! Load failed!", "out of memory"},
    {"Failed to create or open %s ! New failed!", "cannot create $1"},
    {"Cannot open %s to wirte! Save failed!", "cannot open $1 for writing"},
    {"Cannot save data to %s ! Save failed!", "cannot write $1"},
    {"Copy %s to %s filed! LastError = %d", "cannot copy $1 to $2"},
    {"Destination file path name is sameple with lib file! Nothing will be copied!",
     "the destination is the library file itself"},
    {"Cannot create or open %s to write!", "cannot create $1"},
};

// Matches text against a pattern whose places each take the shortest run
// that lets the rest match.
bool Match(const std::string& pattern, const std::string& text, std::vector<std::string>& parts)
{
    // On a false return parts may hold places already filled, so it counts only when the result is
    // true.
    parts.clear();
    size_t p = 0, t = 0;
    while (p < pattern.size()) {
        if (pattern[p] == '%' && p + 1 < pattern.size() && (pattern[p + 1] == 's' || pattern[p + 1] == 'd')) {
            p += 2;
            // The literal text up to the next place decides where this one ends. "Copy a to b
            // filed! LastError = 5" gives "a" (up to " to "), "b" and "5".
            const size_t next = pattern.find('%', p);
            const std::string literal = pattern.substr(p, next == std::string::npos ? std::string::npos : next - p);
            size_t at;
            if (literal.empty()) {
                // With no literal behind it, a place takes all the text that is left.
                at = text.size();
            } else if (next == std::string::npos) {
                // The last literal ends the text.
                if (text.size() < t + literal.size() ||
                    text.compare(text.size() - literal.size(), literal.size(), literal) != 0)
                    return false;
                // Anchored at the end, so a path that itself contains the closing words is still
                // taken whole.
                at = text.size() - literal.size();
            } else {
                at = text.find(literal, t);
                if (at == std::string::npos) return false;
            }
            parts.push_back(text.substr(t, at - t));
            // The literal is not skipped here: the loop goes on to compare it character by
            // character.
            t = at;
            continue;
        }
        if (t >= text.size() || text[t] != pattern[p]) return false;
        ++p;
        ++t;
    }
    return t == text.size();
}

// Outlives the single callback: reasons gather here over several messages until TakeLibraryReason
// empties them.
struct Handler {
    QuestionAnswer answer;
    std::string reasons;
};

Handler& State()
{
    static Handler h;
    return h;
}

// Answers a question at once; any other known text is kept for TakeLibraryReason, and an unknown
// one is printed.
int OnMessageBox(void*, const char* text, const char* caption, unsigned int style)
{
    Handler& h = State();
    const std::string line = OneLine(text ? text : "");
    // The low four bits of style choose the buttons; the flags above them are masked off.
    const bool question = (style & 0xFu) == VANT_MB_YESNO;
    const bool verbose = GetVerbosity() == Verbosity::Verbose;
    if (verbose) ErrorLine(std::string(caption ? caption : "") + ": " + line);
    if (question) {
        // Without an answer function every question is No.
        const bool yes = h.answer ? h.answer(PlainLibraryText(line)) : false;
        return yes ? VANT_IDYES : VANT_IDNO;
    }
    bool known = false;
    const std::string plain = PlainLibraryText(line, &known);
    if (known) {
        if (!h.reasons.empty()) h.reasons += "; ";
        // Not printed here, so the caller can put the reason into its own error line.
        h.reasons += plain;
    } else if (!verbose) {
        ErrorLine(line);
    }
    return VANT_IDOK;
}

}  // namespace

// The first entry of kKnown that matches wins; a text that matches none comes back as one line,
// with known false.
std::string PlainLibraryText(const std::string& text, bool* known)
{
    if (known) *known = false;
    const std::string line = OneLine(text);
    std::vector<std::string> parts;
    for (const KnownText& k : kKnown) {
        if (!Match(k.library, line, parts)) continue;
        std::string out;
        for (const char* p = k.plain; *p; ++p) {
            if (p[0] == '$' && p[1] >= '1' && p[1] <= '9') {
                const size_t i = static_cast<size_t>(p[1] - '1');
                // "$1" is parts[0]; a number with no matching part adds nothing.
                if (i < parts.size()) out += ShownPath(parts[i]);
                ++p;
            } else {
                out += *p;
            }
        }
        if (known) *known = true;
        return out;
    }
    return line;
}

void InstallMessageHandler(QuestionAnswer answer)
{
    State().answer = std::move(answer);
    Vant_SetMessageBoxHandler(OnMessageBox, nullptr);
}

std::string TakeLibraryReason()
{
    std::string out;
    // The swap leaves reasons empty, so the next failure doesn't repeat these.
    out.swap(State().reasons);
    return out;
}

}  // namespace vanttool
