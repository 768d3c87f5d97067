// PlatNewFile.h: files that must not exist yet (not installed).
//
// Creating a file only when its name is free lets a writer tell "new" from
// "there already" in the same call that creates it, so that a file the user
// has is never truncated and no separate existence check is needed. Paths
// are in the internal form (or the host's '/' form). No function throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/PlatHandle.h"

enum class PlatCreate { Created, Exists, Failed };

// A folder held open, in which files are created or opened by name alone,
// so that the system does not walk the folder's whole path for each one.
class PlatFolder {
public:
    PlatFolder() = default;
    ~PlatFolder();
    PlatFolder(const PlatFolder&) = delete;
    PlatFolder& operator=(const PlatFolder&) = delete;

    bool Open(const char* szPath);
    bool IsOpen() const { return m_h.IsOpen(); }
    // The length of the regular file szName (a bare file name) inside the
    // folder, or -1 when there is none.
    int64_t RegularFileLength(const char* szName) const;
    const PlatHandle& Handle() const { return m_h; }
    // The folder's path in the system's form, with a trailing separator.
    const std::string& OsPath() const { return m_path; }

private:
    PlatHandle m_h;
    std::string m_path;
};

// A stretch of a file mapped read-only into memory, its pages loaded.
class PlatMappedStretch {
public:
    PlatMappedStretch() = default;
    ~PlatMappedStretch();
    PlatMappedStretch(PlatMappedStretch&& other) noexcept;
    PlatMappedStretch& operator=(PlatMappedStretch&& other) noexcept;
    PlatMappedStretch(const PlatMappedStretch&) = delete;
    PlatMappedStretch& operator=(const PlatMappedStretch&) = delete;

    bool IsMapped() const { return m_pBase != nullptr || m_nSize == 0; }
    const char* Data() const { return static_cast<const char*>(m_pBase) + m_nSkip; }
    int64_t Size() const { return m_nSize; }

    // Maps the stretch of h; false when the system refuses.
    bool MapOf(const PlatHandle& h, int64_t nBase, size_t nMap, size_t nSkip, int64_t nSize);
    void Release();

private:
    void* m_pBase = nullptr;
    size_t m_nMapped = 0, m_nSkip = 0;
    int64_t m_nSize = -1;  // -1: nothing mapped
};

// A file open for reading, whose stretches are copied into new files.
class PlatCopySource {
public:
    PlatCopySource() = default;
    ~PlatCopySource();
    PlatCopySource(PlatCopySource&& other) noexcept = default;
    PlatCopySource& operator=(PlatCopySource&& other) noexcept = default;
    PlatCopySource(const PlatCopySource&) = delete;
    PlatCopySource& operator=(const PlatCopySource&) = delete;

    // Regular files only: a pipe or device in the file's place is refused
    // at once, never waited for.
    bool Open(const char* szPath);
    bool OpenIn(const PlatFolder& folder, const char* szName);  // szName: a bare file name
    void Close();
    int64_t Size() const;         // -1 on failure
    int64_t RegularSize() const;  // the length of a regular file, else -1
    // Reads up to nBytes at offset nFrom; the bytes read (fewer where the
    // file ends), or -1 when it cannot be read (a folder cannot).
    int64_t ReadAt(void* pBuf, size_t nBytes, int64_t nFrom);
    // Maps up to nBytes from nFrom, fewer where the file ends. False when
    // the file cannot be mapped (it is no regular file, or the system
    // refuses); copy it some other way then.
    bool Map(int64_t nFrom, int64_t nBytes, PlatMappedStretch& out) const;
    const PlatHandle& Handle() const { return m_h; }

private:
    PlatHandle m_h;
};

// A file created by this object, open for writing; closed by Close or the
// destructor. Remove deletes what Create made.
class PlatNewFile {
public:
    PlatNewFile() = default;
    ~PlatNewFile();
    PlatNewFile(const PlatNewFile&) = delete;
    PlatNewFile& operator=(const PlatNewFile&) = delete;

