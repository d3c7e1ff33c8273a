// The ANSI colour sequences of the coloured bulletin, built from the five
// PC colour numbers of the settings.
//
// PC colours 0 to 7 become the ANSI foreground codes 30 to 37 with the blue
// and red bits exchanged and intensity 0; 8 to 15 the same codes with
// intensity 1. A number of 16 or more is taken as an ANSI code as it stands
// and leaves the intensity as the previous conversion set it (1 before the
// first). The background code is 40 plus the mapped colour below 8, and the
// number itself from 8 on. Numbers are written as signed 16-bit decimals.
#ifndef BRIMLOW_CONFIG_COLOUR_ESCAPE_H
#define BRIMLOW_CONFIG_COLOUR_ESCAPE_H

#include "config/run_settings.h"

namespace brimlow {

// Fills settings.escapes from the colours, converting frame, title-1,
// title-2 and users in this order with one shared intensity.
void buildColourEscapes(RunSettings& settings);

}  // namespace brimlow

#endif
