// wsprintfA: the SDK's small formatter. Integer conversions always take a
// 32-bit argument (LONG is 32 bits, so %lx and %x read the same), and the
// output stops at 1024 characters, the NUL included.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32/user.h"

namespace {

constexpr size_t wsprintfLimit = 1024;

// One conversion, rebuilt as a printf specification over a 32-bit value.
void Convert(std::string& out, const std::string& flags, char conversion, va_list& args) {
    const std::string spec = "%" + flags + conversion;
    char piece[wsprintfLimit] = "";  // stays empty if a width is too large to format
    switch (conversion) {
    case 'd':
    case 'i':
        std::snprintf(piece, sizeof piece, spec.c_str(), static_cast<int32_t>(va_arg(args, int)));
        break;
    case 'u':
    case 'x':
    case 'X':
        std::snprintf(piece, sizeof piece, spec.c_str(),
                      static_cast<uint32_t>(va_arg(args, unsigned)));
        break;
    case 'c':
        std::snprintf(piece, sizeof piece, spec.c_str(), static_cast<char>(va_arg(args, int)));
        break;
    case 's': {
        const char* text = va_arg(args, const char*);
        std::snprintf(piece, sizeof piece, spec.c_str(), text != nullptr ? text : "(null)");
        break;
    }
    default:  // not a conversion: the character stands for itself
        out += conversion;
        return;
    }
    out += piece;
}

}  // namespace

int wsprintfA(LPSTR buffer, LPCSTR format, ...) {
    va_list args;
    va_start(args, format);
    std::string out;
    for (const char* p = format; *p != '\0' && out.size() < wsprintfLimit; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        ++p;
        std::string flags;
        while (*p == '-' || *p == '0' || *p == '#') flags += *p++;
        while (*p >= '0' && *p <= '9') flags += *p++;
        if (*p == '.') {
            flags += *p++;
            while (*p >= '0' && *p <= '9') flags += *p++;
        }
        while (*p == 'l' || *p == 'h') ++p;  // both sizes are 32-bit here
        if (*p == '\0') break;
        if (*p == '%') {
            out += '%';
            continue;
        }
        Convert(out, flags, *p, args);
    }
    va_end(args);
    const size_t length = std::min(out.size(), wsprintfLimit - 1);
    std::memcpy(buffer, out.data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}
