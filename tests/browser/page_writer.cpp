// brimlow_html_pages: writes web pages with the page builder, and beside
// each the expectation that tests/browser/check_pages.js holds the browser
// to, from page descriptions in plain text.
//
//   brimlow_html_pages OUTDIR DESCRIPTION...
//   brimlow_html_pages --expectations-only OUTDIR DESCRIPTION...
//
// For a description NAME.txt it writes OUTDIR/NAME.html and
// OUTDIR/NAME.json; with --expectations-only only OUTDIR/NAME.json, for a
// page NAME.html that something else wrote (the real program) into OUTDIR.
//
// A description is UTF-8 text, one item a line; empty lines and lines that
// start with "#" are left out. Each item is a word, one blank and its value:
//
//   title TEXT                  the bulletin title (none: empty)
//   frame ESCAPE FG BG          the FRAME colour sequence and the PC colours
//   title1 ESCAPE FG BG         (foreground 0-15, background 0-7) the page
//   title2 ESCAPE FG BG         must show for it; missing ones are the
//   users ESCAPE FG BG          default colours' (3 0, 7 0, 7 0, 6 0)
//   rows N                      the number of rows (none: 20)
//   caller COUNT NAME           the next record of a column's index file,
//   downloader COUNT NAME       first rank first; NAME is all of the line
//   uploader COUNT NAME         after the blank that follows COUNT
//
// TEXT, ESCAPE and NAME are written in UTF-8, each character one that code
// page 437 has (ASCII, or one of the characters of 0x80 to 0xFF); "\e"
// stands for ESC, "\xHH" for the byte HH itself, "\\" for a backslash. A
// NAME is at most 35 bytes in code page 437; it is filled with blanks to the
// 35 of the name field. A column shows its records in order and then runs
// out.
//
// The expectation is JSON, UTF-8:
//
//   {"version": TEXT,            the version the credit line names
//    "title": TEXT,              the text of the page's <title>
//    "caption": TEXT or null,    the caption's text; null for no caption
//    "colours": {"frame": [FG, BG], "caption": [FG, BG],
//                "headings": [FG, BG], "cells": [FG, BG]},
//    "rows": [[CELL, CELL, CELL], ...]}
//
// with one entry in "rows" per row, CELL being the cell's text ("57 Ann
// Smith", "9000K Bob") or null for a column that has run out. The texts are
// made here from the description by the rules of the page (control bytes as
// blanks, trailing blanks of a name removed, an empty or blank title giving
// "Brimlow" and the version, and no caption), with the tests' own code page
// 437 table, not with the page builder's. "version" may be left out of an
// expectation written elsewhere; the credit line may then name any version.
//
// Exit status 0, or 1 after a message on standard error.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/html_page.h"
#include "config/run_settings.h"
#include "support/cp437.h"

namespace {

using brimlow::testing::cp437OfUtf8;
using brimlow::testing::utf8OfCp437High;

struct Colour {
  std::string escape;
  int foreground = 7;
  int background = 0;
};

struct Record {
  std::uint16_t count = 0;
  std::string nameField;  // 35 bytes, code page 437
};

struct Description {
  std::string title;  // code page 437
  std::array<Colour, 4> colours = {{{"\x1b[0;36;40m", 3, 0},
                                    {"\x1b[0;37;40m", 7, 0},
                                    {"\x1b[0;37;40m", 7, 0},
                                    {"\x1b[0;33;40m", 6, 0}}};
  unsigned rows = 20;
  std::array<std::vector<Record>, 3> columns;
};

[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw std::runtime_error(where + ": " + what);
}

// The length of the UTF-8 character that starts with `lead`.
std::size_t utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code page 437 bytes of a description's text.
std::string cp437Of(std::string_view text, const std::string& where) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead == '\\') {
      if (i + 1 < text.size() && text[i + 1] == 'e') {
        bytes += '\x1b';
        i += 2;
      } else if (i + 1 < text.size() && text[i + 1] == '\\') {
        bytes += '\\';
        i += 2;
      } else if (i + 3 < text.size() && text[i + 1] == 'x' &&
                 hexDigit(text[i + 2]) >= 0 && hexDigit(text[i + 3]) >= 0) {
        bytes += static_cast<char>(hexDigit(text[i + 2]) * 16 + hexDigit(text[i + 3]));
        i += 4;
      } else {
        fail(where, "a backslash is \\e, \\\\ or \\xHH");
      }
      continue;
    }
    const std::size_t length = utf8Length(lead);
    if (length == 0 || i + length > text.size()) fail(where, "text that is not UTF-8");
    if (length == 1) {
      bytes += static_cast<char>(lead);
    } else {
      const std::optional<unsigned char> byte = cp437OfUtf8(text.substr(i, length));
      if (!byte) {
        fail(where, "\"" + std::string(text.substr(i, length)) +
                        "\" is no character of code page 437");
      }
      bytes += static_cast<char>(*byte);
    }
    i += length;
  }
  return bytes;
}

