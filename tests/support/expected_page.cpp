/*
 * Puts the expected web page together by calling the page builder: the head, then page.rows rows,
 * then the foot. Each call fills a fixed buffer and returns the length that is appended to the
 * text. A column with fewer users than rows leaves default cells in the rest.
 */
#include "support/expected_page.h"

#include <array>
#include <span>

#include "bulletin/html_page.h"

namespace brimlow::testing {

namespace {

// The escapes that an empty control file gives.
const ColourEscapes kDefaults{"\x1b[0;36;40m", "\x1b[0;37;40m", "\x1b[0;37;40m",
                              "\x1b[0;33;40m"};

}  // namespace

std::string expectedPage(const ExpectedPage& page) {
  // An empty frame alone decides: the other three escapes are then ignored.
  const ColourEscapes& escapes = page.escapes.frame.empty() ? kDefaults : page.escapes;
  std::string text;
  std::array<char, kHtmlPageHeadMaxSize> head;
  text.append(head.data(), appendHtmlPageHead(page.title, escapes, head));

  const std::vector<PageEntry>* columns[] = {&page.callers, &page.downloaders,
                                             &page.uploaders};
  // Declared outside the loop, so the padded names outlive the cells made from them.
  std::array<std::string, 3> fields;
  for (std::size_t row = 0; row < page.rows; ++row) {
    HtmlPageRow cells;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const std::vector<PageEntry>& column = *columns[c];
      if (row >= column.size()) continue;  // run out: the default cell
      fields[c] = column[row].name;
      fields[c].resize(kMaxNameLength, ' ');
      cells[c] = {false, column[row].statistic, fields[c]};
    }
    std::array<char, kHtmlPageRowMaxSize> piece;
    text.append(piece.data(), appendHtmlPageRow(cells, piece));
  }
  std::array<char, kHtmlPageFootMaxSize> foot;
  text.append(foot.data(), appendHtmlPageFoot(foot));
  return text;
}

}  // namespace brimlow::testing
