// PlatMemory.h: large zero-filled memory straight from the system (not
// installed).
#pragma once

#include <cstddef>

// nBytes of zero bytes in pages of their own, which the system backs with
// large pages where it can (fewer faults when a table touches all of it
// at once); null when it cannot be had. Released with Plat_FreePages and the
// same size.
void* Plat_AllocZeroedPages(std::size_t nBytes);
void Plat_FreePages(void* p, std::size_t nBytes);
