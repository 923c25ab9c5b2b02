/*
 * Duplicates the process's standard error handle once, so later text still reaches it after the
 * standard handle is replaced; writes loop until all text is out.
 */
#include "support/original_stderr.h"

#include "platform/win32/windows_api.h"

namespace kest::testing {
namespace {

HANDLE kept = nullptr;

} // namespace

void keep_original_stderr() {
    HANDLE current = GetStdHandle(STD_ERROR_HANDLE);
    if (current == nullptr || current == INVALID_HANDLE_VALUE)
        return;
    // On failure kept is reset to nullptr, so later writes do nothing.
    if (!DuplicateHandle(GetCurrentProcess(), current, GetCurrentProcess(), &kept, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        kept = nullptr;
}

void write_original_stderr(std::string_view text) {
    while (kept != nullptr && !text.empty()) {
        DWORD n = 0;
        // A failed or zero-byte write ends the loop, which would otherwise spin without progress.
        if (!WriteFile(kept, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) || n == 0)
            return;
        text.remove_prefix(n);
    }
}

} // namespace kest::testing
