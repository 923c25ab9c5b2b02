#pragma once
// A process that a terminate does not end, as one stuck in a driver call: it runs for good.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/process.h"

namespace kest::testing {

class StuckProcess final : public platform::Process {
public:
    static constexpr std::uint32_t kPid = 4242;
    // The exit code of a process that waited for it.
    static constexpr int kWaitedFor = 86;

    std::uint32_t pid() const override { return kPid; }
    std::optional<int> try_wait() override { return std::nullopt; }
    // Such a wait never returns. This one ends the test's process with its own code instead, so
    // that a wait without a limit fails also where a failure raised in it would not be seen (the
    // child of a death test, which must exit with 0).
    [[noreturn]] int wait() override {
        std::fputs("StuckProcess: waited for without a limit\n", stderr);
        std::fflush(stderr);
        std::_Exit(kWaitedFor);
    }
    void terminate(int) override { ++terminations; }

    std::atomic<int> terminations{0};
};

} // namespace kest::testing
