// The threads that watch a running session, each driven on its own: the stoppable wait, the
// tunnel probe against local listeners, the DNS watch and the reset schedule.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../controller_support.h"
#include "../log_capture.h"
#include "support/peer_wait.h"
#include "support/tcp_service.h"
#include "vpn/supervision/stoppable_wait.h"
#include "vpn/supervision/sysdns_watch.h"
#include "vpn/supervision/tcp_reset_schedule.h"
#include "vpn/supervision/tunnel_probe.h"
#include "vpn/texts.h"

namespace kest::vpn {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A new flag, not raised, not shared with any controller.
StopFlag lowered_flag() {
    return std::make_shared<std::atomic<bool>>(false);
}

// stoppable_wait returns true when the whole time passes and false when the flag ends the wait,
// checking the flag between slices.
TEST(StoppableWait, EndsOnTheFlagWithinASliceAndOtherwiseWaitsItOut) {
    auto flag = lowered_flag();
    auto began = Clock::now();
    EXPECT_TRUE(stoppable_wait(*flag, 250ms));
    EXPECT_GE(Clock::now() - began, 250ms);

    flag->store(true);
    began = Clock::now();
    // With the flag already raised, even a zero wait returns false.
    EXPECT_FALSE(stoppable_wait(*flag, 0ms)) << "the flag is read before the first slice";
    EXPECT_FALSE(stoppable_wait(*flag, 1h));
    EXPECT_LT(Clock::now() - began, 1s);

    auto raised_later = lowered_flag();
    std::thread raiser([&] {
        std::this_thread::sleep_for(200ms);
        raised_later->store(true);
    });
    began = Clock::now();
    EXPECT_FALSE(stoppable_wait(*raised_later, 1h));
    // The thread is joined before the last check, since it holds raised_later by reference.
    raiser.join();
    EXPECT_LT(Clock::now() - began, 5s) << "a raised flag ends the wait at the next slice";
}

// A listener on 127.0.0.1 that treats each connection as the script says.
enum class Peer { Answer, CloseAtOnce, Silent, CloseAfterRequest };

// The handler picks each connection's behaviour from the script and records every request it
// reads, under the mutex, because connections are handled apart from the test thread.
struct ProbeListener {
    std::mutex mutex;
    std::vector<Peer> script; // by connection; the last one repeats
    std::vector<std::string> requests;
    testing::TcpService service;

