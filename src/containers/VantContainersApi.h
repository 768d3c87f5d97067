// VantContainersApi.h: export helpers shared by the container headers
// (included by them; include VantContainers.h).
#pragma once

#include "common/VantCommon.h"

// Members of an exported class that are not part of the interface: hidden
// from the library's exports, built inline where used.
#if defined(_WIN32)
#  define VANT_CONTAINERS_LOCAL
#else
#  define VANT_CONTAINERS_LOCAL __attribute__((visibility("hidden")))
#endif
