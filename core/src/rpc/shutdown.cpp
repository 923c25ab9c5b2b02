#include "rpc/shutdown.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "base/detached_thread.h"
#include "platform/exit.h"
#include "rpc/teardown_news.h"
#include "rpc/texts.h"
#include "util/log.h"
#include "vpn/engine/child_list.h"

namespace kest::rpc {
namespace {

using Clock = std::chrono::steady_clock;

// What the lines still on their way get at least, also when the exit comes at the limit.
constexpr auto kLastLines = std::chrono::milliseconds(250);

void teardown_worker(std::shared_ptr<vpn::VpnController> controller, std::uint64_t arrival,
                     TeardownNews::Sender done) {
    try {
        (void)vpn::submit_disconnect(controller, arrival);
    } catch (...) {
        // No worker could be started: dropping the sender tells the waiting side the teardown
        // ended early, which it logs before exiting like after a time-out.
        return;
    }
    (void)done.send(TornDown{Clock::now()});
}

void shutdown_thread(std::shared_ptr<AppState> state, std::uint64_t arrival) {
    shutdown_once(state, arrival);
}

} // namespace

void shutdown_once(const std::shared_ptr<AppState>& state, std::optional<std::uint64_t> arrival) {
    state->road_out.begin();
    bool first = false;
    std::call_once(state->shutdown_guard, [&] { first = true; });
    if (!first)
        return;
    state->stop_requested.store(true);

    const auto limit = state->road_out.limit();
    const auto give_up = state->road_out.give_up();
    auto [sender, receiver] = TeardownNews::make();
    // Newer than every request read before the road out: a connect whose thread is still on its
    // way to the controller must not bring the tunnel up behind the teardown.
    const std::uint64_t number = arrival.value_or(state->take_arrival_number());
    if (!start_detached(teardown_worker, state->controller, number, std::move(sender))) {
        // No thread for the teardown: nothing would ask the engine to stop, so it is ended at
        // once with the rest.
        exit_core(*state, Clock::now(), give_up);
    }
    if (torn_down_in_time(receiver, limit)) {
        // Also the limit of every engine still running at the exit, among them one handed to
        // the reaper: nothing would end it once the core has gone.
        exit_core(*state, limit, give_up);
    }
    post_log_line(LogTag::Core, kTeardownTimedOut);
    // The teardown waits on an engine or a tool, which the exit ends now: its clean-up and its
    // event get the second past the limit.
    exit_core(*state, limit, give_up,
              [&news = receiver](Clock::time_point until) { (void)news.recv_until(until); });
}

bool begin_shutdown(const std::shared_ptr<AppState>& state, std::uint64_t arrival) {
    return start_detached(shutdown_thread, state, arrival).has_value();
}

void await_running_shutdown() {
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

void exit_core(AppState& state, Clock::time_point engines_deadline, Clock::time_point give_up,
               const std::function<void(Clock::time_point)>& wait_for_teardown) {
    // The exit's own pause, where the system has one, is inside the bound too: every wait here
    // ends that much earlier, so that the process is gone by give_up.
    give_up -= platform::exit_pause();
    // What the children and the teardown say last still gets its short while for the lines.
    const auto last_lines_from = give_up - kLastLines;
    vpn::end_children_for_exit(engines_deadline, last_lines_from);
    if (wait_for_teardown)
        wait_for_teardown(last_lines_from);
    // A front end that has stopped reading, or a request still running, holds the lines back
    // until the limit, no longer; the lines of the last moment still get a short while.
    const auto lines_deadline =
        std::min(give_up, std::max(engines_deadline, Clock::now() + kLastLines));
    (void)state.unwritten_lines->wait_until_written(lines_deadline);
    (void)wait_for_posted_log_lines(lines_deadline);
    // Taken for good: a line that is being written now is finished first, and no later one
    // begins. A writer held by a front end that does not read keeps it, and the exit goes.
    (void)state.output_lock.try_lock_until(lines_deadline);
    platform::exit_process(0);
}

} // namespace kest::rpc
