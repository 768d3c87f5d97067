// Prints the CRC-32 and the MD5 of each file named on the command line, and
// writes one dated log line per file into the log folder given first. CMd5
// digests zero-terminated texts, so a file holding a zero byte shows "-" in
// the MD5 column.
#include <VantEngineTools.h>

#include <cstdio>
#include <cstring>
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
        std::vector<unsigned char> data(size + 1u, 0);
        if (size && !OU_SafeLoadFileToBuffer(argv[i], data.data(), size)) {
            std::fprintf(stderr, "example_checksums: cannot read %s\n", argv[i]);
            return 1;
        }
        DWORD crc = Vant_CRC32(0, data.data(), size);
        const char* md5Text = "-";
        CMd5 md5;
        if (!std::memchr(data.data(), 0, size)) {
            md5.TargetStr(reinterpret_cast<const char*>(data.data()));
            md5Text = md5.GetDigestKey();
        }
        std::printf("%08x  %-32s  %6u  %s\n", static_cast<unsigned>(crc), md5Text, static_cast<unsigned>(size), argv[i]);
        Vant_SaveLogByDate("checksums", "%08x %s", static_cast<unsigned>(crc), argv[i]);
    }
    return 0;
}
