#include "replay/replay_driver.h"

#include <stdio.h>

#include "common/shown_text.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "display/renderer.h"
#include "videotex/decoder.h"
#include "videotex/page_store.h"

namespace {

const int16_t PAGE_INDEX_SIZE = REPLAY_PAGE_INDEX_SIZE;
const int BELL = 7;

struct ReplayState {
    int16_t display_mode;
    int32_t page_index[PAGE_INDEX_SIZE];
    int16_t current_page;
    uint8_t current_byte;
    uint16_t last_key;
    FILE *log;
    PageUpdate update;
};

ReplayState replay;

void print_usage()
{
    printf("PAGINO : VideoTex logfile replay\n");
    printf("========\n\n");
    printf(TR("     Aanroep: PAGINO logfile {opties}\n"));
    printf("\n");
    printf(TR("     Bijv.  : PAGINO KZ.LOG\n"));
    printf("                                 \n");
    printf(TR("     opties : /S0  scherm met 80 pos., waarvan 40 in gebruik\n"));
    printf(TR("              /S1  scherm met 40 pos., met brede letters en figuren\n"));
    printf(TR("              /S2  scherm met 80 pos., met alleen brede figuren\n"));
}

// A failed read counts as the end of the file: otherwise the page would be fed EOF values
// for as long as the stream keeps failing.
bool log_at_end()
{
    return feof(replay.log) != 0 || ferror(replay.log) != 0;
}

// The option argument is known to begin with "/"; false for an unrecognised option.
bool take_option(const char *argument)
{
    if (argument[1] != 'S' && argument[1] != 's') return false;
    const char digit = argument[2];
    if (digit == '1') {
        replay.display_mode = 1;
    } else if (digit == '2') {
        replay.display_mode = 2;
    } else {
        replay.display_mode = 0;
    }
    return true;
}

void skip_to_first_page()
{
    for (;;) {
        const int c = fgetc(replay.log);
        if (c == EOF || log_at_end()) return;
        if (is_page_break((int16_t)c)) return;
    }
}

void act_on_key(bool at_end_of_file)
{
    switch (replay.last_key) {
    case KEY_F3:
        break;
    case KEY_F7:
    case KEY_PGUP:
        if (replay.current_page > 0) {
            --replay.current_page;
        } else {
            beep();
        }
        break;
    case KEY_F8:
    case KEY_PGDN:
        // The index holds pages 0 to 511 only: a page beyond that is refused like the end.
        if (at_end_of_file || replay.current_page >= PAGE_INDEX_SIZE - 1) {
            beep();
        } else {
            ++replay.current_page;
            replay.page_index[replay.current_page] = (int32_t)ftell(replay.log);
        }
        break;
    default:
        beep();
        break;
    }
}

void reposition()
{
    rewind(replay.log);
    fseek(replay.log, (long)replay.page_index[replay.current_page], SEEK_SET);
}

// After a wait at the end of the file the page is drawn again over what the screen shows.
// A log cut short meanwhile may have nothing left of the page: the page area is then emptied,
// as a form feed would, so that the empty page is what the screen shows.
void empty_page_area_if_page_gone()
{
    if (fgetc(replay.log) != EOF) {
        reposition();
        return;
    }
    const PageUpdate cleared = {0, 0, 0, -1, -1, 0};
    render_update(cleared);
}

void walk_pages()
{
    replay.last_key = 0;
    while (replay.last_key != KEY_F3) {
        if (!log_at_end()) {
            const int c = fgetc(replay.log);
            if (c != EOF) replay.current_byte = (uint8_t)c;
        }
        const bool at_end = log_at_end();
        bool waited_at_end = false;
        if (at_end || is_page_break(replay.current_byte)) {
            waited_at_end = at_end;
            const bool page_had_bytes = ftell(replay.log) > (long)replay.page_index[replay.current_page];
            replay.last_key = get_key();
            act_on_key(waited_at_end);
            reposition();
            clear_page();
            if (waited_at_end && page_had_bytes) empty_page_area_if_page_gone();
        }
        if (!waited_at_end) {
            decode_byte(replay.current_byte, replay.update);
            render_update(replay.update);
        }
    }
}

}  // namespace

int16_t beep()
{
    fputc(BELL, stderr);
    return 0;
}

int pagino_main(int argc, char **argv)
{
    for (int16_t i = 0; i < PAGE_INDEX_SIZE; ++i) replay.page_index[i] = 0;
    replay.display_mode = 0;
    replay.current_page = 0;

    if (argc < 2) {
        print_usage();
        return 1;
    }

    screen_open();
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '/') continue;
        if (!take_option(argv[i])) {
            // The user's screen comes back first, so that the message stands below it.
            screen_close();
            printf(TR("Onbekende optie %s\n"), argv[i]);
            return 1;
        }
    }
    replay.log = fopen(argv[1], "rb");
    if (replay.log == NULL) {
        screen_close();
        printf(TR("Onbekend bestand %s\n"), argv[1]);
        return 1;
    }

    set_display_mode(replay.display_mode);
    skip_to_first_page();
    clear_page();
    replay.page_index[0] = (int32_t)ftell(replay.log);

    walk_pages();

    display_shutdown();
    screen_close();
    return 0;
}
