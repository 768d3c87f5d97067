// vantdex: the index library packer.
//
// Creates libraries, adds files to them, lists, reads and extracts their
// items, removes and renames items, packs and unpacks, writes the ID header
// and verifies a library. See --help.
#include <VantEngineTools.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "vantdex/Commands.h"
#include "vantdex/Console.h"
#include "vantdex/CopyAhead.h"

namespace {

using vantdex::Args;

enum Opt : unsigned {
    kJson = 1u << 0,
    kInMemory = 1u << 1,
    kDeleteFile = 1u << 2,
    kRenameFile = 1u << 3,
    kId = 1u << 4,
};

struct Command {
    const char* name;
    int (*run)(const Args&);
    size_t minArgs, maxArgs;  // positional arguments
    unsigned options;
    const char* usage;
    const char* help;
};

const Command kCommands[] = {
    {"new", vantdex::CmdNew, 1, 1, 0, "new LIB",
     "Creates an empty library file LIB and its resource folder (LIB's name\n"
     "without extension, beside it)."},
    {"add", vantdex::CmdAdd, 2, SIZE_MAX, kId, "add LIB PATH... [--id ID]",
     "Copies files into the library's resource folder and adds an item for each.\n"
     "A folder adds the files directly inside it, in name order. Items get the\n"
     "smallest free IDs, or with --id the IDs ID, ID+1, ... in order. A file\n"
     "whose name (in any letter case) is an item already replaces that item's\n"
     "file after the overwrite question. New files are copied on up to four\n"
     "threads; VANTDEX_THREADS=N sets how many (0 or 1: one after another)."},
    {"list", vantdex::CmdList, 1, 1, kJson, "list LIB [--json]",
     "Shows the library's header and its items: index, ID, size, offset and\n"
     "name. --json prints the same as one JSON object."},
    {"cat", vantdex::CmdCat, 2, 2, 0, "cat LIB ID", "Writes the data of item ID to stdout."},
    {"extract", vantdex::CmdExtract, 3, 3, 0, "extract LIB ID DEST",
     "Writes the data of item ID to the file DEST (asks before replacing it)."},
    {"extract-all", vantdex::CmdExtractAll, 2, 2, 0, "extract-all LIB DIR",
     "Writes every item's data to DIR/<name>, creating DIR if needed (asks\n"
     "before replacing a file)."},
    {"rm", vantdex::CmdRm, 2, 2, kDeleteFile, "rm LIB ID [--delete-file]",
     "Removes item ID from the library; --delete-file also deletes its file."},
    {"rename", vantdex::CmdRename, 3, 3, kRenameFile, "rename LIB ID NAME [--rename-file]",
     "Gives item ID the name NAME; --rename-file also renames its file."},
    {"pack", vantdex::CmdPack, 2, 2, kInMemory, "pack SRC DST [--in-memory]",
     "Packs the library SRC into the packed file DST (SRC is saved sorted by ID\n"
     "first). --in-memory builds the whole file in memory before writing it;\n"
     "otherwise the items are copied one at a time. The files are read on up\n"
     "to four threads; VANTDEX_THREADS=N sets how many (0 or 1: one)."},
    {"unpack", vantdex::CmdUnpack, 2, 2, kInMemory, "unpack SRC DST [--in-memory]",
     "Unpacks the packed file SRC into the library file DST and its resource\n"
     "folder. --in-memory reads the whole packed file first. The item files\n"
     "are written on up to four threads; VANTDEX_THREADS=N sets how many (0 or\n"
     "1: one)."},
    {"header", vantdex::CmdHeader, 2, 2, 0, "header LIB OUT.h",
     "Writes the ID header: one #define per item, for the game's sources."},
    {"verify", vantdex::CmdVerify, 1, 1, 0, "verify LIB",
     "Checks that every item is readable and has the size the library records;\n"
     "for a packed file, also that every item lies inside the file."},
};

void PrintUsage(FILE* out)
{
    std::fprintf(out,
                 "usage: vantdex [--yes|--no] COMMAND ARGS...\n"
                 "\n"
                 "The index library packer. Commands:\n");
    for (const Command& c : kCommands) std::fprintf(out, "  vantdex %s\n", c.usage);
    std::fprintf(out,
                 "\n"
                 "Options:\n"
                 "  --yes        answer Yes to every overwrite question\n"
                 "  --no         answer No to every overwrite question\n"
                 "  -h, --help   this text; COMMAND --help explains one command\n"
                 "  --version    the version of vantdex\n"
                 "\n"
                 "Without --yes or --no, questions are asked on the terminal, or\n"
                 "answered No when none is attached. IDs are decimal or 0x hex.\n");
}

void PrintCommandHelp(const Command& c)
{
    std::printf("usage: vantdex %s\n\n%s\n", c.usage, c.help);
}

const Command* FindCommand(const std::string& name)
{
    for (const Command& c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

int Usage(const std::string& where, const std::string& what)
{
    std::fprintf(stderr, "vantdex: %s%s%s (see vantdex --help)\n", where.c_str(),
                 where.empty() ? "" : ": ", what.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    Args args;
    vantdex::Answer answer = vantdex::Answer::Ask;
    bool help = false, optionsEnd = false;
    std::vector<std::string> rest;
    std::vector<std::string> flags;
    for (int i = 1; i < argc; ++i) {
        std::string s = argv[i];
        // "-" alone and "-5" are arguments, not options.
        if (optionsEnd || s.size() < 2 || s[0] != '-' || (s[1] >= '0' && s[1] <= '9')) {
            rest.push_back(s);
        } else if (s == "--") {
            optionsEnd = true;
        } else if (s == "--yes" || s == "-y") {
            answer = vantdex::Answer::Yes;
        } else if (s == "--no" || s == "-n") {
            answer = vantdex::Answer::No;
        } else if (s == "--help" || s == "-h") {
            help = true;
        } else if (s == "--version") {
            std::printf("vantdex %s\n", VANT_VERSION);
            return 0;
        } else if (s == "--id") {
            if (i + 1 >= argc) return Usage("", "--id needs a value");
            if (!vantdex::ParseId(argv[++i], args.id)) return Usage("", "bad ID '" + std::string(argv[i]) + "'");
            args.hasId = true;
            flags.push_back(s);
        } else {
            flags.push_back(s);
        }
    }
    if (rest.empty()) {
        if (help) {
            PrintUsage(stdout);
            return 0;
        }
        PrintUsage(stderr);
        return 2;
    }
    args.command = rest[0];
    const Command* cmd = FindCommand(args.command);
    if (!cmd) return Usage("", "unknown command '" + args.command + "'");
    if (help) {
        PrintCommandHelp(*cmd);
        return 0;
    }
    for (const std::string& f : flags) {
        unsigned bit = f == "--json" ? unsigned(kJson)
                     : f == "--in-memory" ? kInMemory
                     : f == "--delete-file" ? kDeleteFile
                     : f == "--rename-file" ? kRenameFile
                     : f == "--id" ? kId : 0u;
        if (!(bit & cmd->options)) return Usage(args.command, "unknown option '" + f + "'");
        args.json |= bit == kJson;
        args.inMemory |= bit == kInMemory;
        args.deleteFile |= bit == kDeleteFile;
        args.renameFile |= bit == kRenameFile;
    }
    args.positional.assign(rest.begin() + 1, rest.end());
    if (args.positional.size() < cmd->minArgs || args.positional.size() > cmd->maxArgs)
        return Usage(args.command, std::string("usage: vantdex ") + cmd->usage);
    vantdex::InstallMessageHandler(answer);
    // The library's loop runs on vantdex's threads, the main one among them.
    Vant_SetWorkerThreads(vantdex::CopyAhead::Threads() - 1);
    return cmd->run(args);
}
