// VantTiming.h: the game clock, the hierarchical profiler and its data files.
//
//   - CVantClock: application and game time and the logic, network and
//     display frame limiters of a game's main loop;
//   - CPerfManager, CPerfNode, CPerfIterator, CPerfSample: a profiler that
//     times named scopes with the processor's time-stamp counter, keeps one
//     node per call path, and saves its counters frame by frame to ".pfl"
//     profile data files that it can read back;
//   - GetDefPerfManager, PerfCountTickRate, PerfGetTickRate: the process-wide
//     default manager and tick rate.
//
// Nothing here takes a lock or starts a thread; no function throws.
#pragma once

#include <cstdint>

#include "common/VantCommon.h"

// ================================================================ game clock
// CVantClock: the frame clock of a main loop. Call Run once per iteration,
// then ask PassLogicFrame / PassNetFrame / PassDisplay whether a frame of
// that kind is due. All times are seconds held as 32-bit floats; every
// reading of the absolute time (DXUtil_Timer's) is rounded to a float first.
//
// Ownership and threads: the host owns every clock; one thread (the main
// loop's) uses it. StartAppClock resets, starts and stops the process-wide
// DXUtil_Timer, which direct callers of DXUtil_Timer share.
//
// Choices where behaviour was open:
//   - the first clock constructed registers itself as GetClock(); a copy
//     never does; destroying the registered clock clears the registration,
//     and the next clock constructed after that registers itself;
//   - construction sets the game time and both frame references to 0;
//     every logic frame that passes adds 1 to GetLogicFrameRef(), every
//     network frame to GetNetFrameRef(); Reset keeps all three;
//   - a frame limiter holds a frame back while the time since its last pass
//     is below 1.0f / rate, computed in single precision;
//   - StartAppClock(1) also moves the three last-pass times back to 0, so
//     that the limiters measure from the restart instead of waiting for the
//     new application time to catch up with the old one.
class VANT_API CVantClock {
public:
    static CVantClock* GetClock();  // the registered clock, or null

    CVantClock();
    // Copies copy every member and never register themselves.
    CVantClock(const CVantClock& other);
    CVantClock& operator=(const CVantClock& other);
    virtual ~CVantClock();

    // Resets the clock; starts (nonzero, from zero) or stops, pauses (nonzero) or
    // resumes the application and the game clock; Run brings both times up to
    // date, once per loop iteration.
    void Reset();
    void StartAppClock(int bStart);
    void PauseAppClock(int bPause);
    void StartGameClock(int bStart);
    void PauseGameClock(int bPause);
    void Run();

    // 1 if a frame of that kind is due at fRate frames a second (PassDisplay:
    // also when bForce is nonzero), else 0.
    int PassLogicFrame(float fRate);
    int PassNetFrame(float fRate);
    int PassDisplay(float fRate, int bForce);

    // Readings: application and game time, game speed (any value accepted), the
    // absolute times between the last two frames of each kind, the same scaled
    // by the speed (0 while the game clock stops), the frame references, and the
    // running states (the game clock runs only while the application clock does).
    float GetAppTime() const;
    float GetGameTime() const;
    void SetSpeed(float fSpeed);
    float GetSpeed() const;
    float GetAbsLogicElapsedTime() const;
    float GetAbsNetElapsedTime() const;
    float GetAbsDisplayElapsedTime() const;
    float GetLogicElapsedTime() const;
    float GetNetElapsedTime() const;
    float GetDisplayElapsedTime() const;
    DWORD GetNetFrameRef() const;
    DWORD GetLogicFrameRef() const;
    int IsAppClockRuning() const;
    int IsGameClockRuning() const;

protected:
    // The state (protected, for derived clocks): application and game time, the
    // times between the last two frames of each kind, when each kind last
    // passed, the absolute times of the last updates, the speed, the frame
    // references and the running flags.
    float m_fAppTime;
    float m_fGameTime;
    float m_fNetElapsedTime;
    float m_fDisplayElapsedTime;
    float m_fLogicElapsedTime;
    float m_fLastNetTime;
    float m_fLastLogicTime;
    float m_fLastDisplayTime;
    float m_fLastAppAbsTime;
    float m_fLastGameAbsTime;
    float m_fSpeed;
    DWORD m_dwNetFrameRef;
    DWORD m_dwLogicFrameRef;
    int32_t m_bAppClockRuning;
    int32_t m_bGameClockRuning;

private:
    static CVantClock* m_pClock;
};

