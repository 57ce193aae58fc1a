// INT 16h: the BIOS keyboard buffer in the BIOS data area (15 keys), the enhanced services
// 10h/11h and the standard ones 00h/01h, which give grey keys as their numeric-pad twins
// and drop keys a standard keyboard does not have. Keys come from type-ahead, from a test's
// key script, or from pc/host.
#include <deque>

#include "pc/virtual/internal.h"

namespace vpcx {

namespace {

constexpr uint16_t BUFFER_START = 0x1E;
constexpr uint16_t BUFFER_END = 0x3E;

std::deque<uint16_t> script;
uint32_t (*chooser)() = nullptr;
bool waiting = false;
int64_t wait_started = 0;

uint16_t head() { return rd16(BDA_KB_HEAD); }
uint16_t tail() { return rd16(BDA_KB_TAIL); }
uint16_t advance(uint16_t p) { p = (uint16_t)(p + 2); return p >= BUFFER_END ? BUFFER_START : p; }

bool buffer_empty() { return head() == tail(); }

bool buffer_put(uint16_t word)
{
    uint16_t t = tail();
    if (advance(t) == head()) return false;   // full: a real BIOS beeps and drops the key
    wr16(BDA + t, word);
    wr16(BDA_KB_TAIL, advance(t));
    return true;
}

uint16_t buffer_peek() { return rd16(BDA + head()); }
void buffer_drop() { wr16(BDA_KB_HEAD, advance(head())); }

// What the standard services make of a stored key word; false: the key is dropped.
bool standard_translation(uint16_t &word)
{
    uint8_t scan = (uint8_t)(word >> 8);
    uint8_t ch = (uint8_t)word;
    // The numeric pad's Enter and / carry E0h as their scan code.
    if (scan == 0xE0) {
        word = (uint16_t)(((ch == 0x2F ? 0x35 : 0x1C) << 8) | ch);
        return true;
    }
    if (ch == 0xF0 && scan != 0) return false;
    if (ch == 0xE0 && scan != 0) ch = 0;
    if (ch == 0 && scan > 0x84) return false;
    word = (uint16_t)((scan << 8) | ch);
    return true;
}

// The enhanced services give the filler F0h of a key without a character as 00h.
uint16_t enhanced_translation(uint16_t word)
{
    if ((word & 0xFF) == 0xF0 && (word >> 8) != 0) return (uint16_t)(word & 0xFF00);
    return word;
}

// A key check found the buffer empty: hand out the next scripted key once the program has
// waited long enough, capturing the screen it waits on.
void empty_check()
{
    if (!run_active()) return;
    if (chooser != nullptr) {
        const uint32_t choice = chooser();
        if (choice == VPC_NO_KEY_YET) return;
        run_capture_screen();
        if (choice == VPC_STOP_RUN) {
            run_script_exhausted();
            return;
        }
        buffer_put((uint16_t)choice);
        return;
    }
    int64_t now = now_us();
    if (!waiting) {
        waiting = true;
        wait_started = now;
        return;
    }
    if (now - wait_started < VPC_KEY_WAIT_US) return;
    waiting = false;
    run_capture_screen();
    if (script.empty()) {
        run_script_exhausted();
        return;
    }
    buffer_put(script.front());
    script.pop_front();
}

// Check (01h/11h) and read (00h/10h), enhanced or standard.
bool check(bool enhanced, uint16_t &word)
{
    for (;;) {
        if (buffer_empty()) return false;
        word = buffer_peek();
        if (enhanced) {
            word = enhanced_translation(word);
            return true;
        }
        if (standard_translation(word)) return true;
        buffer_drop();
    }
}

}  // namespace

void keyboard_boot()
{
    wr16(BDA_KB_START, BUFFER_START);
    wr16(BDA_KB_END, BUFFER_END);
    wr16(BDA_KB_HEAD, BUFFER_START);
    wr16(BDA_KB_TAIL, BUFFER_START);
    script.clear();
    chooser = nullptr;
    waiting = false;
}

void bios_keyboard(PcRegs &r)
{
    uint8_t fn = r.ah();
    bool enhanced = fn == 0x10 || fn == 0x11;
    if (fn == 0x01 || fn == 0x11) {
        ++stats.key_checks;
        host_key_check();
        uint16_t word = 0;
        if (!check(enhanced, word)) {
            empty_check();
            if (!check(enhanced, word)) {
                r.flags = (uint16_t)(r.flags | PC_FLAG_ZF);
                return;
            }
        }
        waiting = false;
        r.ax = word;
        r.flags = (uint16_t)(r.flags & ~PC_FLAG_ZF);
    } else if (fn == 0x00 || fn == 0x10) {
        uint16_t word = 0;
        while (!check(enhanced, word)) {
            // A read with nothing to read waits, as the BIOS does.
            host_key_check();
            empty_check();
            time_step();
        }
        waiting = false;
        buffer_drop();
        r.ax = word;
    }
}

}  // namespace vpcx

using namespace vpcx;

void vpc_type_key(uint16_t key_word) { buffer_put(key_word); }

void vpc_script_keys(const std::vector<uint16_t> &key_words)
{
    script.assign(key_words.begin(), key_words.end());
    waiting = false;
}

bool vpc_keyboard_buffer_empty() { return buffer_empty(); }

void vpc_drop_typed_keys() { wr16(BDA_KB_HEAD, tail()); }

void vpc_choose_keys(uint32_t (*choose)()) { chooser = choose; }
