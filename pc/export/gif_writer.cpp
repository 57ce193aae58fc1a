#include "pc/export/gif_writer.h"

#include <gif_lib.h>

#include <vector>

#include "pc/export/cell_colours.h"
#include "pc/export/screen_raster.h"

namespace {

int append(GifFileType *gif, const GifByteType *data, int length)
{
    static_cast<std::string *>(gif->UserData)->append(reinterpret_cast<const char *>(data), (size_t)length);
    return length;
}

bool put_frame(GifFileType *gif, const IndexedImage &image, int delay_cs)
{
    GraphicsControlBlock control = {};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay_cs;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, (int)length, extension) == GIF_ERROR) return false;
    if (EGifPutImageDesc(gif, 0, 0, image.width, image.height, false, nullptr) == GIF_ERROR) return false;
    std::vector<GifPixelType> line((size_t)image.width);
    for (int y = 0; y < image.height; ++y) {
        const uint8_t *row = &image.pixels[(size_t)y * (size_t)image.width];
        line.assign(row, row + image.width);
        if (EGifPutLine(gif, line.data(), image.width) == GIF_ERROR) return false;
    }
    return true;
}

// The application extension that makes browsers loop the animation for ever.
bool put_loop_forever(GifFileType *gif)
{
    static const GifByteType NETSCAPE[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType LOOP[] = {1, 0, 0};
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
           EGifPutExtensionBlock(gif, sizeof NETSCAPE, NETSCAPE) != GIF_ERROR &&
           EGifPutExtensionBlock(gif, sizeof LOOP, LOOP) != GIF_ERROR &&
           EGifPutExtensionTrailer(gif) != GIF_ERROR;
}

}  // namespace

std::string gif_encode_two_phases(const IndexedImage &first, const IndexedImage &second, int phase_ms)
{
    return gif_encode_phases(first, phase_ms, second, phase_ms);
}

std::string gif_encode_phases(const IndexedImage &first, int first_ms, const IndexedImage &second, int second_ms)
{
    std::string bytes;
    int error = 0;
    GifFileType *gif = EGifOpen(&bytes, append, &error);
    if (gif == nullptr) return std::string();
    GifColorType colours[16];
    for (int i = 0; i < 16; ++i) {
        uint32_t rgb = palette_entry(first, i);
        colours[i] = {(GifByteType)(rgb >> 16), (GifByteType)(rgb >> 8), (GifByteType)rgb};
    }
    ColorMapObject *map = GifMakeMapObject(16, colours);
    const int first_cs = (first_ms + 5) / 10, second_cs = (second_ms + 5) / 10;
    EGifSetGifVersion(gif, true);
    bool ok = map != nullptr && EGifPutScreenDesc(gif, first.width, first.height, 4, 0, map) != GIF_ERROR &&
              put_loop_forever(gif) && put_frame(gif, first, first_cs) && put_frame(gif, second, second_cs);
    GifFreeMapObject(map);
    if (EGifCloseFile(gif, &error) == GIF_ERROR) ok = false;
    return ok ? bytes : std::string();
}
