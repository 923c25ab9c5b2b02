// The main of every test program: GoogleTest's, with a watchdog that ends the program, naming
// the test, when one test runs far past what any of them needs. A test that hangs then fails at
// once and by its name, not at the end of the whole suite's time limit with nothing said.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/detached_thread.h"
#include "platform/exit.h"
#include "platform/process_setup.h"
#include "support/child_processes.h"
#include "support/original_stderr.h"

namespace {

using Clock = std::chrono::steady_clock;

// The slowest test takes about a minute under Wine on a loaded machine.
constexpr auto kTestLimit = std::chrono::minutes(4);
constexpr int kHungExitCode = 87;
constexpr auto kSayingLimit = std::chrono::seconds(2);

class Watchdog final : public ::testing::EmptyTestEventListener {
public:
    Watchdog() : thread_([this] { watch(); }) {}
    ~Watchdog() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    void OnTestStart(const ::testing::TestInfo& test) override {
        std::unique_lock lock(mutex_);
        hold_once_fired(lock);
        test_ = std::string(test.test_suite_name()) + "." + test.name();
        deadline_ = Clock::now() + kTestLimit;
    }
    void OnTestPartResult(const ::testing::TestPartResult&) override {
        std::unique_lock lock(mutex_);
        hold_once_fired(lock);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        std::unique_lock lock(mutex_);
        hold_once_fired(lock);
        test_.clear();
    }

private:
    void watch() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait_for(lock, std::chrono::seconds(1));
            if (stopping_)
                return;
            if (!test_.empty() && Clock::now() >= deadline_)
                break;
        }
        const std::string test = test_;
        // Ending a death test's copy of the program lets GoogleTest go on, which would start the
        // next test's copy after ours were ended. From here on GoogleTest's thread is held at its
        // next result or test boundary instead.
        fired_ = true;
        lock.unlock();
        say_hung(
            "[  HUNG    ] " + test + ": still running after " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kTestLimit).count()) +
            " s\n");
        // A death test's statement runs in a copy of this program that gets no test events and
        // so no limit of its own; left running, it would hold our output for whoever reads it.
        kest::testing::end_own_child_processes(kHungExitCode);
        // Once more, for a process started while the first ones were being ended: by a test's
        // own thread, or by the statement after a death test whose ended copy still counted as
        // a pass, which no test event holds.
        kest::testing::end_own_child_processes(kHungExitCode);
        // Not a normal exit: that would wait for what hangs.
        kest::platform::exit_process(kHungExitCode);
    }

    // For good: the program ends from the watchdog's thread.
    void hold_once_fired(std::unique_lock<std::mutex>& lock) {
        changed_.wait(lock, [this] { return !fired_; });
    }

    // To the log the program started with, not to whatever standard error a test or a death
    // test has put in its place; and on a thread of its own, for at most a moment, since a
    // stalled log must not keep the program from ending.
    static void say_hung(std::string line) {
        auto written = std::make_shared<std::promise<void>>();
        std::future<void> done = written->get_future();
        auto started = kest::start_detached([line = std::move(line), written] {
            kest::testing::write_original_stderr(line);
            std::fflush(stdout);
            written->set_value();
        });
        if (started)
            (void)done.wait_for(kSayingLimit);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::string test_;
    Clock::time_point deadline_{};
    bool stopping_ = false;
    bool fired_ = false;
    std::thread thread_;
};

} // namespace

int main(int argc, char** argv) {
    // Our own standard streams reach no child: one that outlived the tests would hold the
    // output of the test program open for whoever reads it.
    kest::platform::prepare_process();
    kest::testing::keep_original_stderr();
    ::testing::InitGoogleTest(&argc, argv);
    // The watchdog's thread runs throughout; death tests start a fresh copy of the program
    // rather than fork a process that has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto* watchdog = new Watchdog; // the listener list owns it
    ::testing::UnitTest::GetInstance()->listeners().Append(watchdog);
    const int failed = RUN_ALL_TESTS();
    delete ::testing::UnitTest::GetInstance()->listeners().Release(watchdog);
    return failed;
}
