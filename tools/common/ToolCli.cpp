// ToolCli.cpp: the shared command line, ID parser and error lines.
#include "common/ToolCli.h"
#include "common/ToolHost.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

#ifndef VANT_TOOLS_VERSION
#error "VANT_TOOLS_VERSION must name the project's version"
#endif

namespace vanttool {
namespace {

struct State {
    std::string tool = "tool";
    Verbosity verbosity = Verbosity::Normal;
};

State& Shared()
{
    static State s;
    return s;
}

// Usage lines in the tool's own form ("usage: vantstr add BASE TEXT"),
// then the description, the arguments and the options as CLI11 lists them.
class HelpFormatter : public CLI::Formatter {
public:
    explicit HelpFormatter(std::shared_ptr<std::map<const CLI::App*, std::string>> synopses)
        : m_synopses(std::move(synopses))
    {
        column_width(24);
    }

    std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode mode) const override
    {
        std::ostringstream out;
        const bool top = app->get_parent() == nullptr;
        out << "usage: " << Usage(app) << "\n";
        if (top) {
            for (const CLI::App* sub : app->get_subcommands({})) out << "       " << Usage(sub) << "\n";
        }
        if (!app->get_description().empty()) out << "\n" << app->get_description() << "\n";
        out << make_positionals(app);
        out << make_groups(app, mode);
        if (top) out << "\nEach command has its own --help.\n";
        const std::string footer = make_footer(app);
        if (!footer.empty()) out << "\n" << footer;
        return out.str();
    }

    // Positional arguments are named by themselves; an option shows the
    // name of its value, nothing more.
    std::string make_option_opts(const CLI::Option* opt) const override
    {
        if (opt->get_positional() || opt->get_type_size() == 0) return std::string();
        return " " + opt->get_type_name();
    }

private:
    std::string Usage(const CLI::App* app) const
    {
        std::string line = ToolName();
        if (app->get_parent() != nullptr) line += " " + app->get_name();
        auto it = m_synopses->find(app);
        if (it != m_synopses->end() && !it->second.empty()) line += " " + it->second;
        return line;
    }

    std::shared_ptr<std::map<const CLI::App*, std::string>> m_synopses;
};

// Rewrites an ID to plain decimal, which every later conversion reads
// the same way.
std::string CheckId(std::string& text)
{
    uint32_t id = 0;
    std::string why;
    if (!ParseId(text, id, &why)) return "'" + text + "' is not an ID (" + why + ")";
    text = std::to_string(id);
    return std::string();
}

std::string CheckSeconds(std::string& text)
{
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != 0 || errno != 0 || !(value >= 0) || value > 1e9)
        return "'" + text + "' is not a number of seconds (0 or more)";
    return std::string();
}

}  // namespace

const std::string& ToolName() { return Shared().tool; }

std::string OneLine(const std::string& text)
{
    std::string out;
    bool gap = false;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            gap = !out.empty();
            continue;
        }
        if (gap) out += ' ';
        gap = false;
        out += c;
    }
    return out;
}

Verbosity GetVerbosity() { return Shared().verbosity; }

bool ParseId(const std::string& text, uint32_t& id, std::string* why)
{
    auto refuse = [&](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    if (text.empty()) return refuse("empty");
    size_t pos = 0;
    unsigned base = 10;
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        pos = 2;
        if (pos == text.size()) return refuse("no digits after 0x");
    }
    uint64_t value = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return refuse(base == 16 ? "hexadecimal digits only after 0x" : "decimal digits, or 0x and hexadecimal digits");
        }
        value = value * base + digit;
        if (value > 0xFFFFFFFFull) return refuse("above 0xFFFFFFFE");
    }
    if (value == 0xFFFFFFFFull) return refuse("0xFFFFFFFF stands for no ID");
    id = static_cast<uint32_t>(value);
    return true;
}