// ================================================================ profile data file records
// In memory only; the files hold them field by field, little-endian.
constexpr DWORD PERF_FILE_MAGIC   = 0x50455246u;  // "FREP"
constexpr DWORD PERF_FILE_VERSION = 0x31303030u;  // "0001"
constexpr int PERF_FILE_HEADER_SIZE = 40;
constexpr int PERF_NODE_HEADER_SIZE = 76;
constexpr int PERF_USER_NAME_SIZE   = 64;
constexpr int PERF_NODE_DATA_SIZE   = 12;
constexpr int PERF_NAME_SIZE        = 64;  // node name field, terminator included
constexpr int PERF_FRAME_FIXED_SIZE = 12;  // frame counter and save time

// The 40-byte file header: magic, version, tick rate, node and user data
// counts, reserved bytes.
struct PERF_FILE_HEADER {
    DWORD dwMagic;  // PERF_FILE_MAGIC
    DWORD dwVersion;  // PERF_FILE_VERSION
    int64_t i64TickRate;  // ticks per second of the recorded times
    int32_t nNodeCount;  // records of the node table
    int32_t nUserCount;  // user data values per frame
    BYTE abReserved[16];  // zero
};

// One node of the file's node table: name and links by index.
struct PERF_NODE_HEADER {
    char szName[PERF_NAME_SIZE];  // the node's name
    int32_t nParent;   // -1 for the root
    int32_t nSibling;  // -1 if none
    int32_t nChild;    // -1 if none
};

// One node's counters in a frame.
struct PERF_NODE_DATA {
    int32_t nTotalCalls;  // entries counted
    int64_t i64TotalTime;  // ticks spent
};

// ================================================================ profiler
struct PerfTreeAccess;  // the library's own tree walks
class CPerfManager;

// CPerfNode: one timed stretch in one call path. Its name is the caller's
// pointer, never copied: the string must outlive the node. A node owns its
// first child and its next sibling, so destroying a node destroys its subtree
// and every later sibling (without recursion, however deep the tree).
//
// Choice where behaviour was open: copying a node copies its name, counters,
// start time, recursion depth and index, never its links (parent, child,
// sibling): a copy is a detached snapshot, so two nodes never own one subtree.
class VANT_API CPerfNode {
public:
    // A node of that name (and parent), counters zero; copies are detached
    // snapshots (see above); destruction releases the subtree and later siblings.
    CPerfNode(const char* pszName, CPerfNode* pParent);
    explicit CPerfNode(const char* pszName);
    CPerfNode(const CPerfNode& other);
    CPerfNode& operator=(const CPerfNode& other);
    ~CPerfNode();

    // Counts an entry; counts an exit (true when no entry remains open); zeroes
    // the counters of this node, its subtree and its later siblings.
    void Call();
    bool Return();
    void Reset();

    // The name, the links, the index and the counters.
    const char* GetName();
    CPerfNode* GetParent();
    CPerfNode* GetChild();
    CPerfNode* GetSibling();
    int GetIndex();
    int GetTotalCalls();
    int64_t GetTotalTime();

private:
    friend class CPerfManager;
    friend struct PerfTreeAccess;

    const char* m_pszName;
    int32_t m_nTotalCalls;
    int64_t m_i64TotalTime;
    int64_t m_i64StartTime;
    int32_t m_nRecursionCounter;
    CPerfNode* m_pParent;
    CPerfNode* m_pChild;
    CPerfNode* m_pSibling;
    int32_t m_nIndex;
};

// CPerfIterator: a cursor over the children of one node, for display. It
// points into its manager's tree and must not outlive it, nor be used across
// an OpenDataFile of that manager. Obtain it from CPerfManager::GetIterator
// and give it back with ReleaseIterator.
//
// Choice where behaviour was open: on a finished walk Next returns null and
// stays done, GetCurrentName returns null and the other GetCurrent... give 0.
class VANT_API CPerfIterator {
public:
    // Walking: to the first child of the current parent or the next sibling
    // (null at the end), whether the walk is done, down into the child at a
    // position or up one level, the current parent's child count, the parent.
    CPerfNode* First();
    CPerfNode* Next();
    bool IsDone();
    void EnterChild(int nIndex);
    void EnterParent();
    int GetTotalChild();
    CPerfNode* Parent();

