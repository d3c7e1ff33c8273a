// Two small terminals for the tests: each draws a bulletin file into a grid
// of cells (character, foreground, background), one for ANSI as the
// program writes it and one for Avatar/0. Their grids of the same table
// must be equal, cell for cell.
//
// The ANSI terminal knows ESC "[2J" (clear the screen, cursor home) and
// ESC "[" numbers "m" (0 resets to light grey on black, 1 sets high
// intensity, 30-37 the foreground, 40-47 the background, in ANSI order;
// every other number changes nothing); a foreground shown in high
// intensity is the bright PC colour. The Avatar terminal knows ^L (0x0C:
// clear, cursor home, attribute 3), ^V ^A a (0x16 0x01 a: attribute a,
// background a div 16 and foreground a mod 16) and ^Y c n (0x19 c n: the
// character c n times). Both know CR and LF; every other byte is a
// character drawn at the cursor, which then moves right. Any other escape
// or control byte is a fault that the grid records.
#ifndef BRIMLOW_TESTS_SUPPORT_SCREEN_H
#define BRIMLOW_TESTS_SUPPORT_SCREEN_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brimlow::testing {

struct ScreenCell {
  char character = ' ';
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
};

struct Screen {
  std::vector<std::vector<ScreenCell>> lines;
  // What the terminal could not draw, one text each: an unknown sequence,
  // a stray control byte, a sequence cut off by the end of the file.
  std::vector<std::string> faults;
  // The attribute of the last text drawn and of the end of the file.
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
};

Screen drawAnsi(std::string_view file);
Screen drawAvatar(std::string_view file);

// The cells in which the two screens differ, "line L column C: ..." each;
// empty when they show the same. A blank's foreground is not compared: it
// shows nothing. Cells beyond the end of a line count as blanks.
std::vector<std::string> differences(const Screen& a, const Screen& b);

}  // namespace brimlow::testing

#endif
