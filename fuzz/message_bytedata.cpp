// fuzz_message_bytedata: every read of CVantByteData, and the appends and
// size changes, in arbitrary order over an arbitrary payload; then the
// appending assignment of CVantMessage. Each result is compared with a
// plain byte-by-byte model of the rules.
//
// Input: byte 0 the payload length (times 3, cut to 600 and to what is
// there), the payload, then one operation per byte (its low 4 bits), some
// taking their argument from the next byte.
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

// The rules, one byte at a time.
struct Model {
    unsigned char data[VANT_BYTEDATA_CAPACITY] = {};
    int size = 0, pos = 0;

    void Append(const void* p, int n)
    {
        if (n < 0 || size + n > VANT_BYTEDATA_CAPACITY) return;
        std::memcpy(data + size, p, static_cast<size_t>(n));
        size += n;
    }
    // A little-endian value of w bytes, or 0 past the data.
    uint32_t Read(int w)
    {
        if (pos + w > size) return 0;
        uint32_t v = 0;
        for (int i = w - 1; i >= 0; --i) v = v << 8 | data[pos + i];
        pos += w;
        return v;
    }
    std::string GetStr(int dstSize)
    {
        std::string out;
        while (pos < size && static_cast<int>(out.size()) < dstSize - 1) {
            const unsigned char c = data[pos++];
            if (c == 0) return out;
            out += static_cast<char>(c);
        }
        while (pos < size) {
            if (data[pos++] == 0) break;
        }
        return out;
    }
    int Get(int count)
    {
        const int n = count < size - pos ? count : size - pos;
        if (n < 1) return 0;
        pos += n;
        return n;
    }
};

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
    // Every byte of the buffer defined, as in the model.
    static const char zeros[VANT_BYTEDATA_CAPACITY] = {};
    d.Add(zeros, VANT_BYTEDATA_CAPACITY);
    d.ClearData();
    Model m;
    d.Add(data, static_cast<int>(payload));
    m.Append(data, static_cast<int>(payload));

    const uint8_t* op = data + payload;
    const uint8_t* end = data + size;
    char buffer[VANT_BYTEDATA_CAPACITY + 1] = {};
    while (op < end) {
        const uint8_t code = *op++ & 15;
        const uint8_t arg = op < end ? *op : 0;
        switch (code) {
        case 0: Check(d.GetBool() == (m.Read(1) != 0)); break;
        case 1: Check(static_cast<unsigned char>(d.GetChar()) == m.Read(1)); break;
        case 2: Check(static_cast<uint16_t>(d.GetShort()) == m.Read(2)); break;
        case 3: Check(static_cast<uint32_t>(d.GetLong()) == m.Read(4)); break;
        case 4: Check(d.GetDWORD() == m.Read(4)); break;
        case 5: {
            const float f = d.GetFLOAT();
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            Check(bits == m.Read(4));
            break;
        }
        case 6: {
            // A destination of exactly the size asked for (0 … 255).
            ++op;
            char* dst = new char[arg ? arg : 1];
            std::memset(dst, 'x', arg ? arg : 1);
            Check(d.GetStr(dst, arg) == dst);
            if (arg > 0) {
                Check(std::memchr(dst, 0, arg) != nullptr);
                Check(m.GetStr(arg) == dst);
            }
            delete[] dst;
            break;
        }
        case 7: {
            ++op;
            const int count = arg * 3 - 100;
            const int got = d.Get(buffer, count);
            const int at = m.pos;
            Check(got == m.Get(count));
            Check(std::memcmp(buffer, m.data + at, static_cast<size_t>(got)) == 0);
            break;
        }
        case 8: {
            ++op;
            const bool ok = arg * 3 <= VANT_BYTEDATA_CAPACITY;
            Check(d.SetSize(arg * 3) == ok);
            if (ok) m.size = arg * 3;
            break;
        }
        case 9:
            d.ClearData();
            m.size = m.pos = 0;
            break;
        case 10: {
            const int32_t v = static_cast<int32_t>(arg) * 0x01010101 - 77;
            d.Add(static_cast<int>(v));
            const unsigned char le[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                         static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
            m.Append(le, 4);
            break;
        }
        case 11: {
            d.Add(static_cast<short>(arg * 257));
            const unsigned char le[2] = {arg, arg};
            m.Append(le, 2);
            break;
        }
        case 12: {
            ++op;
            const size_t n = static_cast<size_t>(end - op) < arg ? static_cast<size_t>(end - op) : arg;
            std::string text(reinterpret_cast<const char*>(op), n);
            d.Add(text.c_str());
            m.Append(text.c_str(), static_cast<int>(std::strlen(text.c_str())) + 1);
            op += n;
            break;
        }
        case 13: {
            ++op;
            const int count = arg * 3 - 100;
            d.Add(buffer, count);
            m.Append(buffer, count);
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
            message = other;
            m.Append(buffer, arg);
            Check(message.GetFromID() == arg);
            Check(std::memchr(message.GetIP(), 0, VANT_MESSAGE_IP_SIZE) != nullptr);
            break;
        }
        default: {
            const CVantByteData copy = d;
            CVantByteData again;
            again = copy;
            Check(again.GetSize() == m.size && std::memcmp(again.GetData(), m.data, VANT_BYTEDATA_CAPACITY) == 0);
            break;
        }
        }
        Check(d.GetSize() == m.size);
        Check(std::memcmp(d.GetData(), m.data, static_cast<size_t>(m.size)) == 0);
    }
    return 0;
}
