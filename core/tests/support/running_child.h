#pragma once
// Under Wine a console program ended in its first moments, while it is still being given its
// console, can leave the console host that Wine started for it running for good, holding the
// program's pipes (and keeping the Wine prefix alive). A test that ends a child soon after its
// start first waits for the child's word that it runs its own code: idle_program --ready.
#include <string>
#include <string_view>

#include "platform/process.h"

namespace kest::testing {

inline constexpr std::string_view kSayReady = "--ready";

// Reads the child's "ready" line from its standard error; false when the pipe ends first.
inline bool said_ready(platform::PipeEnd& child_stderr) {
    std::string line;
    char c;
    while (line.size() < 64) {
        auto r = child_stderr.read(&c, 1);
        if (r.status != platform::ReadStatus::Data)
            return false;
        if (c == '\n')
            return line == "ready";
        line += c;
    }
    return false;
}

} // namespace kest::testing
