#pragma once
// Ends the process at once with the given code. Other threads are not waited for and static
// objects are not destroyed under their feet; everything the core wrote has already left,
// since its output is unbuffered.
#include <chrono>

namespace kest::platform {

[[noreturn]] void exit_process(int code);

// How long exit_process takes from its call until the process is gone, beyond the system's own
// work: a caller bound to a time ends its waits that much earlier.
std::chrono::milliseconds exit_pause();

} // namespace kest::platform
