#pragma once
// The processes this process started itself and that still run.
#include <cstdint>
#include <vector>

namespace kest::testing {

std::vector<std::uint32_t> own_child_processes();

} // namespace kest::testing
