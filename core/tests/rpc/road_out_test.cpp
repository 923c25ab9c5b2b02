#include "rpc/road_out.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace kest::rpc {
namespace {

using namespace std::chrono_literals;
using Clock = RoadOut::Clock;

// Every road out begins the way out again: the loop at the "shutdown" line, the shutdown's own
// thread, the end of input a while later. The limit stays the first one's, or a front end that
// quits the usual way would push the exit back by the time between its two steps. The loop and
// the shutdown's thread begin it at the same moment.
TEST(RoadOut, TheFirstRoadFixesTheLimitForGood) {
    RoadOut road;
    const auto before = Clock::now();
    std::thread loop([&] { road.begin(); });
    std::thread shutdown_thread([&] { road.begin(); });
    loop.join();
    shutdown_thread.join();
    const auto limit = road.limit();
    EXPECT_GE(limit, before + RoadOut::kTeardownTime);
    EXPECT_LE(limit, Clock::now() + RoadOut::kTeardownTime);

    std::this_thread::sleep_for(50ms);
    road.begin(); // the end of input, later
    EXPECT_EQ(road.limit(), limit);
    EXPECT_EQ(road.give_up(), limit + RoadOut::kPastTheLimit);
}

} // namespace
} // namespace kest::rpc