    explicit ProbeListener(std::vector<Peer> peers) : script(std::move(peers)) {
        auto started = service.start(0, [this](platform::Socket& s, int number) {
            Peer peer;
            {
                std::lock_guard lock(mutex);
                // Connections are numbered from 1 and a number past the end takes the last entry:
                // with a script of 3 entries, connection 5 gives min(5, 3) - 1 = index 2.
                peer = script[std::min<std::size_t>(number, script.size()) - 1];
            }
            // Returns before reading, so no request is recorded for this connection.
            if (peer == Peer::CloseAtOnce)
                return;
            std::string request;
            char buf[256];
            // Reads until the blank line that ends an HTTP head, or until the peer closes or
            // fails; a partial request is still recorded.
            while (request.find("\r\n\r\n") == std::string::npos) {
                auto r = service.recv(s, buf, sizeof buf);
                if (r.status != platform::RecvStatus::Data)
                    break;
                request.append(buf, r.bytes);
            }
            {
                std::lock_guard lock(mutex);
                requests.push_back(request);
            }
            if (peer == Peer::Answer)
                s.send_all("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
            // A Silent peer keeps the connection open without answering, and CloseAfterRequest
            // falls through and closes.
            if (peer == Peer::Silent)
                service.sleep_for(1h);
        });
        EXPECT_TRUE(started);
    }
    // The port comes from the service, which was started on port 0 so the system picks one.
    ProbeTarget target() { return {"127.0.0.1", service.port()}; }
    std::vector<std::string> received() {
        std::lock_guard lock(mutex);
        return requests;
    }
};

// Only an answer counts as success; a close at once, a close after the request, silence, a closed
// port or an empty host all fail, and each case must end within its PeerWait.
TEST(TunnelProbe, SucceedsOnlyWhenTheHeadRequestGetsAByteBack) {
    // Only the silent peer waits the time out; a peer that answers or closes gets room for it
    // on a busy machine, and the probe ends at its answer or close.
    const auto acting = testing::PeerWait::acting(10s);
    struct Case {
        const char* what;
        Peer peer;
        bool success;
        testing::PeerWait wait;
    } cases[] = {
        {"answering", Peer::Answer, true, acting},
        {"closing at once", Peer::CloseAtOnce, false, acting},
        {"closing after the request", Peer::CloseAfterRequest, false, acting},
        {"silent", Peer::Silent, false, testing::PeerWait::silent(300ms)},
    };
    for (const auto& c : cases) {
        ProbeListener listener({c.peer});
        auto began = Clock::now();
        EXPECT_EQ(probe_tunnel(listener.target(), c.wait.limit()), c.success) << c.what;
        EXPECT_TRUE(c.wait.fits(Clock::now() - began)) << c.what;
        // A CloseAtOnce peer records nothing, so the only request it could show is absent.
        if (c.peer != Peer::CloseAtOnce) {
            listener.service.stop();
            EXPECT_EQ(listener.received(),
                      std::vector<std::string>{"HEAD / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: "
                                               "close\r\n\r\n"})
                << c.what;
        }
    }
    // The port is taken from a listener that is destroyed at the end of the block, so nothing
    // listens on it afterwards.
    std::uint16_t unused_port;
    {
        ProbeListener closed({Peer::Answer});
        unused_port = closed.service.port();
    }
    const std::pair<const char*, ProbeTarget> unreachable[] = {
        {"nothing listening", {"127.0.0.1", unused_port}},
        {"no address", {"", 443}},
    };
    for (const auto& [what, target] : unreachable) {
        auto began = Clock::now();
        EXPECT_FALSE(probe_tunnel(target, acting.limit())) << what;
        EXPECT_TRUE(acting.fits(Clock::now() - began)) << what;
    }
}

TEST(TunnelProbe, IntervalsDoubleAfterSuccessUpToTheCapAndRestartAfterFailure) {
    // The cap is the default one, 300 s here; 180 s doubled to 360 s is held at 300 s.
    const auto cap = TunnelProbeSettings{}.interval_cap;
    EXPECT_EQ(interval_after_success(45s, cap), 90s);
    EXPECT_EQ(interval_after_success(90s, cap), 180s);
    EXPECT_EQ(interval_after_success(180s, cap), 300s);
    EXPECT_EQ(interval_after_success(300s, cap), 300s);
}

// A probe thread whose waits return at once, noting what they were asked to wait and when: a
// probe runs from one wait to the next.
struct ProbeRun {
    RecordingSink sink;
    std::shared_ptr<VpnController> controller = std::make_shared<VpnController>(sink.sink());
    StopFlag flag = lowered_flag();
    // Kept behind shared pointers because the wait lambda holds copies, and the settings it sits
    // in are copied into the probe.
    std::shared_ptr<std::vector<std::chrono::milliseconds>> waits =
        std::make_shared<std::vector<std::chrono::milliseconds>>();
    std::shared_ptr<std::vector<Clock::time_point>> waited_at =
        std::make_shared<std::vector<Clock::time_point>>();
    // The probes' one time out: the answering and closing peers get room on a busy machine and
    // must end their probe well before it; a silent one costs the whole of it.
    static constexpr std::chrono::milliseconds timeout = 4s;

