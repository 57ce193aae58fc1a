// Two indexed images as a looping animated GIF, each shown for the same time. The second
// frame holds only the box in which the two differ (what flashes), drawn over the first,
// which stays: each frame's disposal leaves it in place.
#ifndef PC_EXPORT_GIF_WRITER_H
#define PC_EXPORT_GIF_WRITER_H

#include <string>

#include "pc/export/screen_raster.h"

// The GIF file's bytes; empty when giflib fails. Both images have the same size.
std::string gif_encode_two_phases(const IndexedImage &first, const IndexedImage &second, int phase_ms);
// The same, each image shown for its own time; the palette is the first image's.
std::string gif_encode_phases(const IndexedImage &first, int first_ms, const IndexedImage &second, int second_ms);

#endif
