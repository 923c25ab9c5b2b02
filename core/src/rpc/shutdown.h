#pragma once
// The one way the core ends: tear the tunnel down (at most 5 s from the road out), then exit
// with code 0.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "rpc/app_state.h"

namespace kest::rpc {

// The first caller runs the shutdown and does not return; a later caller returns at once. The
// limit counts from the road out's beginning, which this begins when no road has. arrival
// numbers the teardown's disconnect; a new number when none is given.
void shutdown_once(const std::shared_ptr<AppState>& state,
                   std::optional<std::uint64_t> arrival = std::nullopt);

// For the request loop the moment it reads a "shutdown", once it has begun the road out: starts
// the shutdown on a thread of its own, numbered as that line; false when the system refuses the
// thread, and then the loop's own call of shutdown_once runs it.
bool begin_shutdown(const std::shared_ptr<AppState>& state, std::uint64_t arrival);

// For a later caller that must not go on (main, whose return would end the process): waits
// while the shutdown that came first runs to its end, which ends the process.
[[noreturn]] void await_running_shutdown();

// Exits with code 0 after ending the children the core started and letting the lines on their
// way reach the front end, the answers of the requests read before among them. The children it
// still waits on (an engine before its report, a system tool) are ended at once, every other
// engine still running at engines_deadline; then a teardown still running gets what is left of
// the time to finish (wait_for_teardown waits for it until the time it is given), and the lines
// on their way a short while more. Nothing here is waited for past give_up, and the process is
// gone by then, the system's own pause on its way out included, so the core always exits in
// time, whatever the front end does with its pipes.
[[noreturn]] void
exit_core(AppState& state, std::chrono::steady_clock::time_point engines_deadline,
          std::chrono::steady_clock::time_point give_up,
          const std::function<void(std::chrono::steady_clock::time_point)>& wait_for_teardown = {});

} // namespace kest::rpc