    TunnelProbeSettings settings(ProbeTarget target) {
        TunnelProbeSettings s;
        s.target = std::move(target);
        s.timeout = timeout;
        auto noted = waits;
        auto noted_at = waited_at;
        // Returns at once, true unless the stop flag is raised, so the probes run back to back.
        s.wait = [noted, noted_at](const std::atomic<bool>& stop, std::chrono::milliseconds d) {
            noted->push_back(d);
            noted_at->push_back(Clock::now());
            return !stop.load();
        };
        return s;
    }
};

// Traced: a first wait of 8 s; two answers double 45 s to 90 s and then 180 s; a close fails once
// and the interval falls back to 45 s; an answer gives 90 s; a close fails once more (45 s); the
// silent peer is the second failure in a row, so a restart is asked for and the probe ends without
// a seventh wait.
TEST(TunnelProbe, CountsFailuresAndAsksForARestartAfterTwoInARow) {
    const std::vector<Peer> peers = {Peer::Answer, Peer::Answer,      Peer::CloseAtOnce,
                                     Peer::Answer, Peer::CloseAtOnce, Peer::Silent};
    ProbeListener listener(peers);
    ProbeRun run;
    LogCapture log;
    tunnel_probe(run.controller, run.flag, run.controller->session_values().session_token,
                 run.settings(listener.target()));
    const auto ended = Clock::now();
    EXPECT_EQ(*run.waits, (std::vector<std::chrono::milliseconds>{8s, 90s, 180s, 45s, 90s, 45s}));
    // One wait precedes each probe, so each probe is timed from its wait to the next wait, and the
    // last one to the return.
    ASSERT_EQ(run.waited_at->size(), peers.size());
    for (std::size_t i = 0; i < peers.size(); ++i) {
        const auto wait = peers[i] == Peer::Silent ? testing::PeerWait::silent(ProbeRun::timeout)
                                                   : testing::PeerWait::acting(ProbeRun::timeout);
        const auto probe_end = i + 1 < peers.size() ? (*run.waited_at)[i + 1] : ended;
        EXPECT_TRUE(wait.fits(probe_end - (*run.waited_at)[i])) << "probe " << i + 1;
    }
    EXPECT_EQ(listener.service.accepted(), 6);
    EXPECT_EQ(log.lines_ending_with("[vpn] туннель поднят, но проверка через него не проходит (1)"),
              2u)
        << log.finish();
    EXPECT_EQ(log.lines_ending_with("[vpn] туннель поднят, но проверка через него не проходит (2)"),
              1u);
    EXPECT_EQ(log.lines_ending_with("[vpn] через туннель не идёт ничего — перечитываю конфиг"), 1u);
    // The restart goes through the sink without any state event.
    EXPECT_EQ(run.sink.restarts, 1);
    EXPECT_TRUE(run.sink.snapshot().empty());
}

TEST(TunnelProbe, EndsWithoutProbingWhenStoppedOrWhenItsSessionIsGone) {
    ProbeListener listener({Peer::Answer});
    {
        // Here the wait is the real stoppable_wait for an hour, so only the raised flag ends the
        // probe, before any probe is made.
        ProbeRun run; // stopped during the first wait, which is a real one
        auto settings = run.settings(listener.target());
        settings.wait = stoppable_wait;
        settings.first_wait = 1h;
        std::thread probe(tunnel_probe, run.controller, run.flag, 0, settings);
        std::this_thread::sleep_for(150ms);
        run.flag->store(true);
        probe.join();
    }
    {
        ProbeRun run; // a newer session took over
        // Token 7 is not the controller's session token, so the probe ends after its first wait
        // without connecting.
        tunnel_probe(run.controller, run.flag, 7, run.settings(listener.target()));
        EXPECT_EQ(*run.waits, (std::vector<std::chrono::milliseconds>{8s}));
    }
    EXPECT_EQ(listener.service.accepted(), 0);
}

// The listed resolver is present on the first two reads and gone on the third, so the "gone" row
// reports once after exactly three reads, and the watch ends by itself. Resolvers that do not
// parse as an address are never checked against the list, so those rows end only when the flag is
// raised.
TEST(DnsWatch, ReportsOnceWhenThePinnedResolverLeavesTheSystemList) {
    struct Case {
        const char* what;
        std::string resolver;
        bool reported;
        bool list_read;
    } cases[] = {
        {"gone", "192.168.1.1", true, true},
        {"not an address", "dns.local", false, false},
        {"too long for an address", "192.168.001.001", false, false},
    };
    for (const auto& c : cases) {
        RecordingSink sink;
        auto controller = std::make_shared<VpnController>(sink.sink());
        auto flag = lowered_flag();
        auto reads = std::make_shared<std::atomic<int>>(0);
        DnsWatchSettings settings;
        settings.interval = 10ms;
        settings.system_dns_servers = [reads] {
            // Listed for the first two looks, then another network.
            int n = ++*reads;
            return DnsServerList{n <= 2 ? text::Ipv4Bytes{192, 168, 1, 1}
                                        : text::Ipv4Bytes{10, 0, 0, 1}};
        };
        LogCapture log;
        // Joined without raising the flag in the reported row, which shows the watch ends after
        // its report.
        std::thread watch(sysdns_watch, controller, flag, c.resolver, settings);
        if (!c.reported) {
            std::this_thread::sleep_for(200ms);
            flag->store(true);
        }
        watch.join();
        EXPECT_EQ(sink.restarts, c.reported ? 1 : 0) << c.what;
        EXPECT_EQ(log.lines_ending_with("[vpn] системный DNS сменился (" + c.resolver +
                                        " больше не числится) — переподнимаю туннель"),
                  c.reported ? 1u : 0u)
            << c.what;
        EXPECT_EQ(reads->load() > 0, c.list_read) << c.what;
        if (c.reported) {
            EXPECT_EQ(reads->load(), 3) << c.what;
        }
    }
}

TEST(ResetSchedule, ResetsThreeTimesWithItsOwnPlanUnlessStopped) {
    // The shipped delays are checked here, because the loop below uses short ones.
    EXPECT_EQ(ResetScheduleSettings{}.delays,
              (std::array<std::chrono::milliseconds, 3>{400ms, 1500ms, 4000ms}));
    config::RoutePlan plan;
    plan.process_names.append("telegram.exe");
    for (bool stopped_after_first : {false, true}) {
        auto flag = lowered_flag();
        std::vector<config::RoutePlan> resets;
        ResetScheduleSettings settings;
        settings.delays = {10ms, 20ms, 30ms};
        // Raising the flag from inside the first reset means the schedule skips the other two.
        settings.reset_connections = [&](const config::RoutePlan& p) {
            resets.push_back(p);
            if (stopped_after_first)
                flag->store(true);
        };
        // Runs on this thread and returns after its last reset or its stop.
        tcp_reset_schedule(plan, flag, settings);
        EXPECT_EQ(resets, std::vector<config::RoutePlan>(stopped_after_first ? 1 : 3, plan));
    }
}

} // namespace
} // namespace kest::vpn
