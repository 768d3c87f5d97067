// CMd5 against RFC 1321 and the system's MD5, its error texts and copies; Vant_CRC32
// against the published check value and zlib.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "common/CommonTestSupport.h"
#include "common/ReferenceMd5.h"

namespace {

using vant_common_test::ReferenceMd5;

// Checks CMd5, Vant_MD5 and Vant_CRC32 against fixed published values and against independent
// implementations fed the same generated input. Most CMd5 tests go through Digest, which sets the
// text and then asks for the key, the order CMd5 needs because the key is null until a text has
// been set. MakeText supplies repeatable input, so a failing length or seed can be reproduced. The
// remaining tests pin down what the object keeps between calls: its digest, its first error and
// its copies.
std::string Digest(CMd5& md5, const std::string& text)
{
    md5.TargetStr(text.c_str());
    const char* key = md5.GetDigestKey();
    // Constructing a std::string from a null pointer is undefined, so a missing digest becomes a
    // visible mismatch instead of a crash.
    return key ? key : "(null)";
}

// Deterministic printable text (no zero byte).
std::string MakeText(size_t n, uint32_t seed)
{
    std::string s(n, ' ');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The top eight bits modulo 255, plus 1, give 1 to 255; both 0 and 255 map to 1. With no
        // zero byte, c_str() carries the full length n into CMd5.
        s[i] = static_cast<char>(1 + (seed >> 24) % 255);
    }
    return s;
}

