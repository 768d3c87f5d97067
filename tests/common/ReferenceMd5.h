// ReferenceMd5.h: the system's own MD5 (libcrypto on POSIX, CryptoAPI on
// Windows), which CMd5 is checked against.
#pragma once

#include <string>

namespace vant_common_test {

// The digest of text in 32 lower-case hex digits.
std::string ReferenceMd5(const std::string& text);

}  // namespace vant_common_test
