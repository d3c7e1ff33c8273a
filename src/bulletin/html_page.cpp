#include "bulletin/html_page.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "bulletin/bulletin.h"

namespace brimlow {

namespace {

// ---------------------------------------------------------------------------
// Code page 437 to UTF-8.

// The Unicode characters of the bytes 0x80 to 0xFF.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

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

constexpr bool isControlByte(unsigned byte) {
  return byte < 0x20 || byte == 0x7F;
}

constexpr std::array<ByteText, 256> makeByteTexts() {
  std::array<ByteText, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    if (isControlByte(b)) {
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
      table[b] = utf8Of(kCp437High[b - 0x80]);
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
// 23 : 26 : 26, each with one character of padding. Every text wraps inside
// its cell instead of running out of it, so the table stays one table down
// to a phone's width; there the headings and counts lose their spacing, and
// the full stops of a column that has run out shrink to fit one line.
constexpr std::string_view kStyleStart =
    "</title>\n"
    "<style>\n"
    "html{color:#AAAAAA;background-color:#000000}\n"
    "body{margin:0;padding:.5rem .25rem;font:1rem/1.25 monospace}\n"
    "main,footer{max-width:79ch;margin:0 auto}\n"
    "table{width:100%;table-layout:fixed;border-collapse:collapse;"
    "border-style:double solid;border-width:3px 1px}\n"
    "caption{padding:0 1ch;border-style:double solid none;"
    "border-width:3px 1px 0;white-space:pre-wrap;overflow-wrap:anywhere}\n"
    ".c{width:30.77%}\n"
    ".k{width:34.61%}\n"
    "th,td{padding:0 .5ch;border-style:none solid;border-width:0 1px;"
    "font-weight:normal;text-align:left;vertical-align:top;"
    "white-space:pre-wrap;overflow-wrap:anywhere}\n"
    "th{text-align:center;border-bottom-style:solid;"
    "border-bottom-width:1px}\n"
    "footer{padding:0 1ch;white-space:pre-wrap}\n"
    "td>[aria-hidden]{font-size:.4em}\n"
    "@media (min-width:50em){\n"
    "th{font-size:1.43em;line-height:.875;letter-spacing:.7ch;"
    "font-variant-caps:all-small-caps}\n"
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
    "<main>\n"
    "<table>\n";
constexpr std::string_view kCaptionStart = "<caption>";
constexpr std::string_view kCaptionEnd = "</caption>\n";
constexpr std::string_view kTableHead =
    "<colgroup><col class=\"c\"><col class=\"k\"><col class=\"k\"></colgroup>\n"
    "<thead>\n"
    "<tr><th scope=\"col\">Callers</th><th scope=\"col\">Downloaders</th>"
    "<th scope=\"col\">Uploaders</th></tr>\n"
    "</thead>\n"
    "<tbody>\n";

constexpr std::string_view kRowStart = "<tr>";
constexpr std::string_view kRowEnd = "</tr>\n";
constexpr std::string_view kCountStart = "<td><span class=\"n\">";
constexpr std::string_view kCountEnd = "</span> ";
constexpr std::string_view kCellEnd = "</td>";
constexpr std::string_view kCallersFiller =
    "<td><span aria-hidden=\"true\">.......................</span></td>";
constexpr std::string_view kKilobytesFiller =
    "<td><span aria-hidden=\"true\">..........................</span></td>";
constexpr std::size_t kLongestCount = 5;      // 65535
constexpr std::size_t kLongestWideCount = 10; // 4294967295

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
constexpr std::size_t kHeadMaxSize =
    kDocumentStart.size() +
    std::max(kTitleMaxText + kCaptionStart.size() + kTitleMaxText +
                 kCaptionEnd.size(),
             kProgramName.size() + kHtmlPageVersion.size()) +
    kStyleStart.size() + colourRulesSize() + kBodyStart.size() +
    kTableHead.size();
static_assert(kHeadMaxSize == kHtmlPageHeadMaxSize,
              "kHtmlPageHeadMaxSize must be the largest head");

constexpr std::size_t cellMaxSize(bool kilobytes, std::string_view filler,
                                  std::size_t longestCount = kLongestCount) {
  return std::max(kCountStart.size() + longestCount + (kilobytes ? 1 : 0) +
                      kCountEnd.size() +
                      kHtmlPageNameField * kLongestByteText + kCellEnd.size(),
                  filler.size());
}
constexpr std::size_t kRowMaxSize = kRowStart.size() +
                                    cellMaxSize(false, kCallersFiller) +
                                    2 * cellMaxSize(true, kKilobytesFiller) +
                                    kRowEnd.size();
static_assert(kRowMaxSize == kHtmlPageRowMaxSize,
              "kHtmlPageRowMaxSize must be the largest row");
static_assert(kRowStart.size() + cellMaxSize(false, kCallersFiller, kLongestWideCount) +
                      2 * cellMaxSize(true, kKilobytesFiller, kLongestWideCount) +
                      kRowEnd.size() ==
                  kHtmlPageWideRowMaxSize,
              "kHtmlPageWideRowMaxSize must be the largest row of 32-bit counts");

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

std::string_view withoutTrailingBlanks(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && showsAsBlank(text[end - 1])) --end;
  return text.substr(0, end);
}

char* putColour(char* out, std::string_view piece, std::uint8_t colour) {
  return put(put(out, piece), kPcPalette[colour]);
}

char* putCell(char* out, const HtmlPageCell& cell, bool kilobytes) {
  if (cell.exhausted) return put(out, kilobytes ? kKilobytesFiller : kCallersFiller);
  out = put(out, kCountStart);
  out = std::to_chars(out, out + kLongestWideCount, cell.statistic).ptr;
  if (kilobytes) *out++ = 'K';
  out = put(out, kCountEnd);
  const std::string_view name =
      withoutTrailingBlanks(cell.name.substr(0, kHtmlPageNameField));
  // Each table entry is copied whole, eight bytes, one store instead of a
  // copy of variable length. What lands beyond the entry's text (seven bytes
  // at most) is written over by what follows it, and stays within the row's
  // largest size: the ends of the cell and of the row always follow the
  // name, and the largest size counts them.
  for (char c : name) {
    const ByteText& t = kByteTexts[static_cast<unsigned char>(c)];
    std::memcpy(out, t.text, sizeof t.text);
    out += t.size;
  }
  return put(out, kCellEnd);
}
static_assert(sizeof(ByteText::text) - 1 <= kCellEnd.size() + kRowEnd.size());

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
    return static_cast<std::uint8_t>(((ansi & 1) << 2) | (ansi & 2) |
                                     ((ansi & 4) >> 2));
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
                               std::span<char, kHtmlPageHeadMaxSize> out) {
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
  if (shown) p = put(putCp437(put(p, kCaptionStart), title), kCaptionEnd);
  p = put(p, kTableHead);
  return static_cast<std::size_t>(p - start);
}

namespace {

std::size_t appendRow(const HtmlPageRow& row, char* const start) {
  char* p = put(start, kRowStart);
  p = putCell(p, row[0], false);
  p = putCell(p, row[1], true);
  p = putCell(p, row[2], true);
  p = put(p, kRowEnd);
  return static_cast<std::size_t>(p - start);
}

}  // namespace

std::size_t appendHtmlPageRow(const HtmlPageRow& row,
                              std::span<char, kHtmlPageRowMaxSize> out) {
  return appendRow(row, out.data());
}

std::size_t appendHtmlPageRow(const HtmlPageRow& row,
                              std::span<char, kHtmlPageWideRowMaxSize> out) {
  return appendRow(row, out.data());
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