TEST(Md5, Rfc1321TestSuite)
{
    struct Case {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // One object serves all cases, so state left over from an earlier text would also show up
    // here.
    CMd5 md5;
    for (const Case& c : cases) EXPECT_EQ(Digest(md5, c.text), c.digest) << '"' << c.text << '"';
}

TEST(Md5, MatchesLibcryptoOnEveryLengthUpTo200)
{
    // Lengths 55, 56, 63, 64, 65 and 120 are among them: from 56 bytes modulo
    // 64 on, the padding needs a second final block.
    CMd5 md5;
    // Padding adds one byte and an eight-byte length: 55 + 9 = 64 fills one block exactly, while
    // 56 + 9 = 65 spills into a second.
    for (size_t n = 0; n <= 200; ++n) {
        std::string text = MakeText(n, static_cast<uint32_t>(n));
        ASSERT_EQ(Digest(md5, text), ReferenceMd5(text)) << "length " << n;
    }
}

TEST(Md5, MatchesLibcryptoOnSeveralMebibytes)
{
    // 5 MiB is a multiple of 64, so the extra 37 bytes leave a partial last block after many full
    // ones.
    std::string text = MakeText((5u << 20) + 37, 12345);
    CMd5 md5;
    EXPECT_EQ(Digest(md5, text), ReferenceMd5(text));
}

// Vant_MD5 takes any bytes, zeros included, and agrees with CMd5 on texts.
TEST(Md5, OfBytesMatchesLibcryptoOnEveryLengthUpTo200)
{
    // 32 hex digits and the terminating zero.
    char digest[33];
    for (size_t n = 0; n <= 200; ++n) {
        std::string bytes = MakeText(n, static_cast<uint32_t>(n) + 7);
        // Byte 0 is among those cleared, so code that measured the input as a C string would hash
        // nothing; the length argument has to decide.
        for (size_t i = 0; i < n; i += 3) bytes[i] = 0;
        Vant_MD5(bytes.data(), bytes.size(), digest);
        ASSERT_EQ(std::string(digest), ReferenceMd5(bytes)) << "length " << n;
    }
    Vant_MD5("abc", 3, digest);
    EXPECT_STREQ(digest, "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5, BytesAbove0x7fAreHashedAsUnsigned)
{
    // Where char is signed, 0x80 widened without a cast becomes 0xFFFFFF80 and would spoil the
    // neighbouring bytes of its 32-bit word.
    std::string text = "\x80\xff\xfe\x01 high bytes";
    CMd5 md5;
    EXPECT_EQ(Digest(md5, text), ReferenceMd5(text));
}

TEST(Md5, NewObjectHasNoDigestAndRecordsTheFirstErrorOnly)
{
    vant_common_test::LogFolder log;  // no bounded-string refusal may happen
    CMd5 md5;
    EXPECT_STREQ(md5.GetErr(), "No error !");
    // Asking for a digest that does not exist is itself the error: it returns null and records the
    // message checked next.
    EXPECT_EQ(md5.GetDigestKey(), nullptr);
    EXPECT_STREQ(md5.GetErr(), "Have something wrong with MD5!");

    md5.TargetStr("abc");
    EXPECT_STREQ(md5.GetDigestKey(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_STREQ(md5.GetErr(), "Have something wrong with MD5!") << "the error stays";

    // A null text leaves no digest; the first error still stands.
    md5.TargetStr(nullptr);
    EXPECT_EQ(md5.GetDigestKey(), nullptr);
    EXPECT_STREQ(md5.GetErr(), "Have something wrong with MD5!");

    // A new object is needed to see this message, since md5 already holds its first error. The
    // failed GetDigestKey that follows must not replace it.
    CMd5 fresh;
    fresh.TargetStr(nullptr);
    EXPECT_EQ(fresh.GetDigestKey(), nullptr);
    EXPECT_STREQ(fresh.GetErr(), "Have not assign the text !");
    EXPECT_TRUE(log.Files().empty());
}

TEST(Md5, DigestsDoNotDependOnEachOther)
{
    CMd5 md5;
    // A two-block text comes first, so leftovers in the buffer or the length count would spoil the
    // shorter ones after it.
    EXPECT_EQ(Digest(md5, std::string(100, 'x')), ReferenceMd5(std::string(100, 'x')));
    EXPECT_EQ(Digest(md5, "abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Digest(md5, ""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Md5, CopiesCarryDigestAndErrorAndStayIndependent)
{
    CMd5 a;
    // Provokes an error before copying, so that the copies have one to carry.
    EXPECT_EQ(a.GetDigestKey(), nullptr);
    a.TargetStr("abc");
    CMd5 b;
    b = a;
    CMd5 c(a);
    // Rehashing the source after both kinds of copy would change b and c if they shared its digest
    // storage.
    a.TargetStr("a");
    for (CMd5* m : {&b, &c}) {
        EXPECT_STREQ(m->GetDigestKey(), "900150983cd24fb0d6963f7d28e17f72");
        EXPECT_STREQ(m->GetErr(), "Have something wrong with MD5!");
    }
    EXPECT_STREQ(a.GetDigestKey(), "0cc175b9c0f1b6a831c399e269772661");
    CMd5& same = b;
    // Self-assignment must keep the digest; an assignment that cleared its target before copying
    // would lose it.
    b = same;
    EXPECT_STREQ(b.GetDigestKey(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Digest(c, "message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
}

// The error table is part of the interface: its rows and the Chinese column in
// the GBK code page.
struct Md5Tables : CMd5 {
    // Deriving from CMd5 lets the test read these static tables without creating an object.
    static const DWORD* Initial() { return Context; }
    static const char* Err(int row, int col) { return ErrInfo[row][col]; }
};

TEST(Md5, StaticTables)
{
    const DWORD initial[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Md5Tables::Initial()[i], initial[i]);
    const char* expected[5][2] = {
        {"", ""},
        {"The Memory is not enough !", "\xC4\xDA\xB4\xE6\xB7\xD6\xC5\xE4\xCA\xA7\xB0\xDC!"},
        {"Have not assign a file !", "\xCE\xB4\xD6\xB8\xB6\xA8\xCE\xC4\xBC\xFE!"},
        {"Have not assign the text !", "\xCE\xB4\xD6\xB8\xB6\xA8\xCE\xC4\xB1\xBE!"},
        {"Have something wrong with MD5!", "\xD3\xD0\xB4\xED\xCE\xF3\xB7\xA2\xC9\xFA!"},
    };
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 2; ++c) EXPECT_STREQ(Md5Tables::Err(r, c), expected[r][c]) << r << "," << c;
}

TEST(Crc32, IsZlibsCrc32)
{
    // The array also holds a terminating zero; the length 9 keeps it out of the checksum.
    const unsigned char digits[] = "123456789";
    EXPECT_EQ(Vant_CRC32(0, digits, 9), 0xCBF43926u);
    EXPECT_EQ(Vant_CRC32(0, digits, 0), 0u);
    // A null buffer gives 0 whatever the start value, as zlib's crc32 does.
    EXPECT_EQ(Vant_CRC32(0x12345678u, nullptr, 9), 0u);
    // Two halves, the second starting from the first, equal one pass.
    EXPECT_EQ(Vant_CRC32(Vant_CRC32(0, digits, 4), digits + 4, 5), 0xCBF43926u);

    std::string text = MakeText(100000, 7);
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    // The start value is a previous result, not the raw inverted register, so non-zero starts must
    // agree with zlib too.
    for (DWORD start : {0u, 1u, 0xCBF43926u, 0xFFFFFFFFu}) {
        EXPECT_EQ(Vant_CRC32(start, p, static_cast<DWORD>(text.size())),
                  static_cast<DWORD>(crc32(start, p, static_cast<uInt>(text.size()))));
    }
}

}  // namespace
