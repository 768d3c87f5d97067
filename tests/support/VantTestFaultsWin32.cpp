// VantTestFaultsWin32.cpp: fault makers on Windows.
#include "support/VantTestFaults.h"

#include <windows.h>

namespace vant_test {

namespace {
// Puts files into the states a test asks for, and answers with a string: empty when it worked,
// otherwise the reason it did not. Only the read-only attribute and the held-open file are really
// made here. The pipe, the links, the read-only folder, the mode bits and the size limit change
// nothing and give a fixed reason instead. A failed Win32 call becomes text from its name, the
// path and GetLastError.
std::string Why(bool ok, const char* what, const std::string& path)
{
    return ok ? std::string() : std::string(what) + " " + path + ": error " + std::to_string(GetLastError());
}

std::string SetReadOnly(const std::string& path, bool readOnly)
{
    const DWORD attrs = GetFileAttributesA(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return Why(false, "GetFileAttributesA", path);
    // SetFileAttributesA replaces the whole set, so the file's other attributes are carried over:
    // hidden and read-only, 0x3, becomes 0x2 when made writable.
    const DWORD want = readOnly ? (attrs | FILE_ATTRIBUTE_READONLY) : (attrs & ~DWORD(FILE_ATTRIBUTE_READONLY));
    return Why(SetFileAttributesA(path.c_str(), want) != 0, "SetFileAttributesA", path);
}
}  // namespace

std::string MakeFifo(const std::string&)
{
    return "Windows has no named pipe that lives in a folder (its pipes are under \\\\.\\pipe\\)";
}

std::string MakeSymlink(const std::string&, const std::string&)
{
    return "symbolic links on Windows need a privilege ordinary users lack";
}

std::string MakeDeviceLink(const std::string&)
{
    return "Windows cannot give a file name to a device (devices have reserved names instead)";
}

std::string MakeReadOnly(const std::string& path) { return SetReadOnly(path, true); }
std::string MakeWritable(const std::string& path) { return SetReadOnly(path, false); }

std::string MakeReadOnlyFolder(const std::string&)
{
    return "a folder's read-only attribute on Windows does not stop files being made in it";
}

// Nothing to undo, since MakeReadOnlyFolder leaves the folder as it was.
std::string MakeWritableFolder(const std::string&) { return ""; }

std::string SetMode(const std::string&, unsigned int)
{
    return "Windows files have no permission bits (only the read-only attribute)";
}

FileSizeLimit::FileSizeLimit(uint64_t)
    : m_reason("Windows has no per-process limit on the size of files"), m_old{0, 0}, m_oldHandler(nullptr)
{
}

FileSizeLimit::~FileSizeLimit() = default;

HeldOpen::HeldOpen(const std::string& path) : m_handle(nullptr)
{
    // Share mode 0 makes other attempts to open the file fail while this handle is open.
    // OPEN_ALWAYS creates a missing file and keeps the content of an existing one.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // INVALID_HANDLE_VALUE is not null, so it must stay out of m_handle: the destructor tests for
    // null alone.
    if (h == INVALID_HANDLE_VALUE) m_reason = Why(false, "CreateFileA", path);
    else m_handle = h;
}

HeldOpen::~HeldOpen()
{
    if (m_handle) CloseHandle(static_cast<HANDLE>(m_handle));
}

}  // namespace vant_test
