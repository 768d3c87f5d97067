// A host program that uses the installed library through its umbrella header.
#include <VantEngineTools.h>

#include <cstdio>
#include <cstring>

int main()
{
    const unsigned char digits[] = "123456789";
    DWORD crc = Vant_CRC32(0, digits, 9);
    char buffer[32];
    if (sprintf_ss(buffer, sizeof buffer, "%08x", static_cast<unsigned>(crc)) != 0) return 1;
    std::printf("crc32(123456789) = %s\n", buffer);
    return std::strcmp(buffer, "cbf43926") == 0 ? 0 : 1;
}
