// The game clock, driven by a manual absolute time source. Every time used
// here is a float exactly, so every result is compared exactly.
#include <gtest/gtest.h>

#include "platform/VantPlatform.h"
#include "support/VantTestSupport.h"
#include "timing/VantTiming.h"

using vant_test::ManualClock;

namespace {

class Clock : public ::testing::Test {
protected:
    // Starts at 100 and not at zero, so a clock that took the absolute time for its own would be
    // noticed.
    ManualClock m_time{100.0};
};

// Starts the application clock and runs it to the given application time.
void RunTo(CVantClock& c, ManualClock& time, double appSeconds)
{
    // GetAppTime holds the value of the last Run. The step is therefore right only if the clock is
    // running and the source has not moved since that Run.
    time.Advance(appSeconds - c.GetAppTime());
    c.Run();
}

}  // namespace

TEST_F(Clock, RunCountsApplicationAndGameTimeOnlyWhileRunning)
{
    CVantClock c;
    m_time.Advance(5.0);
    c.Run();  // not started: nothing moves
    EXPECT_EQ(c.GetAppTime(), 0.0f);
    EXPECT_EQ(c.IsAppClockRuning(), 0);

    c.StartAppClock(1);
    m_time.Advance(0.5);
    c.Run();
    EXPECT_EQ(c.GetAppTime(), 0.5f);
    EXPECT_EQ(c.GetGameTime(), 0.0f);  // game clock not started

    c.StartGameClock(1);
    m_time.Advance(1.0);
    c.Run();
    EXPECT_EQ(c.GetAppTime(), 1.5f);
    EXPECT_EQ(c.GetGameTime(), 1.0f);
    EXPECT_EQ(c.IsGameClockRuning(), 1);

    // A new speed counts from the next update on; time already counted stays.
    c.SetSpeed(2.0f);
    EXPECT_EQ(c.GetGameTime(), 1.0f);
    m_time.Advance(0.25);
    c.Run();
    // 1.0 from before plus 0.25 s at double speed gives 1.5. The application time below ignores
    // the speed and grows by 0.25.
    EXPECT_EQ(c.GetGameTime(), 1.5f);
    EXPECT_EQ(c.GetAppTime(), 1.75f);
    c.SetSpeed(-1.0f);  // accepted unchecked
    EXPECT_EQ(c.GetSpeed(), -1.0f);
}

TEST_F(Clock, PauseLeavesOutThePausedIntervalAndTheTimeSinceTheLastRun)
{
    CVantClock c;
    c.StartAppClock(1);
    m_time.Advance(1.0);
    c.Run();
    m_time.Advance(0.5);  // after the last Run: lost by the pause
    c.PauseAppClock(1);
    EXPECT_EQ(c.IsAppClockRuning(), 0);
    m_time.Advance(10.0);
    c.Run();
    // Neither the half second before the pause nor the 10 s during it is counted, so the time
    // stays at that of the last Run.
    EXPECT_EQ(c.GetAppTime(), 1.0f);
    c.PauseAppClock(0);
    c.PauseAppClock(0);  // already running: nothing happens
    m_time.Advance(0.25);
    c.Run();
    // Resuming measures from the moment of the resume: 1.0 + 0.25. The second resume must not move
    // that reference.
    EXPECT_EQ(c.GetAppTime(), 1.25f);
}

TEST_F(Clock, StopsCountTheTimeSinceTheLastUpdateEvenWhenPaused)
{
    CVantClock c;
    c.StartAppClock(1);
    m_time.Advance(1.0);
    c.PauseAppClock(1);
    m_time.Advance(2.0);
    c.StartAppClock(0);
    // No Run took place since the start, so the stop adds the whole 1 + 2 = 3 s, the pause
    // included. This differs from resuming, which drops the paused time.
    EXPECT_EQ(c.GetAppTime(), 3.0f);
    EXPECT_EQ(c.IsAppClockRuning(), 0);

    c.StartGameClock(1);
    c.SetSpeed(0.5f);
    m_time.Advance(1.0);
    c.PauseGameClock(1);
    m_time.Advance(3.0);
    c.StartGameClock(0);  // paused: still adds the 4 s since the start, at half speed
    // 4 s at speed 0.5 give 2.0, although the application clock was stopped all the while and Run
    // was never called.
    EXPECT_EQ(c.GetGameTime(), 2.0f);
    EXPECT_EQ(c.IsGameClockRuning(), 0);
}

