#include "support/child_processes.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kest::testing {

std::vector<std::uint32_t> own_child_processes() {
    std::vector<std::uint32_t> children;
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
        if (rest >> state >> parent && parent == self && state != 'Z')
            children.push_back(static_cast<std::uint32_t>(std::stoul(name)));
    }
    return children;
}

} // namespace kest::testing
