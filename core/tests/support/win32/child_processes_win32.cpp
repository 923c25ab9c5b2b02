#include "support/child_processes.h"

#include "platform/win32/handles.h"
#include "platform/win32/windows_api.h"

#include <tlhelp32.h>

namespace kest::testing {
namespace {

ULONGLONG started_at(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    return (ULONGLONG(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

} // namespace

void end_own_child_processes(int exit_code) {
    const DWORD self = GetCurrentProcessId();
    const ULONGLONG self_started = started_at(GetCurrentProcess());
    platform::win32::UniqueKernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ParentProcessID != self || entry.th32ProcessID == self)
            continue;
        // A parent's id is not cleared when the parent ends: a process that an earlier holder
        // of this id started, before this process existed, is no child of ours. The handle that
        // passed the check is the one ended: once it is closed, the id may name another process.
        platform::win32::UniqueKernelHandle child(OpenProcess(
            PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, entry.th32ProcessID));
        if (child && started_at(child.get()) >= self_started)
            TerminateProcess(child.get(), static_cast<UINT>(exit_code));
    }
}

} // namespace kest::testing