// How the page shows code page 437 bytes, before any escaping for HTML.
std::string shownText(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      text += ' ';
    } else if (b < 0x80) {
      text += static_cast<char>(b);
    } else {
      text += utf8OfCp437High(b);
    }
  }
  return text;
}

std::string withoutTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

unsigned number(std::string_view text, unsigned largest, const std::string& where) {
  if (text.empty() || text.size() > 10) fail(where, "a number is missing");
  unsigned long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') fail(where, std::string(1, '"').append(text).append("\" is no number"));
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > largest) fail(where, std::string(text) + " is larger than " + std::to_string(largest));
  return static_cast<unsigned>(value);
}

// The words of `text` separated by single blanks.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> parts;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    parts.push_back(text.substr(0, blank));
    if (blank == std::string_view::npos) break;
    text.remove_prefix(blank + 1);
  }
  return parts;
}

Description readDescription(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path.string(), "cannot be read");
  Description d;
  std::string line;
  unsigned lineNumber = 0;
  const char* const colourWords[] = {"frame", "title1", "title2", "users"};
  const char* const columnWords[] = {"caller", "downloader", "uploader"};
  while (std::getline(in, line)) {
    ++lineNumber;
    const std::string where = path.string() + ":" + std::to_string(lineNumber);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::size_t blank = line.find(' ');
    const std::string word = line.substr(0, blank);
    const std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
    bool known = false;
    if (word == "title") {
      d.title = cp437Of(value, where);
      known = true;
    } else if (word == "rows") {
      d.rows = number(value, 32000, where);
      known = true;
    }
    for (std::size_t i = 0; i < 4 && !known; ++i) {
      if (word != colourWords[i]) continue;
      const auto parts = words(value);
      if (parts.size() != 3) fail(where, "a colour is ESCAPE FG BG");
      d.colours[i] = {cp437Of(parts[0], where),
                      static_cast<int>(number(parts[1], 15, where)),
                      static_cast<int>(number(parts[2], 7, where))};
      known = true;
    }
    for (std::size_t i = 0; i < 3 && !known; ++i) {
      if (word != columnWords[i]) continue;
      const std::size_t gap = value.find(' ');
      if (gap == std::string::npos) fail(where, "a record is COUNT NAME");
      Record record;
      record.count = static_cast<std::uint16_t>(number(value.substr(0, gap), 65535, where));
      record.nameField = cp437Of(std::string_view(value).substr(gap + 1), where);
      if (record.nameField.size() > brimlow::kHtmlPageNameField) {
        fail(where, "a name is at most 35 bytes");
      }
      record.nameField.resize(brimlow::kHtmlPageNameField, ' ');
      d.columns[i].push_back(record);
      known = true;
    }
    if (!known) fail(where, "unknown word \"" + word + "\"");
  }
  return d;
}

