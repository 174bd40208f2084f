// Kernel subset: module handle and embedded resources, movable global
// memory, the last-error code, Sleep, threads and their priority.
#pragma once

#include "platform/win32/types.h"

#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_RCDATA MAKEINTRESOURCEA(10)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)

// The one module there is: the program. Any other name gives null.
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
// Names and types are integer ids (MAKEINTRESOURCE or "#117") or strings,
// compared without regard to case. The module may be null or the program's.
HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
// The resource's first byte; the bytes live as long as the program.
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
LPVOID WINAPI LockResource(HGLOBAL loaded);

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE GMEM_SHARE
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)

// Every block is movable: the handle is not the address, GlobalLock gives
// the address and counts locks. GlobalUnlock returns non-zero while locks
// remain; at zero it sets the last error to NO_ERROR (ERROR_NOT_LOCKED when
// the block was not locked). GlobalFree returns null, or the handle when it
// is not a live block.
HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID WINAPI GlobalLock(HGLOBAL memory);
BOOL WINAPI GlobalUnlock(HGLOBAL memory);
HGLOBAL WINAPI GlobalFree(HGLOBAL memory);

DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD error);

// Follows the host's clock (on the headless host, virtual time).
void WINAPI Sleep(DWORD milliseconds);

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID);
typedef void* LPSECURITY_ATTRIBUTES;

#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2

// The thread ends when its routine returns. The stack size and creation
// flags must be 0 (default stack, start at once). The handle is closed
// with CloseHandle; closing it does not stop the thread.
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                           LPTHREAD_START_ROUTINE routine, LPVOID parameter, DWORD creationFlags,
                           LPDWORD threadId);
BOOL WINAPI CloseHandle(HANDLE object);
HANDLE WINAPI GetCurrentThread();
// Accepted for the levels above and recorded nowhere: Linux gives an
// unprivileged process no way to raise a thread above its siblings.
BOOL WINAPI SetThreadPriority(HANDLE thread, int priority);
