#include "console/screen.h"

#include <stdlib.h>
#include <string.h>

#include "pc/pc.h"

namespace {

// One saved screen: this header, then `cell_count` cells in video-memory order, in the
// same heap block.
struct SavedScreen {
    SavedScreen *below;
    int16_t write_pos;
    int16_t attribute;
    int16_t mode;
    int16_t cursor_visible;
    // The screen may have another size when the entry comes back (same mode number, other
    // row count), so the entry knows how many cells it holds.
    uint16_t cell_count;
};

struct ScreenState {
    int16_t write_pos;
    int16_t cursor_visible;
    int16_t attribute;
    int16_t columns;
    int16_t rows;
    int16_t usable_columns;
    int16_t usable_rows;
    int16_t mono;
    int16_t small_screen;
    uint16_t video_segment;   // video memory at offset 0 of this segment
    SavedScreen *saved_top;
    uint8_t cursor_start_line;
    uint8_t cursor_end_line;
    int16_t clear_attribute;
    int16_t current_video_mode;
    int16_t start_video_mode;
};

ScreenState s = {0, 1, 7, 80, 25, 80, 25, 0, 0, 0, nullptr, 0, 0, 0x73, 0, 0};

uint16_t *entry_cells(SavedScreen *entry)
{
    return reinterpret_cast<uint16_t *>(entry + 1);
}

// Cells of the current mode: the part of video memory that belongs to the screen.
int32_t screen_cells()
{
    int32_t cells = (int32_t)s.rows * s.columns;
    return cells > 0 ? cells : 0;
}

bool cell_inside(int32_t index)
{
    return s.video_segment != 0 && index >= 0 && index < screen_cells();
}

bool coordinates_inside(int16_t row, int16_t column)
{
    return row >= 0 && row < s.rows && column >= 0 && column < s.columns;
}

uint16_t cell_offset(int32_t index)
{
    return (uint16_t)(index * 2);
}

void bios_video(PcRegs &r)
{
    pc_int(0x10, r);
}

// Two characters as a decimal number: blanks skipped, an optional sign, digits up to the
// first non-digit; no digits give 0.
int16_t two_char_number(const char *text)
{
    int i = 0;
    while (i < 2 && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    int sign = 1;
    if (i < 2 && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') sign = -1;
        ++i;
    }
    int value = 0;
    while (i < 2 && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i] - '0');
        ++i;
    }
    return (int16_t)(sign * value);
}

void apply_scherm(const char *value)
{
    size_t length = strlen(value);
    char kind = value[0];
    if (kind == 'M' || kind == 'm') {
        s.mono = 1;
    } else if (kind == 'L' || kind == 'l') {
        s.small_screen = 1;
    } else if (kind == 'C' || kind == 'c') {
        s.mono = 0;
    }
    if (length >= 4) s.usable_rows = two_char_number(value + 2);
    if (length >= 7) s.usable_columns = two_char_number(value + 5);
}

void advance_write_pos()
{
    s.write_pos = (int16_t)(s.write_pos + 1);
    if (s.write_pos == screen_cells()) s.write_pos = 0;
}

}  // namespace

void screen_measure()
{
    PcRegs r = {};
    r.set_ah(0x0F);
    bios_video(r);
    s.current_video_mode = (int16_t)(r.al() & 0x7F);
    s.columns = r.ah();
    s.video_segment = s.current_video_mode == 7 ? 0xB000 : 0xB800;
    if (s.current_video_mode == 7) s.mono = 1;

    r = PcRegs{};
    r.ax = 0x1130;
    r.set_bh(0);
    r.set_dl((uint8_t)(s.rows - 1));
    bios_video(r);
    s.rows = (int16_t)(r.dl() + 1);

    r = PcRegs{};
    r.set_ah(0x03);
    r.set_bh(0);
    bios_video(r);
    s.write_pos = (int16_t)(r.dh() * s.columns + r.dl());

    if (is_small_screen_machine() == 1) {
        s.usable_rows = 16;
        s.usable_columns = 40;
        s.small_screen = 1;
        s.mono = 1;
    } else {
        s.usable_rows = s.rows;
        s.usable_columns = s.columns;
    }

    const char *scherm = getenv("SCHERM");
    if (scherm != nullptr) apply_scherm(scherm);
}

void set_video_mode(int16_t mode)
{
    PcRegs r = {};
    r.set_ah(0x00);
    r.set_al((uint8_t)mode);
    bios_video(r);
    screen_measure();
}

void use_80_column_mode()
{
    if (s.current_video_mode != 7 && s.current_video_mode != 3) set_video_mode(3);
}

void use_40_column_mode()
{
    if (s.current_video_mode != 1) set_video_mode(1);
}

int16_t screen_columns() { return s.usable_columns; }
int16_t screen_is_mono() { return s.mono; }
int16_t screen_is_small() { return s.small_screen; }

int16_t is_small_screen_machine()
{
    PcRegs r = {};
    pc_int(0x11, r);
    return r.ax == 0x023D ? 1 : 0;
}