std::string json(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string expectation(const Description& d) {
  const std::string title = shownText(d.title.substr(0, brimlow::kHtmlPageMaxTitle));
  const bool blank = withoutTrailingBlanks(title).empty();
  std::ostringstream out;
  const std::string version(brimlow::kHtmlPageVersion);
  out << "{\"version\": " << json(version) << ",\n";
  out << " \"title\": " << json(blank ? "Brimlow " + version : title) << ",\n";
  out << " \"caption\": " << (blank ? "null" : json(title)) << ",\n";
  const char* const parts[] = {"frame", "caption", "headings", "cells"};
  out << " \"colours\": {";
  for (std::size_t i = 0; i < 4; ++i) {
    out << (i ? ", " : "") << "\"" << parts[i] << "\": [" << d.colours[i].foreground
        << ", " << d.colours[i].background << "]";
  }
  out << "},\n \"rows\": [";
  for (unsigned r = 0; r < d.rows; ++r) {
    out << (r ? ",\n  [" : "\n  [");
    for (std::size_t c = 0; c < 3; ++c) {
      if (c) out << ", ";
      if (r >= d.columns[c].size()) {
        out << "null";
        continue;
      }
      const Record& record = d.columns[c][r];
      out << json(std::to_string(record.count) + (c ? "K" : "") + " " +
                  withoutTrailingBlanks(shownText(record.nameField)));
    }
    out << "]";
  }
  out << "]}\n";
  return out.str();
}

// Writes the page as a writer of the real program would: through one block,
// row by row.
std::string page(const Description& d) {
  constexpr std::size_t kBlock = 64 * 1024;
  std::vector<char> block(kBlock);
  std::size_t used = 0;
  std::string text;
  const auto room = [&](std::size_t needed) {
    if (kBlock - used < needed) {
      text.append(block.data(), used);
      used = 0;
    }
    return block.data() + used;
  };
  const brimlow::ColourEscapes escapes{d.colours[0].escape, d.colours[1].escape,
                                       d.colours[2].escape, d.colours[3].escape};
  used += brimlow::appendHtmlPageHead(
      d.title, escapes,
      std::span<char, brimlow::kHtmlPageHeadMaxSize>(room(brimlow::kHtmlPageHeadMaxSize),
                                                     brimlow::kHtmlPageHeadMaxSize));
  for (unsigned r = 0; r < d.rows; ++r) {
    brimlow::HtmlPageRow row;
    for (std::size_t c = 0; c < 3; ++c) {
      if (r < d.columns[c].size()) {
        row[c] = {false, d.columns[c][r].count, d.columns[c][r].nameField};
      }
    }
    used += brimlow::appendHtmlPageRow(
        row, std::span<char, brimlow::kHtmlPageRowMaxSize>(
                 room(brimlow::kHtmlPageRowMaxSize), brimlow::kHtmlPageRowMaxSize));
  }
  used += brimlow::appendHtmlPageFoot(std::span<char, brimlow::kHtmlPageFootMaxSize>(
      room(brimlow::kHtmlPageFootMaxSize), brimlow::kHtmlPageFootMaxSize));
  text.append(block.data(), used);
  return text;
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) fail(path.string(), "cannot be written");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  bool pages = true;
  if (!arguments.empty() && arguments[0] == "--expectations-only") {
    pages = false;
    arguments.erase(arguments.begin());
  }
  if (arguments.size() < 2) {
    std::cerr << "usage: brimlow_html_pages [--expectations-only] OUTDIR "
                 "DESCRIPTION...\n";
    return 1;
  }
  try {
    const std::filesystem::path outDir = arguments[0];
    std::filesystem::create_directories(outDir);
    for (std::size_t i = 1; i < arguments.size(); ++i) {
      const std::filesystem::path description = arguments[i];
      const Description d = readDescription(description);
      const std::string name = description.stem().string();
      if (pages) writeFile(outDir / (name + ".html"), page(d));
      writeFile(outDir / (name + ".json"), expectation(d));
    }
  } catch (const std::exception& e) {
    std::cerr << "brimlow_html_pages: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
