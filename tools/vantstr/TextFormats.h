// TextFormats.h: the forms in which vantstr shows, exports and imports texts.
//
// - The list form: one line per text. A backslash is written "\\", a byte
//   below 0x20 and the byte 0x7F as "\xHH" (two hexadecimal digits); every
//   other byte, UTF-8 included, as it is. Unescape reverses it exactly.
// - CSV: a header row "ID,text", then one row "ID,text" per entry, IDs in
//   decimal; a text holding a comma, a quote or a line break is quoted, with
//   its quotes doubled. Rows end with LF; CR LF is read as well.
// - PO (gettext): a header entry, then per entry "#. ID n", msgctxt "n",
//   msgid "text" and an empty msgstr for the translation. Reading takes the
//   ID from msgctxt or, without one, from a comment "#. ID n" (or "# ID n",
//   "#: n"), and the text from msgstr, or from msgid while msgstr is empty.
//
// Texts are bytes: nothing is converted, so each text comes back byte for
// byte. A text cannot hold a zero byte; readers refuse one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantstr {

std::string Escape(const std::string& text);
// False (with the position in why) for a malformed escape.
bool Unescape(const std::string& line, std::string& text, std::string* why = nullptr);

struct Entry {
    uint32_t id;
    std::string text;
    int line;  // where the entry starts in the file read (1-based)
};

enum class Format { Csv, Po };

// The format named by "csv" or "po", or by the extension of a file name.
bool FormatFromName(const std::string& name, Format& format);
bool FormatFromExtension(const std::string& path, Format& format);

std::string WriteCsv(const std::vector<Entry>& entries);
std::string WritePo(const std::vector<Entry>& entries, const std::string& tableName);

// Read a whole file's bytes. False with "line N: reason" in why.
bool ReadCsv(const std::string& bytes, std::vector<Entry>& entries, std::string& why);
bool ReadPo(const std::string& bytes, std::vector<Entry>& entries, std::string& why);

}  // namespace vantstr
