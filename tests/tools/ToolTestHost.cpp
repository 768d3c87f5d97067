// ToolTestHost.cpp: the parts of starting tools that are the same on every
// system.
#include "tools/ToolTestHost.h"

#include <cstdio>
#include <sstream>

namespace vant_tool_test {

// Reads until a newline arrives or the stream ends, and keeps what came after the newline for the
// next call. An empty result means the output is used up.
std::string ToolProcess::ReadLine()
{
    char buf[256];
    size_t n;
    while (m_pending.find('\n') == std::string::npos && (n = ReadSome(buf, sizeof buf)) > 0) m_pending.append(buf, n);
    const size_t end = m_pending.find('\n');
    // Without a newline the rest is returned as it is; npos needs its own case because npos + 1
    // wraps to 0 and would give an empty line.
    const std::string line = m_pending.substr(0, end == std::string::npos ? end : end + 1);
    m_pending.erase(0, line.size());
    return line;
}

std::string ToolProcess::ReadRest()
{
    char buf[4096];
    size_t n;
    while ((n = ReadSome(buf, sizeof buf)) > 0) m_pending.append(buf, n);
    std::string rest;
    // Hands over what ReadLine had left as well and empties the buffer.
    rest.swap(m_pending);
    return rest;
}

vant_test::ToolRun RunToolWith(const std::string& tool, const std::vector<std::string>& args,
                               const vant_test::TempDir& scratch, const std::string& cwd, const Stream& in,
                               const Stream* out)
{
    // Files take output of any length, so the tool cannot block on a full pipe while Wait runs.
    const std::string outFile = scratch / ".tool-stdout", errFile = scratch / ".tool-stderr";
    Launch launch;
    launch.args = args;
    launch.cwd = cwd;
    launch.in = in;
    launch.out = out ? *out : FileStream(outFile);
    launch.err = FileStream(errFile);
    ToolProcess p;
    // The code stays -1 if the tool does not start.
    vant_test::ToolRun run{-1, "", ""};
    if (p.Start(tool, launch)) run.code = p.Wait();
    run.out = vant_test::ReadFile(outFile);
    run.err = vant_test::ReadFile(errFile);
    // Leaves no trace in the scratch directory for the test or the next run.
    std::remove(outFile.c_str());
    std::remove(errFile.c_str());
    return run;
}

std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

}  // namespace vant_tool_test
