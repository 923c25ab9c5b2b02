#include "platform/process_setup.h"

#include "platform/win32/windows_api.h"

namespace kest::platform {

// Writes to a closed pipe already fail with ERROR_NO_DATA here. Our standard streams came
// inheritable from whoever started us; they stay with us: a child that got them (or the console
// host Wine starts for a child, which takes every inheritable handle the child has) and outlived
// us would keep our reader from ever seeing the end of our output.
void prepare_process() {
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        HANDLE h = GetStdHandle(which);
        if (h && h != INVALID_HANDLE_VALUE)
            SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
    }
}

} // namespace kest::platform
