/*
 * Plays the bytes of an ANSI or AVATAR file onto a grid of coloured cells, so that two files can
 * be compared by what they show instead of by their bytes. drawAnsi() and drawAvatar() each decode
 * their own codes and pass the other bytes to a Terminal, which moves the cursor, grows the grid
 * and notes faults with their byte offset. Both store colours in PC numbering, so differences()
 * can set one Screen against the other.
 */
#include "support/screen.h"

#include <algorithm>
#include <cctype>

namespace brimlow::testing {

namespace {

// A cursor over a grid that grows as the file writes into it.
class Terminal {
 public:
  // Colours and faults survive a clear; only the cells and the cursor are reset.
  void clear() {
    screen_.lines.clear();
    line_ = 0;
    column_ = 0;
  }
  void draw(char c) {
    if (screen_.lines.size() <= line_) screen_.lines.resize(line_ + 1);
    std::vector<ScreenCell>& cells = screen_.lines[line_];
    // The grid has no right edge, so long lines never wrap. Cells skipped over are filled with
    // default ones.
    if (cells.size() <= column_) cells.resize(column_ + 1);
    cells[column_++] = {c, screen_.foreground, screen_.background};
  }
  // A byte that is no code of the terminal: CR, LF, a character or a fault.
  void plain(std::size_t offset, unsigned char c) {
    if (c == '\r') {
      column_ = 0;
    } else if (c == '\n') {
      // LF keeps the column, so only CR LF starts the next line at its left edge. The new line
      // exists even if nothing is drawn on it.
      ++line_;
      if (screen_.lines.size() <= line_) screen_.lines.resize(line_ + 1);
    } else if (c < 0x20 || c == 0x7F) {
      fault(offset, "control byte " + std::to_string(c));
    } else {
      draw(static_cast<char>(c));
    }
  }
  void setColours(std::uint8_t foreground, std::uint8_t background) {
    screen_.foreground = foreground;
    screen_.background = background;
  }
  void fault(std::size_t offset, const std::string& what) {
    screen_.faults.push_back("byte " + std::to_string(offset) + ": " + what);
  }
  Screen take() { return std::move(screen_); }

 private:
  Screen screen_;
  std::size_t line_ = 0;
  std::size_t column_ = 0;
};

// Swaps the lowest and highest of three bits, as ANSI has red in bit 0 and the PC has blue there:
// 1 becomes 4, 3 becomes 6, and 2 stays 2.
int pcOfAnsi(int ansi) { return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2); }

}  // namespace

Screen drawAnsi(std::string_view file) {
  Terminal terminal;
  int foreground = 7;  // without intensity
  int background = 0;
  bool bright = false;
  // Intensity is kept apart from the colour, so "1;31" and "31;1" both give 4 + 8 = 12. Text
  // before the first m sequence has the colours a new Screen starts with.
  const auto apply = [&] {
    terminal.setColours(static_cast<std::uint8_t>(foreground + (bright && foreground < 8 ? 8 : 0)),
                        static_cast<std::uint8_t>(background));
  };
  for (std::size_t i = 0; i < file.size(); ++i) {
    const auto c = static_cast<unsigned char>(file[i]);
    if (c == 0x1B) {
      if (i + 1 >= file.size() || file[i + 1] != '[') {
        terminal.fault(i, "ESC without [");
        continue;
      }
      std::size_t end = i + 2;
      while (end < file.size() && (std::isdigit(static_cast<unsigned char>(file[end])) ||
                                   file[end] == ';' || file[end] == '-')) {
        ++end;
      }
      if (end >= file.size()) {
        terminal.fault(i, "sequence cut off");
        break;
      }
      const std::string_view numbers = file.substr(i + 2, end - i - 2);
      if (file[end] == 'J' && numbers == "2") {
        terminal.clear();
      } else if (file[end] == 'm') {
        std::size_t start = 0;
        // The test is <= so that an empty list still makes one pass: a bare "m" then counts as 0
        // and resets, as does the empty number after the semicolon in "1;".
        while (start <= numbers.size()) {
          const std::size_t stop = std::min(numbers.find(';', start), numbers.size());
          const std::string number(numbers.substr(start, stop - start));
          const int value = number.empty() ? 0 : std::stoi(number);
          if (value == 0) {
            foreground = 7;
            background = 0;
            bright = false;
          } else if (value == 1) {
            bright = true;
          } else if (value >= 30 && value <= 37) {
            foreground = pcOfAnsi(value - 30);
          } else if (value >= 40 && value <= 47) {
            background = pcOfAnsi(value - 40);
          }
          start = stop + 1;
        }
        apply();
      } else {
        terminal.fault(i, "unknown sequence ending in " + std::string(1, file[end]));
      }
      i = end;
    } else {
      terminal.plain(i, c);
    }
  }
  return terminal.take();
}

