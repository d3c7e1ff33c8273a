#include "config/control_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "bulletin/outputs.h"
#include "config/colour_escape.h"
#include "config/cp437.h"
#include "platform/ascii.h"
#include "platform/open_failure.h"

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
  Exclude, Format, UserFile, Hidden, Names, Columns,
  Output  // a word of the output table
};

struct KeywordSpelling {
  std::string_view text;  // with its trailing blank
  Keyword keyword;
};

// No spelling with its blank begins another, nor a word of the output
// table (bulletin/outputs.h), which follow these; so at most one matches.
constexpr KeywordSpelling kKeywords[] = {
    {"PATH ", Keyword::Path},         {"TITLE ", Keyword::Title},
    {"TITLE1 ", Keyword::Title1},     {"TITLE2 ", Keyword::Title2},
    {"USERS ", Keyword::Users},       {"FRAME ", Keyword::Frame},
    {"BACKGROUND ", Keyword::Background},
    {"SECURITYLVL ", Keyword::SecurityLevel},
    {"SECFLAGS ", Keyword::SecFlags},
    {"EXCLUDE ", Keyword::Exclude},
    {"FORMAT ", Keyword::Format},     {"USERFILE ", Keyword::UserFile},
    {"HIDDEN ", Keyword::Hidden},     {"NAMES ", Keyword::Names},
    {"COLUMNS ", Keyword::Columns},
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

// `shown` is the name as the notes show it.
void addExcludedName(std::string_view value, std::string shown,
                     RunSettings& settings) {
  std::string compared(value.size(), ' ');
  std::string name(comparableName(value, compared.data()));
  if (name.empty()) return;
  for (const std::string& excluded : settings.excludedNames) {
    if (excluded == name) return;
  }
  if (settings.excludedNames.size() < kMaxExcludedUsers) {
    settings.excludedNames.push_back(std::move(name));
    settings.excludedShownNames.push_back(std::move(shown));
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

// The notes a line of the control file calls for, kept in the order of the
// file. The words whose use depends on the format leave a mark instead of a
// text: the last FORMAT line decides them once the whole file is read.
struct PendingNote {
  unsigned line;
  std::string text;                 // empty for a word the format decides
  std::optional<Keyword> decidedBy;  // HIDDEN or NAMES when the text is empty
};

// A character beyond ASCII in a TITLE or EXCLUDE line that code page 437
// lacks, and what stands for it there.
struct StandIn {
  std::size_t at;            // where its bytes stand in the piece
  unsigned column;           // in characters of the line, from 1
  char32_t character;
  std::string_view written;  // its UTF-8 bytes in the line
  std::string_view bytes;    // what stands for it
};

// A piece of a UTF-8 line with its letters made code page 437 bytes.
struct ConvertedPiece {
  std::string text;
  std::string_view line;              // the whole line as written
  std::vector<std::size_t> sourceAt;  // per byte of text and its end: the offset in line
  std::vector<StandIn> standIns;
};

// The line a piece comes from and where its notes go (nowhere for a piece
// handed over on its own).
struct LineContext {
  unsigned line = 0;
  std::vector<PendingNote>* notes = nullptr;
  bool firstPiece = false;  // the piece is the start of its line
  bool utf8 = false;        // the file is read as UTF-8
  const ConvertedPiece* converted = nullptr;  // the piece, when converted
  std::size_t valueOffset = 0;  // where the keyword's value starts in the piece

  std::string prefix() const { return "Line " + std::to_string(line) + ": "; }
  void noteAs(const std::string& text) const {
    if (notes) notes->push_back({line, text, {}});
  }
  void note(const std::string& text) const {
    noteAs(prefix() + text + "; the line is ignored.");
  }
  void dependsOnFormat(Keyword keyword) const {
    if (notes) notes->push_back({line, {}, keyword});
  }
};

// A value as a note shows it: trailing blanks dropped, control bytes as
// blanks, so that nothing from the file steers the console.
std::string shownValue(std::string_view value) {
  std::string shown(trimTrailingBlanks(value));
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
  return shown;
}

std::string doesNotKnow(std::string_view word, std::string_view value) {
  return std::string(word) + " does not know " + shownValue(value);
}

bool isControlOrFormat(char32_t character);
std::size_t utf8CharacterAt(std::string_view text, std::size_t pos,
                            char32_t& character);

// An EXCLUDE name as the notes show it: as written, in UTF-8 when the file
// is read so, control bytes and Unicode's control and format characters as
// blanks and the blanks at either end dropped; from any other file in the
// upper-case form of its ASCII letters, as it is compared.
std::string shownExcludedName(std::string_view value, const LineContext& context) {
  std::string shown;
  if (context.converted == nullptr) {
    for (const char c : value) {
      const auto byte = static_cast<unsigned char>(c);
      shown += byte < 0x20 || byte == 0x7F ? ' ' : upperAscii(c);
    }
  } else {
    const ConvertedPiece& piece = *context.converted;
    const std::size_t from = piece.sourceAt[context.valueOffset];
    const std::size_t to = piece.sourceAt[context.valueOffset + value.size()];
    const std::string_view written = piece.line.substr(from, to - from);
    for (std::size_t pos = 0; pos < written.size();) {
      char32_t character = 0;
      const std::size_t length =
          std::max<std::size_t>(utf8CharacterAt(written, pos, character), 1);
      if (isControlOrFormat(character)) {
        shown += ' ';
      } else {
        shown += written.substr(pos, length);
      }
      pos += length;
    }
  }
  const std::size_t start = shown.find_first_not_of(' ');
  if (start == std::string::npos) return {};
  return shown.substr(start, shown.find_last_not_of(' ') + 1 - start);
}

// What stands for a character, as the stand-in's note says it.
std::string_view standInWords(std::string_view bytes) {
  if (bytes == "'") return "an apostrophe stands";
  if (bytes == "\"") return "a quotation mark stands";
  if (bytes == "-") return "a hyphen stands";
  if (bytes == "...") return "three full stops stand";
  if (bytes == " ") return "a blank stands";
  return "a question mark stands";
}

std::string unicodeNumber(char32_t character) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string digits;
  for (char32_t rest = character; rest != 0 || digits.size() < 4; rest >>= 4) {
    digits.insert(digits.begin(), kHex[rest & 0xFu]);
  }
  return "U+" + digits;
}

// One note for each character of the value that stands in for one code
// page 437 lacks, in the order of the line.
void noteStandIns(std::string_view value, const LineContext& context) {
  if (context.converted == nullptr) return;
  const std::size_t end = context.valueOffset + value.size();
  for (const StandIn& standIn : context.converted->standIns) {
    if (standIn.at < context.valueOffset || standIn.at >= end) continue;
    std::string text = "Line " + std::to_string(context.line) + ", column " +
                       std::to_string(standIn.column) + ": " +
                       unicodeNumber(standIn.character);
    if (!isControlOrFormat(standIn.character)) {
      text.append(" ").append(standIn.written);
    }
    text.append(" is not in code page 437; ")
        .append(standInWords(standIn.bytes))
        .append(" for it.");
    context.noteAs(text);
  }
}

// A number's first word that does not begin with a digit, after one sign,
// is read as 0: a note says so.
void noteNoDigit(std::string_view keyword, std::string_view value,
                 const LineContext& context) {
  const std::string_view word = nextWord(value);
  if (word.empty()) return;
  const std::size_t first = word[0] == '+' || word[0] == '-' ? 1 : 0;
  if (first < word.size() && word[first] >= '0' && word[first] <= '9') return;
  context.noteAs(context.prefix() + std::string(keyword) + " " + shownValue(word) +
                 " does not begin with a digit; 0 is used.");
}

// The characters of a word, in ASCII capitals: each UTF-8 character one
// when the file is read so, each byte one otherwise.
std::u32string foldedCharacters(std::string_view word, bool utf8) {
  std::u32string characters;
  for (std::size_t pos = 0; pos < word.size();) {
    char32_t character = static_cast<unsigned char>(word[pos]);
    const std::size_t length =
        utf8 ? std::max<std::size_t>(utf8CharacterAt(word, pos, character), 1) : 1;
    if (length == 1) character = static_cast<unsigned char>(upperAscii(word[pos]));
    characters += character;
    pos += length;
  }
  return characters;
}

// True when `a` becomes `b` by one edit: one character changed, added or
// dropped, or two neighbours swapped.
bool oneEditApart(std::u32string_view a, std::u32string_view b) {
  if (a.size() < b.size()) std::swap(a, b);
  if (a.size() - b.size() > 1 || a == b) return false;
  std::size_t i = 0;
  while (i < b.size() && a[i] == b[i]) ++i;
  if (a.size() != b.size()) return a.substr(i + 1) == b.substr(i);
  return a.substr(i + 1) == b.substr(i + 1) ||
         (i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] &&
          a.substr(i + 2) == b.substr(i + 2));
}

struct FormatSpelling {
  std::string_view word;
  UserFileFormat format;
};

constexpr FormatSpelling kFormats[] = {
    {"QUICKBBS", UserFileFormat::QuickBbs},
    {"RA1", UserFileFormat::Ra1},
    {"RA2", UserFileFormat::Ra2},
    {"PROBOARD", UserFileFormat::ProBoard},
};

// The entry of `table` spelled `word` in any letter case, or none.
template <typename Spelling, std::size_t N>
const Spelling* spellingOf(std::string_view word, const Spelling (&table)[N]) {
  for (const Spelling& spelling : table) {
    if (equalsFoldingAscii(word, spelling.word)) return &spelling;
  }
  return nullptr;
}

std::string_view formatWord(UserFileFormat format) {
  for (const FormatSpelling& spelling : kFormats) {
    if (spelling.format == format) return spelling.word;
  }
  return {};
}

// A number value, with its note when its word does not begin with a digit.
std::uint16_t numberOf(std::string_view keyword, std::string_view value,
                       std::uint16_t whenAlone, const LineContext& context) {
  noteNoDigit(keyword, value, context);
  return numberOr(value, whenAlone);
}

// The one word of a value that takes one word (words end at blanks and
// "@", as for numbers); none, with its note, for an empty value or more
// than one word.
std::optional<std::string_view> onlyWord(std::string_view value,
                                         std::string_view keyword,
                                         const LineContext& context) {
  std::string_view rest = value;
  const std::string_view word = nextWord(rest);
  if (word.empty()) {
    context.note(std::string(keyword) + " needs a value");
    return std::nullopt;
  }
  if (!nextWord(rest).empty()) {
    context.note(doesNotKnow(keyword, value));
    return std::nullopt;
  }
  return word;
}

void setFormat(std::string_view value, RunSettings& settings,
               const LineContext& context) {
  const std::optional<std::string_view> word = onlyWord(value, "FORMAT", context);
  if (!word) return;
  const FormatSpelling* spelling = spellingOf(*word, kFormats);
  if (!spelling) {
    context.note(doesNotKnow("FORMAT", *word));
    return;
  }
  settings.format = spelling->format;
  settings.formatGiven = true;
}

// HIDDEN SHOW and NAMES ALIAS: a switch with its one value.
void setSwitch(Keyword keyword, std::string_view value, RunSettings& settings,
               const LineContext& context) {
  const bool hidden = keyword == Keyword::Hidden;
  const std::string_view name = hidden ? "HIDDEN" : "NAMES";
  const std::string_view known = hidden ? "SHOW" : "ALIAS";
  const std::optional<std::string_view> word = onlyWord(value, name, context);
  if (!word) return;
  if (!equalsFoldingAscii(*word, known)) {
    context.note(doesNotKnow(name, *word));
    return;
  }
  (hidden ? settings.showHidden : settings.showAliases) = true;
  context.dependsOnFormat(keyword);
}

// Exactly three different ranking words, left to right; any other line is
// a note and leaves the columns as they were.
void setColumns(std::string_view value, RunSettings& settings,
                const LineContext& context) {
  std::array<RankCategory, 3> chosen = settings.columns;
  std::size_t count = 0;
  for (std::string_view word = nextWord(value); !word.empty();
       word = nextWord(value)) {
    const RankingFacts* spelling = rankingOfWord(word);
    if (!spelling) {
      context.note(doesNotKnow("COLUMNS", word));
      return;
    }
    for (std::size_t i = 0; i < count && i < chosen.size(); ++i) {
      if (chosen[i] == spelling->ranking) {
        context.note("COLUMNS names " + std::string(spelling->word) + " twice");
        return;
      }
    }
    if (count < chosen.size()) chosen[count] = spelling->ranking;
    ++count;
  }
  if (count != chosen.size()) {
    context.note("COLUMNS needs three words, not " + std::to_string(count));
    return;
  }
  settings.columns = chosen;
}

void applyKeyword(Keyword keyword, std::string_view value,
                  RunSettings& settings, const LineContext& context) {
  switch (keyword) {
    case Keyword::Path:
      settings.bulletinBasePath = dosPath(value);
      break;
    case Keyword::Title:
      noteStandIns(value, context);
      settings.title = std::string(trimTrailingBlanks(value).substr(0, kMaxTitle));
      break;
    case Keyword::Title1:
      settings.title1Colour = numberOf("TITLE1", value, 15, context);
      break;
    case Keyword::Title2:
      settings.title2Colour = numberOf("TITLE2", value, 15, context);
      break;
    case Keyword::Users:
      settings.usersColour = numberOf("USERS", value, 14, context);
      break;
    case Keyword::Frame:
      settings.frameColour = numberOf("FRAME", value, 3, context);
      break;
    case Keyword::Background:
      settings.backgroundColour = numberOf("BACKGROUND", value, 0, context);
      break;
    case Keyword::SecurityLevel: {
      const std::uint16_t level =
          numberOf("SECURITYLVL", value, kDefaultSecurity, context);
      settings.minimumSecurity = level > kMaxSecurity ? kDefaultSecurity : level;
      break;
    }
    case Keyword::SecFlags:
      setFlagPatterns(value, settings);
      break;
    case Keyword::Exclude:
      noteStandIns(value, context);
      addExcludedName(value, shownExcludedName(value, context), settings);
      break;
    case Keyword::Format:
      setFormat(value, settings, context);
      break;
    case Keyword::UserFile: {
      std::string path = dosPath(value);
      if (path.empty()) {
        context.note("USERFILE needs a value");
      } else {
        settings.userFilePath = std::move(path);
      }
      break;
    }
    case Keyword::Hidden:
    case Keyword::Names:
      setSwitch(keyword, value, settings, context);
      break;
    case Keyword::Columns:
      setColumns(value, settings, context);
      break;
    case Keyword::Output:
      break;
  }
}

// A line of an output's word. A word of one name: the name (empty: the
// default name, given once the whole file is read), replacing an earlier
// line's. A word of two names: each name split at blanks and taken as
// PATH takes it; a line of other than two names is a note, and one beyond
// the row's limit is counted.
void applyOutputLine(const OutputRow& row, std::string_view value, RunSettings& settings,
                     const LineContext& context) {
  const auto kindOf = static_cast<std::uint8_t>(row.kind);
  if (row.names == 1) {
    for (OutputLine& line : settings.outputLines) {
      if (line.row == kindOf) {
        line.name = dosPath(value);
        return;
      }
    }
    settings.outputLines.push_back({kindOf, dosPath(value), {}});
    return;
  }
  std::vector<std::string_view> names;
  for (std::string_view rest = value; !skipBlanks(rest).empty();) {
    rest = skipBlanks(rest);
    const std::size_t end = std::min(rest.find(' '), rest.size());
    names.push_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  if (names.size() != row.names) {
    context.note(std::string(row.word) + " needs two names, a source and a target, not " +
                 std::to_string(names.size()));
    return;
  }
  const std::size_t lines = static_cast<std::size_t>(
      std::count_if(settings.outputLines.begin(), settings.outputLines.end(),
                    [&](const OutputLine& line) { return line.row == kindOf; }));
  if (lines < row.mostLines) {
    settings.outputLines.push_back({kindOf, dosPath(names[1]), dosPath(names[0])});
    return;
  }
  if (settings.outputLinesIgnored.size() <= kindOf) {
    settings.outputLinesIgnored.resize(kindOf + 1u, 0);
  }
  std::uint16_t& ignored = settings.outputLinesIgnored[kindOf];
  if (ignored < UINT16_MAX) ++ignored;
}

struct KeywordLine {
  Keyword keyword;
  std::string_view value;
  std::uint8_t outputRow = 0;  // Output: the row of the output table
};

// The keywords without their blank, in the order lines are compared with
// them: the settings', then the output table's words.
std::vector<std::string_view> keywordNames() {
  std::vector<std::string_view> names;
  for (const KeywordSpelling& spelling : kKeywords) {
    names.push_back(spelling.text.substr(0, spelling.text.size() - 1));
  }
  for (const OutputRow& row : kOutputTable) {
    if (!row.word.empty()) names.push_back(row.word);
  }
  return names;
}

// The keyword a piece begins with and its value, read from `text`, which
// keeps the piece's text after the comment is cut and the blanks are made.
std::optional<KeywordLine> keywordLineOf(std::string_view piece, std::string& text) {
  // A NUL read from the file ends the piece, as it ends any text.
  piece = piece.substr(0, piece.find('\0'));
  if (piece.empty() || piece.front() == ';') return std::nullopt;
  text.assign(piece.substr(0, piece.find(';')));
  for (char& c : text) {
    if (c == '\t' || c == '\n') c = ' ';
  }
  const std::string_view rest = skipBlanks(text);
  for (const KeywordSpelling& spelling : kKeywords) {
    if (rest.size() >= spelling.text.size() &&
        equalsFoldingAscii(rest.substr(0, spelling.text.size()),
                           spelling.text)) {
      return KeywordLine{spelling.keyword,
                         skipBlanks(rest.substr(spelling.text.size()))};
    }
  }
  for (const OutputRow& row : kOutputTable) {
    const std::size_t size = row.word.size();
    if (!row.word.empty() && rest.size() > size && rest[size] == ' ' &&
        equalsFoldingAscii(rest.substr(0, size), row.word)) {
      return KeywordLine{Keyword::Output, skipBlanks(rest.substr(size + 1)),
                         static_cast<std::uint8_t>(row.kind)};
    }
  }
  return std::nullopt;
}

// A line's first word of three or more characters that is no keyword but
// one edit from one gets a note naming the first such keyword.
void noteNearMiss(std::string_view text, const LineContext& context) {
  const std::string_view rest = skipBlanks(text);
  const std::string_view word = rest.substr(0, rest.find(' '));
  const std::u32string characters = foldedCharacters(word, context.utf8);
  if (characters.size() < 3) return;
  const std::vector<std::string_view> names = keywordNames();
  for (const std::string_view name : names) {
    if (equalsFoldingAscii(word, name)) return;
  }
  for (const std::string_view name : names) {
    if (oneEditApart(characters, std::u32string(name.begin(), name.end()))) {
      context.note(shownValue(word) + " is not a keyword, but is close to " +
                   std::string(name));
      return;
    }
  }
}

void applyPiece(std::string_view piece, RunSettings& settings,
                const LineContext& context) {
  std::string text;
  if (const std::optional<KeywordLine> found = keywordLineOf(piece, text)) {
    LineContext valueContext = context;
    if (!found->value.empty()) {
      valueContext.valueOffset =
          static_cast<std::size_t>(found->value.data() - text.data());
    }
    if (found->keyword == Keyword::Output) {
      applyOutputLine(kOutputTable[found->outputRow], found->value, settings, valueContext);
    } else {
      applyKeyword(found->keyword, found->value, settings, valueContext);
    }
  } else if (context.firstPiece) {
    noteNearMiss(text, context);
  }
}

// ---- The file's text ----------------------------------------------------

constexpr char kCtrlZ = 0x1A;
constexpr std::size_t kPieceLength = 79;  // characters, the line end included

// Reads the text before the first Ctrl-Z, CRs dropped, through `block`,
// reading no further than the block that holds the Ctrl-Z; false on a read
// error.
bool readText(File& file, std::string& text, char (&block)[80]) {
  for (;;) {
    std::size_t got = 0;
    if (!file.read(block, sizeof block, got)) return false;
    if (got == 0) return true;
    for (std::size_t i = 0; i < got; ++i) {
      if (block[i] == '\r') continue;
      if (block[i] == kCtrlZ) return true;
      text += block[i];
    }
  }
}

// The code page 437 byte of a character of its upper half; 0 for any
// other character.
unsigned char cp437ByteOf(char32_t character) {
  for (std::size_t i = 0; i < std::size(kCp437Upper); ++i) {
    if (kCp437Upper[i] == character) return static_cast<unsigned char>(0x80 + i);
  }
  return 0;
}

// The well-formed UTF-8 character at `pos` (shortest form, no surrogate,
// at most U+10FFFF): its length, or 0 when the bytes there are none.
std::size_t utf8CharacterAt(std::string_view text, std::size_t pos,
                            char32_t& character) {
  const auto byteAt = [&](std::size_t i) {
    return static_cast<unsigned char>(text[pos + i]);
  };
  const unsigned char lead = byteAt(0);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0x80) {
    character = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    character = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    character = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    character = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - pos < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byteAt(i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
    character = (character << 6) | (next & 0x3Fu);
  }
  return length;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Unicode's control characters (Cc) and format characters (Cf).
bool isControlOrFormat(char32_t c) {
  struct Range {
    char32_t first, last;
  };
  static constexpr Range kRanges[] = {
      {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},
      {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},
      {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
      {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
      {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
      {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
  };
  for (const Range& range : kRanges) {
    if (c >= range.first && c <= range.last) return true;
  }
  return false;
}

// What stands in a TITLE or EXCLUDE value for a character beyond ASCII
// that code page 437 lacks: the nearest ASCII for quotes, dashes, the
// ellipsis and narrow blanks, a question mark for any other.
std::string_view standInOf(char32_t c) {
  switch (c) {
    case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032: case 0x2035:
      return "'";
    case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033: case 0x2036:
      return "\"";
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015:
    case 0x2212:
      return "-";
    case 0x2026:
      return "...";
    case 0x2007: case 0x202F:
      return " ";
    default:
      return "?";
  }
}

// How the file's text is read: as it stands, or with the characters beyond
// ASCII of TITLE and EXCLUDE values made code page 437 bytes; and the
// UTF-8 note.
struct TextForm {
  bool convertsLetters = false;
  std::string note;
};

// A file that is valid UTF-8 loses a leading byte-order mark, and when it
// holds characters beyond ASCII, TITLE and EXCLUDE take them as code page
// 437 bytes. A file that is not UTF-8 is read as it stands, byte-order mark
// and all.
TextForm formOf(std::string& text) {
  TextForm form;
  bool beyondAscii = false;
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t character = 0;
    const std::size_t length = utf8CharacterAt(text, pos, character);
    if (length == 0) return form;
    if (character >= 0x80 && !(pos == 0 && character == 0xFEFF)) beyondAscii = true;
    pos += length;
  }
  if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
  if (!beyondAscii) return form;
  form.convertsLetters = true;
  form.note = "The control file is UTF-8: TITLE and EXCLUDE take its "
              "letters as code page 437.";
  return form;
}

// The next piece of `line` from `pos`: at most 79 bytes, the line end
// included when it fits. Moves `pos` past it.
std::string takePiece(std::string_view line, std::size_t& pos) {
  std::string piece;
  while (piece.size() < kPieceLength && pos < line.size()) {
    piece += line[pos++];
    if (piece.back() == '\n') break;
  }
  return piece;
}

// The same from a line of a UTF-8 file, each character beyond ASCII made
// its code page 437 byte or its stand-in, and the piece's bytes counted
// after that. A stand-in of several bytes is never cut: when it does not
// fit, the piece ends before it.
ConvertedPiece takeConvertedPiece(std::string_view line, std::size_t& pos) {
  ConvertedPiece piece;
  piece.line = line;
  unsigned column = 1;
  for (std::size_t i = 0; i < pos; ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
  }
  while (piece.text.size() < kPieceLength && pos < line.size()) {
    char32_t character = 0;
    const std::size_t length =
        std::max<std::size_t>(utf8CharacterAt(line, pos, character), 1);
    std::string_view bytes = line.substr(pos, 1);
    char cp437 = 0;
    if (length > 1) {
      cp437 = static_cast<char>(cp437ByteOf(character));
      bytes = cp437 != 0 ? std::string_view(&cp437, 1) : standInOf(character);
      if (piece.text.size() + bytes.size() > kPieceLength) break;
      if (cp437 == 0) {
        piece.standIns.push_back({piece.text.size(), column, character,
                                  line.substr(pos, length), bytes});
      }
    }
    piece.text += bytes;
    piece.sourceAt.insert(piece.sourceAt.end(), bytes.size(), pos);
    pos += length;
    ++column;
    if (piece.text.back() == '\n') break;
  }
  piece.sourceAt.push_back(pos);
  return piece;
}

bool takesCp437Letters(std::string_view piece) {
  std::string text;
  const std::optional<KeywordLine> found = keywordLineOf(piece, text);
  return found && (found->keyword == Keyword::Title ||
                   found->keyword == Keyword::Exclude);
}

// Cuts each line into pieces and applies them, noting the lines whose rest
// became a line of its own.
void applyText(std::string_view text, bool convertsLetters,
               RunSettings& settings, std::vector<PendingNote>& notes) {
  LineContext context{0, &notes};
  context.utf8 = convertsLetters;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
    const std::string_view line = text.substr(start, end - start);
    start = end;
    ++context.line;
    const std::size_t longNoteAt = notes.size();
    bool cut = false;
    for (std::size_t pos = 0; pos < line.size();) {
      LineContext pieceContext = context;
      pieceContext.firstPiece = pos == 0;
      std::size_t convertedEnd = pos;
      ConvertedPiece converted;
      if (convertsLetters) converted = takeConvertedPiece(line, convertedEnd);
      std::string piece;
      if (convertsLetters && takesCp437Letters(converted.text)) {
        pos = convertedEnd;
        piece = converted.text;
        pieceContext.converted = &converted;
      } else {
        piece = takePiece(line, pos);
      }
      if (!pieceContext.firstPiece && piece != "\n") cut = true;
      applyPiece(piece, settings, pieceContext);
    }
    if (cut) {
      notes.insert(notes.begin() + static_cast<std::ptrdiff_t>(longNoteAt),
                   PendingNote{context.line,
                               "Line " + std::to_string(context.line) +
                                   " is longer than 79 characters; the rest "
                                   "was read as a line of its own.",
                               {}});
    }
  }
}

// What only the whole file decides: the words the last FORMAT line does
// not serve, the default names of the outputs whose lines give none, and
// the notes in the order the console shows them.
void finishSettings(RunSettings& settings, const std::string& formNote,
                    const std::vector<PendingNote>& notes) {
  settings.controlNotes.clear();
  settings.formatWordLines.clear();
  if (!formNote.empty()) settings.controlNotes.push_back(formNote);
  for (const PendingNote& note : notes) {
    if (!note.text.empty()) {
      settings.controlNotes.push_back(note.text);
      continue;
    }
    // Without a usable FORMAT line the user file decides the format, and
    // these lines wait for it.
    const FormatWordLine word{note.line, note.decidedBy == Keyword::Hidden};
    std::string text;
    if (!settings.formatGiven) {
      settings.formatWordLines.push_back(word);
    } else if (!settleFormatWord(word, settings, text)) {
      settings.controlNotes.push_back(std::move(text));
    }
  }
  if (settings.excludeLinesIgnored > 0) {
    settings.controlNotes.push_back(
        "EXCLUDE: only the first " + std::to_string(kMaxExcludedUsers) +
        " names are left out; " + std::to_string(settings.excludeLinesIgnored) +
        " more EXCLUDE lines are ignored.");
  }
  for (std::size_t row = 0; row < settings.outputLinesIgnored.size(); ++row) {
    const std::uint16_t ignored = settings.outputLinesIgnored[row];
    if (ignored == 0) continue;
    const std::string word(kOutputTable[row].word);
    settings.controlNotes.push_back(word + ": only the first " +
                                    std::to_string(kOutputTable[row].mostLines) +
                                    " lines are used; " + std::to_string(ignored) +
                                    " more " + word + " lines are ignored.");
  }
  for (OutputLine& line : settings.outputLines) {
    if (line.name.empty() && kOutputTable[line.row].names == 1) {
      line.name = defaultOutputName(kOutputTable[line.row], settings);
    }
  }
}

}  // namespace

void applyControlLine(std::string_view piece, RunSettings& settings) {
  applyPiece(piece, settings, LineContext{});
}

bool readControlFile(RunSettings& settings, FileSystem& files, Output& output,
                     Console& console, char (&line)[80]) {
  const std::unique_ptr<File> file =
      files.openToRead(settings.controlFileName, Input::Steering);
  if (!file) {
    output.write("Error Opening Control File - " + settings.controlFileName +
                 ".\n");
    noteOpenFailure(console, settings.controlFileName, files.lastOpenFailure());
    return false;
  }
  std::string text;
  if (!readText(*file, text, line)) {
    output.write("Read Error on " + settings.controlFileName + ".\n");
    return false;
  }
  file->close();
  const TextForm form = formOf(text);
  std::vector<PendingNote> notes;
  applyText(text, form.convertsLetters, settings, notes);
  finishSettings(settings, form.note, notes);
  buildColourEscapes(settings);
  return true;
}

bool settleFormatWord(const FormatWordLine& word, RunSettings& settings,
                      std::string& note) {
  const bool applies = word.hidden ? settings.format != UserFileFormat::QuickBbs
                                   : hasLongRecords(settings.format);
  if (applies) return true;
  (word.hidden ? settings.showHidden : settings.showAliases) = false;
  note = "Line " + std::to_string(word.line) + ": " +
         (word.hidden ? "HIDDEN SHOW" : "NAMES ALIAS") + " does not apply to FORMAT " +
         std::string(formatWord(settings.format)) + "; the line is ignored.";
  return false;
}

const RankingFacts* rankingOfWord(std::string_view word) {
  for (const RankingFacts& facts : kRankings) {
    if (equalsFoldingAscii(word, facts.word)) return &facts;
  }
  return nullptr;
}

std::vector<std::string_view> controlFileKeywords() { return keywordNames(); }

std::string_view comparableName(std::string_view name, char* out) {
  std::size_t start = 0;
  std::size_t end = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    const char shown =
        c < 0x20 || c == 0x7F ? ' ' : upperCp437Letter(upperAscii(name[i]));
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
