/*
 * Keeps a terminal page as raw codes and turns it into display cells in a second step. vt_feed
 * changes the codes, cursor and escape state byte by byte; vt_draw then reads the codes afresh and
 * rebuilds the screen, so attributes are not resolved while bytes arrive. A page needs vt_clear
 * before its first byte, since VtPage sets no values of its own. vt_shown applies the flash phase
 * and the reveal state to one drawn cell, so a change of either needs no new vt_draw.
 */
#include "pc/picture/videotex_page.h"

#include <string.h>

namespace {

// The page does not scroll: from the last column of row 23 the cursor goes to row 0, column 0. Row
// 24 lies outside its reach.
void advance(VtPage &page)
{
    if (++page.cursor_col < VT_COLUMNS) return;
    page.cursor_col = 0;
    if (++page.cursor_row >= VT_ROWS) page.cursor_row = 0;
}

void back(VtPage &page)
{
    if (--page.cursor_col >= 0) return;
    page.cursor_col = VT_COLUMNS - 1;
    if (--page.cursor_row < 0) page.cursor_row = VT_ROWS - 1;
}

void store(VtPage &page, uint8_t code)
{
    page.codes[page.cursor_row][page.cursor_col] = code;
    advance(page);
}

void control(VtPage &page, uint8_t byte)
{
    switch (byte) {
    case 0x08: back(page); break;
    case 0x09: advance(page); break;
    case 0x0A: if (++page.cursor_row >= VT_ROWS) page.cursor_row = 0; break;
    case 0x0B: if (--page.cursor_row < 0) page.cursor_row = VT_ROWS - 1; break;
    case 0x0C: vt_clear(page); break;
    case 0x0D: page.cursor_col = 0; break;
    case 0x11: page.cursor_on = true; break;
    case 0x14: page.cursor_on = false; break;
    // Cancel: the rest of the row is cleared, the cursor stays.
    case 0x18: memset(&page.codes[page.cursor_row][page.cursor_col], ' ', (size_t)(VT_COLUMNS - page.cursor_col)); break;
    case 0x1B: page.escape = true; break;
    case 0x1E: page.cursor_row = 0; page.cursor_col = 0; break;
    default: break;   // the other controls do nothing on a level-1 screen
    }
}

const uint8_t ALPHA_FIRST = 0x01, ALPHA_LAST = 0x07, FLASH = 0x08, STEADY = 0x09;
const uint8_t NORMAL_HEIGHT = 0x0C, DOUBLE_HEIGHT = 0x0D;
const uint8_t MOSAIC_FIRST = 0x11, MOSAIC_LAST = 0x17, CONCEAL = 0x18, CONTIGUOUS = 0x19;
const uint8_t SEPARATED = 0x1A, BLACK_BACKGROUND = 0x1C, NEW_BACKGROUND = 0x1D, HOLD = 0x1E;
const uint8_t RELEASE = 0x1F;

// One row by the serial-attribute rules; true when it holds a double-height attribute.
bool draw_row(const uint8_t *codes, VtCell *cells)
{
    // Each row starts afresh: white on black, characters, steady, normal height. Nothing carries
    // over from the row above.
    uint8_t fg = VT_WHITE, bg = VT_BLACK;
    bool mosaic = false, separated = false, flash = false, conceal = false, tall = false;
    bool hold = false, held_separated = false, any_tall = false;
    // The shape a held attribute cell repeats; 0 is a mosaic with no blocks, hence blank.
    uint8_t held = 0;
    for (int col = 0; col < VT_COLUMNS; ++col) {
        const uint8_t c = codes[col];
        VtCell &cell = cells[col];
        if (c >= 0x20) {
            // Codes 0x40-0x5F have bit 0x20 clear and stay letters even in mosaic mode, so
            // capitals can stand among blocks.
            if (mosaic && (c & 0x20) != 0) {
                held = vt_sextants(c);
                held_separated = separated;
                cell = {held, true, separated, VT_NORMAL, fg, bg, flash, conceal};
            } else {
                cell = {c, false, false, VT_NORMAL, fg, bg, flash, conceal};
            }
            if (tall) cell.height = VT_UPPER;
            continue;
        }
        // Set at: these act on the attribute's own cell.
        switch (c) {
        case STEADY: flash = false; break;
        // The held shape is dropped only on a real change of height; a repeated code keeps it.
        case NORMAL_HEIGHT: if (tall) { tall = false; held = 0; } break;
        case CONCEAL: conceal = true; break;
        case CONTIGUOUS: separated = false; break;
        case SEPARATED: separated = true; break;
        case BLACK_BACKGROUND: bg = VT_BLACK; break;
        // Takes the foreground in force now, so the colour code must come in an earlier cell:
        // 0x01, 0x1D, 0x07 gives white on red.
        case NEW_BACKGROUND: bg = fg; break;
        case HOLD: hold = true; break;
        default: break;
        }
        // Built after the switch above and before the colour and mode changes below, so the cell
        // has the old foreground but already the new background.
        if (hold && mosaic) {
            cell = {held, true, held_separated, VT_NORMAL, fg, bg, flash, conceal};
        } else {
            cell = {' ', false, false, VT_NORMAL, fg, bg, flash, conceal};
        }
        if (tall) cell.height = VT_UPPER;
        // Set after: these act from the next cell on.
        if (c >= ALPHA_FIRST && c <= ALPHA_LAST) {
            fg = c;
            if (mosaic) { mosaic = false; held = 0; }
            conceal = false;
        } else if (c >= MOSAIC_FIRST && c <= MOSAIC_LAST) {
            fg = (uint8_t)(c - 0x10);
            if (!mosaic) { mosaic = true; held = 0; }
            conceal = false;
        } else if (c == FLASH) {
            flash = true;
        } else if (c == DOUBLE_HEIGHT) {
            any_tall = true;
            if (!tall) { tall = true; held = 0; }
        } else if (c == RELEASE) {
            hold = false;
        }
    }
    return any_tall;
}

bool blank(const VtCell &cell) { return cell.mosaic ? cell.code == 0 : cell.code == ' '; }

}  // namespace

