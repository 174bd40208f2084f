// The last-error code, one per thread as on the system.
#include "platform/win32/kernel.h"

namespace {

thread_local DWORD lastError = NO_ERROR;

}  // namespace

DWORD WINAPI GetLastError() { return lastError; }
void WINAPI SetLastError(DWORD error) { lastError = error; }
