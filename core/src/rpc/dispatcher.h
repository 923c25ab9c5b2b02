#pragma once
// Turns one request into its answer: the value that becomes "result", or the mark that the
// response line has already been written.
#include <memory>
#include <variant>

#include "rpc/app_state.h"
#include "rpc/request.h"
#include "json/json.h"

namespace kest::rpc {

struct Answered {};
using DispatchResult = std::variant<Json, Answered>;

DispatchResult dispatch(const std::shared_ptr<AppState>& state, Request request);

// "shutdown": the request loop begins the way out the moment it reads one, and the dispatcher
// only answers it.
bool is_shutdown(const Request& request);

// "connect" (a live reload included) and "disconnect": the requests that move the tunnel, which
// the request loop no longer hands out once it has read a "shutdown".
bool is_tunnel_command(const Request& request);

} // namespace kest::rpc
