// PlatNewFile.h: files that must not exist yet (not installed).
//
// Creating a file only when its name is free lets a writer tell "new" from
// "there already" in the same call that creates it, so that a file the user
// has is never truncated and no separate existence check is needed. Paths
// are in the internal form (or the host's '/' form). No function throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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
    bool IsOpen() const { return m_fd >= 0; }
    // The length of the regular file szName (a bare file name) inside the
    // folder, or -1 when there is none.
    int64_t RegularFileLength(const char* szName) const;

private:
    friend class PlatNewFile;
    friend class PlatCopySource;
    int m_fd = -1;
    std::string m_path;  // the system's form, with a trailing separator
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

private:
    friend class PlatCopySource;
    void Release();
    void* m_pBase = nullptr;
    size_t m_nMapped = 0, m_nSkip = 0;
    int64_t m_nSize = -1;  // -1: nothing mapped
};

// A file open for reading, whose stretches are copied into new files.
class PlatCopySource {
public:
    PlatCopySource() = default;
    ~PlatCopySource();
    PlatCopySource(PlatCopySource&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    PlatCopySource& operator=(PlatCopySource&& other) noexcept;
    PlatCopySource(const PlatCopySource&) = delete;
    PlatCopySource& operator=(const PlatCopySource&) = delete;

    // Opening never waits: a pipe or device opens at once and reads as
    // failing.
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

private:
    friend class PlatNewFile;
    int m_fd = -1;
};

// A file created by this object, open for writing; closed by Close or the
// destructor. Remove deletes what Create made.
class PlatNewFile {
public:
    PlatNewFile() = default;
    ~PlatNewFile();
    PlatNewFile(const PlatNewFile&) = delete;
    PlatNewFile& operator=(const PlatNewFile&) = delete;

    PlatCreate Create(const char* szPath);
    // Creates szName (a bare file name) inside an open folder.
    PlatCreate CreateIn(const PlatFolder& folder, const char* szName);
    // A new file of a free temporary name beside szDst, to be renamed over
    // it by CommitAs once it is whole.
    bool CreateBeside(const char* szDst);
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
    // Closes the file and renames it over szDst; on any failure the file is
    // removed and szDst stays as it was.
    bool CommitAs(const char* szDst);

private:
    int m_fd = -1;
    bool m_bFailed = false;
    bool m_bReserved = false;
    std::string m_path;
};

// Copies the whole file szSrc into szDst, which must not exist yet; the
// system copies in the kernel where it can. Created: copied whole, and
// *pnSrcSize holds the length. Exists: szDst is there and was not touched.
// Failed: nothing is left at szDst; *pnSrcSize is -1 when the source could
// not be opened.
PlatCreate Plat_CopyToNewFile(const char* szSrc, const char* szDst, int64_t* pnSrcSize);
