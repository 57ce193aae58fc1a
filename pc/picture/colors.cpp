#include "pc/picture/colors.h"

namespace {

struct Rgb {
    int r, g, b;
};

// The VGA's text palette (the CGA's colours, brown with its halved green).
const Rgb VGA[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

Rgb palette256_rgb(int index)
{
    static const int LEVELS[6] = {0, 95, 135, 175, 215, 255};
    if (index >= 232) {
        int v = 8 + 10 * (index - 232);
        return {v, v, v};
    }
    int i = index - 16;
    return {LEVELS[i / 36], LEVELS[i / 6 % 6], LEVELS[i % 6]};
}

int distance(const Rgb &a, const Rgb &b)
{
    int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

// VGA colour numbers run blue, green, red; ANSI ones red, green, blue.
int vga_to_ansi(int v) { return ((v & 1) << 2) | (v & 2) | ((v & 4) >> 2) | (v & 8); }

int luminance(int vga_color)
{
    const Rgb &c = VGA[vga_color & 15];
    return 299 * c.r + 587 * c.g + 114 * c.b;
}

}  // namespace

HostColorModel host_color_model(int colors, int color_pairs, bool has_colors)
{
    // Eight colours take every pair, pair 0 (set to light grey on black) included; sixteen
    // take a pair for each of 16 foregrounds on 8 backgrounds besides pair 0.
    if (!has_colors || colors < 8 || color_pairs < 64) return HostColorModel::mono;
    if (color_pairs < 129) return HostColorModel::ansi8;
    if (colors >= 256) return HostColorModel::palette256;
    if (colors >= 16) return HostColorModel::ansi16;
    return HostColorModel::ansi8;
}

int host_palette256(int vga_color)
{
    const Rgb &want = VGA[vga_color & 15];
    int best = 16, best_distance = distance(want, palette256_rgb(16));
    for (int i = 17; i < 256; ++i) {
        int d = distance(want, palette256_rgb(i));
        if (d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

uint8_t host_mono_attribute(uint8_t attribute)
{
    const uint8_t blink = attribute & 0x80, fg = attribute & 0x07, bright = attribute & 0x08, bg = (attribute >> 4) & 0x07;
    if (fg == 0 && bg == 7) return (uint8_t)(blink | 0x70);
    if (fg == 0 && bg == 0) return blink;
    return (uint8_t)(blink | (bright ? 0x0F : 0x07));
}

uint32_t host_vga_rgb(int vga_color)
{
    const Rgb &c = VGA[vga_color & 15];
    return (uint32_t)(c.r << 16 | c.g << 8 | c.b);
}

int host_terminal_color(int vga_color, HostColorModel model)
{
    vga_color &= 15;
    switch (model) {
    case HostColorModel::palette256: return host_palette256(vga_color);
    case HostColorModel::ansi16: return vga_to_ansi(vga_color);
    case HostColorModel::ansi8: return vga_to_ansi(vga_color & 7);
    case HostColorModel::mono: break;
    }
    return -1;
}

HostCellStyle host_cell_style(uint8_t attribute, HostColorModel model)
{
    int fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
    HostCellStyle s;
    s.bold = false;
    s.reverse = false;
    s.blank = fg == bg;
    if (model == HostColorModel::mono) {
        s.fg = s.bg = -1;
        s.reverse = luminance(bg) > luminance(fg) || (s.blank && bg != 0);
        s.bold = (fg & 8) != 0 && !s.blank;
        return s;
    }
    s.fg = host_terminal_color(fg, model);
    s.bg = host_terminal_color(bg, model);
    s.bold = model == HostColorModel::ansi8 && (fg & 8) != 0;
    return s;
}
