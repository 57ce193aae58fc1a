// INT 10h: video modes 1 (40x25), 3 (80x25) and 7 (80x25 mono), cursor position and shape,
// the 8x8 font and the font information service; text video memory at B800 (B000 in mode 7).
#include "pc/virtual/internal.h"

namespace vpcx {

namespace {

int video_rows = 25;

bool mono_adapter() { return machine.start_video_mode == 7; }

uint8_t mode() { return rd8(BDA_VIDEO_MODE); }

uint32_t video_base() { return mode() == 7 ? 0xB0000 : 0xB8000; }

int columns() { return rd16(BDA_COLUMNS); }

// Kept up to date after every video service, for the check on every write.
void note_page()
{
    video_page_begin = video_base();
    video_page_end = video_page_begin + (uint32_t)(video_rows * columns() * 2);
}

void set_mode(uint8_t requested, bool clear)
{
    uint8_t m = requested & 0x7F;
    // A monochrome adapter has mode 7 only; a colour adapter has 0 to 3 and 7.
    if (mono_adapter()) {
        m = 7;
    } else if (m > 3 && m != 7) {
        return;
    }
    int cols = (m == 0 || m == 1) ? 40 : 80;
    video_rows = 25;
    wr8(BDA_VIDEO_MODE, m);
    wr16(BDA_COLUMNS, (uint16_t)cols);
    wr8(BDA_ROWS_MINUS_1, (uint8_t)(video_rows - 1));
    for (int page = 0; page < 8; ++page) wr16(BDA_CURSOR_POS + 2 * (uint32_t)page, 0);
    if (m == 7) {
        wr8(BDA_CURSOR_SHAPE, 12);
        wr8(BDA_CURSOR_SHAPE + 1, 11);
    } else {
        wr8(BDA_CURSOR_SHAPE, 7);
        wr8(BDA_CURSOR_SHAPE + 1, 6);
    }
    if (clear && !(requested & 0x80)) {
        uint32_t base = m == 7 ? 0xB0000 : 0xB8000;
        for (uint32_t i = 0; i < 0x4000; ++i) wr16(base + 2 * i, 0x0720);
    }
}

}  // namespace

void video_boot()
{
    set_mode(machine.start_video_mode, true);
    video_rows = machine.text_rows;
    wr8(BDA_ROWS_MINUS_1, (uint8_t)(video_rows - 1));
    wr8(BDA_CURSOR_POS, (uint8_t)machine.cursor_col);
    wr8(BDA_CURSOR_POS + 1, (uint8_t)machine.cursor_row);
    wr8(BDA_CURSOR_SHAPE, machine.cursor_end_line);
    wr8(BDA_CURSOR_SHAPE + 1, machine.cursor_start_line);
    uint32_t base = video_base();
    int cols = columns();
    for (size_t row = 0; row < machine.screen_text.size() && (int)row < video_rows; ++row) {
        const std::string &line = machine.screen_text[row];
        for (size_t col = 0; col < line.size() && (int)col < cols; ++col) {
            wr16(base + 2 * (uint32_t)(row * (size_t)cols + col), (uint16_t)(0x0700 | (uint8_t)line[col]));
        }
    }
    note_page();
}

void bios_video(PcRegs &r)
{
    switch (r.ah()) {
    case 0x00:
        set_mode(r.al(), true);
        break;
    case 0x01:
        wr8(BDA_CURSOR_SHAPE, r.cl());
        wr8(BDA_CURSOR_SHAPE + 1, r.ch());
        break;
    case 0x02:
        if (r.bh() < 8) {
            wr8(BDA_CURSOR_POS + 2 * (uint32_t)r.bh(), r.dl());
            wr8(BDA_CURSOR_POS + 2 * (uint32_t)r.bh() + 1, r.dh());
        }
        break;
    case 0x03:
        if (r.bh() < 8) {
            r.set_dl(rd8(BDA_CURSOR_POS + 2 * (uint32_t)r.bh()));
            r.set_dh(rd8(BDA_CURSOR_POS + 2 * (uint32_t)r.bh() + 1));
        }
        r.set_cl(rd8(BDA_CURSOR_SHAPE));
        r.set_ch(rd8(BDA_CURSOR_SHAPE + 1));
        break;
    case 0x0F:
        r.set_al(mode());
        r.set_ah((uint8_t)columns());
        r.set_bh(0);
        break;
    case 0x11:
        // 12h: the 8x8 font, 50 rows on a colour adapter in an 80-column mode.
        if (r.al() == 0x12 && machine.font_service && !mono_adapter() && columns() == 80) {
            video_rows = 50;
            wr8(BDA_ROWS_MINUS_1, (uint8_t)(video_rows - 1));
        }
        if (r.al() == 0x30 && machine.font_service) {
            r.set_dl((uint8_t)(video_rows - 1));
            // Bytes per character of the font in use: 8 once 12h loaded the 8x8 one.
            r.cx = (uint16_t)(video_rows == 50 ? 8 : mode() == 7 ? 14 : 16);
        }
        break;
    default:
        break;
    }
    note_page();
}

}  // namespace vpcx

using namespace vpcx;

uint8_t vpc_video_mode() { return mode(); }
int vpc_columns() { return columns(); }
int vpc_rows() { return video_rows; }

uint16_t vpc_cell(int row, int col)
{
    return rd16(video_base() + 2 * (uint32_t)(row * columns() + col));
}

VpcCursor vpc_cursor()
{
    VpcCursor c;
    c.col = rd8(BDA_CURSOR_POS);
    c.row = rd8(BDA_CURSOR_POS + 1);
    c.end_line = rd8(BDA_CURSOR_SHAPE);
    c.start_line = rd8(BDA_CURSOR_SHAPE + 1);
    return c;
}