    // The node under the cursor and the current parent: name, calls, time.
    const char* GetCurrentName();
    int GetCurrentTotalCalls();
    int64_t GetCurrentTotalTime();
    const char* GetCurrentParentName();
    int GetCurrentParentTotalCalls();
    int64_t GetCurrentParentTotalTime();

    CPerfIterator& operator=(const CPerfIterator& other);  // copies both cursors

protected:
    friend class CPerfManager;
    explicit CPerfIterator(CPerfNode* pStart);  // on the children of pStart

    // The node whose children are walked, and the cursor.
    CPerfNode* m_pCurrentParent;
    CPerfNode* m_pCurrentChild;
};

// CPerfManager: the profiler. StartProfile(name) / StopProfile() bracket a
// stretch of code; names are matched by address (pass string literals), so a
// repeated call path costs a walk over one child list and one counter read,
// and allocates nothing after its first visit. Child lists run newest first;
// node indices (root 0) follow the order in which call paths were first met.
//
// The file operations save the tree and its counters frame by frame to a
// profile data file and read them back. OpenDataFile rebuilds the tree from a
// file (the loaded nodes' names live in the manager's node header table);
// LoadDataFrame puts one frame into it; the Get... readers collect one value
// over the frames straight from a file. File names may use '/' or '\'.
//
// Ownership and threads: the manager owns its tree, node array and node
// header table; nodes and iterators it hands out stay valid until the tree is
// replaced (OpenDataFile) or the manager is destroyed. One thread at a time;
// the tick rate (PerfGetTickRate) is process-wide and unguarded.
//
// Choices where behaviour was open:
//   - copying a manager copies its tree deeply (and its loaded tables), so
//     each manager destroys only its own nodes; a copy that cannot be
//     allocated leaves the destination as it was;
//   - a node that cannot be allocated in StartProfile counts the entry on
//     the current node instead, so that starts and stops stay balanced;
//   - SaveDataFrame refuses a null user data buffer with a count above 0 and
//     a negative count; CreateFileHeader refuses a negative count;
//   - node and user data names of 64 characters or more are cut to 63;
//   - a file name that leaves no room for "<name>.bak.pfl" in 259 characters
//     makes RecreateDataFile fail and keeps the file as it was;
//   - every file is replaced only when its new content is complete; a
//     migration that cannot write every frame fails and keeps both the file
//     and its ".bak.pfl" backup;
//   - SaveDataFrame writes its frame right after the file's last whole
//     frame: what an interrupted write left of a frame is written over, so
//     that the frames saved after it are found where they belong;
//   - OpenDataFile refuses a file whose node table holds an index outside the
//     table, a cycle, a node reached twice, a non-root record without parent
//     or a parent that disagrees with the links, a file that ends before its
//     node table and user data name table are whole (so no frame count is
//     ever negative), and refuses to run while a sample is open; on any
//     failure the manager, its outputs and the tick rate are left as they
//     were;
//   - LoadDataFrame needs a file with the node and user data counts of the
//     opened one, and a frame that is whole in the file;
//   - the readers visit whole frames only, and refuse a node or user data
//     index outside the file's counts and a header with a node count below 1
//     or a negative user data count; sums wrap instead of overflowing.
class VANT_API CPerfManager {
public:
    CPerfManager();
    // Copies copy the tree deeply (see Choices).
    CPerfManager(const CPerfManager& other);
    CPerfManager& operator=(const CPerfManager& other);
    ~CPerfManager();

    // ---- tree
    void StartProfile(const char* pszName);  // opens a sample of that name below the current one
    void StopProfile();  // closes the innermost open sample
    CPerfNode* FindSubNode(CPerfNode* pParent, const char* pszName);  // the child of that name, created if none
    CPerfNode* CreateNewNode(const char* pszName, CPerfNode* pParent);  // a new first child with the next index
    void Reset();  // zeroes every counter, restarts the frame count
    // Frames and ticks since Reset, the root's children's total time, the node of
    // an index (after OpenDataFile), and an iterator on the root and its release.
    void IncrementFrameCounter();
    int GetFrameCountSinceReset();
    int64_t GetTimeSinceReset();
    int64_t GetRootTotalTime();
    CPerfNode* GetNode(int nIndex);
    CPerfIterator* GetIterator();
    void ReleaseIterator(CPerfIterator* pIterator);

