#include "bulletin/bulletin.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "bulletin/bulletin_grid.h"
#include "bulletin/html_page.h"
#include "rank/ranking.h"
#include "version.h"

namespace brimlow {

namespace {

// The four colours of the table: the frame (lines, bars and the credit
// line), the title, the column headings and the cells.
enum class Ink { Frame, Title, Heading, Users };
constexpr std::size_t kInks = 4;

// Code page 437 frame characters.
constexpr char kVertical = '\xB3';
constexpr char kRuleRight = '\xB4';
constexpr char kSeparatorRight = '\xB5';
constexpr char kTopRight = '\xB8';
constexpr char kBottomRight = '\xBE';
constexpr char kRuleLeft = '\xC3';
constexpr char kRuleRun = '\xC4';
constexpr char kRuleCross = '\xC5';
constexpr char kSeparatorLeft = '\xC6';
constexpr char kDoubleRun = '\xCD';
constexpr char kBottomJoin = '\xCF';
constexpr char kSeparatorJoin = '\xD1';
constexpr char kBottomLeft = '\xD4';
constexpr char kTopLeft = '\xD5';

constexpr std::string_view kLineEnd = "\r\n";

// The top line is 79 columns like every other: the left corner, one double
// rule, the program's name and version, double rules up to the right
// corner.
static_assert(kNameAndVersion.size() <= 76, "the name fits the top line");
constexpr std::size_t kTopLineFill = 79 - 3 - kNameAndVersion.size();

// One line of the plain or the ANSI bulletin, built in one of the fixed
// line buffers; never written past its end. Each piece is one copy, cut to
// the room that is left. A colour is its escape sequence, empty in the
// plain file.
class TextLine {
 public:
  struct Sequences {
    std::string_view clearScreen;
    std::array<std::string_view, kInks> inks;
    std::string_view reset;
  };

  TextLine(char (&buffer)[WorkingStorage::kLineSize], const Sequences& sequences)
      : data_(buffer), sequences_(sequences) {}

  TextLine& clearScreen() { return add(sequences_.clearScreen); }
  TextLine& ink(Ink ink) { return add(sequences_.inks[static_cast<std::size_t>(ink)]); }
  TextLine& add(std::string_view text) {
    const std::size_t size = std::min(text.size(), room());
    if (size > 0) std::memcpy(data_ + used_, text.data(), size);
    used_ += size;
    return *this;
  }
  TextLine& add(char c) {
    if (used_ < WorkingStorage::kLineSize) data_[used_++] = c;
    return *this;
  }
  TextLine& add(char c, std::size_t times) {
    const std::size_t size = std::min(times, room());
    std::memset(data_ + used_, c, size);
    used_ += size;
    return *this;
  }
  // The title as the SysOp wrote it.
  TextLine& addTitle(std::string_view title) { return add(title); }

  // The line with its end, to be written; it stays as it is until clear().
  std::string_view finish() {
    add(kLineEnd);
    return text();
  }
  // The line last finished, to be written once more.
  std::string_view again() const { return text(); }
  void clear() { used_ = 0; }
  // What ends the file after the last line.
  std::string_view reset() const { return sequences_.reset; }

 private:
  std::string_view text() const { return {data_, used_}; }
  std::size_t room() const { return WorkingStorage::kLineSize - used_; }

  char* data_;
  const Sequences& sequences_;
  std::size_t used_ = 0;
};

// One line of the Avatar/0 bulletin, turned into Avatar codes as its
// characters come, each drawn in the attribute of the last ink().
//
// An attribute is set with ^V ^A attr (0x16 0x01 a) where it changes from
// the one the caller's screen holds; every run of four or more equal
// characters in one attribute becomes ^Y char count (0x19 c n), at most 255
// a time. The screen clear ^L (0x0C) also sets attribute 3, so the
// attribute is always set after it.
class AvatarLine {
 public:
  explicit AvatarLine(const std::array<std::uint8_t, kInks>& attributes)
      : attributes_(attributes) {}

