// A running tunnel seen from the front end: a "connect" with "reload" true replaces its
// configuration in place (or brings it up anew when that fails), and an engine that dies on
// its own is reported.
#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "connect_fixture.h"
#include "platform/fs.h"
#include "support/eventually.h"
#include "support/file_lines.h"

namespace kest::testing {
namespace {

// The success line of a reload; the failure cases check that it never appears.
const std::string kReplaced = "[vpn] конфиг заменён на живом туннеле, разрыва не было";
// The reply expected from every connect or reload that succeeds in these tests.
const Json kOk = Json::parse(R"({"foreign_proxy":"","ok":true})");

// Connect with two more environment settings, plus helpers that bring a tunnel up and read what
// the engine and the log recorded.
class Reload : public Connect {
protected:
    void SetUp() override {
        Connect::SetUp();
        // reload_commands() reads this file later, so its path must be in the environment before
        // any core is started.
        env_.set("KEST_DOUBLE_RECORD", record_);
        // With totals 7 down and 8 up, a traffic request on a live tunnel must answer
        // {"down":7,"ok":true,"up":8}, the value these tests compare against.
        env_.set("KEST_DOUBLE_CONNECTIONS_BODY", R"({"downloadTotal":7,"uploadTotal":8})");
    }

    // A tunnel up, with its control values as the configuration names them. Mode "selected":
    // no tunnel probe reaches out of this machine however long a test holds the tunnel.
    ControlValues connect_first() {
        start_core();
        send_connect(1, {{"link", kLink}, {"mode", "selected"}, {"sites", {"example.com"}}});
        EXPECT_EQ(result_of(1), kOk);
        EXPECT_EQ(events(2), (std::vector<Json>{kConnecting, kConnected}));
        // The configuration is read so a test can compare its port and secret before and after a
        // reload; if the read fails the test is already marked failed, and empty values come back
        // instead of a crash.
        auto config = platform::read_file(config_path());
        EXPECT_TRUE(config);
        return config ? control_values_of(*config) : ControlValues{};
    }

    // The reload command lines the (first) engine received on its input.
    std::vector<Json> reload_commands() {
        // Lines that are not JSON objects or have no "cmd" are skipped, so other recorded text
        // never counts as a command.
        std::vector<Json> out;
        for (const std::string& text : file_lines(record_)) {
            Json line = Json::parse(text, nullptr, false);
            if (line.is_object() && line.contains("cmd"))
                out.push_back(line);
        }
        return out;
    }

    // Counting these matches is how the tests check that a message was logged exactly once, or not
    // at all.
    std::vector<std::string> vpn_log_lines_like(const std::string& part) {
        std::vector<std::string> out;
        for (const std::string& line : log_with("[vpn] "))
            if (line.find(part) != std::string::npos)
                out.push_back(line);
        return out;
    }

