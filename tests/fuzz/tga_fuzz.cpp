// The font and texture loaders on any bytes, in both pixel layouts, and the
// drawing that reads what they loaded.
#include <cstdint>
#include <span>

#include "effects/text_pages.h"
#include "effects/warp.h"
#include "pixels/pixel_format.h"

// The input's length picks the pixel layout, then the same bytes go to the font loader and to the
// texture loader. A page or a warp is drawn only if its own loader accepted them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static's initializer builds the tables on the first input only, before RenderWarp can
    // run.
    static const bool tablesBuilt = (BuildWarpTables(), true);
    (void)tablesBuilt;
    const std::span<const uint8_t> bytes(data, size);
    // An odd size gives five bits of green, an even one six.
    pixelFormat =
        size % 2 ? AnalyseMasks(0x7C00, 0x03E0, 0x001F) : AnalyseMasks(0xF800, 0x07E0, 0x001F);
    if (LoadFont(bytes))
        RenderPage(
            "QUARN ~^*/-+:'&@ abc 0123456789,.?!()                     "
            "                                                            "
            "                                                            "
            "                                                            "
            "                                                            "
            "                                                            "
            "                                                            ");
    if (LoadTexture(bytes)) RenderWarp(0, 0, 1200, 0);
    return 0;
}
