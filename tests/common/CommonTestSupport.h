// CommonTestSupport.h: a log folder and a fixed date for the tests of common/.
#pragma once

#include <string>
#include <vector>

#include "common/VantCommon.h"
#include "support/VantTestSupport.h"

namespace vant_common_test {

// Points the log directory at a fresh temporary folder, with the local date
// fixed at 5 March 2027, while in scope.
class LogFolder {
public:
    LogFolder() : m_date(2027, 3, 5) { Vant_SetLogPath(m_dir.Path().c_str()); }
    ~LogFolder() { Vant_SetLogPath(""); }
    LogFolder(const LogFolder&) = delete;
    LogFolder& operator=(const LogFolder&) = delete;

    const vant_test::TempDir& Dir() const { return m_dir; }
    vant_test::FixedDate& Date() { return m_date; }
    // Contents of "<name>_2027_03_05.log" (empty when missing).
    std::string Dated(const std::string& name) const { return vant_test::ReadFile(m_dir / (name + "_2027_03_05.log")); }
    std::vector<std::string> Files() const { return vant_test::ListDir(m_dir.Path()); }

private:
    vant_test::TempDir m_dir;
    vant_test::FixedDate m_date;
};

}  // namespace vant_common_test
