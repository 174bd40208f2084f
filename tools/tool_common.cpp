#include "tools/tool_common.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ToolError("cannot open " + path);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (in.bad()) throw ToolError("cannot read " + path);
    return bytes;
}

void WriteWholeFile(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw ToolError("cannot create " + path);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out.flush()) throw ToolError("cannot write " + path);
}

Progress::Progress(const char* what, int64_t total, int64_t step, int64_t minimumTotal)
    : what_(what),
      total_(total),
      step_(step),
      shown_(isatty(STDERR_FILENO) && total >= minimumTotal && step > 0) {}

void Progress::Update(int64_t done) const {
    if (!shown_ || (done % step_ != 0 && done != total_)) return;
    std::fprintf(stderr, "\r%s %3d%%", what_, static_cast<int>(done * 100 / total_));
    if (done == total_) std::fprintf(stderr, "\n");
}
