// The top-users web page: the bulletin's table as one complete HTML5
// document in UTF-8 that needs nothing else to show (its styles inside it,
// no script, no font, image or link to load).
//
// A page is made of three pieces, each written by one function into a
// buffer that the caller owns, so that a writer streams a page of any
// number of rows through one fixed buffer and keeps nothing between rows:
//
//   appendHtmlPageHead  the document head with the page title and the
//                       styles, the table's caption and heading row, and
//                       the start of the table body;
//   appendHtmlPageRow   one data row, called once for each of the N rows;
//   appendHtmlPageFoot  the end of the table, the credit line and the end
//                       of the document.
//
// The page's text in order is head, N rows, foot; nothing else goes
// between them. Every piece ends with a line end (LF).
//
// Text from code page 437 (the title, the users' names) is turned into
// Unicode, control bytes (0x00 to 0x1F and 0x7F) show as blanks, and the
// characters & < > " ' are written as character references.
//
// None of the functions reads a file, allocates memory or fails.
#ifndef BRIMLOW_BULLETIN_HTML_PAGE_H
#define BRIMLOW_BULLETIN_HTML_PAGE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "bulletin/bulletin_columns.h"
#include "config/run_settings.h"
#include "rank/user_record.h"
#include "version.h"

namespace brimlow {

// The program's version as the page shows it: in the page title of a page
// without a bulletin title ("Brimlow 3.1") and in the credit line.
inline constexpr std::string_view kHtmlPageVersion = kVersionText;

// The most bytes each piece can take: the head with a title of 70 bytes
// that are all '"' (each written as "&quot;") and three column names of the
// longest ("Downloaders"), a row of three kilobyte cells with ten-digit
// numbers and names of 35 such bytes, and the foot.
inline constexpr std::size_t kHtmlPageHeadMaxSize = 2756;
inline constexpr std::size_t kHtmlPageRowMaxSize = 772;
inline constexpr std::size_t kHtmlPageFootMaxSize =
    135 + kHtmlPageVersion.size();

// The longest title that the head shows; further bytes are not read.
inline constexpr std::size_t kHtmlPageMaxTitle = 70;
// The bytes of an index record's name field that a cell shows.
inline constexpr std::size_t kHtmlPageNameField = kMaxNameLength;

// One cell of a data row: the column's next index record, or nothing when
// the column's index file has run out.
struct HtmlPageCell {
  bool exhausted = true;
  std::uint32_t statistic = 0;
  // The record's name field, code page 437: its first 35 bytes are shown
  // (a shorter view as it stands). Read only when `exhausted` is false.
  std::string_view name;
};

// The three cells of a row, left to right.
using HtmlPageRow = std::array<HtmlPageCell, 3>;

// Writes the head at the start of `out` and returns the number of bytes
// written, at most kHtmlPageHeadMaxSize.
//
// `title` is the bulletin title, code page 437; only its first 70 bytes are
// read. It becomes the page title and the table's caption, which holds it
// as the page's level-one heading. A title that shows nothing but blanks
// (empty, or blanks and control bytes only) gives the page title "Brimlow
// 3.1", no caption, and that name as a level-one heading that only screen
// readers show.
//
// `escapes` are the four colour sequences of the coloured bulletin; each is
// drawn with the colours of pcColoursOfEscape: FRAME for the frame lines
// and the credit line, TITLE1 for the caption, TITLE2 for the headings,
// USERS for the cells, every one with its own background. Around the table
// the page is light grey on black.
//
// The heading row names the columns with their page headings.
std::size_t appendHtmlPageHead(std::string_view title,
                               const ColourEscapes& escapes,
                               std::span<char, kHtmlPageHeadMaxSize> out,
                               const BulletinColumns& columns = kBulletinColumns);

// Writes one data row at the start of `out` and returns the number of
// bytes written, at most kHtmlPageRowMaxSize.
//
// A cell holds the count as the bulletin prints it, without padding ("57"
// for a count, "9000K" for kilobytes: the number and the letter K), one
// blank and the name: the name field with its trailing blanks removed and
// nothing cut, leading and inner blanks kept and shown, control bytes as
// blanks. An exhausted cell shows the bulletin's filler, 23 full stops in
// the first column and 26 in the other two, hidden from screen readers, so
// that its accessible name is empty.
std::size_t appendHtmlPageRow(const HtmlPageRow& row,
                              std::span<char, kHtmlPageRowMaxSize> out,
                              const BulletinColumns& columns = kBulletinColumns);

// Writes the foot at the start of `out` and returns the number of bytes
// written, at most kHtmlPageFootMaxSize: the end of the table, the credit
// line "Created by Brimlow 3.1  " and the bulletins' credit notice, and the
// end of the document.
std::size_t appendHtmlPageFoot(std::span<char, kHtmlPageFootMaxSize> out);

// The UTF-8 text that stands in the page for one code page 437 byte:
// a blank for the control bytes 0x00 to 0x1F and 0x7F, "&amp;" "&lt;"
// "&gt;" "&quot;" "&#39;" for & < > " ', the ASCII character itself for the
// other bytes up to 0x7E, and the character's Unicode encoding for 0x80 to
// 0xFF (0xFF, the no-break space, included).
std::string_view htmlTextOfCp437(unsigned char byte);

// A PC text colour pair: foreground 0 to 15, background 0 to 7.
struct PcColours {
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;

  friend bool operator==(const PcColours&, const PcColours&) = default;
};

// The colours a terminal draws text in after the colour sequence `escape`
// when it starts from the page's default, light grey (7) on black (0).
//
// The sequence is ESC "[" followed by signed decimal numbers separated by
// ";" and the letter "m" (an empty number counts as 0); the numbers take
// effect in order: 0 restores the default and normal intensity, 1 sets high
// intensity, 30 to 37 set the foreground and 40 to 47 the background to
// the ANSI colour of the last digit (red 1, green 2, blue 4, turned into PC
// order: blue 1, green 2, red 4). Every other number changes nothing. A
// foreground set by 30 to 37 in high intensity is the bright PC colour (8
// added); high intensity alone leaves the default light grey. Text of any
// other form gives the default colours.
PcColours pcColoursOfEscape(std::string_view escape);

// The sixteen PC text colours as CSS colours "#RRGGBB", by PC number.
inline constexpr std::array<std::string_view, 16> kPcPalette = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA",
    "#AA5500", "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF",
    "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};

}  // namespace brimlow

#endif
