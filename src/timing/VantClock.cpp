// VantClock.cpp: the game clock.
#include "platform/PlatTime.h"
#include "timing/VantTiming.h"

namespace {

// The limiters' clamps are single-precision constants.
constexpr float kLogicClamp = 0.3f;
// Longest elapsed time a network frame reports, in seconds.
constexpr float kNetClamp = 2.0f;
constexpr float kDisplayClamp = 0.3f;

// Absolute time, rounded to a float before anything subtracts or stores it.
float AbsoluteTime() { return static_cast<float>(Plat_Timer(TIMER_GETABSOLUTETIME)); }

// The one rule of the three frame limiters. Returns 1 when the frame passes.
int PassFrame(float fAppTime, float& fLastPass, float& fElapsed, float fRate, bool bForce, float fClamp)
{
    // Measured in application time, which moves in Run, so a second call in the same loop
    // iteration sees d as 0 once a frame has passed.
    const float d = fAppTime - fLastPass;
    // A rate below 1 means no limit, and testing it first keeps a rate of 0 out of the division.
    // At a rate of 50 the frame is held back while d is below 0.02.
    if (!bForce && fRate >= 1.0f && d < 1.0f / fRate) return 0;
    // Only the reported time is clamped. After a 5 second stall a logic frame reports 0.3 and a
    // network frame 2.0, while fLastPass takes the full application time, so the stall is not made
    // up by extra frames.
    fElapsed = d < fClamp ? d : fClamp;
    fLastPass = fAppTime;
    return 1;
}

}  // namespace

CVantClock* CVantClock::m_pClock = nullptr;

CVantClock* CVantClock::GetClock() { return m_pClock; }

CVantClock::CVantClock() : m_fGameTime(0.0f), m_dwNetFrameRef(0), m_dwLogicFrameRef(0)
{
    // Reset leaves the game time and both frame references alone, which is why the initializer
    // list has to set them.
    Reset();
    if (!m_pClock) m_pClock = this;
}

CVantClock::CVantClock(const CVantClock& other) = default;
CVantClock& CVantClock::operator=(const CVantClock& other) = default;

CVantClock::~CVantClock()
{
    // The address test keeps a copy or a later clock from clearing a registration that belongs to
    // another one.
    if (m_pClock == this) m_pClock = nullptr;
}

void CVantClock::Reset()
{
    m_fAppTime = 0.0f;
    m_fNetElapsedTime = m_fDisplayElapsedTime = m_fLogicElapsedTime = 0.0f;
    m_fLastNetTime = m_fLastLogicTime = m_fLastDisplayTime = 0.0f;
    m_fLastAppAbsTime = m_fLastGameAbsTime = 0.0f;
    m_fSpeed = 1.0f;
    m_bAppClockRuning = 0;
    m_bGameClockRuning = 0;
}

void CVantClock::StartAppClock(int bStart)
{
    if (bStart) {
        Plat_Timer(TIMER_RESET);
        Plat_Timer(TIMER_START);
        // Read after the timer commands, so that the next Run adds only time that passed since the
        // restart.
        m_fLastAppAbsTime = AbsoluteTime();
        m_bAppClockRuning = 1;
        m_fAppTime = 0.0f;
        // If a last pass stayed at 90 while the application time returned to 0, d would be -90 and
        // a limited frame would be refused for about 90 seconds.
        m_fLastNetTime = m_fLastLogicTime = m_fLastDisplayTime = 0.0f;
        return;
    }
    const float t = AbsoluteTime();
    // Brings the time up to date before the timer stops, because Run adds nothing once the running
    // flag is 0.
    m_fAppTime += t - m_fLastAppAbsTime;
    m_fLastAppAbsTime = t;
    Plat_Timer(TIMER_STOP);
    m_bAppClockRuning = 0;
}

void CVantClock::PauseAppClock(int bPause)
{
    if (bPause) {
        m_bAppClockRuning = 0;
    } else if (!m_bAppClockRuning) {
        // Moving the reference to now keeps the paused stretch out of the next Run. Resuming a
        // clock that already runs must change nothing, or the time since its last update would be
        // lost.
        m_bAppClockRuning = 1;
        m_fLastAppAbsTime = AbsoluteTime();
    }
}

