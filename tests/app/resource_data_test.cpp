// The program's resource lookup on the layer's resource table: what the font,
// the song and the pictures are read through.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/resource_data.h"
#include "gif/gif_reader.h"

namespace {

size_t FileSize(const char* file) {
    return std::filesystem::file_size(std::string(QUARN_SOURCE_DIR) + "/resources/" + file);
}

// Compares lengths with the files on disk, so an entry that is cut short or runs on is noticed. An
// unknown name must give notFound and no bytes.
TEST(ResourceData, FoundResourcesSpanTheirWholeFile) {
    for (const auto& [name, file] : {std::pair{"#121", "font.tga"}, {"#125", "song.qmod"}}) {
        SCOPED_TRACE(name);
        const ResourceData resource = LoadResourceData(name);
        EXPECT_EQ(resource.status, ResourceStatus::loaded);
        EXPECT_EQ(resource.bytes.size(), FileSize(file));
    }
    const ResourceData missing = LoadResourceData("#118");
    EXPECT_EQ(missing.status, ResourceStatus::notFound);
    EXPECT_TRUE(missing.bytes.empty());
}

// Two kinds of failure must both give a null image: "#121" exists but is the font, and "#118" is
// not in the table at all.
TEST(ResourceData, PicturesDecodeAndOtherResourcesDoNot) {
    const struct {
        const char* name;
        int width, height;  // 0: no picture
    } cases[] = {{"#117", 640, 480}, {"#119", 56, 61}, {"#121", 0, 0}, {"#118", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<DecodedImage> image = DecodeGifResource(c.name);
        // Stops the test on a mismatch, so the size checks below never dereference a null image.
        ASSERT_EQ(image != nullptr, c.width != 0);
        if (image == nullptr) continue;
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
    }
}

}  // namespace
