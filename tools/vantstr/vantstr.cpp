// vantstr: adds, shows, lists and removes the texts of a string table (the
// pair of files BASE.shf and BASE.sdf).
#include <VantEngineTools.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Runs one command per call on a string table. Each command checks its arguments before it touches
// a file, then opens a Table on the base name and works on the entries in memory; add and rm
// change the files only through a final Save. A helper that fails has already written its message
// and hands back a nonzero exit code, which the callers return as it is up to main. Results go to
// stdout and errors to stderr.
const char kUsage[] =
    "usage: vantstr add BASE TEXT [--id N]   add TEXT under ID N, or the next free ID; prints the ID\n"
    "       vantstr get BASE ID              print the text of ID\n"
    "       vantstr list BASE                print every entry: ID, length and text, tab-separated\n"
    "       vantstr rm BASE ID               remove the entry of ID\n"
    "       vantstr --help                   show this help\n"
    "       vantstr --version                show the version\n"
    "\n"
    "BASE names the table's two files, BASE.shf (header) and BASE.sdf (texts);\n"
    "\"BASE.shf\" or \"BASE.sdf\" may be given instead. add creates the pair when\n"
    "it does not exist yet. Texts are at most 510 bytes. In list, a backslash\n"
    "and bytes that are not printable are written as \\\\ and \\xHH.\n";

// Exit codes: 0 done, 1 failed, 2 wrong arguments.
constexpr int kFailed = 1;
constexpr int kUsageError = 2;

// Returns the code it was given, so a caller can report and leave in one statement.
int Fail(int code, const std::string& message)
{
    std::fprintf(stderr, "vantstr: %s\n", message.c_str());
    return code;
}

bool Exists(const std::string& path) { return Vant_IsReadableFile(path.c_str()) != 0; }

// "BASE", "BASE.shf" and "BASE.sdf" all name the pair.
std::string BaseOf(std::string arg)
{
    for (const char* ext : {".shf", ".sdf"}) {
        // The length test keeps a bare ".shf" whole instead of turning it into an empty base. The
        // match is case-sensitive and one ending at most is cut: "a.shf.sdf" gives "a.shf".
        if (arg.size() > 4 && arg.compare(arg.size() - 4, 4, ext) == 0) return arg.substr(0, arg.size() - 4);
    }
    return arg;
}

// An ID written in decimal or with 0x in hexadecimal; 0xFFFFFFFF is not one.
bool ParseId(const char* text, DWORD& id)
{
    // strtoull accepts a sign and would turn a negative number into a large one. For an empty text
    // it returns 0 with end at the terminator, which would pass the checks below as ID 0.
    if (text == nullptr || *text == 0 || *text == '-' || *text == '+') return false;
    // strtoull sets errno on overflow but never clears it, so an old error would make a good
    // number fail.
    errno = 0;
    char* end = nullptr;
    // With base 0 the prefix picks the number system: "16" and "0x10" both give 16, and "010"
    // gives 8.
    const unsigned long long value = std::strtoull(text, &end, 0);
    // The range is checked on the 64-bit value, before the cast: 4294967297 would otherwise shrink
    // to ID 1. The *end test refuses trailing characters, as in "12a".
    if (errno != 0 || *end != 0 || value >= VANT_NONE) return false;
    id = static_cast<DWORD>(value);
    return true;
}

// A table built and, when its header exists, loaded.
class Table {
public:
    explicit Table(const std::string& base) : m_base(base) { m_table.Build(); }

    // Loads the header; with bCreate a missing pair is a new, empty table.
    // 0 done, else the exit code after the error was written.
    int Open(bool bCreate)
    {
        if (!Exists(m_base + ".shf")) {
            // Nothing is created yet; the new pair first appears in Save. A lone .sdf is refused
            // below, because saving an empty table would replace it.
            if (bCreate && !Exists(m_base + ".sdf")) return 0;
            return Fail(kFailed, bCreate ? m_base + ".sdf exists without " + m_base + ".shf"
                                         : "no string table " + m_base + ".shf");
        }
        if (!m_table.LoadHeader(m_base.c_str()))
            return Fail(kFailed, m_base + ".shf is not a string table header, or it is damaged");
        return 0;
    }

    // Writes the pair; 0 done, else the exit code after the error was written.
    int Save()
    {
        if (m_table.SaveData(m_base.c_str())) return 0;
        return Fail(kFailed, "cannot save " + m_base + ".shf and " + m_base +
                                 ".sdf (texts unreadable from the old data file, or the folder is not "
                                 "writable); the old files are unchanged");
    }

    CStringTableMng& operator*() { return m_table; }
    CStringTableMng* operator->() { return &m_table; }
    const std::string& Base() const { return m_base; }

private:
    std::string m_base;
    CStringTableMng m_table;
};

