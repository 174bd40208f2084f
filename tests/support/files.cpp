/*
 * Reads whole files into memory for the tests. The text and resource readers go through the byte
 * reader, so they fail with the same exceptions.
 */
#include "tests/support/files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    // The iterators stop alike at the end and on an error; bad() tells a failed read apart.
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    return bytes;
}

std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFile(path);
    return {bytes.begin(), bytes.end()};
}

std::vector<uint8_t> ReadResource(const std::string& name) {
    return ReadFile(std::string(QUARN_SOURCE_DIR) + "/resources/" + name);
}
