/*
 * Duplicates descriptor 2 once, so later writes still reach the stream it named then, even after
 * redirection.
 */
#include "support/original_stderr.h"

#include <fcntl.h>

#include "platform/posix/fd_io.h"

namespace kest::testing {
namespace {

int kept = -1;

} // namespace

void keep_original_stderr() {
    // The copy lands at 3 or above and is closed on exec; -1 on failure makes writes no-ops.
    kept = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
}

void write_original_stderr(std::string_view text) {
    if (kept >= 0)
        (void)platform::posix::write_all(kept, text);
}

} // namespace kest::testing
