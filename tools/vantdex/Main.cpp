// vantdex: the index library packer.
//
// Creates libraries, adds files to them, lists, reads and extracts their
// items, removes and renames items, packs and unpacks, writes the ID header,
// sums and verifies a library. See --help.
#include <VantEngineTools.h>

#include <string>

#include "common/ToolCli.h"
#include "common/ToolHost.h"
#include "vantdex/Commands.h"
#include "vantdex/Console.h"
#include "vantdex/CopyAhead.h"

namespace {

// Declares the command line and hands the parsed result to one Cmd function. Options are bound by
// reference to the fields of one Args record and to a few locals, which the callback given to
// cli.Run gathers into a.positional before it picks the command by name. The commands share these
// variables, since a run carries out a single command. Message handling and the thread count are
// set up in that callback, ahead of the command's own work.
const char kFooter[] =
    "LIB is a library file (e.g. game.lib); its resource folder is its name\n"
    "without extension, beside it. IDs are decimal or 0x-hexadecimal (010 is\n"
    "ten). A file name of '-' is stdout (extract, header).\n"
    "\n"
    "Every command that would replace a file asks first: --yes or --no answer\n"
    "for it, otherwise the question is asked on the terminal, or answered No\n"
    "when none is attached. A file the user asked for that is kept by a No is\n"
    "a failure.\n"
    "\n"
    "Runs that change one library wait for each other (the lock is LIB.lock;\n"
    "--lock-wait SECONDS, default 30). Files are written under a temporary\n"
    "name and renamed when whole. Exit status: 0 done, 1 failed, 2 wrong\n"
    "arguments, 130/143 interrupted (no temporary file is left behind).\n";

}  // namespace

