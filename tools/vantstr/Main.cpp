// vantstr: adds, replaces, shows, lists, removes, exports and imports the
// texts of a string table (the pair of files BASE.shf and BASE.sdf).
#include <VantEngineTools.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "common/ToolCli.h"
#include "common/ToolHost.h"
#include "common/ToolMessages.h"
#include "vantstr/Table.h"
#include "vantstr/TextFormats.h"

namespace {

using vanttool::CannotLine;
using vanttool::kExitFailed;
using vanttool::kExitOk;

// The escaping described here is done by vantstr::Escape, and the CSV and PO rules by the readers
// and writers in TextFormats.cpp; a change there must be carried over to this text. The limit of
// 510 is written out here, while TooLong takes it from VANT_STRING_MAX_LEN.
const char kFooter[] =
    "BASE names the table's two files, BASE.shf (header) and BASE.sdf (texts);\n"
    "BASE.shf or BASE.sdf may be given instead. add, set and import create the\n"
    "pair when it does not exist yet; a save replaces the pair only when both\n"
    "new files are complete. IDs are decimal or 0x-hexadecimal (010 is ten);\n"
    "0xFFFFFFFF is no ID. Texts are at most 510 bytes, and may be empty; a text\n"
    "that begins with '-' follows '--'.\n"
    "\n"
    "list and get write a backslash as \\\\ and a byte below 0x20 or 0x7F as \\xHH;\n"
    "every other byte (UTF-8 too) as it is, so each line reads back exactly.\n"
    "get --raw writes the text's bytes alone.\n"
    "\n"
    "export writes CSV (a row ID,text per entry after the header row ID,text;\n"
    "fields with commas, quotes or line breaks quoted) or PO (msgctxt is the\n"
    "ID, msgid the text). import reads either back: for PO the ID comes from\n"
    "msgctxt or a comment \"#. ID n\", the text from msgstr, or from msgid while\n"
    "msgstr is empty. Texts go both ways byte for byte; '-' is stdout or stdin.\n"
    "\n"
    "Runs on one table at once wait for each other (the lock is BASE.shf.lock;\n"
    "--lock-wait SECONDS, default 30). export asks before it replaces a file:\n"
    "--yes or --no answer for it, otherwise the question is asked on the\n"
    "terminal, or answered No when none is attached; a file kept is a failure.\n"
    "Exit status: 0 done, 1 failed, 2 wrong\n"
    "arguments, 130/143 interrupted (no temporary file is left behind).\n";

// One set of values serves every subcommand: main binds the options of all of them to the same
// fields, and each command reads just those it declares. The defaults therefore have to suit a
// command whose option was left out.
struct Options {
    double lockWait = 30;
    std::string base, text, file, format;
    // VANT_NONE is what Add passes on when no --id was given, which asks the table for the next
    // free ID.
    uint32_t id = VANT_NONE;
    bool idGiven = false;
    bool raw = false;
};

// The stored length of a text: its bytes, at least one (an empty text is
// kept as one zero byte).
DWORD StoredLength(const std::string& text) { return text.empty() ? 1 : static_cast<DWORD>(text.size()); }

// True means the text is refused, and why is then filled for the error line; otherwise why is left
// as it was. The limit itself still fits: 510 bytes pass, 511 do not. Bytes are counted, not
// characters, so a UTF-8 text reaches the limit with fewer characters.
bool TooLong(const std::string& text, std::string& why)
{
    if (text.size() <= VANT_STRING_MAX_LEN) return false;
    why = "the text has " + std::to_string(text.size()) + " bytes; at most " + std::to_string(VANT_STRING_MAX_LEN) +
          " fit";
    return true;
}

// The length is checked before the table is opened, so a text that cannot fit neither waits for
// the lock nor touches the files. The exclusive lock from Open is held until table goes out of
// scope, which keeps the free ID chosen here from being handed out by another run.
int Add(const Options& o)
{
    std::string why;
    if (TooLong(o.text, why)) return CannotLine("add to", o.base, why);
    vantstr::Table table(o.base, o.lockWait);
    if (int code = table.Open(true)) return code;
    // Looked up first so that a taken ID gets its own message; the failure of AddString below is
    // reported as a lack of free IDs.
    if (o.idGiven && table.Mng().GetData(o.id) != nullptr)
        return CannotLine("add to", o.base, "ID " + std::to_string(o.id) + " is taken (set replaces its text)");
    const DWORD added = table.Mng().AddString(o.text.c_str(), StoredLength(o.text), o.id);
    if (added == VANT_NONE) return CannotLine("add to", o.base, "no free ID is left");
    if (int code = table.Save()) return code;
    // Printed after the save has succeeded, so a script that captures the output never receives an
    // ID that was not stored.
    std::printf("%u\n", static_cast<unsigned>(added));
    return kExitOk;
}

// Replacing is a removal followed by an addition under the same ID, both on the table in memory.
// The files change in Save alone, so a return before it leaves the old text on disk.
int Set(const Options& o)
{
    std::string why;
    if (TooLong(o.text, why)) return CannotLine("set a text in", o.base, why);
    vantstr::Table table(o.base, o.lockWait);
    if (int code = table.Open(true)) return code;
    CStringTableMng& m = table.Mng();
    // Set does not create entries: an unknown ID is an error here, whereas Import adds it.
    if (m.GetData(o.id) == nullptr)
        return CannotLine("set a text in", o.base, "no string with ID " + std::to_string(o.id) + " (add adds one)");
    m.DelString(o.id);
    if (m.AddString(o.text.c_str(), StoredLength(o.text), o.id) == VANT_NONE)
        return CannotLine("set a text in", o.base, "the table refused the text");
    return table.Save();
}

// Opens with a shared lock, so several readers can run at once, and a missing table is an error
// instead of a new one.
int Get(const Options& o)
{
    vantstr::Table table(o.base, o.lockWait);
    if (int code = table.Open(false)) return code;
    // ReadText returns false both for an unknown ID and for a text that cannot be read. Testing
    // for the entry first keeps the two messages apart.
    if (table.Mng().GetData(o.id) == nullptr)
        return CannotLine("get a text from", o.base, "no string with ID " + std::to_string(o.id));
    std::string text;
    if (!table.ReadText(o.id, text)) return CannotLine("get a text from", o.base, table.Unreadable({o.id}));
    // Raw output is the text's bytes with no line break added. Binary mode has to be set before
    // the write, or a platform that translates line ends would alter them.
    if (o.raw) {
        vanttool::UseBinary(stdout);
        std::fwrite(text.data(), 1, text.size(), stdout);
    } else {
        std::printf("%s\n", vantstr::Escape(text).c_str());
    }
    return kExitOk;
}

int List(const Options& o)
{
    vantstr::Table table(o.base, o.lockWait);
    if (int code = table.Open(false)) return code;
    std::vector<uint32_t> unreadable;
    table.ReadAll(unreadable);
    // ReadAll fills unreadable while walking this same list, so both are in the same order and one
    // cursor is enough. With IDs 1, 2, 3 and unreadable {2}, row 1 is printed, 2 is skipped and
    // moves u to 1, and 3 is printed.
    size_t u = 0;
    for (const auto& [id, entry] : *table.Mng().GetDataList()) {
        if (u < unreadable.size() && unreadable[u] == id) {
            ++u;
            continue;
        }
        // The length column is the stored one, which is 1 for an empty text added by this tool,
        // and it counts the bytes before escaping.
        std::printf("%u\t%u\t%s\n", static_cast<unsigned>(id), static_cast<unsigned>(entry->dwLen), vantstr::Escape(entry->szString).c_str());
    }
    // Unreadable entries make the command fail even though the others were printed, so a caller
    // can tell a partial list from a full one by the exit status.
    if (unreadable.empty()) return kExitOk;
    const bool none = unreadable.size() == table.Mng().GetStringCount();
    return CannotLine("list", o.base,
                      table.Unreadable(unreadable) + (none ? "; nothing could be listed" : "; the others are listed"));
}

// DelString's result tells whether the ID existed; when it did not, nothing is saved and the files
// stay as they are.
int Remove(const Options& o)
{
    vantstr::Table table(o.base, o.lockWait);
    if (int code = table.Open(true)) return code;
    if (!table.Mng().DelString(o.id))
        return CannotLine("remove a text from", o.base, "no string with ID " + std::to_string(o.id));
    return table.Save();
}

// The format of --format, or else of the file's extension. 0, or the exit
// code after the error line.
int ChooseFormat(const Options& o, const char* command, vantstr::Format& format)
{
    // An explicit --format wins over the extension, so a CSV file may carry any name.
    if (!o.format.empty()) {
        vantstr::FormatFromName(o.format, format);  // the parser let only csv and po through
        return 0;
    }
    // Standard input and output have no extension to go by, and neither has an omitted OUT, so
    // those cases need --format and otherwise end in the usage error.
    if (!o.file.empty() && !vanttool::IsStdStream(o.file) && vantstr::FormatFromExtension(o.file, format)) return 0;
    return vanttool::UsageLine(std::string(command) + ": say --format csv or --format po");
}

// The whole output is built in memory before anything is written, so an unreadable table or a
// missing format leaves an existing file untouched.
int Export(const Options& o)
{
    vantstr::Format format;
    if (int code = ChooseFormat(o, "export", format)) return code;
    vantstr::Table table(o.base, o.lockWait);
    if (int code = table.Open(false)) return code;
    std::vector<uint32_t> unreadable;
    // This has to run before the list is walked below: Open loads the header, and it is ReadAll
    // that brings in the texts. A single unreadable text stops the export, because it would
    // otherwise be written as an empty one and could later be imported as such.
    table.ReadAll(unreadable);
    if (!unreadable.empty()) return CannotLine("export", o.base, table.Unreadable(unreadable));
    std::vector<vantstr::Entry> entries;
    for (const auto& [id, entry] : *table.Mng().GetDataList()) entries.push_back({id, entry->szString, 0});
    const std::string bytes =
        format == vantstr::Format::Csv ? vantstr::WriteCsv(entries) : vantstr::WritePo(entries, o.base);

    if (o.file.empty() || vanttool::IsStdStream(o.file)) {
        vanttool::UseBinary(stdout);
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        return kExitOk;
    }
    std::error_code ec;
    // The question is asked for an existing path that is not a directory. A directory is passed on
    // to the write below, whose failure is then reported, since replacing it is not something to
    // offer. The error_code overload keeps is_directory from throwing.
    if (vanttool::PathExists(o.file) && !std::filesystem::is_directory(o.file, ec) &&
        !vanttool::AskYes("Replace " + vanttool::ShownPath(o.file) + "?"))
        return CannotLine("write", o.file, "it exists and was kept (--yes replaces it)");
    // Replaced by the library's rules (written beside, renamed into place, a
    // link and the mode kept, an unwritable file refused); an interruption
    // waits for it, since the new file's name is the library's.
    {
        // The block limits the hold to the write itself, so an interruption is held back no longer
        // than needed.
        vanttool::NoInterrupt hold;
        // Cleared first so that a reason read after a failure belongs to this write and not to
        // some earlier call. If the write sets none, a general message is used.
        vanttool::ClearSystemError();
        if (!Vant_WriteWholeFile(o.file.c_str(), bytes.data(), bytes.size())) {
            const std::string why = vanttool::SystemError();
            return CannotLine("write", o.file, why.empty() ? "cannot write it" : why);
        }
    }
    vanttool::Say("exported " + std::to_string(entries.size()) + " text" + (entries.size() == 1 ? "" : "s") +
                  " to " + vanttool::ShownPath(o.file));
    return kExitOk;
}

// The whole of a file, or of standard input for "-".
bool ReadInput(const std::string& path, std::string& bytes, std::string& why)
{
    // Standard input is switched to binary so that CR LF and other bytes arrive as they were sent,
    // and it is not closed below, since this function did not open it.
    const bool std = vanttool::IsStdStream(path);
    if (std) vanttool::UseBinary(stdin);
    FILE* fp = std ? stdin : std::fopen(path.c_str(), "rb");
    if (fp == nullptr) {
        why = std::strerror(errno);
        return false;
    }
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, fp)) > 0) bytes.append(buffer, n);
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart. It is
    // asked before fclose, after which the stream may not be used. EIO stands in when the failure
    // left no error number.
    const bool ok = !std::ferror(fp);
    if (!ok) why = std::strerror(errno ? errno : EIO);
    if (!std) std::fclose(fp);
    return ok;
}

