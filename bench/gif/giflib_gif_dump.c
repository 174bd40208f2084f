/* The least a giflib program does to do what `quarn-tool gif FILE OUT` does:
 * open, DGifSlurp, write width, height and palette count (u32 little-endian),
 * the 768 palette bytes and the first image's indices. The benchmark times
 * whole processes of both. */
#include <gif_lib.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static void PutU32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = (uint8_t)(value >> (8 * i));
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(argv[1], &error);
    if (!gif) return 1;
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) return 1;
    const SavedImage* image = &gif->SavedImages[0];
    const ColorMapObject* map =
        image->ImageDesc.ColorMap ? image->ImageDesc.ColorMap : gif->SColorMap;
    uint8_t header[12 + 768] = {0};
    PutU32(header, (uint32_t)image->ImageDesc.Width);
    PutU32(header + 4, (uint32_t)image->ImageDesc.Height);
    PutU32(header + 8, map ? (uint32_t)map->ColorCount : 0);
    if (map) memcpy(header + 12, map->Colors, 3 * (size_t)map->ColorCount);
    FILE* out = fopen(argv[2], "wb");
    if (!out) return 1;
    const size_t pixels = (size_t)image->ImageDesc.Width * (size_t)image->ImageDesc.Height;
    const int ok = fwrite(header, 1, sizeof header, out) == sizeof header &&
                   fwrite(image->RasterBits, 1, pixels, out) == pixels;
    DGifCloseFile(gif, &error);
    return fclose(out) == 0 && ok ? 0 : 1;
}
