// The resident mouse driver, asked through INT 33h for its interrupt line.
#ifndef PORTTEST_MOUSEDRV_H
#define PORTTEST_MOUSEDRV_H

#include <stdint.h>

void mousedrv_open();
int16_t mousedrv_present();
int16_t mousedrv_irq();
void mousedrv_close();

#endif
