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

struct Box {
    int left = 0, top = 0, width = 0, height = 0;
};

// The smallest box that holds every pixel in which the two images differ; a single pixel
// when none does (a frame has one at least).
Box differing_box(const IndexedImage &a, const IndexedImage &b)
{
    int left = a.width, right = -1, top = a.height, bottom = -1;
    for (int y = 0; y < a.height; ++y) {
        const uint8_t *ra = &a.pixels[(size_t)y * (size_t)a.width], *rb = &b.pixels[(size_t)y * (size_t)a.width];
        int first = 0, last = a.width - 1;
        while (first < a.width && ra[first] == rb[first]) ++first;
        if (first == a.width) continue;
        while (ra[last] == rb[last]) --last;
        if (first < left) left = first;
        if (last > right) right = last;
        if (y < top) top = y;
        bottom = y;
    }
    if (right < 0) return {0, 0, 1, 1};
    return {left, top, right - left + 1, bottom - top + 1};
}

bool put_frame(GifFileType *gif, const IndexedImage &image, const Box &box, int delay_cs)
{
    GraphicsControlBlock control = {};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay_cs;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, (int)length, extension) == GIF_ERROR) return false;
    if (EGifPutImageDesc(gif, box.left, box.top, box.width, box.height, false, nullptr) == GIF_ERROR) return false;
    std::vector<GifPixelType> line((size_t)box.width);
    for (int y = box.top; y < box.top + box.height; ++y) {
        const uint8_t *row = &image.pixels[(size_t)y * (size_t)image.width + (size_t)box.left];
        line.assign(row, row + box.width);
        if (EGifPutLine(gif, line.data(), box.width) == GIF_ERROR) return false;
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
              put_loop_forever(gif) && put_frame(gif, first, {0, 0, first.width, first.height}, first_cs) &&
              put_frame(gif, second, differing_box(first, second), second_cs);
    GifFreeMapObject(map);
    if (EGifCloseFile(gif, &error) == GIF_ERROR) ok = false;
    return ok ? bytes : std::string();
}
