#include "platform/exit.h"

#include "base/detached_thread.h"
#include "platform/win32/windows_api.h"

namespace kest::platform {
namespace {

constexpr std::chrono::milliseconds kEndingThreadsPause(50);

} // namespace

void exit_process(int code) {
    // A thread still ending when the process is terminated can turn the exit into a crash under
    // Wine: none ends from here on, and the ones already ending get a moment to finish.
    keep_ending_threads();
    Sleep(static_cast<DWORD>(kEndingThreadsPause.count()));
    // Not ExitProcess: that runs library detach code, which can wait forever on a lock that a
    // thread held when it was stopped.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    ExitProcess(static_cast<UINT>(code)); // only reached if the termination was refused
}

std::chrono::milliseconds exit_pause() {
    return kEndingThreadsPause;
}

} // namespace kest::platform
