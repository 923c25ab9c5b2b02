#pragma once
// The RPC host's shared state: one per process, alive until the process ends.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "apps/app_caches.h"
#include "base/channel.h"
#include "rpc/road_out.h"
#include "rpc/unwritten_lines.h"
#include "vpn/controller.h"
#include "json/json.h"

namespace kest::rpc {

struct AppState {
    // unwritten: the count that the status callbacks of the controller's events keep too.
    explicit AppState(
        std::shared_ptr<vpn::VpnController> c,
        std::shared_ptr<UnwrittenLines> unwritten = std::make_shared<UnwrittenLines>())
        : controller(std::move(c)), unwritten_lines(std::move(unwritten)) {}

    std::shared_ptr<vpn::VpnController> controller;
    // One line at a time on standard output; the exit takes it last, so that no line it lets go
    // is cut in the middle.
    std::timed_mutex output_lock;
    std::shared_ptr<UnwrittenLines> unwritten_lines;
    // The event writer's queue, for a line that the request loop must not write itself (it would
    // wait there on a front end that does not read); each counts as unwritten until written.
    // Empty where no writer runs: such a line is then written on the spot.
    Channel<Json>::Sender queued_lines;

    apps::AppCaches apps;

    RoadOut road_out;
    std::once_flag shutdown_guard;
    std::atomic<bool> stop_requested{false};

    // Numbers the request lines as they are read: tunnel commands are taken in this order, and
    // the shutdown's disconnect is numbered as its line.
    std::uint64_t take_arrival_number() { return arrivals.fetch_add(1) + 1; }
    std::atomic<std::uint64_t> arrivals{0};
};

} // namespace kest::rpc
