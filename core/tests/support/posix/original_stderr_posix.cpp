#include "support/original_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kest::testing {
namespace {

int kept = -1;

} // namespace

void keep_original_stderr() {
    kept = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
}

void write_original_stderr(std::string_view text) {
    while (kept >= 0 && !text.empty()) {
        const ssize_t n = ::write(kept, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace kest::testing