TEST_F(Clock, GameClockPausesResumesAndNeedsTheApplicationClock)
{
    CVantClock c;
    c.StartAppClock(1);
    c.StartGameClock(1);
    m_time.Advance(1.0);
    c.Run();
    c.PauseGameClock(1);
    m_time.Advance(5.0);
    c.Run();
    // The 5 s pass for the application clock only, which goes from 1.0 to 6.0.
    EXPECT_EQ(c.GetGameTime(), 1.0f);
    EXPECT_EQ(c.GetAppTime(), 6.0f);
    c.PauseGameClock(0);
    m_time.Advance(0.5);
    c.Run();
    EXPECT_EQ(c.GetGameTime(), 1.5f);

    c.PauseAppClock(1);
    EXPECT_EQ(c.IsGameClockRuning(), 0);  // the game clock runs, the application clock does not
    m_time.Advance(1.0);
    c.Run();
    // With the application clock paused, Run moves neither time, whatever the state of the game
    // clock.
    EXPECT_EQ(c.GetGameTime(), 1.5f);
}

TEST_F(Clock, StartAppClockDrivesTheSharedTimer)
{
    CVantClock c;
    c.StartAppClock(1);  // reset and start
    m_time.Advance(2.0);
    // The shared timer reads the time source itself, so it is up to date without a Run.
    EXPECT_EQ(DXUtil_Timer(TIMER_GETAPPTIME), 2.0f);
    c.StartAppClock(0);  // stop
    m_time.Advance(3.0);
    EXPECT_EQ(DXUtil_Timer(TIMER_GETAPPTIME), 2.0f);
    c.StartAppClock(1);
    // Starting again begins at zero and does not continue from the 2 s reached before.
    EXPECT_EQ(DXUtil_Timer(TIMER_GETAPPTIME), 0.0f);
    EXPECT_EQ(c.GetAppTime(), 0.0f);
}

namespace {

// Describes one frame limiter through plain function pointers, so that the tests can put all three
// through the same steps. The field clamp is the largest elapsed time that a frame reports.
struct Kind {
    const char* name;
    int (*pass)(CVantClock&, float rate);
    float (*raw)(const CVantClock&);
    float (*scaled)(const CVantClock&);
    float clamp;
};

// The lambdas capture nothing, which is what lets them convert to the function pointers. The
// display entry passes 0 as its second argument, so its frames are not forced.
const Kind kKinds[] = {
    {"logic", [](CVantClock& c, float r) { return c.PassLogicFrame(r); },
     [](const CVantClock& c) { return c.GetAbsLogicElapsedTime(); },
     [](const CVantClock& c) { return c.GetLogicElapsedTime(); }, 0.3f},
    {"net", [](CVantClock& c, float r) { return c.PassNetFrame(r); },
     [](const CVantClock& c) { return c.GetAbsNetElapsedTime(); },
     [](const CVantClock& c) { return c.GetNetElapsedTime(); }, 2.0f},
    {"display", [](CVantClock& c, float r) { return c.PassDisplay(r, 0); },
     [](const CVantClock& c) { return c.GetAbsDisplayElapsedTime(); },
     [](const CVantClock& c) { return c.GetDisplayElapsedTime(); }, 0.3f},
};

}  // namespace

