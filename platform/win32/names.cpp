// Names of classes and resources, and the program's module.
#include <cctype>
#include <charconv>
#include <optional>
#include <algorithm>

#include "platform/win32/internal.h"
#include "platform/win32/kernel.h"

namespace platform {
namespace {

// "#117" names the integer resource 117, as MAKEINTRESOURCE(117) does.
std::optional<WORD> ResourceId(LPCSTR name) {
    // Must come before any dereference: an integer id is not an address. Null counts as id 0.
    if (IS_INTRESOURCE(name)) return static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
    if (name[0] != '#') return std::nullopt;
    const std::string_view digits(name + 1);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The digits must fill the rest of the name: "#117" gives 117, while "#", "#12x" and "#70000"
    // stay ordinary strings.
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
        value > 0xFFFF)
        return std::nullopt;
    return static_cast<WORD>(value);
}

}  // namespace

HMODULE ProgramModule() {
    // Only the address is used, as a handle that is non-null and unique.
    static char module;
    return reinterpret_cast<HMODULE>(&module);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    // The four-iterator form also rejects different lengths; unsigned char keeps tolower's
    // argument in its valid range.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

bool SameResourceName(LPCSTR a, LPCSTR b) {
    const std::optional<WORD> idA = ResourceId(a), idB = ResourceId(b);
    // If only one side is an id the optionals differ, so an id never matches a string.
    if (idA || idB) return idA == idB;
    return EqualNoCase(a, b);
}

}  // namespace platform

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
    return moduleName == nullptr ? platform::ProgramModule() : nullptr;
}