int Add(int argc, char** argv)
{
    // argc counts the program and the command too: 4 is BASE and TEXT alone, 6 adds --id and its
    // number.
    if (argc != 4 && argc != 6) return Fail(kUsageError, "add needs BASE and TEXT, and optionally --id N (try --help)");
    // VANT_NONE stands for "no ID given", which cannot clash with a user's ID because ParseId
    // refuses that value.
    DWORD id = VANT_NONE;
    if (argc == 6) {
        if (std::strcmp(argv[4], "--id") != 0) return Fail(kUsageError, std::string("unknown option '") + argv[4] + "'");
        if (!ParseId(argv[5], id)) return Fail(kUsageError, std::string("'") + argv[5] + "' is not an ID");
    }
    const char* text = argv[3];
    const size_t len = std::strlen(text);
    if (len == 0) return Fail(kFailed, "the text is empty");
    // The limit counts bytes, not characters, so a UTF-8 letter of two bytes uses up two.
    if (len > VANT_STRING_MAX_LEN) {
        return Fail(kFailed, "the text has " + std::to_string(len) + " bytes; at most " +
                                 std::to_string(VANT_STRING_MAX_LEN) + " fit");
    }
    Table table(BaseOf(argv[2]));
    if (int code = table.Open(true)) return code;
    // A given ID must be unused; add never overwrites an entry.
    if (id != VANT_NONE && table->GetData(id) != nullptr) return Fail(kFailed, "ID " + std::to_string(id) + " is taken");
    const DWORD added = table->AddString(text, static_cast<DWORD>(len), id);
    if (added == VANT_NONE) return Fail(kFailed, "no free ID is left");
    if (int code = table.Save()) return code;
    // Printed only after the save succeeded, so a script that reads an ID here knows the entry was
    // stored.
    std::printf("%u\n", added);
    return 0;
}

// The arguments BASE ID of get and rm: 0 when they are right, else the exit
// code after the error was written.
int CheckBaseAndId(int argc, char** argv, const char* command, DWORD& id)
{
    if (argc != 4) return Fail(kUsageError, std::string(command) + " needs BASE and ID (try --help)");
    if (!ParseId(argv[3], id)) return Fail(kUsageError, std::string("'") + argv[3] + "' is not an ID");
    return 0;
}

int Get(int argc, char** argv)
{
    DWORD id = 0;
    if (int code = CheckBaseAndId(argc, argv, "get", id)) return code;
    Table table(BaseOf(argv[2]));
    if (int code = table.Open(false)) return code;
    SStringData* entry = table->GetData(id);
    if (entry == nullptr) return Fail(kFailed, "no string with ID " + std::to_string(id));
    // Opening loads only the header, so the text is fetched here, into the entry found above.
    if (!table->LoadStringA(id))
        return Fail(kFailed, "cannot read the text of ID " + std::to_string(id) + " from " + table.Base() + ".sdf");
    // The text goes out raw, unlike in list, so one holding line breaks spans several lines.
    std::printf("%s\n", entry->szString);
    return 0;
}

// One line whatever the text holds.
std::string Escaped(const char* text)
{
    std::string out;
    // Read as unsigned: where char is signed, UTF-8 bytes from 0x80 up would be negative and get
    // escaped as control bytes.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        // Doubling keeps a typed "\x0A" apart from a real line feed, which is written with a
        // single backslash.
        if (*p == '\\') {
            out += "\\\\";
        } else if (*p < 0x20 || *p == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", *p);
            out += hex;
        } else {
            out += static_cast<char>(*p);
        }
    }
    return out;
}

int List(int argc, char** argv)
{
    if (argc != 3) return Fail(kUsageError, "list needs BASE (try --help)");
    Table table(BaseOf(argv[2]));
    if (int code = table.Open(false)) return code;
    table->LoadAllString();
    // The length is the stored one, not that of the escaped form: "a", a line feed and "b" show as
    // 3 and a\x0Ab. Tabs inside a text are escaped, so they cannot be mistaken for separators.
    for (const auto& [id, entry] : *table->GetDataList())
        std::printf("%u\t%u\t%s\n", id, entry->dwLen, Escaped(entry->szString).c_str());
    return 0;
}

int Remove(int argc, char** argv)
{
    DWORD id = 0;
    if (int code = CheckBaseAndId(argc, argv, "rm", id)) return code;
    Table table(BaseOf(argv[2]));
    if (int code = table.Open(false)) return code;
    // An unknown ID ends the command before Save, leaving the files untouched.
    if (!table->DelString(id)) return Fail(kFailed, "no string with ID " + std::to_string(id));
    if (int code = table.Save()) return code;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        // A call without a command is an error, so the usage goes to stderr with code 2; asked for
        // by --help, it goes to stdout with 0.
        std::fputs(kUsage, stderr);
        return kUsageError;
    }
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("vantstr %s\n", VANT_VERSION);
        return 0;
    }
    // The commands get the full argv, so BASE is argv[2] and the text or ID argv[3].
    if (command == "add") return Add(argc, argv);
    if (command == "get") return Get(argc, argv);
    if (command == "list") return List(argc, argv);
    if (command == "rm") return Remove(argc, argv);
    return Fail(kUsageError, "unknown command '" + command + "' (try --help)");
}
