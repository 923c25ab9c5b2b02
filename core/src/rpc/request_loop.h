#pragma once
// The main thread's loop: one request per line of standard input, each on its own thread.
#include <memory>

#include "rpc/app_state.h"
#include "rpc/request.h"

namespace kest::rpc {

// Returns when input ends, fails, delivers a line that is not UTF-8, or after a line once a
// shutdown has been requested.
void run_request_loop(const std::shared_ptr<AppState>& state);

// Hands a request read from the input to a thread of its own. Its answer counts among the
// unwritten lines from here until the thread has written it, so that the exit, however soon,
// waits for it (within the exit's bound). A request whose thread the system refuses is answered
// like one whose handler faulted.
void start_request(const std::shared_ptr<AppState>& state, Request request);

} // namespace kest::rpc
