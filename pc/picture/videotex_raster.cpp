/*
 * Turns drawn cells into an image with one colour number per pixel. A static set of tables, built
 * on first use from the font sheet and the block geometry, holds a finished 12 x 20 mask for each
 * character and each mosaic pattern. vt_raster walks the screen, asks vt_shown for each cell as
 * the moment shows it, fetches its mask and writes foreground or background for each bit. Double
 * height is made while copying, by reading half of the mask twice, so the tables hold normal
 * height only.
 */
#include "pc/picture/videotex_raster.h"

#include <stddef.h>

namespace {

// Doubled, the matrix takes 10 x 18 of the cell's 12 x 20 pixels; the two columns at the right and
// the two rows at the foot stay clear and keep characters apart.
constexpr int DOTS_ACROSS = 5, DOTS_DOWN = 9;

// The font: a code, then its dot rows from the top ('#' a dot); rows not given are blank.
// 0x60 (a dash the width of the cell) and 0x7F (a block filling it) are drawn apart.
const char *const FONT_SHEET[] = {
    "20 ..... ..... ..... ..... ..... ..... .....",
    "21 ..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#..",
    "22 .#.#. .#.#. .#.#. ..... ..... ..... .....",
    "23 ..##. .#..# .#... ####. .#... .#... #####",
    "24 ..#.. .#### #.#.. .###. ..#.# ####. ..#..",
    "25 ##... ##..# ...#. ..#.. .#... #..## ...##",
    "26 .#... #.#.. #.#.. .#... #.#.# #..#. .##.#",
    "27 ..#.. ..#.. .#... ..... ..... ..... .....",
    "28 ...#. ..#.. .#... .#... .#... ..#.. ...#.",
    "29 .#... ..#.. ...#. ...#. ...#. ..#.. .#...",
    "2A ..#.. #.#.# .###. ..#.. .###. #.#.# ..#..",
    "2B ..... ..#.. ..#.. ##### ..#.. ..#.. .....",
    "2C ..... ..... ..... ..... ..... ..#.. ..#.. .#...",
    "2D ..... ..... ..... .###. ..... ..... .....",
    "2E ..... ..... ..... ..... ..... ..... ..#..",
    "2F ..... ....# ...#. ..#.. .#... #.... .....",
    "30 ..#.. .#.#. #...# #...# #...# .#.#. ..#..",
    "31 ..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###.",
    "32 .###. #...# ....# ..##. .#... #.... #####",
    "33 ##### ....# ...#. ..##. ....# #...# .###.",
    "34 ...#. ..##. .#.#. #..#. ##### ...#. ...#.",
    "35 ##### #.... ####. ....# ....# #...# .###.",
    "36 ..##. .#... #.... ####. #...# #...# .###.",
    "37 ##### ....# ...#. ..#.. .#... .#... .#...",
    "38 .###. #...# #...# .###. #...# #...# .###.",
    "39 .###. #...# #...# .#### ....# ...#. .##..",
    "3A ..... ..... ..#.. ..... ..... ..... ..#..",
    "3B ..... ..... ..#.. ..... ..... ..#.. ..#.. .#...",
    "3C ...#. ..#.. .#... #.... .#... ..#.. ...#.",
    "3D ..... ..... ##### ..... ##### ..... .....",
    "3E .#... ..#.. ...#. ....# ...#. ..#.. .#...",
    "3F .###. #...# ...#. ..#.. ..#.. ..... ..#..",
    "40 .###. #...# #.### #.#.# #.### #.... .###.",
    "41 ..#.. .#.#. #...# #...# ##### #...# #...#",
    "42 ####. #...# #...# ####. #...# #...# ####.",
    "43 .###. #...# #.... #.... #.... #...# .###.",
    "44 ####. #...# #...# #...# #...# #...# ####.",
    "45 ##### #.... #.... ####. #.... #.... #####",
    "46 ##### #.... #.... ####. #.... #.... #....",
    "47 .###. #...# #.... #.... #..## #...# .####",
    "48 #...# #...# #...# ##### #...# #...# #...#",
    "49 .###. ..#.. ..#.. ..#.. ..#.. ..#.. .###.",
    "4A ....# ....# ....# ....# ....# #...# .###.",
    "4B #...# #..#. #.#.. ##... #.#.. #..#. #...#",
    "4C #.... #.... #.... #.... #.... #.... #####",
    "4D #...# ##.## #.#.# #.#.# #...# #...# #...#",
    "4E #...# #...# ##..# #.#.# #..## #...# #...#",
    "4F .###. #...# #...# #...# #...# #...# .###.",
    "50 ####. #...# #...# ####. #.... #.... #....",
    "51 .###. #...# #...# #...# #.#.# #..#. .##.#",
    "52 ####. #...# #...# ####. #.#.. #..#. #...#",
    "53 .###. #...# #.... .###. ....# #...# .###.",
    "54 ##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#..",
    "55 #...# #...# #...# #...# #...# #...# .###.",
    "56 #...# #...# #...# .#.#. .#.#. ..#.. ..#..",
    "57 #...# #...# #...# #.#.# #.#.# #.#.# .#.#.",
    "58 #...# #...# .#.#. ..#.. .#.#. #...# #...#",
    "59 #...# #...# .#.#. ..#.. ..#.. ..#.. ..#..",
    "5A ##### ....# ...#. ..#.. .#... #.... #####",
    "5B ..... ..#.. .#... ##### .#... ..#.. .....",
    "5C #.... #.... #.... ..##. ....# ...#. ..###",
    "5D ..... ..#.. ...#. ##### ...#. ..#.. .....",
    "5E ..#.. .###. #.#.# ..#.. ..#.. ..#.. ..#..",
    "5F .#.#. .#.#. ##### .#.#. ##### .#.#. .#.#.",
    "61 ..... ..... .###. ....# .#### #...# .####",
    "62 #.... #.... ####. #...# #...# #...# ####.",
    "63 ..... ..... .#### #.... #.... #.... .####",
    "64 ....# ....# .#### #...# #...# #...# .####",
    "65 ..... ..... .###. #...# ##### #.... .###.",
    "66 ..##. .#... .#... ###.. .#... .#... .#...",
    "67 ..... ..... .#### #...# #...# #...# .#### ....# .###.",
    "68 #.... #.... ####. #...# #...# #...# #...#",
    "69 ..#.. ..... .##.. ..#.. ..#.. ..#.. .###.",
    "6A ...#. ..... ...#. ...#. ...#. ...#. ...#. ...#. .##..",
    "6B .#... .#... .#..# .#.#. .##.. .#.#. .#..#",
    "6C .##.. ..#.. ..#.. ..#.. ..#.. ..#.. .###.",
    "6D ..... ..... ##.#. #.#.# #.#.# #.#.# #.#.#",
    "6E ..... ..... ####. #...# #...# #...# #...#",
    "6F ..... ..... .###. #...# #...# #...# .###.",
    "70 ..... ..... ####. #...# #...# #...# ####. #.... #....",
    "71 ..... ..... .#### #...# #...# #...# .#### ....# ....#",
    "72 ..... ..... #.##. ##..# #.... #.... #....",
    "73 ..... ..... .#### #.... .###. ....# ####.",
    "74 .#... .#... ###.. .#... .#... .#... ..##.",
    "75 ..... ..... #...# #...# #...# #...# .####",
    "76 ..... ..... #...# #...# .#.#. .#.#. ..#..",
    "77 ..... ..... #...# #...# #.#.# #.#.# .#.#.",
    "78 ..... ..... #...# .#.#. ..#.. .#.#. #...#",
    "79 ..... ..... #...# #...# #...# #...# .#### ....# .###.",
    "7A ..... ..... ##### ...#. ..#.. .#... #####",
    "7B #.... #.... #.... ...#. ..##. .#### ...#.",
    "7C .#.#. .#.#. .#.#. .#.#. .#.#. .#.#. .#.#.",
    "7D ##... .##.. ##... ...#. ..##. .#### ...#.",
    "7E ..... ..#.. ..... ##### ..... ..#.. .....",
};

// Characters are indexed by code less 0x20, mosaics by separated (0 or 1) and then by their six
// sextant bits.
struct Tables {
    VtCellPixels characters[96];
    VtCellPixels mosaics[2][64];
};

// Takes digits and capital A-F only, as the sheet writes its codes: 'B' gives 11.
int hex_digit(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// A dot grid doubled, each gap between two dots that touch only at a corner filled by half
// a dot on either side: the smoothing that kept the terminals' letters round.
VtCellPixels doubled(const bool dots[DOTS_DOWN][DOTS_ACROSS])
{
    // Dots beyond the matrix count as blank, so the edge dots need no special case.
    auto at = [&](int y, int x) { return y >= 0 && y < DOTS_DOWN && x >= 0 && x < DOTS_ACROSS && dots[y][x]; };
    VtCellPixels cell = {};
    for (int y = 0; y < DOTS_DOWN; ++y) {
        for (int x = 0; x < DOTS_ACROSS; ++x) {
            // In the slash (0x2F) the dots (1,4) and (2,3), as row and column, touch at a corner.
            // Blank (1,3) then gets its lower right quarter and blank (2,4) its upper left. The
            // test of the diagonal dot keeps solid corners square: where three dots surround the
            // corner, nothing is rounded.
            const bool p = at(y, x), up = at(y - 1, x), down = at(y + 1, x), left = at(y, x - 1), right = at(y, x + 1);
            // The quarter toward each corner: set by the dot, or by the two dots beside it
            // that meet there across the gap.
            const bool quarter[2][2] = {
                {p || (up && left && !at(y - 1, x - 1)), p || (up && right && !at(y - 1, x + 1))},
                {p || (down && left && !at(y + 1, x - 1)), p || (down && right && !at(y + 1, x + 1))},
            };
            for (int qy = 0; qy < 2; ++qy) {
                for (int qx = 0; qx < 2; ++qx) {
                    // Bit 11 is the leftmost pixel: x = 4, qx = 1 shifts 0x800 by 9, the tenth
                    // pixel.
                    if (quarter[qy][qx]) cell.rows[2 * y + qy] |= (uint16_t)(0x800 >> (2 * x + qx));
                }
            }
        }
    }
    return cell;
}

// Mosaic blocks: the cell's halves across, its rows in the proportion 3:4:3; separated
// blocks leave a gap of a sixth of the cell at their left and of a tenth at their foot.
VtCellPixels mosaic(uint8_t sextants, bool separated)
{
    // The first scan line of each band, with the cell's end as a fourth entry: bands of 6, 8 and 6
    // lines.
    static const int TOP[4] = {0, 6, 14, 20};
    VtCellPixels cell = {};
    for (int band = 0; band < 3; ++band) {
        for (int half = 0; half < 2; ++half) {
            if ((sextants & (1 << (band * 2 + half))) == 0) continue;
            // A separated block is 4 pixels wide and 4, 6 or 4 high.
            const int gap_x = separated ? 2 : 0, gap_y = separated ? 2 : 0;
            uint16_t mask = 0;
            // The right half runs from x = 6 to 11: mask 0x03F, or 0x00F when separated.
            for (int x = half * 6 + gap_x; x < half * 6 + 6; ++x) mask |= (uint16_t)(0x800 >> x);
            for (int y = TOP[band]; y < TOP[band + 1] - gap_y; ++y) cell.rows[y] |= mask;
        }
    }
    return cell;
}

Tables build_tables()
{
    // The zeroed start matters to 0x60, which has no line in the sheet and gets only two of its
    // rows set below.
    Tables t = {};
    for (const char *line : FONT_SHEET) {
        const int code = hex_digit(line[0]) * 16 + hex_digit(line[1]);
        bool dots[DOTS_DOWN][DOTS_ACROSS] = {};
        const char *p = line + 2;
        // Each row is a space and exactly five marks; the loop ends at the string's end, so
        // letters without descenders leave the rows after their seventh blank. A shorter row would
        // make the inner loop run past the terminator.
        for (int y = 0; y < DOTS_DOWN && *p == ' '; ++y) {
            ++p;
            for (int x = 0; x < DOTS_ACROSS; ++x) dots[y][x] = *p++ == '#';
        }
        // A sheet code has to lie in 0x20-0x7F to fall within the 96 entries.
        t.characters[code - 0x20] = doubled(dots);
    }
    // The long dash meets its neighbours; the block fills its cell.
    for (int y = 8; y < 10; ++y) t.characters[0x60 - 0x20].rows[y] = 0xFFF;
    for (int y = 0; y < VT_CELL_HEIGHT; ++y) t.characters[0x7F - 0x20].rows[y] = 0xFFF;
    for (int s = 0; s < 64; ++s) {
        t.mosaics[0][s] = mosaic((uint8_t)s, false);
        t.mosaics[1][s] = mosaic((uint8_t)s, true);
    }
    return t;
}

// Built once, at the first call, and kept until the program ends, so the references handed out
// below stay valid. C++ guarantees a single initialisation even when several threads call at once.
const Tables &tables()
{
    static const Tables t = build_tables();
    return t;
}

const VtCellPixels &cell_pixels(const VtCell &cell)
{
    return cell.mosaic ? vt_mosaic_pixels(cell.code, cell.separated) : vt_character_pixels(cell.code);
}

}  // namespace

const VtCellPixels &vt_character_pixels(uint8_t code)
{
    // A code outside the range shows as a space.
    return tables().characters[code >= 0x20 && code <= 0x7F ? code - 0x20 : 0];
}

const VtCellPixels &vt_mosaic_pixels(uint8_t sextants, bool separated)
{
    // The mask drops the upper two bits, keeping the index below 64.
    return tables().mosaics[separated ? 1 : 0][sextants & 0x3F];
}

VtImage vt_raster(const VtScreen &screen, bool flash_visible, bool revealed)
{
    VtImage image;
    image.width = VT_COLUMNS * VT_CELL_WIDTH;
    // 24 rows give 480 x 480 pixels, 25 rows 480 x 500.
    image.height = screen.rows * VT_CELL_HEIGHT;
    image.pixels.resize((size_t)image.width * (size_t)image.height);
    for (int row = 0; row < screen.rows; ++row) {
        for (int col = 0; col < VT_COLUMNS; ++col) {
            // Blanked cells keep their height and colours, so a hidden cell is painted wholly in
            // its background.
            const VtCell cell = vt_shown(screen.cells[row][col], flash_visible, revealed);
            const VtCellPixels &pixels = cell_pixels(cell);
            for (int y = 0; y < VT_CELL_HEIGHT; ++y) {
                // A double-height cell shows its half of the character stretched twice as tall.
                const int from = cell.height == VT_NORMAL ? y : y / 2 + (cell.height == VT_LOWER ? VT_CELL_HEIGHT / 2 : 0);
                // Upper cells read mask rows 0-9 and lower ones 10-19, each row twice: in a lower
                // cell y = 5 reads row 12.
                const uint16_t mask = pixels.rows[from];
                uint8_t *out = &image.pixels[(size_t)(row * VT_CELL_HEIGHT + y) * (size_t)image.width +
                                             (size_t)(col * VT_CELL_WIDTH)];
                for (int x = 0; x < VT_CELL_WIDTH; ++x) out[x] = (mask & (0x800 >> x)) != 0 ? cell.fg : cell.bg;
            }
        }
    }
    return image;
}
