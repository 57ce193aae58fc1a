#include "pc/export/png_writer.h"

#include <png.h>

#include <vector>

#include "pc/export/cell_colours.h"
#include "pc/export/screen_raster.h"

namespace {

void append(png_structp png, png_bytep data, size_t length)
{
    static_cast<std::string *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), length);
}

void no_flush(png_structp) {}

}  // namespace

std::string png_encode(const IndexedImage &image)
{
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return bytes;
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> packed((size_t)(image.width + 1) / 2);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::string();
    }
    png_set_write_fn(png, &bytes, append, no_flush);
    png_set_IHDR(png, info, (png_uint_32)image.width, (png_uint_32)image.height, 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i) {
        uint32_t rgb = palette_entry(image, i);
        palette[i] = {(png_byte)(rgb >> 16), (png_byte)(rgb >> 8), (png_byte)rgb};
    }
    png_set_PLTE(png, info, palette, 16);
    // Text screens repeat whole scan lines and cells, which deflate finds unfiltered. Level 5
    // makes a dense page about a tenth larger than level 9 does, six times as fast.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 5);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        const uint8_t *row = &image.pixels[(size_t)y * (size_t)image.width];
        for (int x = 0; x < image.width; x += 2) {
            uint8_t right = x + 1 < image.width ? row[x + 1] : 0;
            packed[(size_t)x / 2] = (png_byte)(row[x] << 4 | right);
        }
        png_write_row(png, packed.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}