void vt_clear(VtPage &page)
{
    memset(page.codes, ' ', sizeof page.codes);
    page.rows = VT_ROWS;
    page.cursor_row = 0;
    page.cursor_col = 0;
    page.cursor_on = false;
    page.escape = false;
}

void vt_feed(VtPage &page, uint8_t byte)
{
    // Checked before the control range, because a control byte here ends the sequence as a blank
    // cell instead of acting.
    if (page.escape) {
        // ESC ESC is taken as a code that keeps the escape open, as the program takes it.
        if (byte == 0x1B) {
            store(page, ' ');
            return;
        }
        page.escape = false;
        // ESC 0x41 stores 0x01, red; a byte outside 0x40-0x5F still fills one cell.
        store(page, byte >= 0x40 && byte <= 0x5F ? (uint8_t)(byte - 0x40) : (uint8_t)' ');
        return;
    }
    if (byte < 0x20) {
        control(page, byte);
        return;
    }
    // A 7-bit terminal: the eighth bit is parity, and a control with it set is no control
    // (the program's pages still end only at a plain 0x0C).
    const uint8_t seven = (uint8_t)(byte & 0x7F);
    if (seven >= 0x20) store(page, seven);
}

void vt_set_last_row(VtPage &page, const uint8_t codes[VT_COLUMNS])
{
    memcpy(page.codes[VT_ROWS], codes, VT_COLUMNS);
    // vt_clear puts rows back to 24, so this has to follow the clear that starts a frame.
    page.rows = VT_MAX_ROWS;
}

void vt_draw(const VtPage &page, VtScreen &screen)
{
    screen.rows = page.rows;
    screen.flashes = false;
    screen.conceals = false;
    int row = 0;
    while (row < page.rows) {
        const bool tall = draw_row(page.codes[row], screen.cells[row]);
        ++row;
        if (!tall) continue;
        if (row >= page.rows) {
            // No row below to take the lower halves: the last row shows its upper halves.
            break;
        }
        for (int col = 0; col < VT_COLUMNS; ++col) {
            // The whole row below is overwritten, whatever codes it has: normal-height cells leave
            // only their background there.
            VtCell cell = screen.cells[row - 1][col];
            if (cell.height == VT_UPPER) {
                cell.height = VT_LOWER;
            } else {
                cell.code = ' ';
                cell.mosaic = false;
            }
            screen.cells[row][col] = cell;
        }
        ++row;
    }
    // The flags are taken from the finished cells, after the row copies, so codes in a hidden row
    // cannot set them.
    for (int r = 0; r < screen.rows; ++r) {
        for (int col = 0; col < VT_COLUMNS; ++col) {
            const VtCell &cell = screen.cells[r][col];
            if (cell.concealed) screen.conceals = true;
            if (cell.flash && !cell.concealed && !blank(cell)) screen.flashes = true;
        }
    }
}

VtCell vt_shown(const VtCell &cell, bool flash_visible, bool revealed)
{
    VtCell shown = cell;
    if ((cell.flash && !flash_visible) || (cell.concealed && !revealed)) {
        shown.code = ' ';
        shown.mosaic = false;
    }
    return shown;
}
