// quarn-tool gif FILE OUT: the first image of a GIF as a flat dump that tests
// and scripts can compare byte for byte.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "gif/gif_reader.h"
#include "tools/commands.h"
#include "io/whole_file.h"
#include "tools/tool_common.h"

namespace {

// Shifting makes the order low byte first on any host: 320 becomes 64, 1, 0, 0.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The header is three u32 fields and the whole palette, used or not, so the colour indices start
// at the same offset, 12 + 768 = 780, in every dump.
void RunGif(const std::string& input, const std::string& output) {
    const WholeFileView bytes(input);
    const auto image = DecodeGif(bytes.Bytes());
    // Checked once decoding has finished with the bytes, but before either an image or the lack of
    // one is acted on.
    bytes.CheckUnchanged();
    if (!image) throw QuarnError(input + ": no decodable image");
    std::vector<uint8_t> header;
    header.reserve(12 + sizeof image->palette);
    PutU32(header, static_cast<uint32_t>(image->width));
    PutU32(header, static_cast<uint32_t>(image->height));
    PutU32(header, static_cast<uint32_t>(image->paletteCount));
    header.insert(header.end(), std::begin(image->palette), std::end(image->palette));
    WriteWholeFile(output, {header, image->pixels});
}

}  // namespace

void AddGifCommand(CLI::App& app) {
    CLI::App* command = app.add_subcommand("gif", "Decode the first image of a GIF file");
    command->footer(
        "OUT receives: width, height and paletteCount (each u32 little-endian), the 768\n"
        "palette bytes (R, G, B for 256 entries, unused entries 0), then width x height\n"
        "colour indices, one byte each, top row first.\n"
        "Exit 0 when written, 1 when FILE holds no decodable image, 2 on wrong usage.");
    // The callback's copies keep both strings alive; CLI11 fills them while parsing, after this
    // function has returned.
    auto input = std::make_shared<std::string>();
    auto output = std::make_shared<std::string>();
    command->add_option("FILE", *input, "GIF file to decode")->required();
    command->add_option("OUT", *output, "where to write the decoded image")->required();
    command->callback([input, output] { RunGif(*input, *output); });
}
