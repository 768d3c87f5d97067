// FuzzScratch.h: what the file harnesses share: a scratch folder of their
// own, removed when the fuzzer exits, and message boxes answered No.
#pragma once

#include <VantEngineTools.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

namespace vant_fuzz {

// Answers every question No, so that nothing is ever overwritten.
inline int AnswerNo(void*, const char*, const char*, unsigned int style)
{
    return (style & 0xFu) == VANT_MB_YESNO ? VANT_IDNO : VANT_IDOK;
}

inline void Put(const std::filesystem::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder below the system's temporary folder, named after the
// harness, filled once by fill and removed again when the process exits.
class ScratchDir {
public:
    ScratchDir(const std::string& name, const std::function<void(const std::filesystem::path&)>& fill = {})
        : m_path(std::filesystem::temp_directory_path() /
                 ("vant_fuzz_" + name + "_" + std::to_string(std::random_device{}())))
    {
        std::filesystem::create_directories(m_path);
        if (fill) fill(m_path);
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace vant_fuzz
