// Faults around the engine and the core's own streams, seen from the front end: engines that
// die at awkward moments or write what no reader expects, a front end that stops reading, an
// input that ends mid-connect, a data folder that cannot be written, a device tool that hangs.
// Each case names what the front end gets.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "connect_fixture.h"
#include "platform/admin.h"
#include "platform/fs.h"
#include "platform/net.h"
#include "platform/process_terminate.h"
#include "support/bin_dir.h"
#include "support/eventually.h"
#include "support/file_lines.h"
#include "support/process_running.h"
#include "support/program_copy.h"
#include "support/wine.h"

namespace kest::testing {
namespace {

using Clock = std::chrono::steady_clock;

const Json kOk = Json::parse(R"({"foreign_proxy":"","ok":true})");
const Json kDown = Json::parse(R"({"down":0,"ok":false,"up":0})");
const std::string kNoReport = "движок завершился, не отчитавшись о результате";
const Json kNoReportReply =
    Json{{"error", kNoReport}, {"ok", false}, {"toast_key", "err_tunnel_failed"}};
const Json kNoReportEvent =
    Json{{"event", "state"}, {"msg", "❌ " + kNoReport}, {"state", "disconnected"}};
const std::string kRetry =
    "[vpn] ⚠️ туннель не поднялся — убираемся и "
    "пробуем ещё раз...";
const std::string kKilled = "[vpn] движок не завершился за отведённое время — убиваем";
const std::string kTunnelUp = "[vpn] ✅ Туннель Kest успешно поднят.";
const std::string kNetworkRestored = "[vpn] ✅ Настройки сети успешно восстановлены.";
const std::string kTeardownTimedOut = "[core] демонтаж туннеля не уложился в 5с — выходим";
const std::string kToolEnded =
    "[vpn] ⚠️ pnputil: программа не завершилась за 60 с и была "
    "остановлена";
const std::string kReloadWithoutReport = "[vpn] замена конфига не удалась (движок не отчитался о "
                                         "перезагрузке) — поднимаем туннель заново";

// Selected mode with a site: no tunnel probe goes out, however long the session lasts.
Json tunnel_params(bool reload = false) {
    Json params = {{"link", kLink}, {"mode", "selected"}, {"sites", {"example.com"}}};
    if (reload)
        params["reload"] = true;
    return params;
}

bool process_ends_within(std::uint32_t pid, std::chrono::milliseconds timeout) {
    return eventually([pid] { return !process_running(pid); }, timeout);
}

class Fault : public Connect {
protected:
    // A front end that has stopped reading the core's output, with the pipe full of answers.
    void fill_the_unread_output() {
        const std::string method(30 * 1024, 'm'); // each answer names it: 30 KiB a line
        core().pause_stdout();
        for (int id = 10; id < 18; ++id)
            send(Json{{"id", id}, {"method", method}}.dump());
    }

    // The exit let no line go half-written.
    void expect_whole_lines() {
        for (const std::string& line : core().stdout_lines())
            EXPECT_TRUE(Json::parse(line, nullptr, false).is_object())
                << "a line cut short: " << line.substr(0, 100);
    }

    // The log without time stamps. Some lines here are megabytes long: no regular expression
    // goes over them.
    std::vector<std::string> log_lines() {
        std::vector<std::string> out;
        for (const std::string& line : core().stderr_lines()) {
            bool stamped = line.size() >= 9 && line[2] == ':' && line[5] == ':' && line[8] == ' ';
            EXPECT_TRUE(stamped) << line.substr(0, 200);
            out.push_back(stamped ? line.substr(9) : line);
        }
        return out;
    }

    std::vector<std::string> log_starting(const std::string& head) {
        std::vector<std::string> out;
        for (std::string& line : log_lines())
            if (line.starts_with(head))
                out.push_back(std::move(line));
        return out;
    }