TEST_F(Clock, FrameLimitersHoldFramesBackBelowTheRate)
{
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        CVantClock c;
        c.StartAppClock(1);
        RunTo(c, m_time, 0.015625);  // 1/64 s < 1/60 s
        EXPECT_EQ(k.pass(c, 60.0f), 0);
        EXPECT_EQ(k.raw(c), 0.0f);  // nothing changed
        // The refused frame did not move the reference, so the time is still measured from 0 and
        // the whole 0.03125 s is reported.
        RunTo(c, m_time, 0.03125);
        EXPECT_EQ(k.pass(c, 60.0f), 1);
        EXPECT_EQ(k.raw(c), 0.03125f);
        EXPECT_EQ(k.pass(c, 1.0f), 0);  // again before the next Run: d = 0
        // Rates below 1 switch the limit off: the frame passes although no time has gone by, and
        // it reports 0.
        for (float slow : {0.5f, 0.0f, -5.0f}) EXPECT_EQ(k.pass(c, slow), 1) << slow;
        EXPECT_EQ(k.raw(c), 0.0f);

        // No remainder is carried: a late frame moves the reference to now.
        RunTo(c, m_time, 0.125);
        EXPECT_EQ(k.pass(c, 60.0f), 1);
        // 0.125 - 0.03125 = 0.09375, the full time since the last frame that passed.
        EXPECT_EQ(k.raw(c), 0.09375f);

        // Long gaps are clamped to the kind's single-precision maximum.
        RunTo(c, m_time, 5.125);
        EXPECT_EQ(k.pass(c, 60.0f), 1);
        // The gap is 5.125 - 0.125 = 5 s, which is above each maximum, so 0.3 or 2.0 is reported.
        EXPECT_EQ(k.raw(c), k.clamp);
    }
}

TEST_F(Clock, RateThresholdIsTheSinglePrecisionFramePeriod)
{
    // 40 ms at 25 frames a second is due, although 0.04f is below 1.0 / 25.0.
    ManualClock zero(0.0);
    CVantClock c;
    c.StartAppClock(1);
    zero.Set(0.04);
    c.Run();
    ASSERT_EQ(c.GetAppTime(), 0.04f);
    // 1.0f / 25.0f rounds to the same float as 0.04f, so the two are equal and the frame is due.
    // With a period computed in double precision it would be held back.
    EXPECT_EQ(c.PassLogicFrame(25.0f), 1);
}

TEST_F(Clock, ForcedDisplayPassesWithoutElapsedTime)
{
    CVantClock c;
    c.StartAppClock(1);
    RunTo(c, m_time, 0.5);
    ASSERT_EQ(c.PassDisplay(60.0f, 0), 1);
    EXPECT_EQ(c.PassDisplay(60.0f, 0), 0);
    EXPECT_EQ(c.PassDisplay(60.0f, 1), 1);
    // The forced frame reports its own elapsed time of 0 and does not keep the 0.5 of the frame
    // before.
    EXPECT_EQ(c.GetAbsDisplayElapsedTime(), 0.0f);
}

TEST_F(Clock, ScaledElapsedTimesFollowTheGameClockOnly)
{
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        CVantClock c;
        c.StartAppClock(1);
        RunTo(c, m_time, 0.25);
        // A quarter of a second is too short at one frame a second. The reference stays at 0, so
        // the next frame measures 1.25 s.
        ASSERT_EQ(k.pass(c, 1.0f), 0);
        RunTo(c, m_time, 1.25);
        ASSERT_EQ(k.pass(c, 1.0f), 1);
        const float raw = k.raw(c);
        ASSERT_GT(raw, 0.0f);
        EXPECT_EQ(k.scaled(c), 0.0f);  // game clock stopped
        c.StartGameClock(1);
        c.SetSpeed(2.0f);
        // The speed is applied when the value is read, after the clamp: logic and display give 2 *
        // 0.3 and net gives 2 * 1.25. A speed set after the frame has passed therefore still
        // counts.
        EXPECT_EQ(k.scaled(c), 2.0f * raw);
        c.PauseGameClock(1);
        EXPECT_EQ(k.scaled(c), 0.0f);
        c.PauseGameClock(0);
        c.PauseAppClock(1);  // only the game clock's flag counts here
        EXPECT_EQ(k.scaled(c), 2.0f * raw);
    }
}

