#include "config/control_file.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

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
  Html, Exclude, Format, UserFile, Hidden, Names, Columns, Avatar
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
    {"FORMAT ", Keyword::Format},     {"USERFILE ", Keyword::UserFile},
    {"HIDDEN ", Keyword::Hidden},     {"NAMES ", Keyword::Names},
    {"COLUMNS ", Keyword::Columns},   {"AVATAR ", Keyword::Avatar},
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

// The notes a line of the control file calls for, kept in the order of the
// file. The words whose use depends on the format leave a mark instead of a
// text: the last FORMAT line decides them once the whole file is read.
struct PendingNote {
  unsigned line;
  std::string text;                 // empty for a word the format decides
  std::optional<Keyword> decidedBy;  // HIDDEN or NAMES when the text is empty
};

// The line a piece comes from and where its notes go (nowhere for a piece
// handed over on its own).
struct LineContext {
  unsigned line = 0;
  std::vector<PendingNote>* notes = nullptr;

  std::string prefix() const { return "Line " + std::to_string(line) + ": "; }
  void note(const std::string& text) const {
    if (notes) notes->push_back({line, prefix() + text + "; the line is ignored.", {}});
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

struct FormatSpelling {
  std::string_view word;
  UserFileFormat format;
};

constexpr FormatSpelling kFormats[] = {
    {"QUICKBBS", UserFileFormat::QuickBbs},
    {"RA1", UserFileFormat::Ra1},
    {"RA2", UserFileFormat::Ra2},
};

struct ColumnSpelling {
  std::string_view word;
  RankCategory category;
};

constexpr ColumnSpelling kColumnWords[] = {
    {"CALLS", RankCategory::Callers},     {"DOWNLOADS", RankCategory::Downloaders},
    {"UPLOADS", RankCategory::Uploaders}, {"POSTS", RankCategory::Posters},
    {"FILESDOWN", RankCategory::FilesDown}, {"FILESUP", RankCategory::FilesUp},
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
    const ColumnSpelling* spelling = spellingOf(word, kColumnWords);
    if (!spelling) {
      context.note(doesNotKnow("COLUMNS", word));
      return;
    }
    for (std::size_t i = 0; i < count && i < chosen.size(); ++i) {
      if (chosen[i] == spelling->category) {
        context.note("COLUMNS names " + std::string(spelling->word) + " twice");
        return;
      }
    }
    if (count < chosen.size()) chosen[count] = spelling->category;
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
    case Keyword::Avatar:
      settings.writeAvatar = true;
      settings.avatarPath = dosPath(value);
      break;
  }
}

struct KeywordLine {
  Keyword keyword;
  std::string_view value;
};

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
  return std::nullopt;
}

void applyPiece(std::string_view piece, RunSettings& settings,
                const LineContext& context) {
  std::string text;
  if (const std::optional<KeywordLine> found = keywordLineOf(piece, text)) {
    applyKeyword(found->keyword, found->value, settings, context);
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

// How the file's text is read: as it stands, or with the code page 437
// characters of TITLE and EXCLUDE values made bytes; and the UTF-8 note.
struct TextForm {
  bool convertsLetters = false;
  std::string note;
};

// A file that is valid UTF-8 loses a leading byte-order mark. When it
// holds characters beyond ASCII that are all in code page 437's upper half,
// TITLE and EXCLUDE take them as its bytes; one outside it makes the whole
// file be read as it stands. A file that is not UTF-8 is read as it stands,
// byte-order mark and all.
TextForm formOf(std::string& text) {
  TextForm form;
  bool beyondAscii = false;
  unsigned line = 1;
  unsigned lacking = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t character = 0;
    const std::size_t length = utf8CharacterAt(text, pos, character);
    if (length == 0) return form;
    if (character == '\n') ++line;
    if (character >= 0x80 && !(pos == 0 && character == 0xFEFF)) {
      beyondAscii = true;
      if (lacking == 0 && cp437ByteOf(character) == 0) lacking = line;
    }
    pos += length;
  }
  if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
  if (!beyondAscii) return form;
  if (lacking != 0) {
    form.note = "Line " + std::to_string(lacking) +
                " holds a character that code page 437 lacks: the control "
                "file is read byte for byte.";
  } else {
    form.convertsLetters = true;
    form.note = "The control file is UTF-8: TITLE and EXCLUDE take its "
                "letters as code page 437.";
  }
  return form;
}

// The next piece of `line` from `pos`: at most 79 characters, the line end
// included when it fits. With `convert`, each code page 437 character in
// UTF-8 counts as the one byte it becomes. Moves `pos` past it.
std::string takePiece(std::string_view line, std::size_t& pos, bool convert) {
  std::string piece;
  while (piece.size() < kPieceLength && pos < line.size()) {
    char32_t character = 0;
    const std::size_t length =
        convert ? utf8CharacterAt(line, pos, character) : 0;
    const unsigned char byte = length > 1 ? cp437ByteOf(character) : 0;
    if (byte != 0) {
      piece += static_cast<char>(byte);
      pos += length;
    } else {
      piece += line[pos++];
    }
    if (piece.back() == '\n') break;
  }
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
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
    const std::string_view line = text.substr(start, end - start);
    start = end;
    ++context.line;
    const std::size_t longNoteAt = notes.size();
    bool cut = false;
    for (std::size_t pos = 0; pos < line.size();) {
      const bool first = pos == 0;
      std::size_t convertedEnd = pos;
      std::string piece = takePiece(line, convertedEnd, convertsLetters);
      if (convertsLetters && takesCp437Letters(piece)) {
        pos = convertedEnd;
      } else {
        piece = takePiece(line, pos, false);
      }
      if (!first && piece != "\n") cut = true;
      applyPiece(piece, settings, context);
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
// not serve, the default names of the page and the Avatar bulletin, and
// the notes in the order the console shows them.
void finishSettings(RunSettings& settings, const std::string& formNote,
                    const std::vector<PendingNote>& notes) {
  settings.controlNotes.clear();
  if (!formNote.empty()) settings.controlNotes.push_back(formNote);
  for (const PendingNote& note : notes) {
    if (!note.text.empty()) {
      settings.controlNotes.push_back(note.text);
      continue;
    }
    const bool hidden = note.decidedBy == Keyword::Hidden;
    const bool applies = hidden ? settings.format != UserFileFormat::QuickBbs
                                : settings.format == UserFileFormat::Ra2;
    if (applies) continue;
    (hidden ? settings.showHidden : settings.showAliases) = false;
    settings.controlNotes.push_back(
        "Line " + std::to_string(note.line) + ": " +
        (hidden ? "HIDDEN SHOW" : "NAMES ALIAS") + " does not apply to FORMAT " +
        std::string(formatWord(settings.format)) + "; the line is ignored.");
  }
  if (settings.excludeLinesIgnored > 0) {
    settings.controlNotes.push_back(
        "EXCLUDE: only the first " + std::to_string(kMaxExcludedUsers) +
        " names are left out; " + std::to_string(settings.excludeLinesIgnored) +
        " more EXCLUDE lines are ignored.");
  }
  if (settings.writeHtmlPage && settings.htmlPagePath.empty()) {
    settings.htmlPagePath = settings.bulletinBasePath + ".HTM";
  }
  if (settings.writeAvatar && settings.avatarPath.empty()) {
    settings.avatarPath = settings.bulletinBasePath + ".AVT";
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
