#include "support/child_processes.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kest::testing {

void end_own_child_processes(int) {
    const auto self = static_cast<unsigned long>(::getpid());
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream file(entry.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(file)), {});
        // "pid (command) state ppid ...": the command may hold spaces and parentheses.
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        unsigned long parent = 0;
        // A child of ours keeps its id until it is collected, which only its end allows.
        if (rest >> state >> parent && parent == self && state != 'Z')
            (void)::kill(static_cast<pid_t>(std::stol(name)), SIGKILL);
    }
}

} // namespace kest::testing
