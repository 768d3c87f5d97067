// ToolTestHost.h: what the tool tests ask of the system beside running a
// tool to its end (vant_test::RunTool): tools started with their standard
// streams where a test wants them, several at once, waited for and
// interrupted; and holding a lock or a work folder's claim the way another
// run of a tool would.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/VantTestSupport.h"

namespace vant_tool_test {

// Where a started tool's standard stream goes (or, for stdin, comes from).
struct Stream {
    enum class Kind {
        Null,     // the null device
        File,     // path: read (stdin) or made anew (stdout, stderr)
        Pipe,     // a pipe this process reads (ToolProcess::Read...)
        Failing,  // stdout, stderr: every write fails (a full device, a pipe nobody reads)
    };
    Kind kind = Kind::Null;
    std::string path;
};
inline Stream NullStream() { return {}; }
inline Stream FileStream(const std::string& path) { return {Stream::Kind::File, path}; }
inline Stream PipeStream() { return {Stream::Kind::Pipe, ""}; }
inline Stream FailingStream() { return {Stream::Kind::Failing, ""}; }

// What the system says of a write to a Failing stream, as a tool reports it
// (strerror's words); empty where the C run-time's words for it vary.
std::string FailingWriteReason();

// A tool of the build started as a process of its own.
struct Launch {
    std::vector<std::string> args;  // after the tool's name, one word each
    std::string cwd;                // empty: this process's
    Stream in, out, err;
    // Started so that Interrupt and Stop reach it (on Windows a console of
    // its own, which costs a little time at the start).
    bool interruptible = false;
};

class ToolProcess {
public:
    ToolProcess();
    ~ToolProcess();  // ends a tool still running, and waits for it
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    // Starts tool (vantdex, vantprof, vantstr); false when it could not be.
    bool Start(const std::string& tool, const Launch& launch);
    // From the one stream given as a Pipe (only one may be): up to
    // and with the next line end (less at the end), or all that comes.
    std::string ReadLine();
    std::string ReadRest();
    // What a user's Ctrl-C (POSIX: SIGINT) and a request to end (SIGTERM;
    // Windows: Ctrl-Break) do; false when it could not be sent, and Why()
    // then says why in the system's words.
    bool Interrupt();
    bool Stop();
    const std::string& Why() const { return m_why; }
    // Ended yet? And waits for the end: the exit code, -1 when the tool did
    // not exit normally. Its output files can be read once Wait returns.
    bool Running();
    int Wait();

    struct Native;  // each system's own

private:
    // Up to size bytes from the pipe; 0 at its end (each system's own).
    size_t ReadSome(char* buf, size_t size);

    std::unique_ptr<Native> m_native;
    std::string m_pending;  // read from the pipe, not yet handed out
    std::string m_why;
};

// Runs a tool to its end from cwd with stdin as given and stdout as given
// (null: captured); stdout and stderr are captured through files in scratch.
vant_test::ToolRun RunToolWith(const std::string& tool, const std::vector<std::string>& args,
                               const vant_test::TempDir& scratch, const std::string& cwd, const Stream& in,
                               const Stream* out = nullptr);

// The words of a line split on blanks (for arguments that hold none).
std::vector<std::string> Words(const std::string& line);

// Sets (value non-null) or removes an environment variable of this process,
// which the tools it runs inherit.
void SetEnv(const char* name, const char* value);

// Holds the lock a tool takes on lockPath (made when missing), exclusive or
// shared, while in scope.
class HeldLock {
public:
    HeldLock(const std::string& lockPath, bool exclusive);
    ~HeldLock();
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool Held() const { return m_held; }

private:
    bool m_held = false;
    int m_fd = -1;
    void* m_handle = nullptr;
};

// Claims a work folder as a live run of a tool does, while in scope.
class HeldClaim {
public:
    explicit HeldClaim(const std::string& folder);
    ~HeldClaim();
    HeldClaim(const HeldClaim&) = delete;
    HeldClaim& operator=(const HeldClaim&) = delete;
    bool Held() const { return m_held; }

private:
    bool m_held = false;
    int m_fd = -1;
    void* m_handle = nullptr;
};

}  // namespace vant_tool_test
