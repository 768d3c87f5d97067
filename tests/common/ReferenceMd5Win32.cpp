// ReferenceMd5Win32.cpp: the reference MD5 from the system's CryptoAPI.
#include "common/ReferenceMd5.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstdio>

namespace vant_common_test {

// Feeds the text through a CryptoAPI MD5 hash and returns 32 lowercase hex digits, or, if a step
// fails, a fixed text that can equal no digest.
std::string ReferenceMd5(const std::string& text)
{
    HCRYPTPROV prov = 0;
    HCRYPTHASH hash = 0;
    BYTE digest[16];
    DWORD size = sizeof digest;
    // The chain stops at the first failing call, so a handle not yet created is still 0 and the
    // cleanup skips it.
    const bool ok = CryptAcquireContextA(&prov, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT) &&
                    CryptCreateHash(prov, CALG_MD5, 0, 0, &hash) &&
                    CryptHashData(hash, reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()), 0) &&
                    CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0);
    if (hash) CryptDestroyHash(hash);
    if (prov) CryptReleaseContext(prov, 0);
    if (!ok || size != sizeof digest) return "(no reference digest)";
    char hex[2 * sizeof digest + 1];
    for (DWORD i = 0; i < sizeof digest; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

}  // namespace vant_common_test
