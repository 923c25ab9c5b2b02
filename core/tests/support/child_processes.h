#pragma once
// Ending the processes this process started itself.

namespace kest::testing {

// Ends every process this process started itself and that still runs, with exit_code (POSIX:
// SIGKILL, the code is the signal's).
void end_own_child_processes(int exit_code);

} // namespace kest::testing
