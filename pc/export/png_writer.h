// An indexed image as a PNG of 16 palette colours, 4 bits a pixel.
#ifndef PC_EXPORT_PNG_WRITER_H
#define PC_EXPORT_PNG_WRITER_H

#include <string>

#include "pc/export/screen_raster.h"

// The PNG file's bytes; empty when libpng fails.
std::string png_encode(const IndexedImage &image);

#endif