Screen drawAvatar(std::string_view file) {
  Terminal terminal;
  const auto setAttribute = [&](unsigned attribute) {
    // The low four bits are the foreground and the high four the background: 0x1E is 30, giving 14
    // on 1.
    terminal.setColours(static_cast<std::uint8_t>(attribute % 16),
                        static_cast<std::uint8_t>(attribute / 16));
  };
  for (std::size_t i = 0; i < file.size(); ++i) {
    const auto c = static_cast<unsigned char>(file[i]);
    if (c == 0x0C) {
      terminal.clear();
      // Unlike the ANSI clear, this one also sets the colours, to 3 on 0.
      setAttribute(3);
    } else if (c == 0x16) {
      if (i + 2 >= file.size()) {
        terminal.fault(i, "^V cut off");
        break;
      }
      if (file[i + 1] != '\x01') {
        terminal.fault(i, "^V " + std::to_string(static_cast<unsigned char>(file[i + 1])));
      } else {
        setAttribute(static_cast<unsigned char>(file[i + 2]));
      }
      i += 2;
    } else if (c == 0x19) {
      if (i + 2 >= file.size()) {
        terminal.fault(i, "^Y cut off");
        break;
      }
      const auto repeated = static_cast<unsigned char>(file[i + 1]);
      if (repeated < 0x20 || repeated == 0x7F) terminal.fault(i, "^Y of a control byte");
      // The third byte is the count, so 0x19 '-' 5 draws five dashes and a count of 0 draws none.
      // A control byte is noted as a fault but still drawn.
      for (unsigned k = 0; k < static_cast<unsigned char>(file[i + 2]); ++k) {
        terminal.draw(static_cast<char>(repeated));
      }
      i += 2;
    } else {
      terminal.plain(i, c);
    }
  }
  return terminal.take();
}

// Compares cells only: faults have to be checked by the caller. Where one screen has no cell, a
// default one stands in, so trailing blanks in default colours make no difference.
std::vector<std::string> differences(const Screen& a, const Screen& b) {
  std::vector<std::string> found;
  const ScreenCell blank;
  const std::size_t lines = std::max(a.lines.size(), b.lines.size());
  for (std::size_t l = 0; l < lines; ++l) {
    static const std::vector<ScreenCell> kNone;
    const std::vector<ScreenCell>& la = l < a.lines.size() ? a.lines[l] : kNone;
    const std::vector<ScreenCell>& lb = l < b.lines.size() ? b.lines[l] : kNone;
    for (std::size_t c = 0; c < std::max(la.size(), lb.size()); ++c) {
      const ScreenCell& x = c < la.size() ? la[c] : blank;
      const ScreenCell& y = c < lb.size() ? lb[c] : blank;
      // A space shows no foreground, so two spaces need only the same background to count as
      // equal.
      const bool same = x.character == y.character && x.background == y.background &&
                        (x.character == ' ' || x.foreground == y.foreground);
      if (!same) {
        const auto shown = [](const ScreenCell& cell) {
          std::string text(1, '\'');
          text.append(1, cell.character).append("' ");
          return text.append(std::to_string(cell.foreground))
              .append(" on ")
              .append(std::to_string(cell.background));
        };
        found.push_back("line " + std::to_string(l) + " column " + std::to_string(c) + ": " +
                        shown(x) + " against " + shown(y));
      }
    }
  }
  return found;
}

}  // namespace brimlow::testing
