#pragma once
// The lines on their way to standard output: an event from its queueing until the event writer
// has written it, an answer while it is being written, and the answer of a "shutdown" from the
// moment its line was read. The exit waits for them, so that what the core said before it ended
// reaches the front end.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace kest::rpc {

class UnwrittenLines {
public:
    // A line that is written whatever the exit has closed: an event, or an answer the exit has
    // promised to wait for.
    void add() { state_.fetch_add(1); }

    // An answer about to be written; false once the exit has closed the answers, and then it is
    // not written. One test and count together, so that the exit waits for every answer begun
    // before it closed them.
    bool open_answer() {
        if (state_.fetch_add(1) & kClosed) {
            done();
            return false;
        }
        return true;
    }

    // Written, or lost on a closed output: off its way either way.
    void done() { state_.fetch_sub(1); }

    // From here on a request still running gets no answer: the exit has begun.
    void close_answers() { state_.fetch_or(kClosed); }

    // True once no line is on its way; false when the deadline comes first (a front end that
    // has stopped reading holds every line back).
    bool wait_until_written(std::chrono::steady_clock::time_point deadline) const {
        for (;;) {
            if ((state_.load() & ~kClosed) == 0)
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    static constexpr std::uint64_t kClosed = std::uint64_t(1) << 63;
    std::atomic<std::uint64_t> state_{0};
};

} // namespace kest::rpc
