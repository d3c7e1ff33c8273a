#include "bulletin/html_page.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "bulletin/bulletin.h"
#include "bulletin/count_text.h"
#include "bulletin/eight_bytes.h"
#include "config/cp437.h"
#include "platform/pc_colour.h"

namespace brimlow {

namespace {

// ---------------------------------------------------------------------------
// Code page 437 to UTF-8.

// The page text of one byte. The text array is wider than the longest text
// ("&quot;", 6 bytes) so that the row writer can copy all of it with one
// fixed-size copy and then move on by `size`.
struct ByteText {
  char text[8] = {};
  std::uint8_t size = 0;
};

constexpr ByteText textOf(std::string_view s) {
  ByteText t;
  for (std::size_t i = 0; i < s.size(); ++i) t.text[i] = s[i];
  t.size = static_cast<std::uint8_t>(s.size());
  return t;
}

constexpr ByteText utf8Of(char16_t c) {
  ByteText t;
  if (c < 0x80) {
    t.text[0] = static_cast<char>(c);
    t.size = 1;
  } else if (c < 0x800) {
    t.text[0] = static_cast<char>(0xC0 | (c >> 6));
    t.text[1] = static_cast<char>(0x80 | (c & 0x3F));
    t.size = 2;
  } else {
    t.text[0] = static_cast<char>(0xE0 | (c >> 12));
    t.text[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    t.text[2] = static_cast<char>(0x80 | (c & 0x3F));
    t.size = 3;
  }
  return t;
}

constexpr std::array<ByteText, 256> makeByteTexts() {
  std::array<ByteText, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    if (isControlByte(static_cast<unsigned char>(b))) {
      table[b] = textOf(" ");
    } else if (b == '&') {
      table[b] = textOf("&amp;");
    } else if (b == '<') {
      table[b] = textOf("&lt;");
    } else if (b == '>') {
      table[b] = textOf("&gt;");
    } else if (b == '"') {
      table[b] = textOf("&quot;");
    } else if (b == '\'') {
      table[b] = textOf("&#39;");
    } else if (b < 0x80) {
      table[b] = utf8Of(static_cast<char16_t>(b));
    } else {
      table[b] = utf8Of(kCp437Upper[b - 0x80]);
    }
  }
  return table;
}

constexpr std::array<ByteText, 256> kByteTexts = makeByteTexts();

constexpr std::size_t longestByteText() {
  std::size_t longest = 0;
  for (const ByteText& t : kByteTexts) longest = std::max<std::size_t>(longest, t.size);
  return longest;
}
constexpr std::size_t kLongestByteText = longestByteText();
static_assert(kLongestByteText == 6);

// ---------------------------------------------------------------------------
// The fixed text of the page.

constexpr std::string_view kDocumentStart =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<title>";
constexpr std::string_view kProgramName = "Brimlow ";

// The look of the coloured bulletin on a screen of 79 columns or more: a
// monospace table at most 79 characters wide, double lines above the
// caption, below it and below the last row, single vertical rules and a
// single rule under the headings; the headings in small capitals spaced
// out (by the styles, so that the text a screen reader reads stays the
// words), the counts aligned on the right. The columns keep the bulletin's
// 23 : 26 : 26, each with one character of padding. The level-one heading
// is the caption's text, looking as the caption always looked; a page
// without a title has it for screen readers only (class v).
//
// Down to a phone's width the table stays one table. Names break at their
// blanks, and inside a word only where the word is wider than its cell;
// headings never break inside a word: below 50em they shrink with the
// viewport so that an eleven-letter word and its padding fit the narrowest
// column (30.77% of the width; a monospace letter is about .6em), and
// above it their size and spacing leave room for it in any font's small
// capitals. Rows that may then take several lines each are set apart by a
// dashed rule in the frame's colour. The credit line's box is the table's
// width, without padding, so that its 78 characters stay on one line
// wherever the table is wider than they are; it is centred, half a
// character in from the frame's lines at the table's full width.
constexpr std::string_view kStyleStart =
    "</title>\n"
    "<style>\n"
    "html{color:#AAAAAA;background-color:#000000}\n"
    "body{margin:0;padding:.5rem .25rem;font:1rem/1.25 monospace}\n"
    "main,footer{max-width:79ch;margin:0 auto}\n"
    "h1{margin:0;font:inherit}\n"
    ".v{position:absolute;width:1px;height:1px;margin:-1px;overflow:hidden;"
    "clip-path:inset(50%);white-space:nowrap}\n"
    "table{width:100%;table-layout:fixed;border-collapse:collapse;"
    "border-style:double solid;border-width:3px 1px}\n"
    "caption{padding:0 1ch;border-style:double solid none;"
    "border-width:3px 1px 0;white-space:pre-wrap;overflow-wrap:break-word}\n"
    ".c{width:30.77%}\n"
    ".k{width:34.61%}\n"
    "th,td{padding:0 .5ch;border-style:none solid;border-width:0 1px;"
    "font-weight:normal;text-align:left;vertical-align:top;"
    "white-space:pre-wrap;overflow-wrap:break-word}\n"
    "th{font-size:min(1em,3.9vw);text-align:center;border-bottom-style:solid;"
    "border-bottom-width:1px;overflow-wrap:normal}\n"
    "tbody tr+tr td{border-top-style:dashed;border-top-width:1px}\n"
    "footer{text-align:center;white-space:pre-wrap;overflow-wrap:break-word}\n"
    "td>[aria-hidden]{font-size:.4em}\n"
    "@media (min-width:50em){\n"
    "th{font-size:1.25em;line-height:1;letter-spacing:.5ch;"
    "font-variant-caps:all-small-caps}\n"
    "tbody tr+tr td{border-top-style:none}\n"
    ".n{display:inline-block;min-width:4ch;text-align:right}\n"
    "td+td .n{min-width:6ch}\n"
    "td>[aria-hidden]{font-size:1em}\n"
    "}\n";

// The colour rules: each piece is followed by a colour "#RRGGBB".
constexpr std::string_view kColourPieces[] = {
    "table,caption,th,td{border-color:",  // frame foreground
    "}\ntable,footer{color:",             // frame foreground
    ";background-color:",                 // frame background
    "}\ncaption{color:",                  // title-1 foreground
    ";background-color:",                 // title-1 background
    "}\nth{color:",                       // title-2 foreground
    ";background-color:",                 // title-2 background
    "}\ntd{color:",                       // users foreground
    ";background-color:",                 // users background
};
constexpr std::string_view kColourEnd = "}\n";
constexpr std::size_t kColourSize = 7;  // "#RRGGBB"

constexpr std::string_view kBodyStart =
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<main>\n";
constexpr std::string_view kTableStart = "<table>\n";
// A title is the level-one heading inside the caption: shown once, and the
// caption's text, which names the table, stays the title.
constexpr std::string_view kCaptionStart = "<caption><h1>";
constexpr std::string_view kCaptionEnd = "</h1></caption>\n";
// Without one the heading is the program's name, for screen readers only.
constexpr std::string_view kHiddenHeadingStart = "<h1 class=\"v\">";
constexpr std::string_view kHiddenHeadingEnd = "</h1>\n";
constexpr std::string_view kTableHeadStart =
    "<colgroup><col class=\"c\"><col class=\"k\"><col class=\"k\"></colgroup>\n"
    "<thead>\n"
    "<tr>";
constexpr std::string_view kHeadingStart = "<th scope=\"col\">";
constexpr std::string_view kHeadingEnd = "</th>";
constexpr std::string_view kTableHeadEnd =
    "</tr>\n"
    "</thead>\n"
    "<tbody>\n";

// The longest page heading; the size of the head does not rely on the
// three columns being different rankings.
constexpr std::size_t longestHeading() {
  std::size_t longest = 0;
  for (const RankingFacts& facts : kRankings) {
    longest = std::max(longest, facts.pageHeading.size());
  }
  return longest;
}
constexpr std::size_t kTableHeadMaxSize =
    kTableHeadStart.size() +
    kTableColumns * (kHeadingStart.size() + longestHeading() + kHeadingEnd.size()) +
    kTableHeadEnd.size();

constexpr std::string_view kRowStart = "<tr>";
constexpr std::string_view kRowEnd = "</tr>\n";
constexpr std::string_view kCountStart = "<td><span class=\"n\">";
constexpr std::string_view kCountEnd = "</span> ";
constexpr std::string_view kCellEnd = "</td>";
constexpr std::string_view kFillerStart = "<td><span aria-hidden=\"true\">";
constexpr std::string_view kFillerEnd = "</span></td>";
constexpr std::size_t kLongestCount = 10;  // 4294967295

constexpr std::string_view kFootStart =
    "</tbody>\n"
    "</table>\n"
    "</main>\n"
    "<footer>Created by Brimlow ";
constexpr std::string_view kCreditGap = "  ";
constexpr std::string_view kFootEnd =
    "</footer>\n"
    "</body>\n"
    "</html>\n";

// ---------------------------------------------------------------------------
// The largest pieces, from the texts above.

constexpr std::size_t colourRulesSize() {
  std::size_t size = kColourEnd.size();
  for (std::string_view piece : kColourPieces) size += piece.size() + kColourSize;
  return size;
}

constexpr std::size_t kTitleMaxText = kHtmlPageMaxTitle * kLongestByteText;
constexpr std::size_t kNameSize = kProgramName.size() + kHtmlPageVersion.size();
constexpr std::size_t kHeadMaxSize =
    kDocumentStart.size() +
    std::max(kTitleMaxText + kCaptionStart.size() + kTitleMaxText +
                 kCaptionEnd.size(),
             kNameSize + kHiddenHeadingStart.size() + kNameSize +
                 kHiddenHeadingEnd.size()) +
    kStyleStart.size() + colourRulesSize() + kBodyStart.size() +
    kTableStart.size() + kTableHeadMaxSize;
static_assert(kHeadMaxSize == kHtmlPageHeadMaxSize,
              "kHtmlPageHeadMaxSize must be the largest head");

constexpr std::size_t cellMaxSize(bool kilobytes) {
  std::size_t widest = 0;
  for (std::size_t width : kColumnWidths) widest = std::max(widest, width);
  return std::max(kCountStart.size() + kLongestCount + (kilobytes ? 1 : 0) +
                      kCountEnd.size() +
                      kHtmlPageNameField * kLongestByteText + kCellEnd.size(),
                  kFillerStart.size() + widest + kFillerEnd.size());
}
// Every cell counted as the longer kind, whatever rankings the columns
// show.
constexpr std::size_t kRowMaxSize =
    kRowStart.size() + kTableColumns * std::max(cellMaxSize(false), cellMaxSize(true)) +
    kRowEnd.size();
static_assert(kRowMaxSize == kHtmlPageRowMaxSize,
              "kHtmlPageRowMaxSize must be the largest row");

constexpr std::size_t kFootSize = kFootStart.size() + kHtmlPageVersion.size() +
                                  kCreditGap.size() +
                                  kBulletinCreditNotice.size() + kFootEnd.size();
static_assert(kFootSize == kHtmlPageFootMaxSize,
              "kHtmlPageFootMaxSize must be the foot's size");

// ---------------------------------------------------------------------------
// Writing.

char* put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Every byte of `text` as its page text, one at a time.
char* putCp437(char* out, std::string_view text) {
  for (char c : text) {
    const ByteText& t = kByteTexts[static_cast<unsigned char>(c)];
    std::memcpy(out, t.text, t.size);
    out += t.size;
  }
  return out;
}

// A control byte shows as a blank, so it counts as one at either end.
bool showsAsBlank(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte == ' ' || isControlByte(byte);
}

// A name is mostly blanks at its end: they are passed over eight at a time
// first, from the end, and the last byte that is not a blank is then found
// in its word; a control byte before it, which shows as a blank too, is
// passed over one at a time.
std::string_view withoutTrailingBlanks(std::string_view text) {
  using namespace eight_bytes;
  constexpr std::uint64_t kBlanks = everyByte(' ');
  std::size_t end = text.size();
  while (end >= sizeof kBlanks) {
    const std::uint64_t other = wordAt(text.data() + end - sizeof kBlanks) ^ kBlanks;
    if (other != 0) {
      end = end - sizeof kBlanks + lastByte(other) + 1;
      break;
    }
    end -= sizeof kBlanks;
  }
  while (end > 0 && showsAsBlank(text[end - 1])) --end;
  return text.substr(0, end);
}

// Eight bytes of a name at a time: where the page shows each of them as it
// stands (ASCII from the blank to the tilde, but & < > " '), they are
// copied together. Each test looks at every byte alike, in whatever order
// the host keeps them.
using eight_bytes::kEveryByte;
using eight_bytes::kHighBits;

// True where some byte of the word is 0; false where none is. A borrow
// reaches the bytes above a 0, which are then not told apart, but it
// starts only at a 0.
constexpr std::uint64_t zeroByteBits(std::uint64_t word) {
  return (word - kEveryByte) & ~word & kHighBits;
}
// True when every byte of the word is a letter or stands where letters
// do (0x40 to 0x7E), a blank or a full stop, as the bytes of most names
// are: a shorter test than showsAsItStands, which it implies.
constexpr bool holdsOnlyNameLetters(std::uint64_t word) {
  using eight_bytes::zeroBytes;
  // With no byte of 0x80 or more, the first addition carries into the high
  // bit of each byte of 0x40 or more, the second into that of 0x7F.
  const std::uint64_t letters = (word + 0x40 * kEveryByte) & ~(word + kEveryByte);
  return (word & kHighBits) == 0 &&
         ((letters | zeroBytes(word ^ (kEveryByte * ' ')) |
           zeroBytes(word ^ (kEveryByte * '.'))) & kHighBits) == kHighBits;
}

constexpr bool showsAsItStands(std::uint64_t word) {
  if (holdsOnlyNameLetters(word)) return true;
  // No byte of 0x80 or more, none below 0x20 (with no high bit the
  // subtraction borrows there, and only there) and none 0x7F (the
  // addition carries into its high bit).
  if (((word | (word - 0x20 * kEveryByte) | (word + kEveryByte)) & kHighBits) != 0) {
    return false;
  }
  // Nor & and ' (0x26 and 0x27: one bit apart), < and > (0x3C and 0x3E),
  // nor ".
  return (zeroByteBits((word | kEveryByte) ^ (kEveryByte * '\'')) |
          zeroByteBits((word | 2 * kEveryByte) ^ (kEveryByte * '>')) |
          zeroByteBits(word ^ (kEveryByte * '"'))) == 0;
}

// The word test agrees with the table for every byte in every place.
constexpr bool wordTestAgreesWithTable() {
  for (unsigned b = 0; b < 256; ++b) {
    const ByteText& t = kByteTexts[b];
    const bool itself = t.size == 1 && static_cast<unsigned char>(t.text[0]) == b;
    for (unsigned place = 0; place < 8; ++place) {
      const std::uint64_t word =
          (kEveryByte * 'A' & ~(std::uint64_t{0xFF} << (8 * place))) |
          (std::uint64_t{b} << (8 * place));
      if (showsAsItStands(word) != itself) return false;
    }
  }
  return showsAsItStands(kEveryByte * ' ') && showsAsItStands(kEveryByte * '~');
}
static_assert(wordTestAgreesWithTable());

// The shorter test says so of the bytes it is meant for, in every place,
// and of no byte that does not stand as it is.
constexpr bool letterTestHoldsOnlyWhereBytesStand() {
  for (unsigned b = 0; b < 256; ++b) {
    const ByteText& t = kByteTexts[b];
    const bool itself = t.size == 1 && static_cast<unsigned char>(t.text[0]) == b;
    const bool meant = (b >= 0x40 && b <= 0x7E) || b == ' ' || b == '.';
    for (unsigned place = 0; place < 8; ++place) {
      const std::uint64_t word =
          (kEveryByte * 'A' & ~(std::uint64_t{0xFF} << (8 * place))) |
          (std::uint64_t{b} << (8 * place));
      if (holdsOnlyNameLetters(word) != meant || (meant && !itself)) return false;
    }
  }
  return true;
}
static_assert(letterTestHoldsOnlyWhereBytesStand());

char* putColour(char* out, std::string_view piece, std::uint8_t colour) {
  return put(put(out, piece), kPcPalette[colour]);
}

// The name's page text: eight bytes at a time while they stand as they are
// (the last eight overlapping the ones before), the rest byte by byte.
// Each table entry is copied whole, eight bytes, one store instead of a
// copy of variable length. What lands beyond the entry's text (seven bytes
// at most) is written over by what follows it, and stays within the row's
// largest size: the ends of the cell and of the row always follow the
// name, and the largest size counts them.
char* putName(char* out, std::string_view name) {
  constexpr std::size_t kWord = sizeof(std::uint64_t);
  std::size_t i = 0;
  if (name.size() >= kWord) {
    for (std::size_t at = 0;; at = std::min(at + kWord, name.size() - kWord)) {
      std::uint64_t word;
      std::memcpy(&word, name.data() + at, kWord);
      if (!showsAsItStands(word)) break;
      std::memcpy(out + at, &word, kWord);
      if (at + kWord == name.size()) return out + name.size();
      i = at + kWord;
    }
  }
  out += i;
  for (; i < name.size(); ++i) {
    const ByteText& t = kByteTexts[static_cast<unsigned char>(name[i])];
    std::memcpy(out, t.text, sizeof t.text);
    out += t.size;
  }
  return out;
}

// The widest column's filler at most, written whole: what lands beyond a
// narrower column's width is written over by the end of the filler, and
// stays within the cell's largest size.
constexpr std::size_t kFillerWritten = 32;

char* putCell(char* out, const HtmlPageCell& cell, const BulletinColumn& column) {
  if (cell.exhausted) {
    out = put(out, kFillerStart);
    char filler[kFillerWritten];
    std::memset(filler, column.filler, sizeof filler);
    std::memcpy(out, filler, sizeof filler);
    return put(out + column.width, kFillerEnd);
  }
  const bool kilobytes = column.kilobytes;
  out = put(out, kCountStart);
  out = putBareCount(out, cell.statistic);
  if (kilobytes) *out++ = 'K';
  out = put(out, kCountEnd);
  const std::string_view name =
      withoutTrailingBlanks(cell.name.substr(0, kHtmlPageNameField));
  return put(putName(out, name), kCellEnd);
}
static_assert(sizeof(ByteText::text) - 1 <= kCellEnd.size() + kRowEnd.size());
static_assert(kFillerWritten >= 26 && kFillerWritten - 23 <= kFillerEnd.size());

}  // namespace

std::string_view htmlTextOfCp437(unsigned char byte) {
  const ByteText& t = kByteTexts[byte];
  return {t.text, t.size};
}

PcColours pcColoursOfEscape(std::string_view escape) {
  const PcColours fallback;
  if (escape.size() < 3 || escape.substr(0, 2) != "\x1b[" ||
      escape.back() != 'm') {
    return fallback;
  }
  const auto ansiToPc = [](int ansi) {
    return static_cast<std::uint8_t>(exchangeRedAndBlue(ansi));
  };
  PcColours colours;
  bool foregroundSet = false;
  bool bright = false;
  std::string_view numbers = escape.substr(2, escape.size() - 3);
  while (true) {
    const std::size_t end = std::min(numbers.find(';'), numbers.size());
    const std::string_view number = numbers.substr(0, end);
    int value = 0;
    if (!number.empty()) {
      const char* first = number.data();
      const char* last = first + number.size();
      const auto [ptr, error] = std::from_chars(first, last, value);
      // A number too large for an int is none of the codes below either.
      if (ptr != last || (error != std::errc() &&
                          error != std::errc::result_out_of_range)) {
        return fallback;
      }
      if (error == std::errc::result_out_of_range) value = -1;
    }
    if (value == 0) {
      colours = fallback;
      foregroundSet = false;
      bright = false;
    } else if (value == 1) {
      bright = true;
    } else if (value >= 30 && value <= 37) {
      colours.foreground = ansiToPc(value - 30);
      foregroundSet = true;
    } else if (value >= 40 && value <= 47) {
      colours.background = ansiToPc(value - 40);
    }
    if (end == numbers.size()) break;
    numbers.remove_prefix(end + 1);
  }
  if (foregroundSet && bright) colours.foreground += 8;
  return colours;
}

std::size_t appendHtmlPageHead(std::string_view title,
                               const ColourEscapes& escapes,
                               std::span<char, kHtmlPageHeadMaxSize> out,
                               const BulletinColumns& columns) {
  char* const start = out.data();
  title = title.substr(0, kHtmlPageMaxTitle);
  const bool shown = !withoutTrailingBlanks(title).empty();

  char* p = put(start, kDocumentStart);
  if (shown) {
    p = putCp437(p, title);
  } else {
    p = put(put(p, kProgramName), kHtmlPageVersion);
  }
  p = put(p, kStyleStart);

  const PcColours frame = pcColoursOfEscape(escapes.frame);
  const PcColours title1 = pcColoursOfEscape(escapes.title1);
  const PcColours title2 = pcColoursOfEscape(escapes.title2);
  const PcColours users = pcColoursOfEscape(escapes.users);
  const std::uint8_t colours[] = {
      frame.foreground,  frame.foreground,  frame.background,
      title1.foreground, title1.background, title2.foreground,
      title2.background, users.foreground,  users.background};
  static_assert(std::size(colours) == std::size(kColourPieces));
  for (std::size_t i = 0; i < std::size(colours); ++i) {
    p = putColour(p, kColourPieces[i], colours[i]);
  }
  p = put(p, kColourEnd);

  p = put(p, kBodyStart);
  if (shown) {
    p = put(p, kTableStart);
    p = put(putCp437(put(p, kCaptionStart), title), kCaptionEnd);
  } else {
    p = put(put(put(p, kHiddenHeadingStart), kProgramName), kHtmlPageVersion);
    p = put(put(p, kHiddenHeadingEnd), kTableStart);
  }
  p = put(p, kTableHeadStart);
  for (const BulletinColumn& column : columns) {
    p = put(put(put(p, kHeadingStart), column.pageHeading), kHeadingEnd);
  }
  p = put(p, kTableHeadEnd);
  return static_cast<std::size_t>(p - start);
}

std::size_t appendHtmlPageRow(const HtmlPageRow& row,
                              std::span<char, kHtmlPageRowMaxSize> out,
                              const BulletinColumns& columns) {
  char* const start = out.data();
  char* p = put(start, kRowStart);
  for (std::size_t c = 0; c < row.size(); ++c) p = putCell(p, row[c], columns[c]);
  p = put(p, kRowEnd);
  return static_cast<std::size_t>(p - start);
}

std::size_t appendHtmlPageFoot(std::span<char, kHtmlPageFootMaxSize> out) {
  char* const start = out.data();
  char* p = put(start, kFootStart);
  p = put(p, kHtmlPageVersion);
  p = put(p, kCreditGap);
  p = put(p, kBulletinCreditNotice);
  p = put(p, kFootEnd);
  return static_cast<std::size_t>(p - start);
}

}  // namespace brimlow