  AvatarLine& clearScreen() {
    put('\x0C');
    shown_ = kUnknown;
    return *this;
  }
  AvatarLine& ink(Ink ink) {
    ink_ = attributes_[static_cast<std::size_t>(ink)];
    return *this;
  }
  // Characters extend the run of equal ones being gathered, or end it and
  // start the next. A line takes at most kLineSize characters, as the
  // other renderings' lines do.
  AvatarLine& add(std::string_view text) {
    const std::size_t size = room(text.size());
    const std::uint8_t attribute = ink_;
    for (std::size_t i = 0; i < size; ++i) {
      const char c = text[i];
      if (c == runChar_ && attribute == runAttribute_ && runLength_ > 0) {
        ++runLength_;
      } else {
        startRun(c, attribute, 1);
      }
    }
    return *this;
  }
  AvatarLine& add(char c) { return add(c, 1); }
  AvatarLine& add(char c, std::size_t times) {
    times = room(times);
    if (times == 0) return *this;
    if (c == runChar_ && ink_ == runAttribute_ && runLength_ > 0) {
      runLength_ += times;
    } else {
      startRun(c, ink_, times);
    }
    return *this;
  }
  // The title with its control bytes as blanks: none of them may act as an
  // Avatar or terminal code.
  AvatarLine& addTitle(std::string_view title) {
    for (char c : title) add(isControlByte(static_cast<unsigned char>(c)) ? ' ' : c);
    return *this;
  }

  std::string_view finish() {
    flushRun();
    put('\r');
    put('\n');
    return {out_ + kPrefix, used_ - kPrefix};
  }
  // The line last finished once more. Its codes take the screen from the
  // attribute it began in (as after every row, which starts and ends in
  // the frame colour); from another one that attribute is set first. Its
  // end leaves the screen as the first time.
  std::string_view again() {
    if (lineStart_ == kUnknown || lineStart_ == shown_) {
      return {out_ + kPrefix, used_ - kPrefix};
    }
    out_[0] = '\x16';
    out_[1] = '\x01';
    out_[2] = static_cast<char>(lineStart_);
    return {out_, used_};
  }
  void clear() {
    used_ = kPrefix;
    characters_ = 0;
    lineStart_ = shown_;
  }
  std::string_view reset() const { return "\x16\x01\x07"; }

 private:
  static constexpr int kUnknown = -1;
  static constexpr std::size_t kLongestRepeat = 255;
  // Room before a line for the attribute that again() may need.
  static constexpr std::size_t kPrefix = 3;

  // The line's bytes never outgrow out_: a line has at most kLineSize
  // characters, and each adds at most its own byte and the three of an
  // attribute (a repeat's three bytes stand for four characters or more).
  void put(char c) { out_[used_++] = c; }

  std::size_t room(std::size_t wanted) {
    const std::size_t granted = std::min(wanted, WorkingStorage::kLineSize - characters_);
    characters_ += granted;
    return granted;
  }

  void startRun(char c, std::uint8_t attribute, std::size_t length) {
    flushRun();
    runChar_ = c;
    runAttribute_ = attribute;
    runLength_ = length;
  }

  void flushRun() {
    if (runLength_ == 0) return;
    if (shown_ != runAttribute_) {
      put('\x16');
      put('\x01');
      put(static_cast<char>(runAttribute_));
      shown_ = runAttribute_;
    }
    std::size_t run = runLength_;
    runLength_ = 0;
    if (run < 4) {
      put(runChar_);
      if (run > 1) put(runChar_);
      if (run > 2) put(runChar_);
      return;
    }
    while (run > 0) {
      const std::size_t part = std::min(run, kLongestRepeat);
      if (part >= 4) {
        put('\x19');
        put(runChar_);
        put(static_cast<char>(part));
      } else {
        for (std::size_t k = 0; k < part; ++k) put(runChar_);
      }
      run -= part;
    }
  }

