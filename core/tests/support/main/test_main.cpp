// The main of every test program: GoogleTest's, with a watchdog that ends the program, naming
// the test, when one test runs far past what any of them needs. A test that hangs then fails at
// once and by its name, not at the end of the whole suite's time limit with nothing said.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "platform/exit.h"
#include "platform/process_setup.h"

namespace {

using Clock = std::chrono::steady_clock;

// The slowest test takes about a minute under Wine on a loaded machine.
constexpr auto kTestLimit = std::chrono::minutes(4);
constexpr int kHungExitCode = 87;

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
        std::lock_guard lock(mutex_);
        test_ = std::string(test.test_suite_name()) + "." + test.name();
        deadline_ = Clock::now() + kTestLimit;
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        std::lock_guard lock(mutex_);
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
        std::fprintf(
            stderr, "[  HUNG    ] %s: still running after %d s\n", test_.c_str(),
            static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(kTestLimit).count()));
        std::fflush(stderr);
        std::fflush(stdout);
        // Not a normal exit: that would wait for what hangs.
        kest::platform::exit_process(kHungExitCode);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::string test_;
    Clock::time_point deadline_{};
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace

int main(int argc, char** argv) {
    // Our own standard streams reach no child: one that outlived the tests would hold the
    // output of the test program open for whoever reads it.
    kest::platform::prepare_process();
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