    // With bPrivate the new file is readable by its owner only (until it is
    // given another file's mode).
    PlatCreate Create(const char* szPath, bool bPrivate = false);
    // Creates szName (a bare file name) inside an open folder.
    PlatCreate CreateIn(const PlatFolder& folder, const char* szName);
    // Opens an existing file for writing as it is: not created, not
    // truncated, a link followed. Refused where opening it for writing would
    // be (no permission, a folder); a pipe or device is refused at once.
    // Remove then only closes it.
    bool OpenExisting(const char* szPath);
    bool WriteAll(const void* pBuf, size_t nBytes);
    // Sets aside disk space for the file to grow to nBytes, where the system
    // can, so that writing it need not find room a block at a time. Only a
    // hint: the file's length stays what is written, and space it did not
    // use is given back when it closes.
    void Reserve(int64_t nBytes);
    // Writes at offset nAt without moving the position that WriteAll and
    // AppendFrom write at.
    bool WriteAt(const void* pBuf, size_t nBytes, int64_t nAt);
    int64_t Position() const;  // where WriteAll writes next; -1 on failure
    // Appends up to nBytes of src from offset nFrom, in the kernel where the
    // system can. Returns the bytes appended (fewer where src ends), or -1
    // when src cannot be read or this file cannot be written.
    int64_t AppendFrom(PlatCopySource& src, int64_t nFrom, int64_t nBytes);
    // Appends up to nMax bytes of a mapped stretch: the bytes appended
    // (fewer when the file under the mapping shrank), or -1 when this file
    // cannot be written.
    int64_t AppendMapped(const PlatMappedStretch& map, int64_t nMax);
    bool Close();   // true when every write and the close succeeded
    void Remove();  // closes and deletes the file made by Create
    // Cuts the file to nLength bytes.
    bool Truncate(int64_t nLength);
    // Whether the open file has other names (hard links) than the one it
    // was opened by.
    bool HasOtherNames() const;
    // Gives this file the mode of other, and its owner where the process
    // may (failing that, the owner stays this process's).
    bool TakeModeOf(const PlatNewFile& other);
    const PlatHandle& Handle() const { return m_h; }
    // Closes the file made by Create and renames it over szDst; on any
    // failure the file is removed and szDst stays as it was.
    bool RenameOver(const char* szDst);

private:
    PlatHandle m_h;
    bool m_bFailed = false;
    bool m_bReserved = false;
    std::string m_path;  // the system's form; empty unless made by Create
};

// The path of the file that szPath leads to when it is a symbolic link (a
// chain of them followed; the last may lead to nothing yet), else szPath.
std::string Plat_LinkTarget(const char* szPath);

// Whether another handle holds the file open, so that it cannot be renamed
// over (Windows: a file open elsewhere keeps its name until it is closed).
// False on systems where a rename replaces an open file, and for a file
// that is not there.
bool Plat_IsOpenElsewhere(const char* szPath);

// ---------------------------------------------------------------- replacing a file
// The name of a temporary file of a replacement: short and of one length
// whatever the destination is called (".vant" and eight hex digits), so a
// destination of the longest legal name can be replaced too. The name of
// serial n is fixed within the process; each replacement takes the next
// serial, and skips a name that is taken.
std::string Plat_TempName(uint32_t nSerial);
uint32_t Plat_NextTempSerial();
// Creates a file of a free temporary name in the folder of szPath (private
// to its owner with bPrivate); tmp gets its path, in szPath's form.
bool Plat_CreateTempBeside(const char* szPath, bool bPrivate, PlatNewFile& out, std::string& tmp);

// Writes a file over its destination so that the user keeps what he had:
//
//   - a destination the process may not write is refused, as opening it
//     for writing would be (Plat_LastError tells why), and so is a folder;
//   - a symbolic link is followed: its target is replaced, the link kept;
//   - the new content is written to a temporary beside the destination,
//     created exclusively (a name lying there is skipped, never written
//     through), and renamed over it by Commit once every byte is written:
//     whatever fails before, the destination stays as it was. The new file
//     takes the old one's mode, and its owner where the process may;
//   - a destination with other names (hard links), one beside which no
//     file can be created (a read-only folder), and one held open elsewhere
//     (Plat_IsOpenElsewhere) by a reader that shares writing, is written in
//     place instead: every name keeps seeing the new content. Bytes go over the
//     old ones from the start and Commit cuts the file to the new length,
//     so an abandoned write that wrote nothing leaves the file as it was;
//     a failure part way leaves it part written, as any in-place write.
//     A pipe or device in the destination's place is refused.
//
// Write buffers; File gives the file for unbuffered and positioned writes
// (the buffer is written out first). An uncommitted temporary is removed by
// the destructor.
class PlatAtomicFile {
public:
    PlatAtomicFile() = default;
    ~PlatAtomicFile();
    PlatAtomicFile(const PlatAtomicFile&) = delete;
    PlatAtomicFile& operator=(const PlatAtomicFile&) = delete;

    bool Open(const char* szDstPath);  // binary
    bool Write(const void* pBuf, size_t nBytes);
    bool Flush();  // false once any write failed
    PlatNewFile& File();
    bool InPlace() const { return m_bInPlace; }
    bool Commit();   // true when the destination now holds the new content
    void Abandon();  // removes the temporary, keeps the destination

private:
    bool OpenBeside(const std::string& target, PlatNewFile* pOld);

    PlatNewFile m_file;
    std::string m_target;  // what Commit renames over; empty in place
    std::unique_ptr<char[]> m_pBuf;
    size_t m_nBuf = 0;
    bool m_bOpen = false, m_bFailed = false, m_bInPlace = false;
};

// Copies the whole file szSrc into szDst, which must not exist yet; the
// system copies in the kernel where it can. Created: copied whole, and
// *pnSrcSize holds the length. Exists: szDst is there and was not touched.
// Failed: nothing is left at szDst; *pnSrcSize is -1 when the source could
// not be opened.
PlatCreate Plat_CopyToNewFile(const char* szSrc, const char* szDst, int64_t* pnSrcSize);