  const std::array<std::uint8_t, kInks>& attributes_;
  std::uint8_t ink_ = 7;
  int shown_ = kUnknown;      // the caller's screen's attribute
  int lineStart_ = kUnknown;  // ... when the line began
  char runChar_ = 0;
  std::uint8_t runAttribute_ = 0;
  std::size_t runLength_ = 0;
  std::size_t characters_ = 0;
  // The attribute again() may set, ^L, then each character of a line at
  // most an attribute's three bytes and itself, and the line end.
  char out_[kPrefix + 1 + 4 * WorkingStorage::kLineSize + kLineEnd.size()];
  std::size_t used_ = kPrefix;
};

// One bulletin file being written, in the rendering of `Line`.
template <typename Line>
class BulletinWriter {
 public:
  BulletinWriter(Line& line, BulletinKind kind, const RunSettings& settings,
                 IndexFiles& index, Host& host, WorkingStorage& storage)
      : line_(line),
        kind_(kind),
        settings_(settings),
        columns_(bulletinColumns(settings.columns)),
        index_(index),
        host_(host),
        storage_(storage),
        file_(storage.bulletinFileName, host) {}

  BulletinResult write() {
    nameFile(settings_, kind_, storage_);
    file_.keepApartFrom(filesKeptApartFrom(settings_, kind_, storage_));
    return file_.writeWhole([this] { return writeHead() && writeRows() && writeFoot(); });
  }

 private:
  bool writeHead() {
    line_.clear();
    line_.clearScreen().ink(Ink::Frame).add(kTopLeft).add(kDoubleRun)
        .add(kNameAndVersion).add(kDoubleRun, kTopLineFill).add(kTopRight);
    if (!emit()) return false;

    const TitlePlacement place = placeTitle(settings_.title);
    line_.ink(Ink::Frame).add(kVertical).add(' ', place.start - 1)
        .ink(Ink::Title).addTitle(settings_.title)
        .add(' ', 78 - place.start - place.length)
        .ink(Ink::Frame).add(kVertical);
    if (!emit()) return false;

    line_.ink(Ink::Frame).add(kSeparatorLeft);
    for (const BulletinColumn& column : columns_) {
      if (column.position > 0) line_.add(kSeparatorJoin);
      line_.add(kDoubleRun, column.width);
    }
    line_.add(kSeparatorRight);
    if (!emit()) return false;

    for (const BulletinColumn& column : columns_) {
      const HeadingPlacement heading = placeHeading(column);
      line_.ink(Ink::Frame).add(kVertical).add(' ', heading.before)
          .ink(Ink::Heading).add(column.heading).add(' ', heading.after);
    }
    line_.ink(Ink::Frame).add(kVertical);
    if (!emit()) return false;

    line_.ink(Ink::Frame).add(kRuleLeft);
    for (const BulletinColumn& column : columns_) {
      if (column.position > 0) line_.add(kRuleCross);
      line_.add(kRuleRun, column.width);
    }
    line_.add(kRuleRight);
    return emit();
  }

  bool writeRows() {
    TableRows rows(columns_, index_, storage_, host_.output);
    const bool written = rows.walk(
        settings_.rows,
        [this](const TableRow& row) {
          line_.clear();
          for (const TableCell& cell : row) {
            line_.ink(Ink::Frame).add(kVertical).ink(Ink::Users).add(cell.text);
          }
          line_.ink(Ink::Frame).add(kVertical);
          return writeText(line_.finish());
        },
        [this] { return writeText(line_.again()); });
    line_.clear();
    return written;
  }

  bool writeFoot() {
    line_.ink(Ink::Frame).add(kBottomLeft);
    for (const BulletinColumn& column : columns_) {
      if (column.position > 0) line_.add(kBottomJoin);
      line_.add(kDoubleRun, column.width);
    }
    line_.add(kBottomRight);
    if (!emit()) return false;
    line_.add(' ').ink(Ink::Frame).add("Created by ").add(kNameAndVersion)
        .add("  ").add(kBulletinCreditNotice);
    if (!emit()) return false;
    return writeText(line_.reset());
  }

