/*
 * Escapes text byte by byte for a terminal and prints a percentage that overwrites itself on
 * stderr.
 */
#include "tools/tool_common.h"

#include <unistd.h>

#include <cstdio>

std::string PrintableText(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        // A negative char would be sign-extended and print too many hex digits; as unsigned, 0xE9
        // gives \xe9.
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

Progress::Progress(const char* what, int64_t total, int64_t step, int64_t minimumTotal)
    : what_(what),
      total_(total),
      step_(step),
      shown_(isatty(STDERR_FILENO) && total >= minimumTotal && step > 0) {}

void Progress::Update(int64_t done) const {
    // A step of 0 has already cleared shown_, so the remainder never divides by zero.
    if (!shown_ || (done % step_ != 0 && done != total_)) return;
    std::fprintf(stderr, "\r%s %3d%%", what_, static_cast<int>(done * 100 / total_));
    if (done == total_) std::fprintf(stderr, "\n");
}
