// PlatReadInto.cpp: a whole file read into a buffer chosen once its length
// is known, over the file handle's primitives.
#include "platform/PlatReadInto.h"

#include <cstdint>

#include "platform/PlatHandle.h"

int64_t Plat_ReadFileInto(const char* szPath, PlatBufferFn pfnBuffer, void* ctx)
{
    if (!szPath || !pfnBuffer) return -1;
    int64_t length = 0;
    PlatHandle h = Plat_OpenRead(szPath, &length);
    if (!h.IsOpen()) return -1;
    const uint64_t size = static_cast<uint64_t>(length);
    if (size == 0) return 0;
    char* pBuf = static_cast<char*>(pfnBuffer(ctx, size));
    if (!pBuf || size > SIZE_MAX) return -1;
    size_t done = 0;
    return h.Read(pBuf, static_cast<size_t>(size), -1, done) == length ? length : -1;
}

int64_t Plat_ReadFileUpTo(const char* szPath, void* pBuf, size_t nCap)
{
    if (!szPath || !pBuf) return -1;
    PlatHandle h = Plat_OpenRead(szPath);
    if (!h.IsOpen()) return -1;
    constexpr size_t kSystemCut = size_t(1) << 30;  // Linux cuts reads at 2 GiB - 4 KiB
    size_t done = 0;
    while (done < nCap) {
        const int64_t n = h.ReadOnce(static_cast<char*>(pBuf) + done, nCap - done, -1);
        if (n < 0) return done ? static_cast<int64_t>(done) : -1;
        done += static_cast<size_t>(n);
        if (static_cast<size_t>(n) < kSystemCut) break;
    }
    return static_cast<int64_t>(done);
}
