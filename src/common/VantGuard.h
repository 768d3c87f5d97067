// VantGuard.h: guard idiom of the library's own code (not installed).
//
// Keeps the happy path flat while returning the operation's legacy result.
#pragma once

#define VANT_FAIL_IF(cond, result) \
    do {                           \
        if (cond) return (result); \
    } while (0)

#define VANT_FAIL_IF_VOID(cond) \
    do {                        \
        if (cond) return;       \
    } while (0)
