// The order of the colour bits: PC text colours order them blue, green,
// red (1, 2, 4); ANSI colour codes red, green, blue. Exchanging the outer
// two bits turns either numbering into the other.
#ifndef BRIMLOW_PLATFORM_PC_COLOUR_H
#define BRIMLOW_PLATFORM_PC_COLOUR_H

namespace brimlow {

constexpr int exchangeRedAndBlue(int colour) {
  return ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2);
}

}  // namespace brimlow

#endif
