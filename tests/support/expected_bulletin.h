// The bulletins the tests expect, built from the layout rules alone: code
// page 437 frame bytes, 79 visible columns, CR LF line ends, cells cut to
// their columns, the title centred, and for the coloured file the escapes
// placed before every run of frame characters, the title, the headings and
// the cells. Never built by calling the program's own writers.
#ifndef BRIMLOW_TESTS_SUPPORT_EXPECTED_BULLETIN_H
#define BRIMLOW_TESTS_SUPPORT_EXPECTED_BULLETIN_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brimlow::testing {

// The colour sequences of the coloured file; all empty for the plain one.
struct Escapes {
  std::string frame;
  std::string title1;
  std::string title2;
  std::string users;
};

inline const Escapes kNoEscapes{};
// FRAME 3, TITLE1 7, TITLE2 7, USERS 6 on BACKGROUND 0.
inline const Escapes kDefaultEscapes{"\x1b[0;36;40m", "\x1b[0;37;40m",
                                     "\x1b[0;37;40m", "\x1b[0;33;40m"};
inline const std::string kClearScreen = "\x1b[2J";
inline const std::string kReset = "\x1b[0m";

std::string repeat(char c, std::size_t times);
// The number in decimal, blanks on the left up to `width`.
std::string rightAligned(unsigned value, std::size_t width);

// The cells of a ranked user; `shownName` is the name as the bulletin shows
// it (control bytes already blanks), padded here to the 35 of its field.
std::string callersCell(unsigned calls, std::string_view shownName);
std::string kilobytesCell(unsigned kilobytes, std::string_view shownName);

// The top line, after `frameEscape`: "\xD5\xCD", the program's name and
// version ("Brimlow 3.1"), "\xCD" up to column 78 and "\xB8", 79 columns
// whatever the version's length.
std::string topLine(const std::string& frameEscape = "");

struct ExpectedTable {
  std::string title;
  std::size_t rows = 20;
  // The cells of the ranked users, first rank first; filler after them.
  std::vector<std::string> callers;
  std::vector<std::string> downloaders;
  std::vector<std::string> uploaders;
};

// Every line of the table without its line end.
std::vector<std::string> tableLines(const ExpectedTable& table,
                                    const Escapes& escapes);
// The second of those lines: the title with its first character in column
// (80 - length) div 2, so that of an even-length title's margins the left
// one is a blank wider.
std::string titleLine(std::string_view title, const Escapes& escapes = kNoEscapes);
// The table's rows of cells, the sixth line on.
std::vector<std::string> rowLines(const ExpectedTable& table,
                                  const Escapes& escapes = kNoEscapes);
std::string plainBulletin(const ExpectedTable& table);
std::string ansiBulletin(const ExpectedTable& table, const Escapes& escapes);

// The lines of a file split at CR LF, line ends dropped; a last piece
// without a line end counts as a line.
std::vector<std::string> linesOf(const std::string& file);
// The text with every ESC "[" ... final-byte sequence taken out.
std::string withoutEscapes(const std::string& text);

}  // namespace brimlow::testing

#endif
