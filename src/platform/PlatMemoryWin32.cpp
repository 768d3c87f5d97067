// PlatMemoryWin32.cpp: PlatMemory.h on Windows: committed pages of their
// own, which the system gives zero-filled.
#include "platform/PlatMemory.h"

#include "platform/PlatWin32.h"

void* Plat_AllocZeroedPages(std::size_t nBytes)
{
    if (nBytes == 0) return nullptr;
    return VirtualAlloc(nullptr, nBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void Plat_FreePages(void* p, std::size_t)
{
    if (p) VirtualFree(p, 0, MEM_RELEASE);
}
