// Shared between the core's own files; not for hosts or programs.
#pragma once

#include <string_view>

#include "platform/win32/types.h"

namespace platform {

class Host;  // platform/win32/host.h

// The host CurrentHost returns from now on; null: the basic host. Only
// InstallHost calls it, with the window manager's reset.
void SetCurrentHost(Host* host);

// Resource names and types: an integer id (MAKEINTRESOURCE, or "#117"),
// or a string compared without regard to case.
bool SameResourceName(LPCSTR a, LPCSTR b);
bool EqualNoCase(std::string_view a, std::string_view b);

// The module handle of the program; its value means nothing.
HMODULE ProgramModule();

}  // namespace platform
