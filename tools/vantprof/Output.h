// Output.h: texts of names from a file made safe for SVG, JSON and CSV, and
// the writing of a report to a file or to stdout.
#pragma once

#include <string>

namespace vantprof {

// Length of the valid UTF-8 sequence at s[at], or 0 when the byte there does
// not begin one (a stray byte, an overlong form, a surrogate).
size_t Utf8Length(const std::string& s, size_t at);
// Text for XML: markup escaped, UTF-8 kept as written, any other byte above
// 0x7F taken as Latin-1.
std::string Xml(const std::string& s);
// A JSON string with its quotes: UTF-8 kept, other bytes taken as Latin-1.
std::string JsonString(const std::string& s);
// A CSV field, quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& s);
// Display width of s in a proportional font, in units of about half a
// lower-case letter: narrow marks 1, letters and digits 2, capitals 3, the
// widest signs and a character of more than one UTF-8 byte 4 (room for wide
// scripts). An estimate that errs on the wide side.
size_t DisplayWidth(const std::string& s);
// s within maxWidth units (as DisplayWidth), its middle given up for an
// ellipsis when wider; UTF-8 sequences are never cut.
std::string ShortenMiddle(const std::string& s, size_t maxWidth);

// s padded with blanks to width characters on a terminal (a UTF-8 sequence
// is one character), for the columns of the text reports.
std::string PadRight(const std::string& s, size_t width);

// Throws Error when out names the file input (a report written over the
// profile it was made from).
void RefuseOverwritingInput(const std::string& out, const std::string& input);
// Writes data to out ("-": stdout, checked when the run ends): a file is
// written beside and renamed into place, so a failed write keeps an older
// one; throws Error.
void WriteOutput(const std::string& out, const std::string& data);

}  // namespace vantprof
