#include "serial/modem.h"

#include "common/timer.h"
#include "pc/pc.h"
#include "serial/uart.h"
#include "serial/uart_detect.h"
#include "serial/uart_registers.h"

namespace {

const int32_t PROBE_SPEED = 1200;
const double ANSWER_WAIT_SECONDS = 1.0;
const char COMMAND[] = "ATQ0E1V1\r";

const int16_t ANSWER_SIZE = 80;
const int16_t ANSWER_LAST_INDEX = 70;   // at most 71 bytes are taken

}  // namespace

int16_t modem_probe(int16_t port, int16_t irq)
{
    if (uart_present(port) != 0) return 1;
    uart_open(port, irq);
    uart_set_speed(PROBE_SPEED);
    pc_outb((uint16_t)(uart_base() + REG_LCR), LCR_8N1);
    uart_flush();
    (void)uart_put_string(COMMAND);
    // Nothing polls during the wait: the answer reaches the ring only through the
    // interrupt handler, that is only when the interrupt arrives on this IRQ.
    timer_wait(ANSWER_WAIT_SECONDS);

    uint8_t answer[ANSWER_SIZE];
    int16_t i = 0;
    while (uart_get_char(&answer[i]) == 0 && i < ANSWER_LAST_INDEX) {
        ++i;
    }
    // The word answer ends in "OK", carriage return and one more byte (the line feed).
    bool ok = i >= 4 && answer[i - 4] == 'O' && answer[i - 3] == 'K' && answer[i - 2] == '\r';

    uart_close();
    return ok ? 0 : 1;
}