int main(int argc, char** argv)
{
    vanttool::Cli cli("vantdex", "The index library packer.");
    vantdex::Args a;
    bool yes = false, no = false;
    CLI::Option* yesOpt = cli.App().add_flag("-y,--yes", yes, "answer Yes to every overwrite question");
    // excludes makes the parser refuse --yes together with --no, so the choice between them in the
    // callback never has to settle a conflict.
    cli.App().add_flag("-n,--no", no, "answer No to every overwrite question")->excludes(yesOpt);
    // The default itself is the initial value of Args::lockWait; the 30 in this help text and in
    // kFooter is only wording, so a new default has to be changed in all three places.
    vanttool::Cli::AddSeconds(&cli.App(), "--lock-wait", a.lockWait,
                              "how long to wait for another run using the library (default 30)");

    std::string libArg;
    // Binds the first positional argument of a command to libArg. The parser fills positionals in
    // the order they are added, so this call comes before a command's other positionals. pack and
    // unpack pass "SRC" as the name, but the value still ends up first in a.positional.
    auto lib = [&](CLI::App* c, const char* name = "LIB", const char* help = "the library file") {
        c->add_option(name, libArg, help)->required();
    };
    // Bound by several commands under different names (FOLDER, DEST, DIR, NAME, DST, OUT). What
    // the text means is settled by the command that reads a.positional[1].
    std::string s1, s2;  // second and third positional arguments
    // The ID goes straight into a.id and takes no place in a.positional, so whatever follows it on
    // the command line is still a.positional[1].
    auto id = [&](CLI::App* c) { vanttool::Cli::AddId(c, "ID", a.id, "the item's ID")->required(); };

    CLI::App* cNew = cli.Command("new", "LIB [--force]",
                                 "Creates an empty library file LIB and its resource folder (LIB's name without\n"
                                 "extension, beside it). An existing library is kept unless --force.");
    lib(cNew);
    cNew->add_flag("--force", a.force, "empty an existing library (its items are lost)");

    // The "up to four" here and in the help of pack and unpack restates the cap in
    // CopyAhead::Threads, so the texts and that cap have to change together. VANTDEX_THREADS may
    // go beyond it, up to 64.
    CLI::App* cAdd = cli.Command(
        "add", "LIB PATH... [--id ID] [--flatten]",
        "Copies files into the library's resource folder and adds an item for each.\n"
        "A folder adds the files inside it, in name order; a folder with subfolders is\n"
        "refused unless --flatten, which adds the files of the whole tree under their\n"
        "bare names (two files of one name, in any letter case, are refused). Items get\n"
        "the smallest free IDs, or with --id the IDs ID, ID+1, ... in order. A file\n"
        "whose name (in any letter case) is an item already replaces that item's file\n"
        "after the overwrite question. New files are copied on up to four threads;\n"
        "VANTDEX_THREADS=N sets how many (0 or 1: one after another).");
    lib(cAdd);
    // Takes all the arguments after LIB, so no further positional can follow it in this command.
    // Being required, it holds at least one path when CmdAdd runs.
    std::vector<std::string> paths;
    cAdd->add_option("PATH", paths, "files and folders to add")->required();
    // Shares a.id with the commands that take an ID argument. Its value alone cannot tell "--id 0"
    // from no --id, as both leave 0; the callback records the difference in a.hasId.
    vanttool::Cli::AddId(cAdd, "--id", a.id, "the first ID to use");
    cAdd->add_flag("--flatten", a.flatten, "add the files of subfolders too, under their bare names");

    CLI::App* cUpdate = cli.Command(
        "update", "LIB FOLDER [--prune]",
        "Brings the library up to date with FOLDER: re-imports the files whose size or\n"
        "time differs from their item's file, adds new ones and says what it replaced;\n"
        "--prune removes the items whose file is not in FOLDER.");
    lib(cUpdate);
    cUpdate->add_option("FOLDER", s1, "the folder of the game's files")->required();
    cUpdate->add_flag("--prune", a.prune, "remove items whose file is gone from FOLDER");

    CLI::App* cList = cli.Command("list", "LIB [--json]",
                                  "Shows the library's header and its items: index, ID, size, offset and name.\n"
                                  "--json prints the same as one JSON object (names in UTF-8).");
    lib(cList);
    cList->add_flag("--json", a.json, "print one JSON object");

    CLI::App* cSum = cli.Command("sum", "LIB [--crc32]",
                                 "Prints the MD5 of every item's data, one line each: the digest, two spaces\n"
                                 "and the item's name, as md5sum does (md5sum -c checks an extracted copy);\n"
                                 "--crc32 prints CRC-32s instead. verify --sums checks a library against a\n"
                                 "saved list of either kind.");
    lib(cSum);
    cSum->add_flag("--crc32", a.crc, "print CRC-32s (8 hexadecimal digits) instead of MD5s");

    CLI::App* cCat = cli.Command("cat", "LIB ID", "Writes the data of item ID to stdout.");
    lib(cCat);
    id(cCat);

    CLI::App* cExtract = cli.Command("extract", "LIB ID DEST",
                                     "Writes the data of item ID to the file DEST ('-': stdout), asking before it\n"
                                     "replaces a file; a kept file is a failure.");
    lib(cExtract);
    id(cExtract);
    cExtract->add_option("DEST", s1, "the file to write")->required();

    CLI::App* cExtractAll = cli.Command("extract-all", "LIB DIR",
                                        "Writes every item's data to DIR/<name>, creating DIR if needed (asks\n"
                                        "before replacing a file; kept files are named and make it fail).");
    lib(cExtractAll);
    cExtractAll->add_option("DIR", s1, "the folder to write to")->required();

    CLI::App* cRm = cli.Command("rm", "LIB ID [--delete-file]",
                                "Removes item ID from the library; --delete-file also deletes its file.");
    lib(cRm);
    id(cRm);
    cRm->add_flag("--delete-file", a.deleteFile, "delete the item's file too");

    CLI::App* cRename = cli.Command("rename", "LIB ID NAME [--rename-file]",
                                    "Gives item ID the name NAME; --rename-file also renames its file.");
    lib(cRename);
    // Has to stay between lib and NAME: "rename game.lib 7 new.png" is matched by position, giving
    // id 7 and the name new.png.
    id(cRename);
    cRename->add_option("NAME", s1, "the new name")->required();
    cRename->add_flag("--rename-file", a.renameFile, "rename the item's file too");

    CLI::App* cPack = cli.Command(
        "pack", "SRC DST [--in-memory] [--allow-missing]",
        "Packs the library SRC into the packed file DST (SRC is saved sorted by ID\n"
        "first, when that changes it). Every item's file must be readable, unless\n"
        "--allow-missing packs missing ones as empty items. DST is replaced only when\n"
        "its content changes. --in-memory builds the whole file in memory before\n"
        "writing it; otherwise the items are copied one at a time. The files are read\n"
        "on up to four threads; VANTDEX_THREADS=N sets how many (0 or 1: one).");
    lib(cPack, "SRC", "the library to pack");
    cPack->add_option("DST", s1, "the packed file to write")->required();
    // Sets the same field as unpack's --in-memory, with the opposite sense: here the result is
    // built in memory, there the source is read into it.
    cPack->add_flag("--in-memory", a.inMemory, "build the packed file in memory");
    cPack->add_flag("--allow-missing", a.allowMissing, "pack items whose file is missing as empty items");

    CLI::App* cUnpack = cli.Command("unpack", "SRC DST [--in-memory]",
                                    "Unpacks the packed file SRC into the library file DST and its resource\n"
                                    "folder. --in-memory reads the whole packed file first. The item files\n"
                                    "are written on up to four threads; VANTDEX_THREADS=N sets how many (0\n"
                                    "or 1: one).");
    lib(cUnpack, "SRC", "the packed file");
    cUnpack->add_option("DST", s1, "the library file to write")->required();
    cUnpack->add_flag("--in-memory", a.inMemory, "read the whole packed file first");

    CLI::App* cHeader = cli.Command("header", "LIB OUT.h [--allow-clashes]",
                                    "Writes the ID header ('-': stdout): one #define per item, for the game's\n"
                                    "sources. Items whose macros come out identical are named and make it fail\n"
                                    "unless --allow-clashes.");
    lib(cHeader);
    cHeader->add_option("OUT", s1, "the header file to write")->required();
    cHeader->add_flag("--allow-clashes", a.allowClashes, "write the header even when two macros are the same");

    CLI::App* cVerify = cli.Command(
        "verify", "LIB [--against FOLDER] [--sums FILE]",
        "Checks that every item is readable and has the size the library records;\n"
        "for a packed file, also that every item lies inside the file. --against\n"
        "compares each item's bytes with FOLDER/<name>; --sums compares them with a\n"
        "list saved by sum.");
    lib(cVerify);
    // Named options with fields of their own, not positionals, so a.positional holds only LIB for
    // verify. An empty string means the option was not given, and nothing here keeps the two from
    // being used together.
    cVerify->add_option("--against", a.against, "a folder holding the items' files")->type_name("FOLDER");
    cVerify->add_option("--sums", a.sums, "a list written by sum")->type_name("FILE");

    cli.Footer(kFooter);

    // The lambda captures by reference, which holds because main's locals outlive Run. The value a
    // command returns is passed back through Run as its result.
    return cli.Run(argc, argv, [&](CLI::App* command) {
        // These calls come before any command so that its first question and its first parallel
        // loop already find them in place. Threads() counts the main thread and is at least 1, so
        // the subtraction below cannot wrap: four cores give 3 workers, and VANTDEX_THREADS=0
        // gives none.
        vanttool::InstallInterruptHandlers();
        vantdex::InstallMessageHandler(yes ? vantdex::Answer::Yes : no ? vantdex::Answer::No : vantdex::Answer::Ask);
        // The library's loop runs on vantdex's threads, the main one among them.
        Vant_SetWorkerThreads(vantdex::CopyAhead::Threads() - 1);
        a.command = command->get_name();
        // Asks add's own option, so it stays false for cat, extract, rm and rename even though
        // they fill a.id.
        a.hasId = cAdd->count("--id") > 0;
        a.positional.push_back(libArg);
        // Variables the command did not bind are still empty and are skipped, which leaves no
        // gaps: "extract game.lib 5 out.bin" gives {game.lib, out.bin} with id 5.
        for (const std::string& s : {s1, s2})
            if (!s.empty()) a.positional.push_back(s);
        // Only add fills paths, and it leaves s1 empty, so its paths start at a.positional[1] in
        // the order they were typed.
        for (const std::string& p : paths) a.positional.push_back(p);
        const std::string& n = a.command;
        // The strings must match the names given to cli.Command above.
        if (n == "new") return vantdex::CmdNew(a);
        if (n == "add") return vantdex::CmdAdd(a);
        if (n == "update") return vantdex::CmdUpdate(a);
        if (n == "list") return vantdex::CmdList(a);
        if (n == "sum") return vantdex::CmdSum(a);
        if (n == "cat") return vantdex::CmdCat(a);
        if (n == "extract") return vantdex::CmdExtract(a);
        if (n == "extract-all") return vantdex::CmdExtractAll(a);
        if (n == "rm") return vantdex::CmdRm(a);
        if (n == "rename") return vantdex::CmdRename(a);
        if (n == "pack") return vantdex::CmdPack(a);
        if (n == "unpack") return vantdex::CmdUnpack(a);
        if (n == "header") return vantdex::CmdHeader(a);
        // Reached by every name not tested before it, so a new command needs its own test above
        // this line or it would run as verify.
        return vantdex::CmdVerify(a);
    });
}
