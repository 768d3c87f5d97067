// ReferenceMd5Posix.cpp: the reference MD5 from libcrypto.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "common/ReferenceMd5.h"

#include <openssl/md5.h>

#include <cstdio>

namespace vant_common_test {

// Hashes the whole text in one call, embedded zero bytes included, and returns the 16-byte digest
// as 32 lowercase hex digits.
std::string ReferenceMd5(const std::string& text)
{
    unsigned char digest[MD5_DIGEST_LENGTH];
    MD5(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    char hex[2 * MD5_DIGEST_LENGTH + 1];
    // Size 3 is two digits plus a terminator, which the next pass overwrites.
    for (int i = 0; i < MD5_DIGEST_LENGTH; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

}  // namespace vant_common_test
