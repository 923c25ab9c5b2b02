#include "rpc/request_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "support/eventually.h"

namespace kest::rpc {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What the exit waits for on the answers' side: a request's answer is on its way from the moment
// the request is handed out until its thread has written it (here to this test's own output),
// also while it waits for the output behind another line, so that the exit lets it finish.
TEST(StartRequest, ItsAnswerIsUnwrittenFromTheHandingOutUntilWritten) {
    auto state = std::make_shared<AppState>(nullptr);
    UnwrittenLines& unwritten = *state->unwritten_lines;
    state->output_lock.lock(); // another line is being written
    Request ping;
    ping.id = 7;
    ping.method = "ping";
    start_request(state, ping);
    EXPECT_FALSE(unwritten.wait_until_written(Clock::now())) << "not counted from the start";
    std::this_thread::sleep_for(100ms); // the thread waits for the output meanwhile
    EXPECT_FALSE(unwritten.wait_until_written(Clock::now())) << "counted off before written";
    state->output_lock.unlock();
    EXPECT_TRUE(unwritten.wait_until_written(Clock::now() + 10s));
}

} // namespace
} // namespace kest::rpc