    // Initialised when the fixture is constructed, which happens before SetUp puts the path in the
    // environment.
    std::string record_ = data_.join("record.txt");
};

TEST_F(Reload, ReplacesTheConfigurationWithoutDroppingTheTunnel) {
    // Kept so the port and secret can be compared once the reload has rewritten the configuration.
    ControlValues before = connect_first();
    // Traffic is asked for while the reload runs.
    send_connect(
        2, {{"link", kLink}, {"mode", "selected"}, {"sites", {"example.org"}}, {"reload", true}});
    // Sent without waiting for reply 2, so the traffic request overlaps the running reload.
    send(R"({"id":3,"method":"traffic"})");
    EXPECT_EQ(results_of({2, 3}),
              (std::map<std::uint64_t, Json>{{2, kOk},
                                             {3, Json::parse(R"({"down":7,"ok":true,"up":8})")}}));
    // Only one new event arrives, and it is "connected".
    EXPECT_EQ(events(3).back(), kConnected);
    EXPECT_EQ(events_.size(), 3u) << "no connecting or disconnected event on the way";

    // Exactly one reload command, naming the same configuration path the first connect wrote.
    EXPECT_EQ(reload_commands(),
              (std::vector<Json>{Json{{"cmd", "reload"}, {"config", config_path()}}}));
    // One start in total: the reload did not restart the engine.
    EXPECT_EQ(engine_starts(), 1u);

    auto config = platform::read_file(config_path());
    ASSERT_TRUE(config);
    ControlValues after = control_values_of(*config);
    // Only the site list changes; the port and secret stay as they were.
    EXPECT_EQ(after.port, before.port);
    EXPECT_EQ(after.secret, before.secret);
    EXPECT_NE(config->find("example.org"), std::string::npos) << "the new sites are in";
    EXPECT_EQ(config->find("example.com"), std::string::npos) << "the old ones are gone";

    send(R"({"id":4,"method":"is_connected"})");
    EXPECT_EQ(result_of(4), Json::parse(R"({"connected":true})"));
    send(R"({"id":5,"method":"traffic"})");
    EXPECT_EQ(result_of(5), Json::parse(R"({"down":7,"ok":true,"up":8})"));
    shut_down(6);
    // The log is read whole once the core has ended: it travels apart from the replies.
    EXPECT_EQ(vpn_log_lines_like("конфиг заменён"), std::vector<std::string>{kReplaced});
}

// Each case makes the reload fail in a different way through the environment, and each must still
// end with the tunnel brought up again and reply 2 being kOk.
TEST_F(Reload, AFailedReloadBringsTheTunnelUpAnew) {
    struct Case {
        const char* what;
        const char* name;
        const char* value;
        std::string reason;
    } cases[] = {
        {"engine stopping", "KEST_DOUBLE_RELOAD", "stopped",
         "движок остановился во время замены конфига"},
        {"ok false, empty kind", "KEST_DOUBLE_RELOAD", "fail", "порт занят"},
        {"no answer within the 20 s wait", "KEST_DOUBLE_RELOAD", "silent",
         "движок не отчитался о перезагрузке"},
        {"a line written after the start report", "KEST_DOUBLE_AFTER_REPORT",
         R"({"ok":false,"kind":"late","error":"строка после старта"})", "строка после старта"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The event list and starts.txt are reset, so each case begins from an empty record.
        events_.clear();
        (void)platform::remove_file(data_.join("starts.txt"));
        // Declared inside the loop body, so it ends with each case before the next case sets its
        // own values.
        ScopedEnv env;
        // The "fail" case expects this same text as its reason.
        env.set("KEST_DOUBLE_RELOAD_ERROR", "порт занят");
        env.set(c.name, c.value);
        connect_first();
        auto sent = std::chrono::steady_clock::now();
        send_connect(
            2,
            {{"link", kLink}, {"mode", "selected"}, {"sites", {"example.org"}}, {"reload", true}});
        // The new connect's "connecting" comes once the reload has failed: at the latest when
        // the shipped 20 s answer limit has run out and the silent engine has left.
        while (events_.size() < 3 && std::chrono::steady_clock::now() - sent < 60s)
            events(events_.size() + 1);
        // For the silent case, waited must fall between 20 s and 30 s; every other case only has
        // to stay under 30 s.
        auto waited = std::chrono::steady_clock::now() - sent;
        EXPECT_LT(waited, 30s);
        if (std::string_view(c.value) == "silent") {
            EXPECT_GE(waited, 20s);
        }
        EXPECT_EQ(result_of(2), kOk);
        // The first connect's pair of events, then the new connect's pair, with no "disconnected"
        // between them.
        EXPECT_EQ(events(4), (std::vector<Json>{kConnecting, kConnected, kConnecting, kConnected}));
        // Two starts: the original engine and the one brought up anew.
        EXPECT_EQ(engine_starts(), 2u);
        shut_down(3);
        // Exactly one failure line, with the case's reason in parentheses.
        EXPECT_EQ(vpn_log_lines_like("замена конфига"),
                  std::vector<std::string>{"[vpn] замена конфига не удалась (" + c.reason +
                                           ") — поднимаем туннель заново"});
        EXPECT_TRUE(vpn_log_lines_like("конфиг заменён").empty());
    }
}

// A link of another kind, sent as a reload to the running tunnel.
TEST_F(Reload, ARefusedShareLinkLeavesTheRunningTunnelAsItWas) {
    connect_first();
    send_connect(2, {{"link", "ss://YWVzOnBhc3M@127.0.0.1:8388"}, {"reload", true}});
    Json reply = result_of(2);
    // The fallback of true makes a reply that lacks "ok" fail this check.
    EXPECT_EQ(reply.value("ok", true), false) << reply;
    EXPECT_EQ(reply.value("toast_key", ""), "err_tunnel_failed") << reply;
    send(R"({"id":3,"method":"is_connected"})");
    EXPECT_EQ(result_of(3), Json::parse(R"({"connected":true})"));
    send(R"({"id":4,"method":"traffic"})");
    EXPECT_EQ(result_of(4), Json::parse(R"({"down":7,"ok":true,"up":8})"));
    EXPECT_TRUE(reload_commands().empty());
    EXPECT_EQ(engine_starts(), 1u);
    // A "disconnected" event is still sent, carrying the reply's error, even though is_connected
    // above stays true.
    ASSERT_EQ(events(3).size(), 3u);
    EXPECT_EQ(events_[2]["state"], "disconnected");
    EXPECT_EQ(events_[2]["msg"], "❌ " + reply.value("error", std::string("?")));
    shut_down(5);
    // One match means only connect_first's connect ever began.
    EXPECT_EQ(vpn_log_lines_like("Подготовка").size(), 1u) << "no second connect";
}

// With no tunnel up, "reload" is ignored: one engine start and no reload command recorded.
TEST_F(Reload, AReloadWithoutATunnelIsAConnect) {
    start_core();
    send_connect(1, {{"link", kLink}, {"reload", true}});
    EXPECT_EQ(result_of(1), kOk);
    EXPECT_EQ(events(2), (std::vector<Json>{kConnecting, kConnected}));
    EXPECT_EQ(engine_starts(), 1u);
    EXPECT_TRUE(reload_commands().empty());
}

TEST_F(Reload, AnEngineThatDiesIsReportedAndTheTunnelIsDown) {
    std::string restores = data_.join("restores.txt");
    // The engine exits one second after it starts, without being asked to.
    env_.set("KEST_DOUBLE_EXIT_AFTER_MS", "1000");
    env_.set("KEST_DOUBLE_RESTORE_RECORD", restores);
    connect_first();
    // The crash's event has an empty msg.
    Json crashed = Json::parse(R"({"event":"state","msg":"","state":"disconnected"})");
    EXPECT_EQ(events(3).back(), crashed);
    send(R"({"id":2,"method":"is_connected"})");
    EXPECT_EQ(result_of(2), Json::parse(R"({"connected":false})"));
    send(R"({"id":3,"method":"traffic"})");
    // Once the tunnel is down, traffic answers zeros with ok false.
    EXPECT_EQ(result_of(3), Json::parse(R"({"down":0,"ok":false,"up":0})"));
    shut_down(4);
    // The shutdown adds no further event after the crash's.
    EXPECT_EQ(events_.size(), 3u);
    auto text = platform::read_file(restores);
    ASSERT_TRUE(text) << "the engine was run with --restore";
    // One newline means exactly one restore run was recorded.
    EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 1);
    EXPECT_EQ(vpn_log_lines_like("имена системы возвращены").size(), 1u);
    EXPECT_EQ(vpn_log_lines_like("🛑").size(), 1u);
}

TEST_F(Reload, AConnectDuringTheRestoreRunLetsItFinishAndOutdatesTheCrashEvent) {
    // The front end connects again while the core still repairs after the crash (the restore
    // run is held for its whole 3 s): the new connect's clean-up must not end the repair, and
    // the crash's "disconnected" must not follow the new tunnel's "connected".
    std::string restores = data_.join("restores.txt");
    env_.set("KEST_DOUBLE_EXIT_AFTER_MS", "1000");
    env_.set("KEST_DOUBLE_CRASHING_STARTS", "1");
    env_.set("KEST_DOUBLE_RESTORE", "hang");
    env_.set("KEST_DOUBLE_RESTORE_RECORD", restores);
    connect_first();
    // Poll ids start at 11 and grow by one each time, so every poll reads its own answer.
    std::uint64_t id = 10;
    // The crash has been noticed once is_connected reports false.
    ASSERT_TRUE(eventually(
        [&] {
            send(Json{{"id", ++id}, {"method", "is_connected"}}.dump());
            return result_of(id) == Json::parse(R"({"connected":false})");
        },
        20s));
    // The restore run has started, and it is held for 3 s.
    ASSERT_TRUE(eventually([&] { return file_lines(restores).size() == 1; }, 10s));

    // This connect lands while the restore run is still held.
    send_connect(50, {{"link", kLink}, {"mode", "selected"}});
    EXPECT_EQ(result_of(50), kOk);
    ASSERT_TRUE(eventually([&] { return vpn_log_lines_like("🛑").size() == 1; }, 20s));
    std::this_thread::sleep_for(300ms); // the moment in which a crash event would follow
    sync_keeping_events(60);

    // No "disconnected" at all: the crash's event never follows the new "connected".
    EXPECT_EQ(events_, (std::vector<Json>{kConnecting, kConnected, kConnecting, kConnected}));
    EXPECT_EQ(vpn_log_lines_like("имена системы возвращены").size(), 1u);
    EXPECT_TRUE(vpn_log_lines_like("Завершено осиротевших ядер").empty())
        << "the restore run was ended as an orphan";
    send(R"({"id":61,"method":"is_connected"})");
    EXPECT_EQ(result_of(61), Json::parse(R"({"connected":true})"));
}

TEST_F(Reload, CrashesRacingReloadsAndDisconnectsLeaveEveryRequestAnswered) {
    // Engines that die moments after their start, while reloads and stops run into them.
    env_.set("KEST_DOUBLE_EXIT_AFTER_MS", "30");
    env_.set("KEST_DOUBLE_RESTORE_RECORD", data_.join("restores.txt"));
    start_core();
    std::vector<std::uint64_t> ids;
    // Ids are 10*round+1 to +4, so round 0 uses 1–4 and round 11 uses 111–114, all clear of
    // 1000–1002.
    for (std::uint64_t round = 0; round < 12; ++round) {
        std::uint64_t id = 10 * round + 1;
        send_connect(id, {{"link", kLink}});
        send_connect(id + 1, {{"link", kLink}, {"sites", {"example.org"}}, {"reload", true}});
        // The pause cycles through 0, 40, 80 and 120 ms, shifting where each 30 ms crash falls
        // among the requests.
        std::this_thread::sleep_for(std::chrono::milliseconds(40 * (round % 4)));
        send(Json{{"id", id + 2}, {"method", "is_connected"}}.dump());
        send(Json{{"id", id + 3}, {"method", "disconnect"}}.dump());
        ids.insert(ids.end(), {id, id + 1, id + 2, id + 3});
    }
    // Only that each request was answered is checked, since which of them succeed depends on the
    // race.
    auto results = results_of(ids);
    EXPECT_EQ(results.size(), ids.size());
    for (std::uint64_t id : ids)
        EXPECT_TRUE(results.count(id)) << "no answer to " << id;
    // After the rounds a disconnect must still succeed, whatever state they left behind.
    send(R"({"id":1000,"method":"disconnect"})");
    EXPECT_EQ(result_of(1000), Json::parse(R"({"ok":true})"));
    send(R"({"id":1001,"method":"is_connected"})");
    EXPECT_EQ(result_of(1001), Json::parse(R"({"connected":false})"));
    shut_down(1002);
    // Every line on stdout must parse, even across the crashes.
    for (const std::string& line : core().stdout_lines())
        EXPECT_FALSE(Json::parse(line, nullptr, false).is_discarded()) << line;
}

} // namespace
} // namespace kest::testing
