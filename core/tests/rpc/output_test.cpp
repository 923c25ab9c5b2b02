#include "rpc/output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "rpc/events.h"
#include "support/eventually.h"

namespace kest::rpc {
namespace {

std::string line_of(const Json& v) {
    return *json::dump_compact(v);
}

TEST(ResponseLine, HasErrorOrResultOrNeither) {
    EXPECT_EQ(line_of(response_object(5, Json{{"ok", true}}, "")),
              R"({"id":5,"result":{"ok":true}})");
    EXPECT_EQ(line_of(response_object(5, nullptr, "")), R"({"id":5})");
    EXPECT_EQ(line_of(response_object(5, Json{{"ok", true}}, "x")), R"({"error":"x","id":5})");
    EXPECT_EQ(line_of(response_object(18446744073709551615ull, Json::array(), "")),
              R"({"id":18446744073709551615,"result":[]})");
}

TEST(ResponseLine, EscapesOnlyWhatJsonNeedsAndOrdersKeysByByte) {
    Json value = {{"b", "кавычка \" слэш \\ / строка\nтаб\t\x01 😀"}, {"B", 1}, {"a", -3}};
    EXPECT_EQ(line_of(response_object(1, value, "")),
              "{\"id\":1,\"result\":{\"B\":1,\"a\":-3,\"b\":\"кавычка \\\" слэш \\\\ / "
              "строка\\nтаб\\t\\u0001 😀\"}}");
}

TEST(EventLine, StateAndRestartAdvice) {
    EXPECT_EQ(line_of(state_event(vpn::VpnState::Connecting, "")),
              R"({"event":"state","msg":"","state":"connecting"})");
    EXPECT_EQ(line_of(state_event(vpn::VpnState::Connected, "✅ ok")),
              R"({"event":"state","msg":"✅ ok","state":"connected"})");
    EXPECT_EQ(line_of(state_event(vpn::VpnState::Disconnected, "a\"b")),
              R"({"event":"state","msg":"a\"b","state":"disconnected"})");
    EXPECT_EQ(line_of(need_restart_event()), R"({"event":"need_restart"})");
}

TEST(EventQueue, KeepsOrderAndNeverBlocksProducersWhenTheWriterIsGone) {
    auto [producer, receiver] = EventQueue::make();
    auto unwritten = std::make_shared<UnwrittenLines>();
    vpn::StatusSink sink = make_status_sink(producer, unwritten);
    producer.reset();
    sink.on_state(vpn::VpnState::Connecting, "1");
    sink.on_need_restart();
    sink.on_state(vpn::VpnState::Connected, "2");
    EXPECT_EQ(line_of(*receiver.recv()), R"({"event":"state","msg":"1","state":"connecting"})");
    EXPECT_EQ(line_of(*receiver.recv()), R"({"event":"need_restart"})");
    EXPECT_EQ(line_of(*receiver.recv()), R"({"event":"state","msg":"2","state":"connected"})");
    receiver.reset();
    sink.on_state(vpn::VpnState::Disconnected, "dropped"); // returns at once, silently
    sink = {};
}

// What the exit waits for: a queued event is on its way until the writer has written it (here to
// this test's own output); one dropped because no writer is left holds nobody.
TEST(EventQueue, AQueuedEventIsUnwrittenUntilWrittenADroppedOneNot) {
    using Clock = std::chrono::steady_clock;
    auto unwritten = std::make_shared<UnwrittenLines>();
    auto state = std::make_shared<AppState>(nullptr, unwritten);
    {
        auto [producer, receiver] = EventQueue::make();
        vpn::StatusSink sink = make_status_sink(producer, unwritten);
        producer.reset();
        sink.on_need_restart();
        EXPECT_FALSE(unwritten->wait_until_written(Clock::now()));
        sink = {}; // the writer ends once the queue is empty
        std::thread writer(event_writer_thread, std::move(receiver), state);
        writer.join();
        EXPECT_TRUE(unwritten->wait_until_written(Clock::now()));
    }
    auto [producer, receiver] = EventQueue::make();
    vpn::StatusSink sink = make_status_sink(producer, unwritten);
    receiver.reset();
    sink.on_need_restart();
    EXPECT_TRUE(unwritten->wait_until_written(Clock::now()));
}

// What the exit waits for on the answers' side: an answer counts as on its way from before it
// waits for the output until it has been written (here to this test's own output), so that the
// exit lets it finish. Once the exit has closed the answers, a new one is not written, and does
// not even wait for the output; one the exit has promised to wait for still is.
TEST(Answers, AnAnswerIsUnwrittenWhileItWaitsForTheOutputAndNoneBeginsOnceClosed) {
    using Clock = std::chrono::steady_clock;
    using namespace std::chrono_literals;
    auto state = std::make_shared<AppState>(nullptr);
    UnwrittenLines& unwritten = *state->unwritten_lines;

    state->output_lock.lock(); // another line is being written
    std::thread answering([&] { send_response(*state, 1, Json{{"ok", true}}, ""); });
    EXPECT_TRUE(
        testing::eventually([&] { return !unwritten.wait_until_written(Clock::now()); }, 10s))
        << "an answer waiting for the output is not counted";
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(unwritten.wait_until_written(Clock::now()));
    state->output_lock.unlock();
    answering.join();
    EXPECT_TRUE(unwritten.wait_until_written(Clock::now()));

    unwritten.add(); // the answer to a "shutdown" the request loop has read
    unwritten.close_answers();
    state->output_lock.lock();
    auto late = std::async(std::launch::async, [&] {
        send_response(*state, 2, Json{{"ok", true}}, "");
    });
    EXPECT_EQ(late.wait_for(5s), std::future_status::ready) << "a new answer waits for the output";
    EXPECT_FALSE(unwritten.wait_until_written(Clock::now())) << "the awaited one is still due";
    state->output_lock.unlock();
    late.get();
    send_awaited_response(*state, 3, Json{{"ok", true}}, "");
    EXPECT_TRUE(unwritten.wait_until_written(Clock::now()));
}

} // namespace
} // namespace kest::rpc
