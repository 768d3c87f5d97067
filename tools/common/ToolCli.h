// ToolCli.h: the command line shared by the tools.
//
// One parser (CLI11) set up the same way for every tool: subcommands with
// their own --help, options before or after the positional arguments, "--"
// ending the options, --version, -q and -v. Mistakes on the command line are
// usage errors, reported on one line and answered with exit code 2.
//
// Also here: the one ID parser of the tools, the form of error lines, "-" for
// the standard streams and the check that standard output was really written.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace vanttool {

// Exit codes, the same for the same kind of outcome in every tool.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;     // the command was understood but did not succeed
constexpr int kExitUsage = 2;      // the command line was wrong
constexpr int kExitSigInt = 130;   // interrupted by SIGINT (Ctrl-C)
constexpr int kExitSigTerm = 143;  // ended by SIGTERM

// How much the tool says besides its results and errors.
enum class Verbosity { Quiet, Normal, Verbose };

// How much to say, from -q and -v (Normal before the command line is read).
Verbosity GetVerbosity();

// The name of the running tool ("vantstr"), set by Cli; used by every line
// the shared pieces write.
const std::string& ToolName();

// An ID on the command line or in a file: decimal digits, or 0x / 0X and
// hexadecimal digits. Leading zeros are decimal ("010" is ten, never eight),
// no sign, no spaces. 0xFFFFFFFF is refused: every table of the library uses
// it for "no ID". On failure, why says so in a few words.
bool ParseId(const std::string& text, uint32_t& id, std::string* why = nullptr);

// The path as the user typed it, with '/' as the separator.
std::string ShownPath(const std::string& path);

// True for "-", which stands for standard output (or input) where a data
// file is expected.
inline bool IsStdStream(const std::string& path) { return path == "-"; }

// text on one line: each run of line breaks (CR LF, as the library's
// messages have them, or LF) becomes one space; breaks at the end go.
std::string OneLine(const std::string& text);

// Writes "<tool>: <message>" on stderr, on one line (line breaks in the
// message become spaces).
void ErrorLine(const std::string& message);
// "<tool>: cannot <verb> <path>: <reason>" on stderr; returns kExitFailed.
int CannotLine(const std::string& verb, const std::string& path, const std::string& reason);
// A usage mistake found after parsing: "<tool>: <message> (try '<tool>
// --help')" on stderr; returns kExitUsage.
int UsageLine(const std::string& message);
// "<tool>: <message>" on stderr under -v: what the tool is doing.
void Note(const std::string& message);
// A line on stdout unless quiet: what a command did, when that is not its
// result.
void Say(const std::string& message);

// Flushes and closes standard output. False (after an error line) when
// anything written to it was lost: a full disk or a closed pipe fails the
// run instead of passing for success.
bool CloseStdout();

// The command line of one tool.
//
//   vanttool::Cli cli("vantstr", "adds, shows ... texts of a string table");
//   CLI::App* add = cli.Command("add", "BASE TEXT [--id N]", "adds TEXT ...");
//   add->add_option("BASE", base)->required();
//   ...
//   return cli.Run(argc, argv, [&](CLI::App* command) { return ...; });
//
// Run parses, answers --help and --version (exit 0), reports a mistake on
// one line (exit 2), otherwise calls the handler with the chosen command and
// returns its exit code, turned into a failure when standard output could
// not be written.
class Cli {
public:
    Cli(const std::string& tool, const std::string& description);
    ~Cli();
    Cli(const Cli&) = delete;
    Cli& operator=(const Cli&) = delete;

    CLI::App& App() { return *m_app; }
    // A subcommand; synopsis is what follows "<tool> <name> " in its usage line.
    CLI::App* Command(const std::string& name, const std::string& synopsis, const std::string& description);
    // Text shown at the end of the tool's --help.
    void Footer(const std::string& text);

    template <typename Handler>
    int Run(int argc, char** argv, Handler&& handler)
    {
        const int parsed = Parse(argc, argv);
        if (parsed >= 0) return Finish(parsed);
        int code = kExitFailed;
        try {
            code = handler(Chosen());
        } catch (const std::bad_alloc&) {
            ErrorLine("out of memory");
            code = kExitFailed;
        } catch (const std::exception& e) {
            ErrorLine(e.what());
            code = kExitFailed;
        }
        return Finish(code);
    }

    // Parses: -1 when a command is to run, else the exit code (help,
    // version or a usage error, already reported).
    int Parse(int argc, char** argv);
    // The command chosen by the last Parse.
    CLI::App* Chosen() const;
    // The exit code of the run, after standard output is closed.
    int Finish(int code);

    // An ID option or positional argument: the text is read by ParseId.
    static CLI::Option* AddId(CLI::App* app, const std::string& name, uint32_t& id, const std::string& help);
    // An option taking a number of seconds, 0 or more (fractions allowed).
    static CLI::Option* AddSeconds(CLI::App* app, const std::string& name, double& seconds, const std::string& help);

private:
    std::unique_ptr<CLI::App> m_app;
    std::shared_ptr<std::map<const CLI::App*, std::string>> m_synopses;
    bool m_quiet = false;
    bool m_verbose = false;
};

}  // namespace vanttool
