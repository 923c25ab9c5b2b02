#pragma once
// The log: one line per message on standard error, "HH:MM:SS [tag] text\n", local time, no
// levels. Every caller names its tag; the tag's bracketed text is written once, here.
#include <chrono>
#include <string>
#include <string_view>

namespace kest {

enum class LogTag { Rpc, Vpn, Apps, Core, Geo, Engine };

// "[rpc] ", "[vpn] ", ... : the prefix a tag puts before the text.
std::string_view log_prefix(LogTag tag);

// Blocks while standard error does not take the line: a log that nobody reads holds the caller.
void log_line(LogTag tag, std::string_view text);

// For the way out, which must not wait on a log that nobody reads: stamps the line now and hands
// it to a writer thread of its own, returning at once. The lines handed over keep their order.
// When the system refuses that thread, the line is lost.
void post_log_line(LogTag tag, std::string_view text);

// True once every line posted so far is written; false when the deadline comes first.
bool wait_for_posted_log_lines(std::chrono::steady_clock::time_point deadline);

// The line log_line writes for a given time, without writing it.
std::string format_log_line(int hour, int minute, int second, LogTag tag, std::string_view text);

} // namespace kest
