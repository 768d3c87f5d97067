// fuzz_message_bytedata: every read of CVantByteData, and the appends and
// size changes, in arbitrary order over an arbitrary payload; then the
// appending assignment of CVantMessage.
//
// Input: byte 0 the payload length (times 3, cut to 600 and to what is
// there), the payload, then one operation per byte (its low 4 bits), some
// taking their argument from the next byte. Checks that the size stays
// within 0 … 600, that every string read is terminated within its
// destination, and the append rule of the assignment.
#include <VantEngineTools.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

void Check(bool ok)
{
    if (!ok) std::abort();
}

// sprintf_ss logs its refusals of long IP texts into a scratch folder.
void UseScratchLog()
{
    static bool done = false;
    if (done) return;
    done = true;
    std::filesystem::path p = std::filesystem::temp_directory_path() / "vant_fuzz_message";
    std::error_code ec;
    std::filesystem::create_directories(p, ec);
    Vant_SetLogPath((p.string() + "/").c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UseScratchLog();
    if (size < 1) return 0;
    size_t payload = size_t{data[0]} * 3;
    ++data;
    --size;
    if (payload > VANT_BYTEDATA_CAPACITY) payload = VANT_BYTEDATA_CAPACITY;
    if (payload > size) payload = size;

    CVantMessage message(7);
    CVantByteData& d = message.m_ByteData;
    d.Add(data, static_cast<int>(payload));
    Check(d.GetSize() == static_cast<int>(payload));
    const uint8_t* op = data + payload;
    const uint8_t* end = data + size;
    char buffer[VANT_BYTEDATA_CAPACITY + 1];
    while (op < end) {
        const uint8_t code = *op++ & 15;
        const uint8_t arg = op < end ? *op : 0;
        const int before = d.GetSize();
        switch (code) {
        case 0: d.GetBool(); break;
        case 1: d.GetChar(); break;
        case 2: d.GetShort(); break;
        case 3: d.GetLong(); break;
        case 4: d.GetDWORD(); break;
        case 5: d.GetFLOAT(); break;
        case 6: {
            // A destination of exactly the size asked for (0 … 255).
            ++op;
            char* dst = new char[arg ? arg : 1];
            std::memset(dst, 'x', arg ? arg : 1);
            Check(d.GetStr(dst, arg) == dst);
            if (arg > 0) Check(std::memchr(dst, 0, arg) != nullptr);
            delete[] dst;
            break;
        }
        case 7: {
            ++op;
            const int got = d.Get(buffer, arg * 3 - 100);
            Check(got >= 0 && got <= VANT_BYTEDATA_CAPACITY);
            break;
        }
        case 8:
            ++op;
            Check(d.SetSize(arg * 3) == (arg * 3 <= VANT_BYTEDATA_CAPACITY));
            break;
        case 9: d.ClearData(); break;
        case 10: d.Add(static_cast<int>(arg)); break;
        case 11: d.Add(static_cast<short>(arg)); break;
        case 12: {
            ++op;
            const size_t n = static_cast<size_t>(end - op) < arg ? static_cast<size_t>(end - op) : arg;
            std::string text(reinterpret_cast<const char*>(op), n);
            d.Add(text.c_str());
            op += n;
            break;
        }
        case 13: {
            ++op;
            d.Add(buffer, arg * 3 - 100);
            break;
        }
        case 14: {
            // The appending assignment, with an IP text of arg % 32 bytes,
            // not necessarily terminated within its buffer.
            ++op;
            CVantMessage other(arg);
            std::memset(other.GetIP(), '1', VANT_MESSAGE_IP_SIZE);
            if (arg % 32 < VANT_MESSAGE_IP_SIZE) other.GetIP()[arg % 32] = 0;
            other.m_ByteData.Add(buffer, arg);
            const int sum = message.m_ByteData.GetSize() + other.m_ByteData.GetSize();
            message = other;
            Check(message.m_ByteData.GetSize() == (sum <= VANT_BYTEDATA_CAPACITY ? sum : before));
            Check(std::memchr(message.GetIP(), 0, VANT_MESSAGE_IP_SIZE) != nullptr);
            break;
        }
        default: {
            CVantByteData copy = d;
            Check(copy.GetSize() == d.GetSize());
            break;
        }
        }
        Check(d.GetSize() >= 0 && d.GetSize() <= VANT_BYTEDATA_CAPACITY);
    }
    return 0;
}
