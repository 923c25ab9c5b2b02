#pragma once
// The standard error the test program started with, kept aside. Tests swap the process's
// standard error for pipes of their own (StalledLog), and GoogleTest swaps it for a capture
// file around each death test; a line about the program as a whole must still reach its log.
#include <string_view>

namespace kest::testing {

// Once, first thing in main, before any test runs.
void keep_original_stderr();

// Writes to the kept standard error; blocks while whoever reads it does not. Does nothing
// before keep_original_stderr.
void write_original_stderr(std::string_view text);

} // namespace kest::testing
