#pragma once
// The core's way out, begun once by the first road that leads there: a "shutdown" line read,
// the end of input, a read failure, a line that is not UTF-8. Its limit counts from that moment,
// whatever becomes of the shutdown's answer or of the log, and bounds every wait on the way out:
// the teardown gets until the limit, what the exit still waits for a second more.
#include <chrono>
#include <mutex>

namespace kest::rpc {

class RoadOut {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kTeardownTime = std::chrono::seconds(5);
    static constexpr auto kPastTheLimit = std::chrono::seconds(1);

    // Fixes the limit on the first call; later calls change nothing.
    void begin() {
        std::call_once(begun_once_, [this] { limit_ = Clock::now() + kTeardownTime; });
    }

    // After a call of begin(): the end of the teardown's time.
    Clock::time_point limit() const { return limit_; }
    // After a call of begin(): when the exit stops waiting for anything.
    Clock::time_point give_up() const { return limit_ + kPastTheLimit; }

private:
    std::once_flag begun_once_;
    Clock::time_point limit_{}; // written once, inside the call_once
};

} // namespace kest::rpc
