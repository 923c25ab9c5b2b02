#include "vpn/engine/engine_handle.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "support/eventually.h"
#include "support/fake_engine.h"
#include "vpn/engine/child_list.h"

namespace kest::vpn {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using testing::FakeEngine;
using testing::OnClosedInput;

// Runs stop_engine and tells how long it took.
Clock::duration stop(EngineHandle& handle) {
    auto start = Clock::now();
    stop_engine(handle);
    return Clock::now() - start;
}

TEST(StopEngine, AnEngineThatExitsOnItsClosedInputIsLeftAlone) {
    FakeEngine engine(OnClosedInput::Exit);
    EXPECT_LT(stop(engine.handle), 1s);
    EXPECT_TRUE(engine.side->input_closed);
    EXPECT_FALSE(engine.handle.stdin_pipe);
    EXPECT_EQ(engine.side->terminated_with, -1);
    EXPECT_TRUE(engine.handle.child) << "an exited process stays in the handle for its drop";
}

TEST(StopEngine, WithoutAProcessOnlyTheInputIsClosed) {
    FakeEngine engine(OnClosedInput::Ignore);
    engine.handle.child.reset();
    EXPECT_LT(stop(engine.handle), 1s);
    EXPECT_TRUE(engine.side->input_closed);
}

TEST(StopEngine, AStoppedReportHandsTheProcessToAReaperThatEndsItAfterFiveSeconds) {
    FakeEngine engine(OnClosedInput::ReportStopped);
    auto start = Clock::now();
    EXPECT_LT(stop(engine.handle), 1s);
    EXPECT_FALSE(engine.handle.child);
    EXPECT_EQ(engine.side->terminated_with, -1) << "the reaper gives the engine time first";
    for (int i = 0; i < 100 && !engine.side->process_released; ++i)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(engine.side->process_released);
    EXPECT_EQ(engine.side->terminated_with, 1);
    EXPECT_TRUE(engine.side->waited);
    EXPECT_GE(engine.side->terminated_at - start, 4900ms);
}

TEST(StopEngine, AnEngineThatIgnoresItsClosedInputIsTerminatedAfterFiveSeconds) {
    FakeEngine engine(OnClosedInput::Ignore);
    auto took = stop(engine.handle);
    EXPECT_GE(took, 4900ms);
    EXPECT_LT(took, 7s);
    EXPECT_EQ(engine.side->terminated_with, 1);
    EXPECT_TRUE(engine.side->waited);
    EXPECT_FALSE(engine.handle.child);
    EXPECT_TRUE(engine.side->process_released);
}

// The engine a failed start leaves behind must be gone before the next start, which needs its
// control port and adapter: after a "stopped" report the wait happens on the caller's thread.
TEST(StopEngine, AndWaitReturnsOnlyOnceAnEngineThatSaidItIsStoppingHasEnded) {
    struct Case {
        const char* what;
        bool leaves_on_its_own;
        int terminated_with;
    } cases[] = {
        {"leaves 300 ms after its input closes", true, -1},
        {"never leaves: terminated at the reaper's limit", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeEngine engine(OnClosedInput::ReportStopped);
        std::thread leaving;
        if (c.leaves_on_its_own)
            leaving = std::thread([side = engine.side] {
                (void)testing::eventually([&] { return side->input_closed.load(); }, 10s);
                std::this_thread::sleep_for(300ms);
                side->exited = true;
            });
        stop_engine_and_wait(engine.handle);
        EXPECT_TRUE(engine.side->exited) << "returned while the engine still ran";
        EXPECT_EQ(engine.side->terminated_with, c.terminated_with);
        EXPECT_TRUE(engine.side->process_released) << "no reaper thread holds it";
        EXPECT_FALSE(engine.handle.child);
        if (leaving.joinable())
            leaving.join();
    }
}

// What a process that ends a second after its first terminate has been through, as one on a
// busy system may; shared with the test, since the reaper drops the process once it has ended.
struct SlowToEndSide {
    std::atomic<int> terminations{0};
    std::atomic<Clock::time_point> ends_at{Clock::time_point::max()};
};

class SlowToEnd final : public platform::Process {
public:
    explicit SlowToEnd(std::shared_ptr<SlowToEndSide> side) : side_(std::move(side)) {}
    std::uint32_t pid() const override { return 7; }
    std::optional<int> try_wait() override {
        if (side_->terminations == 0 || Clock::now() < side_->ends_at.load())
            return std::nullopt;
        return 1;
    }
    int wait() override {
        while (!try_wait())
            std::this_thread::sleep_for(10ms);
        return 1;
    }
    void terminate(int) override {
        if (side_->terminations == 0)
            side_->ends_at = Clock::now() + 1s;
        ++side_->terminations;
    }

private:
    std::shared_ptr<SlowToEndSide> side_;
};

// The reaper's kill and the core's exit may come to one engine at the same moment. The engine is
// ended once, and the exit, which logs a kill line for each engine it ends, counts none.
// (In a child process of its own: the exit's end of the engine list is for good.)
TEST(StopEngineDeathTest, TheReapersKillIsNotCountedAgainByTheExit) {
    EXPECT_EXIT(
        {
            FakeEngine engine(OnClosedInput::ReportStopped);
            auto process = std::make_shared<SlowToEndSide>();
            engine.handle.child = std::make_unique<ListedProcess>(
                std::make_unique<SlowToEnd>(process), live_engines());
            stop_engine(engine.handle);
            (void)testing::eventually([&] { return process->terminations > 0; }, 20s);
            auto now = Clock::now();
            ChildList::Ending ending = live_engines().end_all(now, now + 5s);
            std::_Exit(process->terminations == 1 && ending.terminated == 0 &&
                               ending.left_running.empty()
                           ? 0
                           : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace kest::vpn