std::string ShownPath(const std::string& path)
{
    std::string out = path;
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

void ErrorLine(const std::string& message)
{
    std::fflush(stdout);  // keep results and errors in order on a shared terminal
    std::fprintf(stderr, "%s: %s\n", ToolName().c_str(), OneLine(message).c_str());
}

int CannotLine(const std::string& verb, const std::string& path, const std::string& reason)
{
    ErrorLine("cannot " + verb + " " + ShownPath(path) + ": " + reason);
    return kExitFailed;
}

int UsageLine(const std::string& message)
{
    ErrorLine(message + " (try '" + ToolName() + " --help')");
    return kExitUsage;
}

void Note(const std::string& message)
{
    if (Shared().verbosity == Verbosity::Verbose) ErrorLine(message);
}

void Say(const std::string& message)
{
    if (Shared().verbosity != Verbosity::Quiet) std::printf("%s\n", message.c_str());
}

bool CloseStdout()
{
    int err = 0;
    auto note = [&err]() {
        if (err == 0) err = errno;
    };
    errno = 0;
    std::cout.flush();
    bool ok = !std::cout.fail();
    note();
    if (std::fflush(stdout) != 0) ok = false;
    note();
    if (std::ferror(stdout)) ok = false;
    if (std::fclose(stdout) != 0) ok = false;
    note();
    if (!ok) {
        std::fprintf(stderr, "%s: cannot write standard output: %s\n", ToolName().c_str(),
                     err ? std::strerror(err) : "write error");
    }
    return ok;
}

Cli::Cli(const std::string& tool, const std::string& description)
    : m_app(std::make_unique<CLI::App>(description, tool)),
      m_synopses(std::make_shared<std::map<const CLI::App*, std::string>>())
{
    Shared().tool = tool;
    // Results and messages are the same bytes on every system (LF line
    // ends), so that scripts reading them need not care where they ran.
    UseBinary(stdout);
    UseBinary(stderr);
    // The command line reads the same on every system: a word beginning
    // with '/' is a path (of the current drive on Windows), never an option.
    m_app->allow_windows_style_options(false);
    m_app->formatter(std::make_shared<HelpFormatter>(m_synopses));
    m_app->set_help_flag("-h,--help", "show this help and exit");
    m_app->set_version_flag("--version", tool + " " + VANT_TOOLS_VERSION, "show the version and exit");
    CLI::Option* quiet = m_app->add_flag("-q,--quiet", m_quiet, "say nothing but results and errors");
    m_app->add_flag("-v,--verbose", m_verbose, "say more, the library's own messages included")->excludes(quiet);
    m_app->require_subcommand(1);
    (*m_synopses)[m_app.get()] = "[-q|-v] COMMAND ARGS";
}

Cli::~Cli() = default;

CLI::App* Cli::Command(const std::string& name, const std::string& synopsis, const std::string& description)
{
    CLI::App* sub = m_app->add_subcommand(name, description);
    sub->fallthrough();  // -q, -v and the tool's other options may follow the command
    (*m_synopses)[sub] = synopsis;
    return sub;
}

void Cli::Footer(const std::string& text) { m_app->footer(text); }


int Cli::Parse(int argc, char** argv)
{
    if (argc <= 1) {
        // No command at all: the whole help, as a reminder, on stderr.
        std::fputs(m_app->help().c_str(), stderr);
        return kExitUsage;
    }
    try {
        m_app->parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // Written through stdio like every other result, so that a failed
        // write is seen (with its reason) when stdout is closed.
        std::fputs(m_app->help().c_str(), stdout);
        return kExitOk;
    } catch (const CLI::CallForAllHelp&) {
        std::fputs(m_app->help("", CLI::AppFormatMode::All).c_str(), stdout);
        return kExitOk;
    } catch (const CLI::CallForVersion& e) {
        std::printf("%s\n", e.what());
        return kExitOk;
    } catch (const CLI::ParseError& e) {
        std::string message = e.what();
        if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
            // Name the first word that was not taken, as it was typed.
            std::vector<std::string> rest = m_app->remaining(true);
            for (int i = 1; i < argc; ++i) {
                if (std::find(rest.begin(), rest.end(), argv[i]) == rest.end()) continue;
                const std::string word = argv[i];
                message = (word.size() > 1 && word[0] == '-' ? "unknown option '" : "unexpected argument '") + word + "'";
                break;
            }
        }
        if (m_app->get_subcommands().empty()) {
            // No command was recognised: name the word that was taken for one.
            std::vector<std::string> rest = m_app->remaining();
            if (!rest.empty() && !rest.front().empty() && rest.front()[0] != '-')
                message = "unknown command '" + rest.front() + "'";
            else if (dynamic_cast<const CLI::RequiredError*>(&e) && message == "A subcommand is required")
                message = "no command given";
        } else {
            message = m_app->get_subcommands().front()->get_name() + ": " + message;
        }
        return UsageLine(message);
    }
    Shared().verbosity = m_quiet ? Verbosity::Quiet : m_verbose ? Verbosity::Verbose : Verbosity::Normal;
    return -1;
}

CLI::App* Cli::Chosen() const
{
    std::vector<CLI::App*> chosen = m_app->get_subcommands();
    return chosen.empty() ? nullptr : chosen.front();
}

int Cli::Finish(int code)
{
    const bool written = CloseStdout();
    return written ? code : (code == kExitOk ? kExitFailed : code);
}

CLI::Option* Cli::AddId(CLI::App* app, const std::string& name, uint32_t& id, const std::string& help)
{
    return app->add_option(name, id, help)->transform(CLI::Validator(CheckId, "", "ID"))->type_name("ID");
}

CLI::Option* Cli::AddSeconds(CLI::App* app, const std::string& name, double& seconds, const std::string& help)
{
    return app->add_option(name, seconds, help)->check(CLI::Validator(CheckSeconds, "", "SECONDS"))->type_name("SECONDS");
}

}  // namespace vanttool
