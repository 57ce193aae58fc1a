#include "porttest/report_text.h"

#include <stdio.h>

#include "common/shown_text.h"

namespace {

// Every text goes out at once, so that the IRQ digit counts up on the screen while the
// probes run.
void shown() { fflush(stdout); }

const char *type_text(UartType type)
{
    switch (type) {
    case UART_8250: return "8250 ";
    case UART_16450: return "16450 ";
    case UART_16550: return TR("16550 (GEEN FIFO) ");
    case UART_16550A: return "16550A (FIFO) ";
    default: return "? ";
    }
}

}  // namespace

void report_title()
{
    printf("LINKORA " LINKORA_VERSION " : ");
    printf(TR("onderzoek van de seriele poorten COM1 tot en met COM4 en de muis"));
    printf("\n\n");
    shown();
}

void report_port(int16_t port)
{
    printf("COM%d:", port);
    shown();
}

void report_absent()
{
    printf(TR(" afwezig"));
    shown();
}

void report_uart(UartType type)
{
    printf(" UART ");
    shown();
    printf("%s", type_text(type));
    shown();
}

void report_irq_start()
{
    printf(" IRQ %d", REPORT_FIRST_IRQ);
    shown();
}

void report_irq(int16_t irq)
{
    printf("\b%d", irq);
    shown();
}

void report_modem()
{
    printf(" HAYES MODEM ");
    shown();
}

void report_no_modem()
{
    printf(TR("\b? geen HAYES MODEM "));
    shown();
}

void report_port_end()
{
    printf("\n");
    shown();
}

void report_mouse(int16_t irq)
{
    printf(TR("\nMUIS: IRQ %d\n"), irq);
    shown();
}