// Reading, parsing and checking all happen before the table is opened. A faulty file therefore
// changes nothing, and slow standard input does not keep other runs waiting for the lock. Every
// change is then made in memory and saved once, so the import goes in as a whole or not at all.
int Import(const Options& o)
{
    vantstr::Format format;
    if (int code = ChooseFormat(o, "import", format)) return code;
    std::string bytes, why;
    if (!ReadInput(o.file, bytes, why)) return CannotLine("read", o.file, why);
    std::vector<vantstr::Entry> entries;
    const bool read = format == vantstr::Format::Csv ? vantstr::ReadCsv(bytes, entries, why)
                                                     : vantstr::ReadPo(bytes, entries, why);
    if (!read) return CannotLine("import", o.file, why);
    // Each entry carries the line it began on, so the message can point into the input file. One
    // text that is too long refuses the whole import.
    for (const vantstr::Entry& e : entries) {
        if (TooLong(e.text, why))
            return CannotLine("import", o.file, "line " + std::to_string(e.line) + ": ID " + std::to_string(e.id) + ": " + why);
    }

    vantstr::Table table(o.base, o.lockWait);
    if (int code = table.Open(true)) return code;
    CStringTableMng& m = table.Mng();
    size_t added = 0, replaced = 0, same = 0;
    for (const vantstr::Entry& e : entries) {
        // The readers refuse an ID given twice, so each ID comes up once in this loop and the text
        // compared is the one the table held before the import.
        if (m.GetData(e.id) != nullptr) {
            std::string old;
            // An equal text is left alone. A text that cannot be read counts as different and is
            // replaced, so an import can fill in entries whose old text is lost.
            if (table.ReadText(e.id, old) && old == e.text) {
                ++same;
                continue;
            }
            m.DelString(e.id);
            ++replaced;
        } else {
            ++added;
        }
        if (m.AddString(e.text.c_str(), StoredLength(e.text), e.id) == VANT_NONE)
            return CannotLine("import", o.file, "the table refused the text of ID " + std::to_string(e.id));
    }
    // With nothing added or replaced the save is skipped, and importing the same file a second
    // time does not rewrite the pair.
    if (added + replaced > 0) {
        if (int code = table.Save()) return code;
    }
    vanttool::Say("imported " + std::to_string(entries.size()) + " text" + (entries.size() == 1 ? "" : "s") +
                  " into " + vanttool::ShownPath(o.base) + ": " + std::to_string(added) + " added, " +
                  std::to_string(replaced) + " replaced, " + std::to_string(same) + " unchanged");
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv)
{
    vanttool::Cli cli("vantstr", "Adds, replaces, shows, lists, removes, exports and imports the texts of a string table.");
    Options o;
    bool yes = false, no = false;
    // The two answers exclude each other in the parser, so the choice made in the callback below
    // never meets both set.
    CLI::Option* yesOpt = cli.App().add_flag("-y,--yes", yes, "answer Yes to every overwrite question");
    cli.App().add_flag("-n,--no", no, "answer No to every overwrite question")->excludes(yesOpt);
    vanttool::Cli::AddSeconds(&cli.App(), "--lock-wait", o.lockWait,
                              "how long to wait for another program using the table (default 30)");

    CLI::App* add = cli.Command("add", "BASE TEXT [--id ID]", "Adds TEXT under ID, or the next free ID; prints the ID.");
    add->add_option("BASE", o.base, "the table")->required();
    add->add_option("TEXT", o.text, "the text (at most 510 bytes, may be empty)")->required();
    // Optional here, unlike the positional ID of set, get and rm; when it is left out, o.id keeps
    // VANT_NONE.
    vanttool::Cli::AddId(add, "--id", o.id, "the ID to use (default: the next free one)");

    CLI::App* set = cli.Command("set", "BASE ID TEXT", "Replaces the text of ID.");
    set->add_option("BASE", o.base, "the table")->required();
    vanttool::Cli::AddId(set, "ID", o.id, "the entry")->required();
    set->add_option("TEXT", o.text, "the new text (at most 510 bytes, may be empty)")->required();

    CLI::App* get = cli.Command("get", "BASE ID [--raw]", "Prints the text of ID, escaped as in list.");
    get->add_option("BASE", o.base, "the table")->required();
    vanttool::Cli::AddId(get, "ID", o.id, "the entry")->required();
    get->add_flag("--raw", o.raw, "print the text's bytes as they are, with no line break");

    CLI::App* list = cli.Command("list", "BASE", "Prints every entry: ID, stored length and text, tab-separated.");
    list->add_option("BASE", o.base, "the table")->required();

    CLI::App* rm = cli.Command("rm", "BASE ID", "Removes the entry of ID.");
    rm->add_option("BASE", o.base, "the table")->required();
    vanttool::Cli::AddId(rm, "ID", o.id, "the entry")->required();

    CLI::App* exp = cli.Command("export", "BASE [OUT] [--format csv|po]",
                                "Writes every text as CSV or PO to OUT (default: stdout).");
    exp->add_option("BASE", o.base, "the table")->required();
    exp->add_option("OUT", o.file, "the file to write, '-' for stdout; replaced only when complete");
    // The parser rejects other names, which is why ChooseFormat can ignore the result of
    // FormatFromName.
    exp->add_option("--format", o.format, "csv or po (default: from OUT's extension)")
        ->check(CLI::IsMember({"csv", "po"}))
        ->type_name("csv|po");

    CLI::App* imp = cli.Command("import", "BASE FILE [--format csv|po]",
                                "Adds or replaces the texts of FILE (CSV or PO, '-' for stdin).");
    imp->add_option("BASE", o.base, "the table")->required();
    imp->add_option("FILE", o.file, "the file to read, '-' for stdin")->required();
    imp->add_option("--format", o.format, "csv or po (default: from FILE's extension)")
        ->check(CLI::IsMember({"csv", "po"}))
        ->type_name("csv|po");

    cli.Footer(kFooter);

    // The callback captures o, yes and no by reference because the parser fills them during Run,
    // after this lambda has been created.
    return cli.Run(argc, argv, [&](CLI::App* command) {
        vanttool::InstallInterruptHandlers();
        vanttool::InstallMessageHandler();
        // Has to precede the command, since Export may ask its overwrite question and takes the
        // answer set here.
        vanttool::SetAnswer(yes ? vanttool::Answer::Yes : no ? vanttool::Answer::No : vanttool::Answer::Ask);
        // Counted on the add command whichever command runs; for the others it is simply 0, and
        // Add alone reads it.
        o.idGiven = add->count("--id") > 0;
        const std::string name = command->get_name();
        if (name == "add") return Add(o);
        if (name == "set") return Set(o);
        if (name == "get") return Get(o);
        if (name == "list") return List(o);
        if (name == "rm") return Remove(o);
        if (name == "export") return Export(o);
        // import is the one command left after the comparisons above. A new subcommand needs its
        // own line before this one, or it would run as an import.
        return Import(o);
    });
}
