/*
 * Finds resources by walking the program's table. An HRSRC is the address of a table entry, and
 * the loaded handle is the address of the resource's first byte, so loading and locking copy
 * nothing and need no release.
 */
#include "platform/win32/resources.h"

#include "platform/win32/internal.h"
#include "platform/win32/kernel.h"
#include "platform/win32/user.h"

namespace platform {
namespace {

const EmbeddedResource* FromHandle(HRSRC resource) {
    return reinterpret_cast<const EmbeddedResource*>(resource);
}

bool IsProgramModule(HMODULE module) { return module == nullptr || module == ProgramModule(); }

}  // namespace

}  // namespace platform

using namespace platform;

HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    if (IsProgramModule(module) && name != nullptr && type != nullptr) {
        for (const EmbeddedResource& entry : ProgramResources()) {
            // With duplicate entries the first one wins. The handle points into the table itself,
            // so the table must stay in place while handles are in use.
            if (SameResourceName(entry.type, type) && SameResourceName(entry.name, name))
                return reinterpret_cast<HRSRC>(const_cast<EmbeddedResource*>(&entry));
        }
    }
    // A foreign module or a null name or type ends here too.
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource) {
    if (!IsProgramModule(module) || resource == nullptr) return nullptr;
    return const_cast<unsigned char*>(FromHandle(resource)->first);
}

DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource) {
    if (!IsProgramModule(module) || resource == nullptr) return 0;
    const EmbeddedResource* entry = FromHandle(resource);
    return static_cast<DWORD>(entry->end - entry->first);
}

LPVOID WINAPI LockResource(HGLOBAL loaded) { return loaded; }

// The icon handle is the group icon's table entry, which ResourceBytes can read back.
HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
    return reinterpret_cast<HICON>(FindResourceA(instance, name, RT_GROUP_ICON));
}
