// Concealed text as a terminal's reveal key shows it. PAGINO keeps the concealed cells of
// the page it shows in its page store; on a colour screen they are drawn black on black,
// on a monochrome one left blank.
#ifndef PC_PICTURE_CONCEALED_CELLS_H
#define PC_PICTURE_CONCEALED_CELLS_H

#include <stdint.h>

// The shown page's concealed cells drawn visibly into `cells`, a copy of the text screen
// (rows x columns, character low, attribute high): in the page's own light grey on black,
// flashing where they flash.
void reveal_concealed_cells(uint16_t *cells, int rows, int columns);

#endif
