// The durations the core ships with, which a front end is told of. Every other test passes short
// ones of its own, so without this table a changed default would pass the whole suite.
#include <chrono>

#include <gtest/gtest.h>

#include "vpn/dns/preresolve.h"
#include "vpn/session/live_replacement.h"
#include "vpn/session/start_engine.h"

namespace kest::vpn {
namespace {

using namespace std::chrono_literals;

TEST(ShippedDurations, AreTheOnesTheFrontEndIsToldOf) {
    struct Case {
        const char* what;
        std::chrono::milliseconds shipped;
        std::chrono::milliseconds told;
    } cases[] = {
        {"the DNS watch's interval", EngineStartSteps{}.supervision.dns_watch.interval, 30s},
        {"the wait for the reload answer", reload_report_timeout, 20s},
        {"the wait for the start report", EngineStartSteps{}.report_timeout, 90s},
        {"the pre-resolution in all", PreresolveSettings{}.overall, 15s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shipped, c.told) << c.what;
}

} // namespace
} // namespace kest::vpn
