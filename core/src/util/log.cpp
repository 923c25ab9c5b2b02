/*
 * Writes log lines to standard error in one of two ways: directly on the caller's thread, or
 * through a queue served by a detached writer thread that starts with the first post. Both ways
 * stamp local time, format the line through format_log_line and write the whole line under one
 * process-wide lock, so lines from the two never interleave. The queue's unwritten count covers
 * lines queued and lines being written, so a waiter sees zero only after the writer's last write
 * has returned.
 */
#include "util/log.h"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "base/detached_thread.h"
#include "platform/clock.h"
#include "platform/stdio.h"

namespace kest {
namespace {

std::mutex& stderr_lock() {
    static std::mutex m;
    return m;
}

// Writes only the last two decimal digits: 7 gives "07", and 123 gives (12 % 10, 3), that is "23".
void two_digits(std::string& out, int v) {
    out.push_back(static_cast<char>('0' + (v / 10) % 10));
    out.push_back(static_cast<char>('0' + v % 10));
}

std::string stamped_line(LogTag tag, std::string_view text) {
    platform::LocalTime t = platform::local_time();
    return format_log_line(t.hour, t.minute, t.second, tag, text);
}

void write_log(const std::string& line) {
    std::lock_guard lock(stderr_lock());
    platform::write_stderr(line);
}

// The posted lines on their way, and whether their writer runs.
struct Posted {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> lines;
    std::size_t unwritten = 0; // queued or being written
    bool writer_running = false;
};

// Never destroyed: the writer may still be blocked in its write when the process ends.
Posted& posted() {
    static auto* p = new Posted;
    return *p;
}

void posted_lines_writer() {
    Posted& p = posted();
    std::unique_lock lock(p.mutex);
    for (;;) {
        // The lock is released around the write itself, so a poster never waits on a standard
        // error that does not take the line.
        p.changed.wait(lock, [&] { return !p.lines.empty(); });
        std::string line = std::move(p.lines.front());
        p.lines.pop_front();
        lock.unlock();
        write_log(line);
        lock.lock();
        // Counted down only after the write, so wait_for_posted_log_lines cannot report a line
        // that is still being written.
        --p.unwritten;
        p.changed.notify_all();
    }
}

} // namespace

std::string_view log_prefix(LogTag tag) {
    switch (tag) {
    case LogTag::Rpc:
        return "[rpc] ";
    case LogTag::Vpn:
        return "[vpn] ";
    case LogTag::Apps:
        return "[apps] ";
    case LogTag::Core:
        return "[core] ";
    case LogTag::Geo:
        return "[geo] ";
    case LogTag::Engine:
        return "[engine] ";
    }
    // Reached only for a value outside the enumerators; such a line gets no prefix.
    return "";
}

std::string format_log_line(int hour, int minute, int second, LogTag tag, std::string_view text) {
    std::string_view prefix = log_prefix(tag);
    std::string line;
    // Ten bytes on top of the prefix and text: "HH:MM:SS " takes nine and the newline one.
    line.reserve(prefix.size() + text.size() + 10);
    two_digits(line, hour);
    line.push_back(':');
    two_digits(line, minute);
    line.push_back(':');
    two_digits(line, second);
    line.push_back(' ');
    line.append(prefix);
    line.append(text);
    line.push_back('\n');
    return line;
}

void log_line(LogTag tag, std::string_view text) {
    write_log(stamped_line(tag, text));
}

void post_log_line(LogTag tag, std::string_view text) {
    std::string line = stamped_line(tag, text);
    Posted& p = posted();
    std::lock_guard lock(p.mutex);
    // writer_running is set only once a thread has started. On a refusal the line is neither
    // queued nor counted, so no waiter hangs on it, and the next post tries to start the thread
    // again.
    if (!p.writer_running) {
        if (!start_detached(posted_lines_writer))
            return;
        p.writer_running = true;
    }
    p.lines.push_back(std::move(line));
    ++p.unwritten;
    p.changed.notify_all();
}

bool wait_for_posted_log_lines(std::chrono::steady_clock::time_point deadline) {
    Posted& p = posted();
    std::unique_lock lock(p.mutex);
    // Returns the predicate's value, so a deadline that passes with lines still unwritten gives
    // false.
    return p.changed.wait_until(lock, deadline, [&] { return p.unwritten == 0; });
}

} // namespace kest
