// The module file parser on any bytes: it refuses with QuarnError or
// gives a model that serializes back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "music/authoring/module_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    ModuleFile model;
    try {
        model = Parse(bytes);
    } catch (const QuarnError&) {
        return 0;
    }
    const auto again = Serialize(model);
    if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end())) std::abort();
    return 0;
}
