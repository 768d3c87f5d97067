// LogFiles.cpp: the run log, the named log and the dated logs.
//
// All state is static. Each log function owns one set of buffers and a lock
// that serializes its calls; the directory has a lock of its own, always taken
// after a function's lock, never before.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/VantCommon.h"
#include "common/VantGuard.h"
#include "platform/PlatFile.h"
#include "platform/PlatPath.h"
#include "platform/PlatTime.h"

namespace {

constexpr size_t kPathSize = 260;
constexpr size_t kTextSize = 1024;

std::mutex g_dirLock;
char g_szLogDir[kPathSize];

// Composes "<dir>" + the printf result of the rest into szPath. A path that
// does not fit is not cut: szPath is left empty and false returned, so that
// the record is dropped instead of landing in some other file.
bool ComposePath(char (&szPath)[kPathSize], const char* szFormat, ...) VANT_PRINTF(2, 3);
bool ComposePath(char (&szPath)[kPathSize], const char* szFormat, ...)
{
    std::memset(szPath, 0, sizeof szPath);
    size_t dirLen;
    {
        std::lock_guard<std::mutex> lock(g_dirLock);
        dirLen = std::strlen(g_szLogDir);
        std::memcpy(szPath, g_szLogDir, dirLen);
    }
    va_list args;
    va_start(args, szFormat);
    int n = std::vsnprintf(szPath + dirLen, kPathSize - dirLen, szFormat, args);
    va_end(args);
    if (n < 0 || static_cast<size_t>(n) >= kPathSize - dirLen) {
        szPath[0] = 0;
        return false;
    }
    return true;
}

// Formats into szText, cut to nRoom - 1 characters; returns the length.
size_t FormatText(char* szText, size_t nRoom, const char* szFormat, va_list args)
{
    int n = std::vsnprintf(szText, nRoom, szFormat, args);
    if (n < 0) {
        szText[0] = 0;
        return 0;
    }
    return static_cast<size_t>(n) < nRoom ? static_cast<size_t>(n) : nRoom - 1;
}

// Text plus newline in one buffer: the text is cut to leave the newline room.
size_t FormatRecord(char (&szText)[kTextSize], const char* szFormat, va_list args)
{
    size_t n = FormatText(szText, kTextSize - 1, szFormat, args);
    szText[n++] = '\n';
    szText[n] = 0;
    return n;
}

// Opens, writes each piece and closes; a failed open drops the record.
void WriteRecord(const char* szPath, const char* szMode, const char* pText, size_t nText,
                 const char* pTail = nullptr, size_t nTail = 0)
{
    FILE* fp = Plat_fopen(szPath, szMode);
    VANT_FAIL_IF_VOID(!fp);
    std::fwrite(pText, 1, nText, fp);
    if (pTail) std::fwrite(pTail, 1, nTail, fp);
    std::fclose(fp);
}

// ---------------------------------------------------------------- run log
struct RunLog {
    std::mutex lock;
    int nFirstCall = 1;
    char szPath[kPathSize] = {};
    char szText[kTextSize] = {};
} g_runLog;

// ---------------------------------------------------------------- named log
struct NamedLog {
    std::mutex lock;
    char szPath[kPathSize] = {};
    char szText[kTextSize] = {};
} g_namedLog;

// ---------------------------------------------------------------- dated logs
struct DatedLog {
    std::mutex lock;
    VantLocalDate date = {};
    char szPath[kPathSize] = {};
    char szText[kTextSize] = {};
};
DatedLog g_datedHost, g_datedAdo, g_datedDb, g_datedMsvcrt;

void SaveLogByDateV(DatedLog& log, const char* szName, const char* szFormat, va_list args)
{
    VANT_FAIL_IF_VOID(!szName || !szFormat);
    std::lock_guard<std::mutex> lock(log.lock);
    log.date = Plat_LocalDate();
    bool bPath = ComposePath(log.szPath, "%s_%u_%02u_%02u.log", szName, unsigned{log.date.wYear},
                             unsigned{log.date.wMonth}, unsigned{log.date.wDay});
    size_t n = FormatRecord(log.szText, szFormat, args);
    VANT_FAIL_IF_VOID(!bPath);
    WriteRecord(log.szPath, "a+", log.szText, n);
}

}  // namespace

void Vant_SetLogPath(const char* szDir)
{
    VANT_FAIL_IF_VOID(!szDir);
    std::lock_guard<std::mutex> lock(g_dirLock);
    std::memset(g_szLogDir, 0, sizeof g_szLogDir);
    size_t n = std::strlen(szDir);
    if (n > kPathSize - 1) n = kPathSize - 1;
    std::memcpy(g_szLogDir, szDir, n);
    Plat_ToInternalPath(g_szLogDir);
}

void Vant_SaveLog(const char* szFormat, ...)
{
    VANT_FAIL_IF_VOID(!szFormat);
    std::lock_guard<std::mutex> lock(g_runLog.lock);
    if (g_runLog.nFirstCall) {
        g_runLog.nFirstCall = 0;
        if (ComposePath(g_runLog.szPath, "%s", "Run.log")) Plat_DeleteFile(g_runLog.szPath);
    }
    va_list args;
    va_start(args, szFormat);
    size_t n = FormatText(g_runLog.szText, kTextSize, szFormat, args);
    va_end(args);
    VANT_FAIL_IF_VOID(!g_runLog.szPath[0]);
    WriteRecord(g_runLog.szPath, "a+", g_runLog.szText, n, "\n", 1);
}

void Vant_SaveLogEx(const char* szName, int nRestart, const char* szFormat, ...)
{
    VANT_FAIL_IF_VOID(!szName || !szFormat);
    std::lock_guard<std::mutex> lock(g_namedLog.lock);
    if (nRestart && ComposePath(g_namedLog.szPath, "%s", szName)) Plat_DeleteFile(g_namedLog.szPath);
    va_list args;
    va_start(args, szFormat);
    size_t n = FormatRecord(g_namedLog.szText, szFormat, args);
    va_end(args);
    VANT_FAIL_IF_VOID(!g_namedLog.szPath[0]);
    WriteRecord(g_namedLog.szPath, nRestart ? "w" : "a+", g_namedLog.szText, n);
}

// The four dated logs differ only in the buffers they own.
#define VANT_DEFINE_DATED_LOG(function, log)                              \
    void function(const char* szName, const char* szFormat, ...)          \
    {                                                                     \
        va_list args;                                                     \
        va_start(args, szFormat);                                         \
        SaveLogByDateV(log, szName, szFormat, args);                      \
        va_end(args);                                                     \
    }

VANT_DEFINE_DATED_LOG(Vant_SaveLogByDate, g_datedHost)
VANT_DEFINE_DATED_LOG(Vant_SaveLogByDate_ADO_Thread, g_datedAdo)
VANT_DEFINE_DATED_LOG(Vant_SaveLogByDate_DB_Thread, g_datedDb)
VANT_DEFINE_DATED_LOG(Vant_SaveLogByDate_MsvcrtFuction, g_datedMsvcrt)
