#include "terminal/session_log.h"

#include <stdio.h>

#include "pc/pc.h"

namespace {

const uint8_t FORM_FEED = 0x0C;
const uint32_t TICKS_PER_SECOND = 18;   // the BIOS clock's 18.2, rounded down
// The midnight flag of the BIOS data area, which INT 1Ah function 00h hands out once.
const uint16_t BDA_SEGMENT = 0x40;
const uint16_t BDA_MIDNIGHT_FLAG = 0x70;

struct SessionLog {
    const char *name;
    FILE *file;
    bool waiting;            // bytes written since the last flush
    uint32_t flushed_ticks;  // the BIOS tick count at the last flush
    // A write failed (a full disk, an error of the device): nothing more is written, so the
    // file holds what came before it without a gap.
    bool failed;
};

SessionLog session = {NULL, NULL, false, 0, false};

uint32_t ticks_now()
{
    PcRegs r = {};
    r.set_ah(0x00);
    pc_int(0x1A, r);
    // Reading the ticks took the midnight flag away from DOS; put it back for DOS to find.
    if (r.al() != 0) pc_pokeb(BDA_SEGMENT, BDA_MIDNIGHT_FLAG, r.al());
    return ((uint32_t)r.cx << 16) | r.dx;
}

}  // namespace

int16_t session_log_create(const char *name)
{
    FILE *existing = fopen(name, "rb");
    if (existing != NULL) {
        fclose(existing);
        return 1;
    }
    session.file = fopen(name, "wb");
    if (session.file == NULL) return -1;
    session.name = name;
    session.waiting = false;
    session.failed = false;
    session.flushed_ticks = ticks_now();
    return 0;
}

int16_t session_log_open() { return session.file != NULL ? 1 : 0; }

int16_t session_log_failed() { return session.failed ? 1 : 0; }

void session_log_put(uint8_t byte)
{
    if (session.file == NULL || session.failed) return;
    if (fputc(byte, session.file) == EOF) {
        session.failed = true;
        return;
    }
    session.waiting = true;
    if (byte == FORM_FEED) session_log_flush();
}

void session_log_tick()
{
    if (session.file == NULL || !session.waiting || session.failed) return;
    const uint32_t now = ticks_now();
    // The count goes back to 0 at midnight: that too is a second gone.
    if (now - session.flushed_ticks >= TICKS_PER_SECOND || now < session.flushed_ticks) {
        session_log_flush();
        session.flushed_ticks = now;
    }
}

// Only the stream is touched, so that a front can call it on its way out at any moment.
void session_log_flush()
{
    if (session.file == NULL || session.failed) return;
    if (fflush(session.file) != 0 || ferror(session.file)) session.failed = true;
    session.waiting = false;
}

void session_log_close()
{
    if (session.file == NULL) return;
    session_log_flush();
    if (fclose(session.file) != 0) session.failed = true;
    session.file = NULL;
    session.waiting = false;
}

void session_log_discard()
{
    if (session.file == NULL) return;
    session_log_close();
    (void)remove(session.name);
}