TEST_F(Clock, RestartMeasuresFramesFromTheRestart)
{
    CVantClock c;
    c.StartAppClock(1);
    RunTo(c, m_time, 10.0);
    ASSERT_EQ(c.PassLogicFrame(60.0f), 1);
    ASSERT_EQ(c.PassNetFrame(60.0f), 1);
    ASSERT_EQ(c.PassDisplay(60.0f, 0), 1);
    c.StartAppClock(1);
    RunTo(c, m_time, 0.5);
    // The application time is now 0.5, below the old reference of 10. The frame can only be due
    // because the restart also set the references back.
    EXPECT_EQ(c.PassLogicFrame(60.0f), 1);
    // Half a second exceeds the maximum for logic frames and is cut to 0.3. The net maximum of 2.0
    // leaves it whole.
    EXPECT_EQ(c.GetAbsLogicElapsedTime(), 0.3f);
    EXPECT_EQ(c.PassNetFrame(60.0f), 1);
    EXPECT_EQ(c.GetAbsNetElapsedTime(), 0.5f);
    EXPECT_EQ(c.PassDisplay(60.0f, 0), 1);
}

TEST_F(Clock, FrameReferencesCountPassedFramesAndSurviveReset)
{
    CVantClock c;
    EXPECT_EQ(c.GetLogicFrameRef(), 0u);
    EXPECT_EQ(c.GetNetFrameRef(), 0u);
    c.StartAppClock(1);
    c.StartGameClock(1);
    // Each round is 0.5 s. The logic call at rate 0 passes and the one at rate 1 then finds no
    // elapsed time, which makes 4 in all. The net call comes in rounds 2 and 4, with exactly 1 s
    // since its last frame, which makes 2.
    for (int i = 1; i <= 4; ++i) {
        m_time.Advance(0.5);
        c.Run();
        c.PassLogicFrame(0.0f);
        c.PassLogicFrame(1.0f);  // held back
        if (i % 2 == 0) c.PassNetFrame(1.0f);
        c.PassDisplay(0.0f, 1);
    }
    EXPECT_EQ(c.GetLogicFrameRef(), 4u);
    EXPECT_EQ(c.GetNetFrameRef(), 2u);

    c.SetSpeed(3.0f);
    c.Reset();
    // Reset keeps the game time, 4 * 0.5 s, and both frame counts, while application time, speed,
    // elapsed times and running states go back to their initial values.
    EXPECT_EQ(c.GetGameTime(), 2.0f);
    EXPECT_EQ(c.GetLogicFrameRef(), 4u);
    EXPECT_EQ(c.GetNetFrameRef(), 2u);
    EXPECT_EQ(c.GetAppTime(), 0.0f);
    EXPECT_EQ(c.GetSpeed(), 1.0f);
    EXPECT_EQ(c.GetAbsLogicElapsedTime(), 0.0f);
    EXPECT_EQ(c.IsAppClockRuning(), 0);
    EXPECT_EQ(c.IsGameClockRuning(), 0);
    m_time.Advance(1.0);
    c.Run();  // stopped by Reset
    EXPECT_EQ(c.GetAppTime(), 0.0f);
}

TEST_F(Clock, TheFirstClockRegistersCopiesNever)
{
    // The registration is shared by the whole program, so the test depends on no other clock being
    // alive when it starts.
    ASSERT_EQ(CVantClock::GetClock(), nullptr);
    {
        CVantClock first;
        CVantClock second;
        EXPECT_EQ(CVantClock::GetClock(), &first);
        first.StartAppClock(1);
        m_time.Advance(0.5);
        first.Run();
        // A copy takes over the time and the running state, but not the place as the registered
        // clock. The same holds for the assignment below.
        CVantClock copy(first);
        EXPECT_EQ(copy.GetAppTime(), 0.5f);
        EXPECT_EQ(copy.IsAppClockRuning(), 1);
        second = first;
        EXPECT_EQ(second.GetAppTime(), 0.5f);
        EXPECT_EQ(CVantClock::GetClock(), &first);
    }
    // Destroying the registered clock clears the registration.
    EXPECT_EQ(CVantClock::GetClock(), nullptr);
    CVantClock next;
    // Once the place is free, the next clock constructed takes it.
    EXPECT_EQ(CVantClock::GetClock(), &next);
}
