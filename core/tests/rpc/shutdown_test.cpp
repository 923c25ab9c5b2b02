#include "rpc/shutdown.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "rpc/teardown_news.h"
#include "support/fake_engine.h"
#include "support/stalled_log.h"
#include "support/stuck_process.h"
#include "vpn/engine/child_list.h"

namespace kest::rpc {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::shared_ptr<AppState> state_with_engine(testing::OnClosedInput behaviour) {
    auto controller = std::make_shared<vpn::VpnController>(
        vpn::StatusSink{[](vpn::VpnState, const std::string&) {}, [] {}});
    testing::FakeEngine engine(behaviour);
    testing::install_engine(*controller, std::move(engine.handle));
    return std::make_shared<AppState>(controller);
}

// The teardown's disconnect has to stop an engine that ignores its closed input, which takes
// longer than shutdown waits: the process ends at 5 s all the same, with code 0 and one line.
TEST(ShutdownDeathTest, ATeardownOverFiveSecondsIsCutShortWithALogLine) {
    EXPECT_EXIT(shutdown_once(state_with_engine(testing::OnClosedInput::Ignore)),
                ::testing::ExitedWithCode(0),
                "\\[core\\] демонтаж туннеля не уложился в 5с — выходим");
}

TEST(ShutdownDeathTest, AQuickTeardownEndsTheProcessWithoutALogLine) {
    EXPECT_EXIT(shutdown_once(state_with_engine(testing::OnClosedInput::Exit)),
                ::testing::ExitedWithCode(0), "успешно восстановлены\\.\n$");
}

// A child that a terminate does not end is logged and left: the exit still comes, a moment past
// its limit, instead of waiting for it for good (a wait for it would end the process with
// StuckProcess::kWaitedFor).
TEST(ShutdownDeathTest, TheExitLeavesAChildThatATerminateDoesNotEnd) {
    EXPECT_EXIT(
        {
            vpn::ListedProcess stuck(std::make_unique<testing::StuckProcess>(),
                                     vpn::live_engines());
            auto now = Clock::now();
            exit_core(*state_with_engine(testing::OnClosedInput::Exit), now, now + 1s);
        },
        ::testing::ExitedWithCode(0),
        "\\[vpn\\] процесс 4242 не завершился и после принудительной остановки — выходим без "
        "него");
}

// The front end reads nothing of the log, whose pipe is full: the teardown, held at its first log
// line, never stops the engine. The exit comes all the same, a second past the limit, with the
// engine ended; the log's lines are lost. (Without an exit, the watchdog ends the process with 7.)
TEST(ShutdownDeathTest, ALogThatNobodyReadsDoesNotHoldTheExit) {
    auto started = Clock::now();
    EXPECT_EXIT(
        {
            std::thread([] {
                std::this_thread::sleep_for(20s);
                std::_Exit(7);
            }).detach();
            auto state = state_with_engine(testing::OnClosedInput::Ignore);
            testing::StalledLog stalled; // never released: the process ends first
            shutdown_once(state);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_LT(Clock::now() - started, 15s);
}

// A teardown that came back after the limit was late, also when its news already waits by the
// time the shutdown looks (a busy machine wakes the waiting thread late).
TEST(Shutdown, ATeardownIsInTimeOnlyWhenItCameBackByTheLimit) {
    const auto limit = Clock::now() - 10ms; // passed: whatever is sent is there when looked at
    struct Case {
        const char* what;
        std::optional<Clock::duration> came_back; // after the limit
        bool in_time;
    } cases[] = {
        {"came back before the limit", -5ms, true},
        {"came back at the limit", 0ms, true},
        {"came back after the limit", 5ms, false},
        {"never came back", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto [sender, receiver] = TeardownNews::make();
        if (c.came_back) {
            ASSERT_TRUE(sender.send(TornDown{limit + *c.came_back}));
        }
        EXPECT_EQ(torn_down_in_time(receiver, limit), c.in_time);
    }
}

TEST(Shutdown, ALaterCallerReturnsAtOnce) {
    auto state = state_with_engine(testing::OnClosedInput::Exit);
    std::call_once(state->shutdown_guard, [] {}); // as if another thread had begun the shutdown
    shutdown_once(state);
    EXPECT_FALSE(state->stop_requested);
    EXPECT_TRUE(state->controller->engine_held()) << "no teardown ran";
}

} // namespace
} // namespace kest::rpc
