// Fuzzes the control-file reader: arbitrary bytes as BRIMLOW.CTL, read
// through the in-memory file system, and every setting checked against its
// limits afterwards.
//
// Checked after each input: the read succeeds without a message; the base
// path has at most 79 characters, no "/" and no line-end, tab or comment
// character; the title at most 70 such characters; each flag pattern is
// empty or exactly 8 characters without lower-case letters or separators,
// and the derived masks have a bit exactly where a pattern has "X"; the
// minimum security level is at most 32000; each colour escape has the form
// ESC "[" int ";" int ";" int "m" in at most 18 characters, with intensity
// 0 or 1, and carries the codes that the colour numbers give.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/control_file.h"
#include "support/fake_host.h"

namespace {

using brimlow::RunSettings;

[[noreturn]] void broken(const char* what, std::string_view value) {
  std::fprintf(stderr, "control file fuzzer: %s: \"", what);
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) {
      std::fprintf(stderr, "\\x%02X", byte);
    } else {
      std::fputc(byte, stderr);
    }
  }
  std::fprintf(stderr, "\"\n");
  std::abort();
}

void check(bool holds, const char* what, std::string_view value = {}) {
  if (!holds) broken(what, value);
}

// Nothing that the reader cuts away or turns into a blank may be left.
bool isCleanText(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\t;\0\x1A", 6)) ==
         std::string_view::npos;
}

// A signed 16-bit number in its shortest decimal form.
bool readShortestInt16(std::string_view text, int& value) {
  std::string_view digits = text;
  const bool negative = !digits.empty() && digits.front() == '-';
  if (negative) digits.remove_prefix(1);
  if (digits.empty() || digits.size() > 5) return false;
  if (digits.size() > 1 && digits.front() == '0') return false;
  long magnitude = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + (c - '0');
  }
  if (negative && magnitude == 0) return false;
  const long signedValue = negative ? -magnitude : magnitude;
  if (signedValue < -32768 || signedValue > 32767) return false;
  value = static_cast<int>(signedValue);
  return true;
}

struct EscapeCodes {
  int intensity;
  int foreground;
  int background;
};

EscapeCodes parseEscape(std::string_view escape) {
  check(escape.size() <= 18, "escape longer than 18 characters", escape);
  check(escape.size() >= 8 && escape.substr(0, 2) == "\x1b[" &&
            escape.back() == 'm',
        "escape not of the form ESC [ ... m", escape);
  std::string_view body = escape.substr(2, escape.size() - 3);
  int numbers[3] = {};
  for (int k = 0; k < 3; ++k) {
    const std::size_t end = k < 2 ? body.find(';') : body.size();
    check(end != std::string_view::npos, "escape without three numbers", escape);
    check(readShortestInt16(body.substr(0, end), numbers[k]),
          "escape number not a shortest signed 16-bit decimal", escape);
    body.remove_prefix(k < 2 ? end + 1 : end);
  }
  check(numbers[0] == 0 || numbers[0] == 1, "escape intensity not 0 or 1",
        escape);
  return {numbers[0], numbers[1], numbers[2]};
}

// PC colours order their bits blue, green, red; ANSI red, green, blue.
int swapRedBlue(int colour) {
  return ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2);
}

// What a colour number stands for as a signed 16-bit code.
int asStored(std::uint16_t number) {
  return number < 0x8000 ? number : static_cast<int>(number) - 0x10000;
}

void checkEscapes(const RunSettings& s) {
  const int background = s.backgroundColour < 8
                             ? 40 + swapRedBlue(s.backgroundColour)
                             : asStored(s.backgroundColour);
  int intensity = 1;
  const std::uint16_t colours[] = {s.frameColour, s.title1Colour,
                                   s.title2Colour, s.usersColour};
  const std::string* escapes[] = {&s.escapes.frame, &s.escapes.title1,
                                  &s.escapes.title2, &s.escapes.users};
  for (int k = 0; k < 4; ++k) {
    const std::uint16_t c = colours[k];
    int foreground = asStored(c);
    if (c < 16) {
      foreground = 30 + swapRedBlue(c & 7);
      intensity = c < 8 ? 0 : 1;
    }
    const EscapeCodes codes = parseEscape(*escapes[k]);
    check(codes.intensity == intensity, "escape intensity", *escapes[k]);
    check(codes.foreground == foreground, "escape foreground code",
          *escapes[k]);
    check(codes.background == background, "escape background code",
          *escapes[k]);
  }
}

void checkSettings(const RunSettings& s) {
  check(s.bulletinBasePath.size() <= 79, "base path longer than 79",
        s.bulletinBasePath);
  check(s.bulletinBasePath.find('/') == std::string::npos,
        "slash left in the base path", s.bulletinBasePath);
  check(isCleanText(s.bulletinBasePath), "base path keeps a cut character",
        s.bulletinBasePath);
  check(s.title.size() <= 70, "title longer than 70", s.title);
  check(isCleanText(s.title), "title keeps a cut character", s.title);
  check(s.title.empty() || s.title.front() != ' ', "title starts with a blank",
        s.title);
  check(s.minimumSecurity <= 32000, "security level above 32000");

  for (std::size_t k = 0; k < s.flagPatterns.size(); ++k) {
    const std::string& pattern = s.flagPatterns[k];
    check(pattern.empty() || pattern.size() == 8,
          "flag pattern neither empty nor 8 characters", pattern);
    check(pattern.find_first_of("@ abcdefghijklmnopqrstuvwxyz") ==
              std::string::npos,
          "flag pattern with a separator or a lower-case letter", pattern);
    unsigned mask = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      if (pattern[i] == 'X') mask |= 1u << i;
    }
    check(s.flagMasks[k] == mask, "flag mask differs from its pattern",
          pattern);
  }
  // No SECFLAGS line leaves all four empty; one line sets all four.
  const bool anySet = !s.flagPatterns[0].empty();
  for (const std::string& pattern : s.flagPatterns) {
    check(pattern.empty() != anySet, "flag patterns set only in part", pattern);
  }
  checkEscapes(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  brimlow::testing::FakeFileSystem files;
  files.addFile("BRIMLOW.CTL", brimlow::testing::Bytes(data, data + size));
  brimlow::testing::CollectingOutput output;
  brimlow::testing::CollectingConsole console;
  RunSettings settings;
  char line[80];

  const bool read = brimlow::readControlFile(settings, files, output, console, line);
  check(read, "reading failed without a fault", output.text);
  check(output.text.empty(), "a message without a fault", output.text);
  check(console.text.empty(), "a reason without a failed open", console.text);
  check(files.openHandles() == 0, "control file left open");
  brimlow::deriveFlagMasks(settings);
  checkSettings(settings);
  return 0;
}
