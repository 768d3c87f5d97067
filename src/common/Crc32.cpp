// Crc32.cpp: the CRC-32 of zlib.
#include <zlib.h>

#include "common/VantCommon.h"

DWORD Vant_CRC32(DWORD dwCrc, const unsigned char* pData, DWORD dwLen)
{
    if (!pData) return 0;
    return static_cast<DWORD>(crc32(dwCrc, pData, dwLen));
}