    bool logged(const std::string& line) {
        auto lines = log_lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // The lines of a retry, whichever the reason.
    std::vector<std::string> retries() {
        std::vector<std::string> out;
        for (std::string& line : log_starting("[vpn] ⚠️"))
            if (line.find("пробуем ещё раз") != std::string::npos)
                out.push_back(std::move(line));
        return out;
    }

    // Waits until the log holds a line that begins with head and ends with tail; the log
    // travels apart from the answers, and a line of megabytes takes its time.
    bool wait_for_log(const std::string& head, const std::string& tail = "",
                      std::chrono::milliseconds timeout = 60s) {
        auto deadline = Clock::now() + timeout;
        for (;;) {
            for (const std::string& line : log_starting(head))
                if (line.ends_with(tail))
                    return true;
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(50ms);
        }
    }

    // The engine processes started so far, as the double counted them.
    std::vector<std::uint32_t> engine_pids() {
        std::vector<std::uint32_t> pids;
        for (const std::string& line : file_lines(data_.join("starts.txt")))
            pids.push_back(static_cast<std::uint32_t>(std::stoul(line)));
        return pids;
    }

    // The core exits with 0 within its 5 s teardown limit, counted from since.
    void expect_exit_at_limit(Clock::time_point since) {
        EXPECT_EQ(core().wait_exit(10s), 0);
        EXPECT_LT(Clock::now() - since, 8s) << "5 s limit, with slack";
    }

    void expect_no_engine_left() {
        for (std::uint32_t pid : engine_pids())
            EXPECT_TRUE(process_ends_within(pid, 10s)) << "engine " << pid << " still runs";
    }

    // Every event of the session, once the core has ended, without the shutdown's own (which
    // shut_down checks).
    std::vector<Json> events_before_shutdown() {
        std::vector<Json> out;
        for (const std::string& line : core().stdout_lines()) {
            Json j = Json::parse(line, nullptr, false);
            EXPECT_FALSE(j.is_discarded()) << line;
            if (j.is_object() && j.contains("event"))
                out.push_back(j);
        }
        if (!out.empty() && out.back() == kRestored)
            out.pop_back();
        return out;
    }

    std::uint64_t rss(std::uint64_t id) {
        send(Json{{"id", id}, {"method", "memstats"}}.dump());
        return result_of(id).value("rss", std::uint64_t(0));
    }

    // The core exits with 0, having answered, and the teardown's event, the last state, has
    // reached the front end before.
    void shut_down(std::uint64_t id) {
        Connect::shut_down(id);
        expect_last_state(kRestored);
    }

    // The state events among the lines the core wrote, once it has ended.
    std::vector<Json> state_events() {
        std::vector<Json> out;
        for (const std::string& line : core().stdout_lines()) {
            Json j = Json::parse(line, nullptr, false);
            if (j.is_object() && j.value("event", "") == "state")
                out.push_back(j);
        }
        return out;
    }

    // The result of the request with this id among the lines the core wrote, once it has ended;
    // null when it got no answer.
    Json written_result(std::uint64_t id) {
        for (const std::string& line : core().stdout_lines()) {
            Json j = Json::parse(line, nullptr, false);
            if (j.is_object() && j.value("id", ~id) == id)
                return j.value("result", Json());
        }
        return nullptr;
    }

    // The shutdown's answer and the teardown's event may come in either order; no state
    // follows the teardown's.
    void expect_last_state(const Json& expected) {
        auto states = state_events();
        ASSERT_FALSE(states.empty());
        EXPECT_EQ(states.back(), expected);
    }
};

// The engine dies before its start report. The start is tried once more; the front end gets
// the reply of the second start, and one failure event only when that one fails too.
TEST_F(Fault, AnEngineDyingBeforeItsReportIsStartedOnceMore) {
    struct Case {
        const char* what;
        const char* exiting_starts;
        Json reply;
        std::vector<Json> events;
    } cases[] = {
        {"every start dies: the error, and one failure event",
         "",
         kNoReportReply,
         {kConnecting, kNoReportEvent}},
        {"only the first start dies: the tunnel comes up", "1", kOk, {kConnecting, kConnected}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events_.clear();
        (void)platform::remove_file(data_.join("starts.txt"));
        ScopedEnv env;
        env.set("KEST_DOUBLE_START", "exit");
        env.set("KEST_DOUBLE_EXITING_STARTS", std::string(c.exiting_starts));
        start_core();
        send_connect(1, tunnel_params());
        EXPECT_EQ(result_of(1), c.reply);
        EXPECT_EQ(engine_starts(), 2u);
        shut_down(2);
        EXPECT_EQ(events_before_shutdown(), c.events);
        EXPECT_EQ(retries(), std::vector<std::string>{kRetry});
        expect_no_engine_left();
    }
}

// A newer command already waiting when the engine dies: no second start, the connect gets its
// error without an event, and the newer command runs.
TEST_F(Fault, AnEngineDyingBeforeItsReportIsNotRetriedWhileANewerCommandWaits) {
    std::string gate = data_.join("release-report");
    env_.set("KEST_DOUBLE_START", "exit");
    env_.set("KEST_DOUBLE_REPORT_GATE", gate);
    start_core();
    send_connect(1, tunnel_params());
    wait_for_engine_starts(1);
    disconnect_behind_the_start(2, gate);
    EXPECT_EQ(result_of(1), kNoReportReply);
    EXPECT_EQ(result_of(2), Json::parse(R"({"ok":true})"));
    EXPECT_EQ(events(2), (std::vector<Json>{kConnecting, kRestored}));
    EXPECT_EQ(engine_starts(), 1u);
    EXPECT_TRUE(retries().empty());
    expect_no_engine_left();
}

// The engine dies while it reloads. The reload falls back to a full connect: the front end
// gets "ok", the events of a connect, and the tunnel works.
TEST_F(Fault, AnEngineDyingDuringAReloadIsReplacedByAFreshStart) {
    struct Case {
        const char* what;
        const char* reload;
    } cases[] = {
        {"exits without a word", "exit"},
        {"exits half way through its answer", "cut"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events_.clear();
        (void)platform::remove_file(data_.join("starts.txt"));
        ScopedEnv env;
        env.set("KEST_DOUBLE_RELOAD", c.reload);
        env.set("KEST_DOUBLE_CONNECTIONS_BODY", R"({"downloadTotal":7,"uploadTotal":8})");
        start_core();
        send_connect(1, tunnel_params());
        ASSERT_EQ(result_of(1), kOk);
        send_connect(2, tunnel_params(true));
        EXPECT_EQ(result_of(2), kOk);
        EXPECT_EQ(events(4), (std::vector<Json>{kConnecting, kConnected, kConnecting, kConnected}));
        EXPECT_EQ(engine_starts(), 2u);
        send(R"({"id":3,"method":"traffic"})");
        EXPECT_EQ(result_of(3), Json::parse(R"({"down":7,"ok":true,"up":8})"));
        shut_down(4);
        EXPECT_EQ(log_starting("[vpn] замена конфига"),
                  std::vector<std::string>{kReloadWithoutReport});
        EXPECT_EQ(events_before_shutdown().size(), 4u) << "no crash event";
        expect_no_engine_left();
    }
}

// The engine dies while it is being stopped. The disconnect answers "ok" before the 5 s the
// core gives a stopping engine, and the network-restored event follows.
TEST_F(Fault, AnEngineDyingWhileStoppedLetsTheDisconnectEndAtOnce) {
    struct Case {
        const char* what;
        const char* on_close;
        std::string engine_line;
    } cases[] = {
        {"exits without the stopped line", "exit",
         "[engine] vuvezozire: input closed, exiting without a word"},
        {"crashes half way through the stopped line", "crash",
         "[engine] vuvezozire: crashing while stopping"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events_.clear();
        (void)platform::remove_file(data_.join("starts.txt"));
        ScopedEnv env("KEST_DOUBLE_ON_CLOSE", c.on_close);
        start_core();
        send_connect(1, tunnel_params());
        ASSERT_EQ(result_of(1), kOk);
        auto asked = Clock::now();
        send(R"({"id":2,"method":"disconnect"})");
        EXPECT_EQ(result_of(2, 10s), Json::parse(R"({"ok":true})"));
        EXPECT_LT(Clock::now() - asked, 5s) << "the stop waited for the kill deadline";
        EXPECT_EQ(events(3), (std::vector<Json>{kConnecting, kConnected, kRestored}));
        send(R"({"id":3,"method":"is_connected"})");
        EXPECT_EQ(result_of(3), Json::parse(R"({"connected":false})"));
        EXPECT_TRUE(wait_for_log(c.engine_line));
        shut_down(4);
        EXPECT_FALSE(logged(kKilled));
        expect_no_engine_left();
    }
}

// An engine writing a 10 MiB run of bytes without a line end; the next line it writes on
// that stream continues the run. The core neither hangs nor crashes, keeps answering, and keeps
// no copy of the run once the tunnel is down.
TEST_F(Fault, ALongLineFromTheEngineCostsOnlyThatLine) {
    const std::size_t run = 10 * 1024 * 1024;
    struct Case {
        const char* what;
        const char* place;
        Json reply;
        std::vector<Json> connect_events;
        std::size_t starts;
        std::size_t unreadable_reports; // logged, one per swallowed report
        bool reload_falls_back;         // the reload's answer continues the run
    } cases[] = {
        {"on stdout before the report, which it swallows: the start fails, twice",
         "stdout",
         kNoReportReply,
         {kConnecting, kNoReportEvent},
         2,
         2,
         false},
        {"on stderr before the report: the tunnel comes up, the log gets one long line",
         "stderr",
         kOk,
         {kConnecting, kConnected},
         1,
         0,
         false},
        {"on stdout after the report: up, and a reload starts the tunnel anew",
         "stdout-late",
         kOk,
         {kConnecting, kConnected},
         1,
         1,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events_.clear();
        (void)platform::remove_file(data_.join("starts.txt"));
        ScopedEnv env("KEST_DOUBLE_LONG_LINE", c.place);
        env.set("KEST_DOUBLE_LONG_LINE_BYTES", std::to_string(run));
        start_core();
        std::uint64_t before = rss(1);
        send_connect(2, tunnel_params());
        EXPECT_EQ(result_of(2), c.reply);
        EXPECT_EQ(events(c.connect_events.size()), c.connect_events);
        EXPECT_EQ(engine_starts(), c.starts);
        sync(3);
        if (std::string(c.place) == "stderr") {
            // The run and the line that ends it, logged as one line. Waited for: the core's
            // exit would cut a log line still on its way.
            EXPECT_TRUE(wait_for_log("[engine] xxxx", "xvuvezozire: tunnel up"));
            EXPECT_EQ(log_starting("[engine] xxxx").size(), 1u);
        }
        if (c.reload_falls_back) {
            send_connect(4, tunnel_params(true));
            EXPECT_EQ(result_of(4), kOk);
            EXPECT_EQ(events(4),
                      (std::vector<Json>{kConnecting, kConnected, kConnecting, kConnected}));
            // The log travels apart from the answers: waited for, then checked whole.
            EXPECT_TRUE(wait_for_log(kReloadWithoutReport));
            EXPECT_EQ(log_starting("[vpn] замена конфига"),
                      std::vector<std::string>{kReloadWithoutReport});
        }
        send(R"({"id":5,"method":"disconnect"})");
        EXPECT_EQ(result_of(5), Json::parse(R"({"ok":true})"));
#ifdef _WIN32
        // Blocks this large go back to the system when freed. (glibc keeps them in the arenas
        // of the ended reader threads, so natively the working set cannot tell.) A reader may
        // still be finishing with the stopped engine's last bytes for a moment.
        std::uint64_t after = rss(6);
        for (std::uint64_t id = 100; after >= before + run * 3 / 4 && id < 200; ++id) {
            std::this_thread::sleep_for(100ms);
            after = rss(id);
        }
        EXPECT_LT(after, before + run * 3 / 4) << "a copy of the run is kept";
#else
        (void)before;
#endif
        shut_down(7);
        EXPECT_EQ(log_starting("[vpn] движок отдал неразборчивый отчёт").size(),
                  c.unreadable_reports);
        EXPECT_FALSE(logged(kKilled));
        expect_no_engine_left();
    }
}

// Bytes that are not UTF-8 on the engine's output or log: the core stops reading that
// stream there.
TEST_F(Fault, InvalidUtf8FromTheEngineEndsTheReadingOfThatStream) {
    struct Case {
        const char* what;
        const char* place;
        Json reply;
        std::vector<Json> connect_events;
        std::size_t starts;
    } cases[] = {
        {"on stdout before the report: the report is never read, the start fails twice",
         "stdout",
         kNoReportReply,
         {kConnecting, kNoReportEvent},
         2},
        {"on stderr: the tunnel comes up, the engine's later log lines are not logged",
         "stderr",
         kOk,
         {kConnecting, kConnected},
         1},
        {"on stdout after the report: up, and a reload starts the tunnel anew",
         "stdout-late",
         kOk,
         {kConnecting, kConnected},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events_.clear();
        (void)platform::remove_file(data_.join("starts.txt"));
        ScopedEnv env("KEST_DOUBLE_BAD_UTF8", c.place);
        env.set("KEST_DOUBLE_CONNECTIONS_BODY", R"({"downloadTotal":7,"uploadTotal":8})");
        start_core();
        send_connect(1, tunnel_params());
        EXPECT_EQ(result_of(1), c.reply);
        EXPECT_EQ(events(c.connect_events.size()), c.connect_events);
        EXPECT_EQ(engine_starts(), c.starts);
        if (c.reply == kOk) {
            send(R"({"id":2,"method":"traffic"})");
            EXPECT_EQ(result_of(2), Json::parse(R"({"down":7,"ok":true,"up":8})"));
            send_connect(3, tunnel_params(true));
            EXPECT_EQ(result_of(3), kOk);
            bool stdout_stopped = std::string(c.place) == "stdout-late";
            EXPECT_EQ(events(stdout_stopped ? 4 : 3).back(), kConnected);
            EXPECT_EQ(engine_starts(), stdout_stopped ? 2u : 1u);
            EXPECT_EQ(log_starting(kReloadWithoutReport).size(), stdout_stopped ? 1u : 0u);
        }
        send(R"({"id":4,"method":"disconnect"})");
        EXPECT_EQ(result_of(4), Json::parse(R"({"ok":true})"));
        const std::string stopping = "[engine] vuvezozire: input closed, stopping";
        bool log_stopped = std::string(c.place) == "stderr";
        if (!log_stopped) {
            EXPECT_TRUE(wait_for_log(stopping));
        }
        shut_down(5);
        for (const std::string& line : log_lines())
            EXPECT_EQ(line.find("is no character"), std::string::npos) << "logged: " << line;
        EXPECT_EQ(logged("[engine] vuvezozire: tunnel up"), !log_stopped);
        EXPECT_EQ(logged(stopping), !log_stopped);
        EXPECT_FALSE(logged(kKilled));
        expect_no_engine_left();
    }
}

// The front end closes its end of the core's output while events flow. Answers and events
// are lost; the core reads on, runs its commands, and ends with 0 when told or when its input
// ends.
TEST_F(Fault, AClosedOutputLosesTheLinesButNotTheCore) {
    for (bool by_request : {true, false}) {
        SCOPED_TRACE(by_request ? "shutdown request" : "end of input");
        (void)platform::remove_file(data_.join("starts.txt"));
        start_core();
        sync(1);
        core().close_stdout_after_next_read();
        send_connect(2, tunnel_params());
        for (int i = 0; i < 100; ++i)
            send(Json{{"id", 100 + i}, {"method", "is_connected"}}.dump());
        ASSERT_TRUE(wait_for_log(kTunnelUp));
        send(R"({"id":3,"method":"disconnect"})");
        ASSERT_TRUE(wait_for_log(kNetworkRestored));
        EXPECT_TRUE(wait_for_log("[engine] vuvezozire: input closed, stopping"));
        send("still reading");
        ASSERT_TRUE(wait_for_log("[rpc] неразобранный запрос: "));
        if (by_request)
            send(R"({"id":4,"method":"shutdown"})");
        else
            core().close_stdin();
        EXPECT_EQ(core().wait_exit(10s), 0);
        EXPECT_TRUE(core().stdout_closed());
        EXPECT_EQ(engine_starts(), 1u);
        EXPECT_TRUE(log_starting("[core] ").empty());
        expect_no_engine_left();
    }
}

// A front end busy elsewhere while the core quits: the answers the core has for it wait in the
// full pipe, and the teardown's event behind them. When it reads again before the limit, every
// one of them arrives before the exit; when it never does, the core exits at its limit all the
// same.
TEST_F(Fault, AFrontEndThatStopsReadingGetsItsLinesOrTheExitAtTheLimit) {
    const std::string method(100 * 1024, 'm'); // each answer names it: 100 KiB a line
    for (bool reads_again : {true, false}) {
        SCOPED_TRACE(reads_again ? "reads again after a second" : "never reads again");
        start_core();
        sync(1);
        core().pause_stdout();
        for (int id = 10; id < 15; ++id)
            send(Json{{"id", id}, {"method", method}}.dump());
        core().close_stdin();
        auto closed = Clock::now();
        if (reads_again) {
            std::this_thread::sleep_for(1s);
            core().resume_stdout();
        }
        EXPECT_EQ(core().wait_exit(15s), 0);
        EXPECT_LT(Clock::now() - closed, 8s) << "5 s limit, with slack";
        if (!reads_again)
            continue;
        std::vector<std::uint64_t> answered;
        bool restored = false;
        for (const std::string& line : core().stdout_lines()) {
            Json j = Json::parse(line, nullptr, false);
            ASSERT_TRUE(j.is_object()) << "a line cut short: " << line.substr(0, 100);
            if (j == kRestored)
                restored = true;
            else if (j.value("error", "") == "неизвестный метод: " + method)
                answered.push_back(j.value("id", std::uint64_t(0)));
        }
        std::sort(answered.begin(), answered.end());
        EXPECT_EQ(answered, (std::vector<std::uint64_t>{10, 11, 12, 13, 14}));
        EXPECT_TRUE(restored);
    }
}

// The input ends while a connect waits for the engine's report. The core exits with 0 at its 5 s
// teardown limit, having ended the engine and answered the connect, and an engine that watches
// its input ends with the core.
TEST_F(Fault, EndOfInputDuringAStartEndsTheCoreAtItsLimit) {
    env_.set("KEST_DOUBLE_START", "hang");
    start_core();
    send_connect(1, tunnel_params());
    wait_for_engine_starts(1);
    auto closed = Clock::now();
    core().close_stdin();
    expect_exit_at_limit(closed);
    EXPECT_EQ(events_before_shutdown(), std::vector<Json>{kConnecting});
    // The exit ends the starting engine at the limit; the connect, read before the road out, is
    // still answered, with the end of its engine.
    EXPECT_EQ(written_result(1), kNoReportReply);
    EXPECT_TRUE(logged(kTeardownTimedOut));
    expect_no_engine_left();
}

// The same with an engine that reads nothing while it prepares its report: nothing would ever
// end it, so the core ends it on its way out.
TEST_F(Fault, EndOfInputDuringAStartEndsAnEngineThatIsNotListening) {
    std::string gate = data_.join("release-report");
    env_.set("KEST_DOUBLE_REPORT_GATE", gate);
    start_core();
    send_connect(1, tunnel_params());
    wait_for_engine_starts(1);
    auto closed = Clock::now();
    core().close_stdin();
    expect_exit_at_limit(closed);
    expect_no_engine_left();
    // Whatever the outcome, the double is let go before its folder goes: its report finds no
    // reader and it ends.
    ASSERT_TRUE(platform::write_file(gate, "go"));
    for (std::uint32_t pid : engine_pids())
        (void)process_ends_within(pid, 10s);
}

// The roads out of a core with a tunnel up, among them the way a front end quits: "shutdown",
// then its end of the core's input closes a moment later.
struct RoadOut {
    const char* what;
    std::string bytes;                                    // written once the tunnel is up
    std::optional<std::chrono::milliseconds> close_after; // then the input ends this much later
    bool once_stopping = false; // ... or only once the teardown is stopping the engine
};

const std::string kShutdownLine = R"({"id":2,"method":"shutdown"})"
                                  "\n";
const RoadOut kRoadsOut[] = {
    {"shutdown request", kShutdownLine, std::nullopt},
    {"end of input", "", 0ms},
    {"line that is not UTF-8", "\xff\xfe\n", std::nullopt},
    {"shutdown, the end of input at once", kShutdownLine, 0ms},
    {"shutdown, the end of input 10 ms later", kShutdownLine, 10ms},
    {"shutdown, the end of input 50 ms later", kShutdownLine, 50ms},
    {"shutdown, the end of input 300 ms later", kShutdownLine, 300ms},
    {"shutdown, the end of input once the engine is stopping", kShutdownLine, std::nullopt, true},
};

class FaultRoadOut : public Fault {
protected:
    // Connects, then takes the road; the moment it was taken.
    Clock::time_point connect_and_leave(const RoadOut& road) {
        (void)platform::remove_file(data_.join("starts.txt"));
        start_core();
        send_connect(1, tunnel_params());
        EXPECT_EQ(result_of(1), kOk);
        auto taken = Clock::now();
        if (!road.bytes.empty()) {
            EXPECT_TRUE(core().write(road.bytes));
        }
        if (road.once_stopping) {
            EXPECT_TRUE(wait_for_log("[engine] vuvezozire: input closed"));
            core().close_stdin();
        } else if (road.close_after) {
            std::this_thread::sleep_for(*road.close_after);
            core().close_stdin();
        }
        return taken;
    }

    void expect_shutdown_answered(const RoadOut& road) {
        if (road.bytes == kShutdownLine)
            Connect::expect_shutdown_answered(2);
    }
};

// Whatever comes after the first road out, and however soon, the teardown that road started
// runs to its end: an engine that takes 800 ms to leave after its input has closed leaves on
// its own, the network-restored event reaches the front end, and the core exits with 0 right
// after, well before its limit.
TEST_F(FaultRoadOut, AnEngineThatTakesItsTimeLeavesOnItsOwnOnEveryRoadOut) {
    const std::string left = data_.join("left.txt");
    env_.set("KEST_DOUBLE_LINGER_MS", "800");
    env_.set("KEST_DOUBLE_LEFT", left);
    for (const RoadOut& road : kRoadsOut) {
        SCOPED_TRACE(road.what);
        (void)platform::remove_file(left);
        auto taken = connect_and_leave(road);
        EXPECT_EQ(core().wait_exit(15s), 0);
        auto took = Clock::now() - taken;
        EXPECT_EQ(file_lines(left).size(), 1u) << "the engine did not leave on its own";
        EXPECT_EQ(engine_pids().size(), 1u);
        EXPECT_EQ(file_lines(left), std::vector<std::string>{std::to_string(engine_pids().at(0))});
        EXPECT_FALSE(logged(kKilled));
        EXPECT_FALSE(logged(kTeardownTimedOut));
        EXPECT_LT(took, 4s) << "held to the limit";
        expect_last_state(kRestored);
        expect_shutdown_answered(road);
    }
}

// An engine that ignores its closed input, on the same roads. The engine stop inside the
// teardown gives it 5 s that begin a moment after the shutdown's own and would end after the
// core had gone, so the shutdown's limit ends the engine as that stop would: once, logged once,
// and nothing is left running once the core has exited.
TEST_F(FaultRoadOut, AnEngineIgnoringItsStopEndsWithTheCoreOnEveryRoadOut) {
    env_.set("KEST_DOUBLE_ON_CLOSE", "ignore");
    for (const RoadOut& road : kRoadsOut) {
        SCOPED_TRACE(road.what);
        auto taken = connect_and_leave(road);
        EXPECT_EQ(core().wait_exit(15s), 0);
        auto took = Clock::now() - taken;
        for (std::uint32_t pid : engine_pids())
            EXPECT_FALSE(process_running(pid)) << "engine " << pid << " outlived the core";
        EXPECT_EQ(log_starting(kKilled).size(), 1u);
        EXPECT_TRUE(logged(kTeardownTimedOut));
        EXPECT_GE(took, 4s);
        EXPECT_LT(took, 8s) << "5 s limit, with slack";
        // Freed by the end of its engine, the teardown cleans up and reports within the second
        // past the limit.
        expect_last_state(kRestored);
        expect_shutdown_answered(road);
    }
}

// The limit is the first road's: the end of input, seconds after "shutdown", finds it fixed. An
// engine that ignores its closed input is ended at the limit counted from the shutdown line, and
// the core exits within the second past it, well before a limit counted from the end of input
// (8 s after the shutdown line) could have come.
TEST_F(FaultRoadOut, ALaterRoadOutDoesNotMoveTheLimit) {
    env_.set("KEST_DOUBLE_ON_CLOSE", "ignore");
    const RoadOut road{"shutdown, the end of input 3 s later", kShutdownLine, 3s};
    auto taken = connect_and_leave(road);
    EXPECT_EQ(core().wait_exit(15s), 0);
    auto took = Clock::now() - taken;
    EXPECT_GE(took, 4s) << "the engine was not held to the limit";
    // 5 s and the second past it; the rest is slack for a loaded machine or a sanitizer.
    EXPECT_LT(took, 7200ms) << "the limit counted from the end of input";
    EXPECT_EQ(log_starting(kKilled).size(), 1u);
    EXPECT_TRUE(logged(kTeardownTimedOut));
    expect_last_state(kRestored);
    expect_shutdown_answered(road);
    expect_no_engine_left();
}

// A tunnel command read after "shutdown", however soon, is not run: the teardown's event is the
// last state the front end gets, no second engine starts, and the command gets no answer.
TEST_F(FaultRoadOut, ATunnelCommandAfterShutdownIsNotRun) {
    struct Case {
        const char* what;
        std::chrono::milliseconds gap;
        std::string request;
    } cases[] = {
        {"connect at once", 0ms,
         Json{{"id", 3}, {"method", "connect"}, {"params", tunnel_params()}}.dump()},
        {"connect 15 ms later", 15ms,
         Json{{"id", 3}, {"method", "connect"}, {"params", tunnel_params()}}.dump()},
        {"connect 50 ms later", 50ms,
         Json{{"id", 3}, {"method", "connect"}, {"params", tunnel_params()}}.dump()},
        {"live reload at once", 0ms,
         Json{{"id", 3}, {"method", "connect"}, {"params", tunnel_params(true)}}.dump()},
        {"disconnect at once", 0ms, R"({"id":3,"method":"disconnect"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        (void)platform::remove_file(data_.join("starts.txt"));
        start_core();
        send_connect(1, tunnel_params());
        ASSERT_EQ(result_of(1), kOk);
        ASSERT_TRUE(core().write(kShutdownLine));
        std::this_thread::sleep_for(c.gap);
        (void)core().write(c.request + "\n"); // the core may have gone already
        EXPECT_EQ(core().wait_exit(15s), 0);
        auto states = state_events();
        ASSERT_FALSE(states.empty());
        EXPECT_EQ(states.back(), kRestored);
        EXPECT_EQ(engine_starts(), 1u);
        EXPECT_EQ(written_result(3), nullptr);
        Connect::expect_shutdown_answered(2);
        expect_no_engine_left();
    }
}

// A front end that stops reading the core's output, with the pipe full of answers, then sends
// "shutdown" and leaves its end of the input open: the shutdown is under way from its read,
// whatever becomes of its answer, and the core exits within the limit and the second past it.
TEST_F(Fault, AShutdownWhoseAnswerCannotBeWrittenStillEndsTheCore) {
    start_core();
    send_connect(1, tunnel_params());
    ASSERT_EQ(result_of(1), kOk);
    fill_the_unread_output();
    auto asked = Clock::now();
    send(R"({"id":99,"method":"shutdown"})");
    EXPECT_EQ(core().wait_exit(15s), 0);
    EXPECT_LT(Clock::now() - asked, 7s) << "6 s, with slack";
    expect_whole_lines();
    EXPECT_FALSE(logged(kKilled)) << "the teardown stopped the engine in time";
    expect_no_engine_left();
}

// The same front end, and the system refuses every new thread from before the "shutdown" line
// until the core has gone: neither the shutdown nor its answer gets a thread of its own. The
// reading loop must not write the refusal's answer itself into the full pipe, which would hold
// the shutdown for as long as the front end does not read.
TEST_F(Fault, AShutdownReadWhileThreadsAreRefusedStillEndsTheCore) {
    const std::string shim = testing::bin_dir() + "/libthread_refusal.so";
    if (!platform::file_exists(shim))
        GTEST_SKIP() << "threads are refused through a preloaded library, which this build lacks";
    const std::string gate = data_.join("refuse-threads");
    const std::string refusals = data_.join("refused-threads.txt");
    env_.set("LD_PRELOAD", shim);
    env_.set("KEST_REFUSE_THREADS_WHILE", gate);
    env_.set("KEST_REFUSED_THREADS_LOG", refusals);
    start_core();
    fill_the_unread_output();
    std::this_thread::sleep_for(300ms); // the answers fill the pipe
    ASSERT_TRUE(platform::write_file(gate, ""));
    const auto asked = Clock::now();
    send(R"({"id":99,"method":"shutdown"})");
    EXPECT_EQ(core().wait_exit(15s), 0);
    EXPECT_LT(Clock::now() - asked, 7s) << "6 s, with slack";
    ASSERT_TRUE(platform::remove_file(gate));
    // Without a refusal the test would have shown nothing.
    EXPECT_FALSE(testing::file_lines(refusals).empty()) << "no thread was refused";
    expect_whole_lines();
}

// A front end that reads nothing of the log while the engine writes a long line to it: the log
// stalls, and with it every part of the core that logs, the teardown among them. Once a road out
// has begun the core exits all the same, within the limit and the second past it, and ends the
// engine on its way; the log's lines are lost.
TEST_F(Fault, ALogThatNobodyReadsDoesNotHoldTheExit) {
    env_.set("KEST_DOUBLE_LONG_LINE", "stderr");
    env_.set("KEST_DOUBLE_LONG_LINE_BYTES", std::to_string(4 * 1024 * 1024));
    for (bool by_request : {true, false}) {
        SCOPED_TRACE(by_request ? "shutdown request" : "end of input");
        (void)platform::remove_file(data_.join("starts.txt"));
        start_core();
        core().pause_stderr();
        send_connect(1, tunnel_params());
        wait_for_engine_starts(1);
        std::this_thread::sleep_for(500ms); // the long line on its way into the log
        auto taken = Clock::now();
        if (by_request)
            send(R"({"id":2,"method":"shutdown"})");
        else
            core().close_stdin();
        EXPECT_EQ(core().wait_exit(15s), 0);
        EXPECT_LT(Clock::now() - taken, 8s) << "6 s, with slack";
        if (by_request)
            Connect::expect_shutdown_answered(2);
        expect_no_engine_left();
    }
}

// The data folder cannot be made (APPDATA names a path below a regular file). The connect
// fails with the system's words, which its event puts after "Ошибка генерации конфига: ", and
// the toast of a failed tunnel (no engine rejected anything); no engine starts.
TEST_F(Fault, AnUnwritableDataFolderFailsTheConnectBeforeAnyStart) {
    const std::string blocker = data_.join("not-a-folder");
    ASSERT_TRUE(platform::write_file(blocker, "a file"));
    env_.set("APPDATA", blocker);
    start_core();
    send_connect(1, tunnel_params());
    Json reply = result_of(1);
    std::string error = reply.value("error", "");
    EXPECT_FALSE(error.empty()) << reply;
    EXPECT_EQ(reply, (Json{{"error", error}, {"ok", false}, {"toast_key", "err_tunnel_failed"}}));
    EXPECT_EQ(events(2),
              (std::vector<Json>{kConnecting, Json{{"event", "state"},
                                                   {"msg", "❌ Ошибка генерации конфига: " + error},
                                                   {"state", "disconnected"}}}));
    send(R"({"id":2,"method":"is_connected"})");
    EXPECT_EQ(result_of(2), Json::parse(R"({"connected":false})"));
    send(R"({"id":3,"method":"traffic"})");
    EXPECT_EQ(result_of(3), kDown);
    EXPECT_EQ(engine_starts(), 0u);
    auto left = platform::read_file(blocker);
    EXPECT_TRUE(left && *left == "a file");
    EXPECT_TRUE(retries().empty());
    shut_down(4);
}

// The device tool hangs in the clean-up before the first start. Only where the core runs
// the double: natively as root (the administrator), with "SystemRoot" from the environment.
// Under Wine every process gets SystemRoot reset to the prefix's own; the limit is checked on
// the clean-up itself there (CleanupOrphansWithTheDeviceTool.EndsAToolThatOutlivesItsTimeLimit).
class FaultDeviceTool : public Fault {
protected:
    void SetUp() override {
        if (running_under_wine())
            GTEST_SKIP() << "SystemRoot cannot be set for the core under Wine";
        if (!platform::is_administrator())
            GTEST_SKIP() << "the core runs the device tool only as the administrator";
        Fault::SetUp();
        copy_program("pnputil", root_.join("System32"), "pnputil");
        ASSERT_TRUE(platform::create_directories(root_.join("control")));
        ASSERT_TRUE(platform::write_file(root_.join("control", "enum_hang"), ""));
        env_.set("SystemRoot", root_.path());
        env_.set("KEST_PNPUTIL_DIR", root_.join("control"));
    }

    std::optional<std::uint32_t> tool_pid() {
        auto text = platform::read_file(root_.join("control", "pid.txt"));
        if (!text || text->empty()) // not yet, or caught between its creation and its write
            return std::nullopt;
        return static_cast<std::uint32_t>(std::stoul(*text));
    }

    std::uint32_t wait_for_tool() {
        for (int i = 0; i < 3000 && !tool_pid(); ++i)
            std::this_thread::sleep_for(10ms);
        return tool_pid().value_or(0);
    }

    TempDir root_;
};

// The connect waits out the tool's 60 s limit, answering other requests meanwhile, then the
// tunnel comes up.
TEST_F(FaultDeviceTool, AHangingToolDelaysTheConnectByItsLimit) {
    start_core();
    send_connect(1, tunnel_params());
    std::uint32_t tool = wait_for_tool();
    ASSERT_NE(tool, 0u);
    EXPECT_EQ(events(1), std::vector<Json>{kConnecting});
    sync(2);
    EXPECT_EQ(result_of(1, 120s), kOk);
    EXPECT_EQ(events(2).back(), kConnected);
    EXPECT_TRUE(logged(kToolEnded));
    EXPECT_FALSE(process_running(tool));
    shut_down(3);
}

// A shutdown while the tool hangs: the core exits with 0 at its 5 s limit and ends the tool.
TEST_F(FaultDeviceTool, AShutdownDuringAHangingToolEndsTheTool) {
    start_core();
    send_connect(1, tunnel_params());
    std::uint32_t tool = wait_for_tool();
    ASSERT_NE(tool, 0u);
    auto asked = Clock::now();
    send(R"({"id":2,"method":"shutdown"})");
    expect_exit_at_limit(asked);
    EXPECT_TRUE(process_ends_within(tool, 10s));
    if (process_running(tool)) // the double would hang on for good
        (void)platform::terminate_process(tool, 1);
}

} // namespace
} // namespace kest::testing
