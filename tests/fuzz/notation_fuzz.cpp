// The song notation reader on any text: it refuses with NotationError or
// gives a model the writer prints back and the reader reads again equal.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "music/authoring/module_file.h"
#include "music/authoring/song_notation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ModuleFile model;
    try {
        model = ReadSongNotation(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const NotationError&) {
        return 0;
    }
    if (ReadSongNotation(WriteSongNotation(model)) != model) std::abort();
    return 0;
}
