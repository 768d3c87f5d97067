// Prints the CRC-32 of each file named on the command line, and writes one
// dated log line per file into the log folder given first.
#include <VantEngineTools.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: example_checksums LOGDIR FILE...\n");
        return 2;
    }
    Vant_SetLogPath(argv[1]);
    for (int i = 2; i < argc; ++i) {
        DWORD size = OU_GetFileLength(argv[i]);
        std::vector<unsigned char> data(size ? size : 1);
        if (size && !OU_SafeLoadFileToBuffer(argv[i], data.data(), size)) {
            std::fprintf(stderr, "example_checksums: cannot read %s\n", argv[i]);
            return 1;
        }
        DWORD crc = Vant_CRC32(0, data.data(), size);
        std::printf("%08x  %6u  %s\n", static_cast<unsigned>(crc), static_cast<unsigned>(size), argv[i]);
        Vant_SaveLogByDate("checksums", "%08x %s", static_cast<unsigned>(crc), argv[i]);
    }
    return 0;
}
