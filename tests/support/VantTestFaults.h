// VantTestFaults.h: ways to make a file operation fail, on each system.
// Every maker returns "" when it made the thing, or why this system cannot
// (a test then skips with that reason: VANT_SKIP_UNLESS).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vant_test {

// A named pipe (FIFO) at path.
std::string MakeFifo(const std::string& path);
// A symbolic link at link leading to target (as written: relative or not).
std::string MakeSymlink(const std::string& target, const std::string& link);
// The system's endless device under the name path (a link to /dev/zero).
std::string MakeDeviceLink(const std::string& path);
// A file nobody may write: mode 0444, or the read-only attribute.
std::string MakeReadOnly(const std::string& path);
// A file its owner may write again (mode 0644, no read-only attribute).
std::string MakeWritable(const std::string& path);
// A folder in which no file can be made or removed (mode 0555), and back
// (0755).
std::string MakeReadOnlyFolder(const std::string& path);
std::string MakeWritableFolder(const std::string& path);
// The file's permission bits (e.g. 0640), to check that a save keeps them.
std::string SetMode(const std::string& path, unsigned int mode);

// While in scope, files this process writes cannot grow past a size
// (RLIMIT_FSIZE, with SIGXFSZ ignored so that the write fails instead).
class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t nBytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // "" when the limit is in force, else why not.
    const std::string& Reason() const { return m_reason; }
    bool IsSet() const { return m_reason.empty(); }

private:
    std::string m_reason;
    uint64_t m_old[2];
    void* m_oldHandler;
};

// While in scope, the file is held open by another handle that shares
// nothing, so that every other open of it fails (Windows only).
class HeldOpen {
public:
    explicit HeldOpen(const std::string& path);
    ~HeldOpen();
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    const std::string& Reason() const { return m_reason; }
    bool IsHeld() const { return m_reason.empty(); }

private:
    std::string m_reason;
    void* m_handle;
};

}  // namespace vant_test

// Skips the test with the reason when a maker above could not do its job.
#define VANT_SKIP_UNLESS(made)                                 \
    do {                                                       \
        const std::string vant_why_ = (made);                  \
        if (!vant_why_.empty()) GTEST_SKIP() << vant_why_;     \
    } while (0)
