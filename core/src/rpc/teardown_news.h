#pragma once
// What the teardown thread tells the shutdown: that its disconnect came back, and when.
#include <chrono>

#include "base/channel.h"

namespace kest::rpc {

struct TornDown {
    std::chrono::steady_clock::time_point at; // when the disconnect came back
};

using TeardownNews = Channel<TornDown>;

// Waits for the news until the limit; true when the teardown came back by then. On a busy
// machine the news of a teardown that came back just after the limit may already wait when this
// thread wakes to see the limit pass: the time it came back decides, not the wake.
inline bool torn_down_in_time(TeardownNews::Receiver& news,
                              std::chrono::steady_clock::time_point limit) {
    auto torn_down = news.recv_until(limit);
    return torn_down && torn_down->at <= limit;
}

} // namespace kest::rpc
