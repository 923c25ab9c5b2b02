/*
 * Keeps lists of child processes so that the exit can end them. Each list's mutex guards its
 * entries and its ended_ flag. Once end_all has set that flag, add terminates a process at once
 * instead of listing it. The per-entry terminated flag lets terminate() and end_all race on one
 * process, with only one of them terminating it and counting it. Registrations take their entries
 * off through remove.
 */
#include "vpn/engine/child_list.h"

#include <algorithm>
#include <string>
#include <thread>

#include "util/log.h"
#include "vpn/texts.h"

namespace kest::vpn {

ChildList::Registration ChildList::add(platform::Process& process) {
    std::lock_guard lock(mutex_);
    if (ended_) {
        process.terminate(1);
        return {};
    }
    entries_.push_back(Entry{&process});
    return Registration(this, &process);
}

std::vector<ChildList::Entry>::iterator ChildList::find(const platform::Process* process) {
    return std::find_if(entries_.begin(), entries_.end(),
                        [&](const Entry& entry) { return entry.process == process; });
}

// The entry is marked before the check, so one already ended is never tried again and later calls
// return false.
bool ChildList::end_entry(Entry& entry) {
    if (entry.terminated)
        return false;
    entry.terminated = true;
    if (entry.process->try_wait())
        return false;
    entry.process->terminate(1);
    return true;
}

bool ChildList::terminate(platform::Process& process) {
    std::lock_guard lock(mutex_);
    auto it = find(&process);
    if (it != entries_.end())
        return end_entry(*it);
    // An unlisted process gets a throwaway entry; it is terminated unless try_wait shows it ended,
    // and nothing remembers it.
    Entry unlisted{&process};
    return end_entry(unlisted);
}

std::vector<std::uint32_t> ChildList::running() {
    std::lock_guard lock(mutex_);
    std::vector<std::uint32_t> pids;
    for (const Entry& entry : entries_)
        if (!entry.process->try_wait())
            pids.push_back(entry.process->pid());
    return pids;
}

ChildList::Ending ChildList::end_all(std::chrono::steady_clock::time_point deadline,
                                     std::chrono::steady_clock::time_point give_up) {
    // Polls every 10 ms. Each look takes the lock anew, so registrations can remove their entries
    // between looks.
    auto wait_for_all = [this](std::chrono::steady_clock::time_point until) {
        while (std::chrono::steady_clock::now() < until && !running().empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    wait_for_all(deadline);
    Ending ending;
    {
        std::lock_guard lock(mutex_);
        // Set under the same lock as the terminations, so any add after this point terminates its
        // process instead of listing it.
        ended_ = true;
        for (Entry& entry : entries_)
            ending.terminated += end_entry(entry) ? 1 : 0;
    }
    // A give_up already past means one look only, and whatever still runs is reported as left
    // running.
    wait_for_all(give_up);
    ending.left_running = running();
    return ending;
}

void ChildList::remove(platform::Process* process) {
    std::lock_guard lock(mutex_);
    if (auto it = find(process); it != entries_.end())
        entries_.erase(it);
}

// Never destroyed: a detached thread may still take its entry off at the process's end.
ChildList& children_in_flight() {
    static auto* list = new ChildList;
    return *list;
}

ChildList& live_engines() {
    static auto* list = new ChildList;
    return *list;
}

void end_children_for_exit(std::chrono::steady_clock::time_point engines_deadline,
                           std::chrono::steady_clock::time_point give_up) {
    // Posted, not written here: a log that nobody reads must not hold the exit.
    auto log_left = [](const ChildList::Ending& ending) {
        for (std::uint32_t pid : ending.left_running)
            post_log_line(LogTag::Vpn, fill_text(texts::child_left_running, {std::to_string(pid)}));
    };
    // An engine before its report is on both lists: ended here first, it is not logged below.
    log_left(children_in_flight().end_all(std::chrono::steady_clock::time_point::min(), give_up));
    ChildList::Ending engines = live_engines().end_all(engines_deadline, give_up);
    // One posted line per engine this call terminated, the same text the engine stop logs for a
    // kill.
    for (std::size_t killed = engines.terminated; killed > 0; --killed)
        post_log_line(LogTag::Vpn, texts::engine_killed);
    log_left(engines);
}

} // namespace kest::vpn