  // Writes the line being built with its line end and starts a new one.
  bool emit() {
    const bool written = writeText(line_.finish());
    line_.clear();
    return written;
  }

  bool writeText(std::string_view text) {
    return file_.write(text.data(), text.size());
  }

  Line& line_;
  const BulletinKind kind_;
  const RunSettings& settings_;
  const BulletinColumns columns_;
  IndexFiles& index_;
  Host& host_;
  WorkingStorage& storage_;
  BulletinFile file_;
};

// The text sequences of the ANSI bulletin, from the colour escapes.
TextLine::Sequences ansiSequences(const ColourEscapes& escapes) {
  return {"\x1b[2J",
          {escapes.frame, escapes.title1, escapes.title2, escapes.users},
          "\x1b[0m"};
}

// The PC attributes (background times 16 plus foreground) of the Avatar
// bulletin: the colours that the ANSI bulletin's escapes show, as the web
// page draws them, so that all three renderings look alike. A colour number
// that is no PC colour is drawn as light grey on black.
std::array<std::uint8_t, kInks> avatarAttributes(const ColourEscapes& escapes) {
  std::array<std::uint8_t, kInks> attributes{};
  const std::string* inks[kInks] = {&escapes.frame, &escapes.title1, &escapes.title2,
                                    &escapes.users};
  for (std::size_t i = 0; i < kInks; ++i) {
    const PcColours colours = pcColoursOfEscape(*inks[i]);
    attributes[i] = static_cast<std::uint8_t>(colours.background * 16 + colours.foreground);
  }
  return attributes;
}

}  // namespace

void nameFile(const RunSettings& settings, BulletinKind kind, WorkingStorage& storage) {
  WorkingStorage::put(storage.bulletinFileName, bulletinFileName(settings, kind));
}

std::vector<std::string> filesKeptApartFrom(const RunSettings& settings, BulletinKind kind,
                                            const WorkingStorage& storage) {
  std::vector<std::string> names = {storage.userFileName};
  if (storage.proBoardFileName[0] != '\0') names.emplace_back(storage.proBoardFileName);
  names.push_back(settings.controlFileName);
  if (kind == BulletinKind::Plain || kind == BulletinKind::Ansi) return names;
  names.push_back(bulletinFileName(settings, BulletinKind::Plain));
  names.push_back(bulletinFileName(settings, BulletinKind::Ansi));
  if (kind == BulletinKind::Page && settings.writeAvatar) {
    names.push_back(bulletinFileName(settings, BulletinKind::Avatar));
  }
  for (RankCategory category : settings.columns) names.emplace_back(indexFileName(category));
  return names;
}

BulletinResult writePlainBulletin(const RunSettings& settings, IndexFiles& index,
                                  Host& host, WorkingStorage& storage) {
  const TextLine::Sequences none{};
  TextLine line(storage.row, none);
  return BulletinWriter(line, BulletinKind::Plain, settings, index, host, storage).write();
}

BulletinResult writeAnsiBulletin(const RunSettings& settings, IndexFiles& index,
                                 Host& host, WorkingStorage& storage) {
  const TextLine::Sequences ansi = ansiSequences(settings.escapes);
  TextLine line(storage.row, ansi);
  return BulletinWriter(line, BulletinKind::Ansi, settings, index, host, storage).write();
}

std::string avatarLine(std::string_view text, std::uint8_t attribute) {
  std::array<std::uint8_t, kInks> attributes;
  attributes.fill(attribute);
  AvatarLine line(attributes);
  return std::string(line.ink(Ink::Users).add(text).finish());
}

BulletinResult writeAvatarBulletin(const RunSettings& settings, IndexFiles& index,
                                   Host& host, WorkingStorage& storage) {
  const std::array<std::uint8_t, kInks> attributes = avatarAttributes(settings.escapes);
  AvatarLine line(attributes);
  return BulletinWriter(line, BulletinKind::Avatar, settings, index, host, storage).write();
}

}  // namespace brimlow
