#include "porttest/report.h"

#include "porttest/mousedrv.h"
#include "porttest/report_text.h"
#include "serial/modem.h"
#include "serial/uart_detect.h"

namespace {

void report_port_line(int16_t port)
{
    report_port(port);
    if (uart_present(port) != 0) {
        report_absent();
    } else {
        UartType type;
        (void)uart_type(port, &type);
        report_uart(type);

        int16_t irq = REPORT_FIRST_IRQ;
        report_irq_start();
        while (irq <= REPORT_LAST_IRQ && modem_probe(port, irq) == 1) {
            ++irq;
            report_irq(irq);
        }
        if (irq <= REPORT_LAST_IRQ) {
            report_irq(irq);
            report_modem();
        } else {
            report_no_modem();
        }
    }
    report_port_end();
}

}  // namespace

int linkora_main(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    report_title();
    for (int16_t port = 1; port <= 4; ++port) {
        report_port_line(port);
    }
    mousedrv_open();
    if (mousedrv_present() != 0) {
        report_mouse(mousedrv_irq());
    }
    mousedrv_close();
    return 0;
}
