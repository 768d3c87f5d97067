// ToolMessages.h: the library's message boxes in a command-line tool.
//
// The index library reports failed loads and saves and asks before it
// replaces a file through message boxes. In a tool they become lines on
// stderr: under -v the library's own text and caption as it gives them;
// otherwise the common ones are said in the tool's plain words and kept for
// the tool's own error line (TakeLibraryReason) rather than printed, and
// the rest are shown as they are, on one line. Questions (Yes/No boxes) are answered by the
// tool's answer function, No by default: an unattended run never replaces a
// file it was not told to.
#pragma once

#include <functional>
#include <string>

namespace vanttool {

// Answers a library question given its text on one line; true is Yes.
using QuestionAnswer = std::function<bool(const std::string& question)>;

// Sends the library's message boxes to the tool from now on.
void InstallMessageHandler(QuestionAnswer answer = nullptr);

// The plain reasons of the library's failure messages since the last call
// ("; " between them), emptied by the call. Empty when there were none.
std::string TakeLibraryReason();

// A library message in the tool's words: the reason behind a known text
// (paths in the host's form; *known set), or the text itself on one line.
std::string PlainLibraryText(const std::string& text, bool* known = nullptr);

}  // namespace vanttool
