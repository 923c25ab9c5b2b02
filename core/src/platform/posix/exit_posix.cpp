#include "platform/exit.h"

#include <unistd.h>

namespace kest::platform {

void exit_process(int code) {
    ::_exit(code);
}

std::chrono::milliseconds exit_pause() {
    return std::chrono::milliseconds(0);
}

} // namespace kest::platform
