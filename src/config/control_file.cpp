#include "config/control_file.h"

#include <cstdint>

#include "config/colour_escape.h"
#include "platform/ascii.h"
#include "platform/text_file.h"

namespace brimlow {

namespace {

constexpr std::string_view kWordSeparators = "@ ";
constexpr std::string_view kNoFlags = "--------";
constexpr std::size_t kMaxBasePath = 79;
constexpr std::size_t kMaxTitle = 70;
constexpr std::uint16_t kMaxSecurity = 32000;
constexpr std::uint16_t kDefaultSecurity = 5;

enum class Keyword {
  Path, Title, Title1, Title2, Users, Frame, Background, SecurityLevel, SecFlags,
  Html, Exclude
};

struct KeywordSpelling {
  std::string_view text;  // with its trailing blank
  Keyword keyword;
};

// No spelling with its blank begins another, so at most one matches.
constexpr KeywordSpelling kKeywords[] = {
    {"PATH ", Keyword::Path},         {"TITLE ", Keyword::Title},
    {"TITLE1 ", Keyword::Title1},     {"TITLE2 ", Keyword::Title2},
    {"USERS ", Keyword::Users},       {"FRAME ", Keyword::Frame},
    {"BACKGROUND ", Keyword::Background},
    {"SECURITYLVL ", Keyword::SecurityLevel},
    {"SECFLAGS ", Keyword::SecFlags},
    {"HTML ", Keyword::Html},         {"EXCLUDE ", Keyword::Exclude},
};

std::string_view skipBlanks(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string_view{}
                                         : text.substr(start);
}

std::string_view trimTrailingBlanks(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{}
                                       : text.substr(0, end + 1);
}

// Splits off the next word, skipping leading separators; empty at the end.
std::string_view nextWord(std::string_view& rest) {
  const std::size_t start = rest.find_first_not_of(kWordSeparators);
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(start);
  const std::size_t end = std::min(rest.find_first_of(kWordSeparators),
                                   rest.size());
  const std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end);
  return word;
}

// An optional sign and decimal digits up to the first other character,
// formed in 32 bits (wrapping), stored as the low 16 bits.
std::uint16_t readNumber(std::string_view word) {
  std::size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) {
    negative = word[i] == '-';
    ++i;
  }
  std::uint32_t value = 0;
  for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
    value = value * 10u + static_cast<std::uint32_t>(word[i] - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<std::uint16_t>(value & 0xFFFFu);
}

std::uint16_t numberOr(std::string_view value, std::uint16_t whenAlone) {
  const std::string_view word = nextWord(value);
  return word.empty() ? whenAlone : readNumber(word);
}

// A file name as PATH takes it: trailing blanks dropped, slashes made
// backslashes, cut to 79 characters, one trailing backslash dropped.
std::string dosPath(std::string_view value) {
  std::string path(trimTrailingBlanks(value));
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  if (path.size() > kMaxBasePath) path.resize(kMaxBasePath);
  if (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

void addExcludedName(std::string_view value, RunSettings& settings) {
  std::string shown(value.size(), ' ');
  std::string name(comparableName(value, shown.data()));
  if (name.empty()) return;
  for (const std::string& excluded : settings.excludedNames) {
    if (excluded == name) return;
  }
  if (settings.excludedNames.size() < kMaxExcludedUsers) {
    settings.excludedNames.push_back(std::move(name));
  } else if (settings.excludeLinesIgnored < UINT16_MAX) {
    ++settings.excludeLinesIgnored;
  }
}

void setFlagPatterns(std::string_view value, RunSettings& settings) {
  for (std::string& pattern : settings.flagPatterns) {
    const std::string_view word = nextWord(value);
    pattern = word.size() == kNoFlags.size() ? upperAscii(word)
                                             : std::string(kNoFlags);
  }
}

void applyKeyword(Keyword keyword, std::string_view value,
                  RunSettings& settings) {
  switch (keyword) {
    case Keyword::Path:
      settings.bulletinBasePath = dosPath(value);
      break;
    case Keyword::Title:
      settings.title = std::string(trimTrailingBlanks(value).substr(0, kMaxTitle));
      break;
    case Keyword::Title1:
      settings.title1Colour = numberOr(value, 15);
      break;
    case Keyword::Title2:
      settings.title2Colour = numberOr(value, 15);
      break;
    case Keyword::Users:
      settings.usersColour = numberOr(value, 14);
      break;
    case Keyword::Frame:
      settings.frameColour = numberOr(value, 3);
      break;
    case Keyword::Background:
      settings.backgroundColour = numberOr(value, 0);
      break;
    case Keyword::SecurityLevel: {
      const std::uint16_t level = numberOr(value, kDefaultSecurity);
      settings.minimumSecurity = level > kMaxSecurity ? kDefaultSecurity : level;
      break;
    }
    case Keyword::SecFlags:
      setFlagPatterns(value, settings);
      break;
    case Keyword::Html:
      settings.writeHtmlPage = true;
      settings.htmlPagePath = dosPath(value);
      break;
    case Keyword::Exclude:
      addExcludedName(value, settings);
      break;
  }
}

}  // namespace

void applyControlLine(std::string_view piece, RunSettings& settings) {
  // A NUL read from the file ends the piece, as it ends any text.
  piece = piece.substr(0, piece.find('\0'));
  if (piece.empty() || piece.front() == ';') return;
  std::string text(piece.substr(0, piece.find(';')));
  for (char& c : text) {
    if (c == '\t' || c == '\n') c = ' ';
  }
  const std::string_view rest = skipBlanks(text);
  for (const KeywordSpelling& spelling : kKeywords) {
    if (rest.size() >= spelling.text.size() &&
        equalsFoldingAscii(rest.substr(0, spelling.text.size()),
                           spelling.text)) {
      applyKeyword(spelling.keyword,
                   skipBlanks(rest.substr(spelling.text.size())), settings);
      return;
    }
  }
}

bool readControlFile(RunSettings& settings, FileSystem& files, Output& output,
                     char (&line)[80]) {
  const std::unique_ptr<File> file = files.openReadOnly(settings.controlFileName);
  if (!file) {
    output.write("Error Opening Control File - " + settings.controlFileName +
                 ".\n");
    return false;
  }
  DosTextReader reader(*file);
  for (;;) {
    const DosTextReader::Result result = reader.readPiece(line, sizeof line);
    if (result == DosTextReader::Result::End) break;
    if (result == DosTextReader::Result::Failed) {
      output.write("Read Error on " + settings.controlFileName + ".\n");
      return false;
    }
    applyControlLine(line, settings);
  }
  file->close();
  if (settings.writeHtmlPage && settings.htmlPagePath.empty()) {
    settings.htmlPagePath = settings.bulletinBasePath + ".HTM";
  }
  buildColourEscapes(settings);
  return true;
}

std::string_view comparableName(std::string_view name, char* out) {
  std::size_t start = 0;
  std::size_t end = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    const char shown = c < 0x20 || c == 0x7F ? ' ' : upperAscii(name[i]);
    out[i] = shown;
    if (shown != ' ') {
      if (end == 0) start = i;
      end = i + 1;
    }
  }
  return {out + start, end - start};
}

void deriveFlagMasks(RunSettings& settings) {
  for (std::size_t k = 0; k < settings.flagPatterns.size(); ++k) {
    const std::string& pattern = settings.flagPatterns[k];
    for (std::size_t i = 0; i < pattern.size() && i < 8; ++i) {
      if (pattern[i] == 'X') {
        settings.flagMasks[k] = static_cast<std::uint8_t>(
            settings.flagMasks[k] | (1u << i));
      }
    }
  }
}

}  // namespace brimlow
