#include "porttest/report.h"

#include <stdio.h>

#include "porttest/mousedrv.h"
#include "serial/modem.h"
#include "serial/uart_detect.h"

namespace {

const int16_t FIRST_IRQ = 2;
const int16_t LAST_IRQ = 7;

// Every text goes out at once, so that the IRQ digit counts up on the screen while the
// probes run.
void shown() { fflush(stdout); }

const char *type_text(UartType type)
{
    switch (type) {
    case UART_8250: return "8250 ";
    case UART_16450: return "16450 ";
    case UART_16550: return "16550 (GEEN FIFO) ";
    case UART_16550A: return "16550A (FIFO) ";
    default: return "? ";
    }
}

void report_port(int16_t port)
{
    printf("COM%d:", port);
    shown();
    if (uart_present(port) != 0) {
        printf(" afwezig");
        shown();
    } else {
        UartType type;
        (void)uart_type(port, &type);
        printf(" UART ");
        shown();
        printf("%s", type_text(type));
        shown();

        int16_t irq = FIRST_IRQ;
        printf(" IRQ %d", irq);
        shown();
        while (irq <= LAST_IRQ && modem_probe(port, irq) == 1) {
            ++irq;
            printf("\b%d", irq);
            shown();
        }
        if (irq <= LAST_IRQ) {
            printf("\b%d", irq);
            shown();
            printf(" HAYES MODEM ");
        } else {
            printf("\b? geen HAYES MODEM ");
        }
        shown();
    }
    printf("\n");
    shown();
}

}  // namespace

int linkora_main(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    printf("LINKORA " LINKORA_VERSION " : ");
    printf("onderzoek van de seriele poorten COM1 tot en met COM4 en de muis");
    printf("\n\n");
    shown();
    for (int16_t port = 1; port <= 4; ++port) {
        report_port(port);
    }
    mousedrv_open();
    if (mousedrv_present() != 0) {
        printf("\nMUIS: IRQ %d\n", mousedrv_irq());
        shown();
    }
    mousedrv_close();
    return 0;
}