    // ---- profile data files
    bool SaveDataFrame(const char* pszFile, int* pUserData, const char** ppszUserNames, int nUserCount);  // appends a frame, writing a fitting header first
    bool CreateFileHeader(const char* pszFile, int nUserCount, const char** ppszUserNames);  // writes a new file for the tree
    bool RecreateDataFile(const char* pszFile, int nOldNodeCount, int nUserCount, const char** ppszUserNames);  // rewrites a file for a larger tree
    void ExportNodeHeader(CPerfNode* pNode, PERF_NODE_HEADER* pTable);  // fills the node table from pNode on
    void ExportNodeData(CPerfNode* pNode, PERF_NODE_DATA* pTable);  // fills the frame's node data from pNode on
    bool OpenDataFile(const char* pszFile, int* pFrameCount, int* pUserCount);  // rebuilds the tree from a file
    bool LoadDataFrame(const char* pszFile, int nFrame, int* pUserData, int64_t* pSaveTime);  // puts one frame into that tree
    // Readers over a file's frames: the user data names (64 bytes apart), one
    // node's time per frame with statistics, one user value per frame with
    // statistics, and sums over frames nFrom to nTo - 1 of frame counters, of a
    // node's time and calls, and of each user value.
    bool GetUserDataName(const char* pszFile, char* pszNames);
    bool GetNodeTimeArr(const char* pszFile, int nNode, int64_t* pTimes, int64_t* pAverages, int64_t& i64MaxTime,
                        int64_t& i64MinTime, int& nMaxFrame, int& nMinFrame, int64_t& i64MaxAverage);
    bool GetUserDataArr(const char* pszFile, int nIndex, int* pValues, int& nMaxValue, int& nMinValue,
                        int& nMaxFrame, int& nMinFrame);
    bool GetTotalFrame(const char* pszFile, int& nTotal, int nFrom, int nTo);
    bool GetNodeTotalData(const char* pszFile, int nNode, int64_t& i64TotalTime, int& nTotalCalls, int nFrom,
                          int nTo);
    bool GetTotalUserDataArr(const char* pszFile, int64_t* pTotals, int nFrom, int nTo);

private:
    friend struct PerfTreeAccess;

    bool HandleOldFile(const char* pszFile, int nUserCount, const char** ppszUserNames);
    bool VerifyFileHeader(PERF_FILE_HEADER* pHeader);
    void ReleaseMemory();

    int32_t m_nNodeCount;
    CPerfNode* m_pRoot;
    CPerfNode* m_pCurrentNode;
    int32_t m_nFrameCounter;
    int64_t m_i64ResetTime;
    CPerfNode** m_ppNodeArr;
    PERF_NODE_HEADER* m_pNodeHeaderArr;
    int32_t m_nLoadedNodeCount;  // entries of m_ppNodeArr and m_pNodeHeaderArr
    int32_t m_nLoadedUserCount;  // user data count of the opened file
};

// CPerfSample: a scoped sample, StartProfile in the constructor and
// StopProfile in the destructor. It cannot be copy-constructed (that would
// stop one sample twice); assignment copies the manager pointer only.
class VANT_API CPerfSample {
public:
    // Starts the sample; cannot be copied; assignment copies the manager pointer;
    // destruction stops the sample.
    CPerfSample(CPerfManager* pManager, const char* pszName);
    CPerfSample(const CPerfSample&) = delete;
    CPerfSample& operator=(const CPerfSample& other);
    ~CPerfSample();

private:
    CPerfManager* m_pManager;
};

// The process-wide default manager, constructed when the library is loaded
// and released when it is unloaded.
VANT_API CPerfManager* GetDefPerfManager();
// Measures the time-stamp counter's ticks per second over about half a
// second (it sleeps 500 ms), stores and returns the rate. When no
// millisecond passes in that interval the rate is not changed.
VANT_API int64_t PerfCountTickRate();
// Ticks per second: 2810000000 until PerfCountTickRate measures it or
// OpenDataFile takes it from a file.
VANT_API int64_t PerfGetTickRate();
