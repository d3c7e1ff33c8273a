/*
 * Builds the plain and the coloured bulletin as text, one fixed-width line at a time. tableLines
 * sets the order of the lines and gets its rows from rowLines, which takes ready cells and puts
 * dots where a column has run out. One layout serves both files: plainBulletin passes empty
 * escapes, ansiBulletin the caller's. linesOf and withoutEscapes go the other way and take a
 * file's text apart.
 */
#include "support/expected_bulletin.h"

#include <utility>

#include "support/expected.h"

namespace brimlow::testing {

std::string repeat(char c, std::size_t times) { return std::string(times, c); }

std::string rightAligned(unsigned value, std::size_t width) {
  const std::string digits = std::to_string(value);
  return digits.size() < width ? repeat(' ', width - digits.size()) + digits
                               : digits;
}

namespace {

std::string nameField(std::string_view shown) {
  std::string field(shown);
  field.resize(35, ' ');
  return field;
}

std::string cellOrFiller(const std::vector<std::string>& cells, std::size_t row,
                         std::size_t width) {
  return row < cells.size() ? cells[row] : repeat('.', width);
}

}  // namespace

std::string callersCell(unsigned calls, std::string_view shownName) {
  // Four digits, a blank and the 35 of the name make 40 characters; the cut to 23 leaves 18 of the
  // name.
  return (rightAligned(calls, 4) + " " + nameField(shownName)).substr(0, 23);
}

std::string kilobytesCell(unsigned kilobytes, std::string_view shownName) {
  // Here 5 + 2 + 35 make 42, and the cut to 26 leaves 19 of the name.
  return (rightAligned(kilobytes, 5) + "K " + nameField(shownName))
      .substr(0, 26);
}

std::string topLine(const std::string& frameEscape) {
  // The 3 are the two characters before the name and the one after it: "Brimlow 3.1" is 11 long,
  // so 65 fill characters make up the 79. The name must not pass 76, as the subtraction is
  // unsigned.
  const std::string name = "Brimlow " + std::string(kVersionText);
  return frameEscape + "\xD5\xCD" + name + repeat('\xCD', 79 - 3 - name.size()) +
         "\xB8";
}

std::string titleLine(std::string_view title, const Escapes& e) {
  const std::string bar = e.frame + "\xB3";
  // A title of 10 starts at 35: bar, 34 blanks, title, 33 blanks and bar make 79. The counts are
  // unsigned, so a title may have at most 77 characters.
  const std::size_t start = (80 - title.size()) / 2;
  return bar + repeat(' ', start - 1) + e.title1 + std::string(title) +
         repeat(' ', 78 - start - title.size()) + bar;
}

std::vector<std::string> rowLines(const ExpectedTable& t, const Escapes& e) {
  const std::string bar = e.frame + "\xB3";
  std::vector<std::string> lines;
  for (std::size_t row = 0; row < t.rows; ++row) {
    lines.push_back(bar + e.users + cellOrFiller(t.callers, row, 23) + bar +
                    e.users + cellOrFiller(t.downloaders, row, 26) + bar +
                    e.users + cellOrFiller(t.uploaders, row, 26) + bar);
  }
  return lines;
}

std::vector<std::string> tableLines(const ExpectedTable& t, const Escapes& e) {
  const std::string& f = e.frame;
  const std::string bar = f + "\xB3";
  std::vector<std::string> lines;
  lines.push_back(topLine(f));
  lines.push_back(titleLine(t.title, e));
  lines.push_back(f + "\xC6" + repeat('\xCD', 23) + "\xD1" + repeat('\xCD', 26) +
                  "\xD1" + repeat('\xCD', 26) + "\xB5");
  lines.push_back(bar + repeat(' ', 5) + e.title2 + "C A L L E R S" +
                  repeat(' ', 5) + bar + repeat(' ', 2) + e.title2 +
                  "D O W N L O A D E R S" + repeat(' ', 3) + bar +
                  repeat(' ', 4) + e.title2 + "U P L O A D E R S" +
                  repeat(' ', 5) + bar);
  lines.push_back(f + "\xC3" + repeat('\xC4', 23) + "\xC5" + repeat('\xC4', 26) +
                  "\xC5" + repeat('\xC4', 26) + "\xB4");
  for (std::string& row : rowLines(t, e)) lines.push_back(std::move(row));
  lines.push_back(f + "\xD4" + repeat('\xCD', 23) + "\xCF" + repeat('\xCD', 26) +
                  "\xCF" + repeat('\xCD', 26) + "\xBE");
  lines.push_back(kCreditLine.substr(0, 1) + f + kCreditLine.substr(1));
  return lines;
}

std::string plainBulletin(const ExpectedTable& t) {
  std::string file;
  for (const std::string& line : tableLines(t, kNoEscapes)) file += line + "\r\n";
  return file;
}

std::string ansiBulletin(const ExpectedTable& t, const Escapes& e) {
  std::string file = kClearScreen;
  for (const std::string& line : tableLines(t, e)) file += line + "\r\n";
  // The reset follows the last CR LF, so linesOf gives it as one more line.
  return file + kReset;
}

std::vector<std::string> linesOf(const std::string& file) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  for (std::size_t end; (end = file.find("\r\n", begin)) != std::string::npos;
       begin = end + 2) {
    lines.push_back(file.substr(begin, end - begin));
  }
  if (begin < file.size()) lines.push_back(file.substr(begin));
  return lines;
}

std::string withoutEscapes(const std::string& text) {
  std::string visible;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      // Steps over the "[" too, which itself lies in the range of final bytes and would end the
      // sequence at once. The inner loop stops on the final byte and the outer loop's step passes
      // it.
      i += 2;
      while (i < text.size() && !(text[i] >= '@' && text[i] <= '~')) ++i;
      continue;
    }
    visible += text[i];
  }
  return visible;
}

}  // namespace brimlow::testing
