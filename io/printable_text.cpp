/*
 * Copies bytes 32 to 126 as they are and turns each other one into four characters: byte 10
 * becomes \x0a.
 */
#include "io/printable_text.h"

#include <cstdio>

std::string PrintableText(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 32 && byte < 127) {
            out += ch;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            out += escape;
        }
    }
    return out;
}