void screen_push()
{
    int32_t cells = screen_cells();
    if (cells > 0xFFFF) cells = 0xFFFF;
    size_t bytes = sizeof(SavedScreen) + (size_t)cells * sizeof(uint16_t);
    SavedScreen *entry = static_cast<SavedScreen *>(malloc(bytes));
    if (entry == nullptr) return;
    entry->below = s.saved_top;
    s.saved_top = entry;
    entry->cell_count = (uint16_t)cells;
    if (cells > 0) pc_copy_from_far(s.video_segment, 0, entry_cells(entry), (uint16_t)cells);
    entry->write_pos = s.write_pos;
    entry->cursor_visible = s.cursor_visible;
    entry->attribute = s.attribute;
    entry->mode = s.current_video_mode;
}

void screen_pop()
{
    SavedScreen *entry = s.saved_top;
    if (entry == nullptr) return;
    if (entry->mode != s.current_video_mode) set_video_mode(entry->mode);
    int32_t cells = screen_cells();
    if (cells > entry->cell_count) cells = entry->cell_count;
    if (cells > 0) pc_copy_to_far(s.video_segment, 0, entry_cells(entry), (uint16_t)cells);
    s.write_pos = entry->write_pos;
    s.cursor_visible = entry->cursor_visible;
    s.attribute = entry->attribute;
    s.saved_top = entry->below;
    free(entry);
    if (s.columns > 0) {
        set_cursor((int16_t)(s.write_pos / s.columns), (int16_t)(s.write_pos % s.columns));
    }
    if (s.cursor_visible == 1) {
        cursor_show();
    } else {
        cursor_hide();
    }
}

void set_cursor(int16_t row, int16_t column)
{
    s.write_pos = (int16_t)(row * s.columns + column);
    PcRegs r = {};
    r.set_ah(0x02);
    r.set_bh(0);
    r.set_dh((uint8_t)row);
    r.set_dl((uint8_t)column);
    bios_video(r);
}

void cursor_show()
{
    PcRegs r = {};
    r.set_ah(0x01);
    r.set_ch(s.cursor_start_line);
    r.set_cl(s.cursor_end_line);
    bios_video(r);
    s.cursor_visible = 1;
}

void cursor_hide()
{
    s.cursor_visible = 0;
    PcRegs r = {};
    r.set_ah(0x01);
    r.set_ch(0x20);
    r.set_cl(0x20);
    bios_video(r);
}

void set_attribute(int16_t attribute) { s.attribute = attribute; }

void put_char(uint8_t character)
{
    // A write position outside the screen (set there by coordinates outside it) writes
    // nothing; the position still moves on.
    if (cell_inside(s.write_pos)) {
        uint16_t word = (uint16_t)(((uint16_t)(s.attribute & 0xFF) << 8) | character);
        pc_pokew(s.video_segment, cell_offset(s.write_pos), word);
    }
    advance_write_pos();
}

void put_cell(int16_t row, int16_t column, int16_t attribute, uint8_t character)
{
    set_cursor(row, column);
    set_attribute(attribute);
    // A column past the edge would otherwise land on the next row.
    if (coordinates_inside(row, column)) {
        put_char(character);
    } else {
        advance_write_pos();
    }
}

void put_text(int16_t row, int16_t column, int16_t width, int16_t attribute, const char *text)
{
    set_cursor(row, column);
    set_attribute(attribute);
    int16_t written = 0;
    while (written < width && text[written] != '\0') {
        put_char((uint8_t)text[written]);
        ++written;
    }
    while (written < width) {
        put_char(' ');
        ++written;
    }
}

void put_chars(int16_t row, int16_t column, const char *text)
{
    if (row < 0 || row >= s.rows || s.video_segment == 0) return;
    int32_t row_start = (int32_t)row * s.columns;
    for (int32_t col = column; *text != '\0'; ++text, ++col) {
        if (col < 0) continue;
        if (col >= s.columns) break;
        uint16_t offset = cell_offset(row_start + col);
        uint16_t word = pc_peekw(s.video_segment, offset);
        word = (uint16_t)((word & 0xFF00u) | (uint8_t)*text);
        pc_pokew(s.video_segment, offset, word);
    }
}

void screen_clear()
{
    cursor_hide();
    set_attribute(s.clear_attribute);
    for (int16_t row = 0; row < s.usable_rows; ++row) {
        set_cursor(row, 0);
        for (int16_t i = 0; i < s.usable_columns; ++i) put_char(' ');
    }
    set_cursor(0, 0);
}

void screen_clear_with(int16_t attribute)
{
    s.clear_attribute = attribute;
    screen_clear();
}

void screen_open()
{
    screen_measure();
    s.start_video_mode = s.current_video_mode;
    PcRegs r = {};
    r.set_ah(0x03);
    r.set_bh(0);
    bios_video(r);
    s.cursor_start_line = r.ch();
    s.cursor_end_line = r.cl();
    screen_push();
    cursor_hide();
    screen_clear();
}

void screen_close()
{
    if (s.current_video_mode != s.start_video_mode) set_video_mode(s.start_video_mode);
    screen_pop();
    cursor_show();
}
