/*
 * Joins blocks into lines by keeping the unfinished tail in pending_ until a later block completes
 * it, or finish() after the last block hands it on.
 */
#include "pc/frames/line_splitter.h"

#include <string.h>

#include "common/shown_text.h"
#include "pc/texts/formatted.h"

bool LineSplitter::feed(const uint8_t *bytes, size_t n, FrameFault &fault)
{
    const char *p = (const char *)bytes, *end = p + n;
    while (p < end) {
        const char *nl = (const char *)memchr(p, '\n', (size_t)(end - p));
        const size_t take = (size_t)((nl == nullptr ? end : nl) - p);
        // Checked before the append, so pending_ never grows past LONGEST_LINE; a line of exactly
        // 65536 bytes still passes.
        if (pending_.size() + take > LONGEST_LINE) {
            return frame_fault(fault, formatted(TR("regel %zu"), (size_t)number_),
                               formatted(TR("een regel van meer dan %zu bytes; zo lang is geen regel van dit formaat"),
                                         (size_t)LONGEST_LINE));
        }
        pending_.append(p, take);
        if (nl == nullptr) break;
        if (!line(number_++, pending_, fault)) return false;
        pending_.clear();
        p = nl + 1;
    }
    return true;
}

bool LineSplitter::finish(FrameFault &fault)
{
    // Nothing is pending when the file was empty or ended in "\n", so no extra empty line follows.
    if (pending_.empty()) return true;
    const bool ok = line(number_++, pending_, fault);
    pending_.clear();
    return ok;
}
