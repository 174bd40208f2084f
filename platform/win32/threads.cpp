// Threads, their priority, and Sleep; the host runs them.
#include <mutex>
#include <set>

#include "platform/win32/host.h"
#include "platform/win32/kernel.h"

namespace {

// Carries no data: its address is the handle.
struct ThreadHandle {};

struct ThreadHandles {
    std::mutex mutex;
    std::set<const ThreadHandle*> open;
    DWORD nextId = 1;
};

// Never destroyed, so detached threads and static destructors can still use the set while the
// program exits.
ThreadHandles& handles() {
    static ThreadHandles* state = new ThreadHandles;
    return *state;
}

bool IsOpenThreadHandle(HANDLE object) {
    ThreadHandles& state = handles();
    std::lock_guard lock(state.mutex);
    return state.open.contains(static_cast<const ThreadHandle*>(object));
}

// Not an allocated handle, so it is never in the open set: SetThreadPriority accepts it by
// comparison, and CloseHandle refuses it.
HANDLE const currentThreadPseudoHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

}  // namespace

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine,
                           LPVOID parameter, DWORD creationFlags, LPDWORD threadId) {
    if (routine == nullptr || stackSize != 0 || creationFlags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The routine's return value is dropped. The handle is made only after the thread has started,
    // so a failed start leaves nothing to undo.
    if (!platform::CurrentHost().StartThread([routine, parameter] { routine(parameter); })) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    ThreadHandles& state = handles();
    std::lock_guard lock(state.mutex);
    auto* handle = new ThreadHandle;
    state.open.insert(handle);
    // Ids count up from 1 under the lock and are stored nowhere else.
    if (threadId != nullptr) *threadId = state.nextId;
    ++state.nextId;
    return handle;
}

BOOL WINAPI CloseHandle(HANDLE object) {
    ThreadHandles& state = handles();
    std::lock_guard lock(state.mutex);
    auto* handle = static_cast<const ThreadHandle*>(object);
    // Only a pointer found in the set is deleted; null or an unknown value fails here without
    // being dereferenced. The thread has no link to its handle and runs on.
    if (state.open.erase(handle) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete handle;
    return TRUE;
}

HANDLE WINAPI GetCurrentThread() { return currentThreadPseudoHandle; }

BOOL WINAPI SetThreadPriority(HANDLE thread, int priority) {
    if (thread != currentThreadPseudoHandle && !IsOpenThreadHandle(thread)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The accepted levels are the whole range from -2 to 2.
    if (priority < THREAD_PRIORITY_LOWEST || priority > THREAD_PRIORITY_HIGHEST) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

void WINAPI Sleep(DWORD milliseconds) { platform::CurrentHost().Sleep(milliseconds); }