void CVantClock::StartGameClock(int bStart)
{
    const float t = AbsoluteTime();
    if (bStart) {
        m_bGameClockRuning = 1;
        m_fLastGameAbsTime = t;
        m_fGameTime = 0.0f;
        return;
    }
    m_bGameClockRuning = 0;
    // Adds the stretch since the last update, which Run will no longer do with the flag cleared.
    m_fGameTime += (t - m_fLastGameAbsTime) * m_fSpeed;
    m_fLastGameAbsTime = t;
}

void CVantClock::PauseGameClock(int bPause)
{
    if (bPause) {
        m_bGameClockRuning = 0;
    } else if (!m_bGameClockRuning) {
        m_bGameClockRuning = 1;
        m_fLastGameAbsTime = AbsoluteTime();
    }
}

void CVantClock::Run()
{
    if (!m_bAppClockRuning) return;
    const float t = AbsoluteTime();
    m_fAppTime += t - m_fLastAppAbsTime;
    m_fLastAppAbsTime = t;
    if (m_bGameClockRuning) {
        // The current speed applies to the whole stretch since the last update: 0.5 seconds at
        // speed 2 add 1.0, even if SetSpeed was called just before.
        m_fGameTime += (t - m_fLastGameAbsTime) * m_fSpeed;
        m_fLastGameAbsTime = t;
    }
}

int CVantClock::PassLogicFrame(float fRate)
{
    // A refused frame leaves the elapsed time and the frame reference of the last passed frame in
    // place.
    if (!PassFrame(m_fAppTime, m_fLastLogicTime, m_fLogicElapsedTime, fRate, false, kLogicClamp)) return 0;
    ++m_dwLogicFrameRef;
    return 1;
}

int CVantClock::PassNetFrame(float fRate)
{
    if (!PassFrame(m_fAppTime, m_fLastNetTime, m_fNetElapsedTime, fRate, false, kNetClamp)) return 0;
    ++m_dwNetFrameRef;
    return 1;
}

int CVantClock::PassDisplay(float fRate, int bForce)
{
    return PassFrame(m_fAppTime, m_fLastDisplayTime, m_fDisplayElapsedTime, fRate, bForce != 0, kDisplayClamp);
}

float CVantClock::GetAppTime() const { return m_fAppTime; }
float CVantClock::GetGameTime() const { return m_fGameTime; }
void CVantClock::SetSpeed(float fSpeed) { m_fSpeed = fSpeed; }
float CVantClock::GetSpeed() const { return m_fSpeed; }
float CVantClock::GetAbsLogicElapsedTime() const { return m_fLogicElapsedTime; }
float CVantClock::GetAbsNetElapsedTime() const { return m_fNetElapsedTime; }
float CVantClock::GetAbsDisplayElapsedTime() const { return m_fDisplayElapsedTime; }
// The speed is applied after the clamp, so a stalled logic frame at speed 2 gives 0.6, not 0.3.
float CVantClock::GetLogicElapsedTime() const { return m_bGameClockRuning ? m_fSpeed * m_fLogicElapsedTime : 0.0f; }
float CVantClock::GetNetElapsedTime() const { return m_bGameClockRuning ? m_fSpeed * m_fNetElapsedTime : 0.0f; }
float CVantClock::GetDisplayElapsedTime() const
{
    return m_bGameClockRuning ? m_fSpeed * m_fDisplayElapsedTime : 0.0f;
}
DWORD CVantClock::GetNetFrameRef() const { return m_dwNetFrameRef; }
DWORD CVantClock::GetLogicFrameRef() const { return m_dwLogicFrameRef; }
int CVantClock::IsAppClockRuning() const { return m_bAppClockRuning; }
// Both flags are needed because Run returns before it reaches the game time when the application
// clock is stopped.
int CVantClock::IsGameClockRuning() const { return m_bAppClockRuning && m_bGameClockRuning ? 1 : 0; }
