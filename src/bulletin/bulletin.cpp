#include "bulletin/bulletin.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "bulletin/bulletin_grid.h"
#include "bulletin/html_page.h"
#include "platform/short_copy.h"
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
  // `width` characters for the caller to fill in before each finish(), or
  // null when the line has no room left for all of them (no row comes
  // near: three cells, the frame and seven colour escapes).
  char* slot(std::size_t width) {
    const std::size_t from = used_;
    add(' ', width);
    return used_ - from == width ? data_ + from : nullptr;
  }

  // The line with its end, as its characters stand now; it stays as it is
  // until clear(), but for its slots.
  std::string_view finish() {
    if (!ended_) add(kLineEnd);
    ended_ = true;
    return text();
  }
  // The line last finished, to be written once more.
  std::string_view again() const { return text(); }
  void clear() {
    used_ = 0;
    ended_ = false;
  }
  // What ends the file after the last line.
  std::string_view reset() const { return sequences_.reset; }

 private:
  std::string_view text() const { return {data_, used_}; }
  std::size_t room() const { return WorkingStorage::kLineSize - used_; }

  char* data_;
  const Sequences& sequences_;
  std::size_t used_ = 0;
  bool ended_ = false;
};

// One line of the Avatar/0 bulletin: its characters, each in the attribute
// of the last ink(), gathered as they come and turned into Avatar codes
// when the line is finished.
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

  // The line starts with the screen clear (the first line of the file).
  AvatarLine& clearScreen() {
    clearsScreen_ = true;
    return *this;
  }
  AvatarLine& ink(Ink ink) {
    ink_ = attributes_[static_cast<std::size_t>(ink)];
    return *this;
  }
  // A line takes at most kLineSize characters, as the other renderings'
  // lines do.
  AvatarLine& add(std::string_view text) {
    const std::size_t size = room(text.size());
    if (size > 0) std::memcpy(chars_ + count_, text.data(), size);
    return gathered(size);
  }
  AvatarLine& add(char c) { return add(c, 1); }
  AvatarLine& add(char c, std::size_t times) {
    times = room(times);
    std::memset(chars_ + count_, c, times);
    return gathered(times);
  }
  // The title with its control bytes as blanks: none of them may act as an
  // Avatar or terminal code.
  AvatarLine& addTitle(std::string_view title) {
    for (char c : title) add(isControlByte(static_cast<unsigned char>(c)) ? ' ' : c);
    return *this;
  }
  // `width` characters for the caller to fill in before each finish(), or
  // null when the line has no room left for all of them.
  char* slot(std::size_t width) {
    const std::size_t from = count_;
    add(' ', width);
    return count_ - from == width ? chars_ + from : nullptr;
  }

  // The line's codes with its end, from its characters as they stand now
  // and the attribute the caller's screen holds; finished again after its
  // slots have changed, it is coded anew from the screen's attribute then.
  std::string_view finish() {
    lineStart_ = shown_;
    used_ = kPrefix;
    if (clearsScreen_) {
      put('\x0C');
      shown_ = kUnknown;
    }
    for (std::size_t s = 0; s < segments_; ++s) {
      const std::size_t begin = segmentStart_[s];
      const std::size_t end = s + 1 < segments_ ? segmentStart_[s + 1] : count_;
      // A character alone in its attribute (a bar of the frame between
      // cells) is put as it stands.
      if (end - begin == 1) {
        putAttribute(segmentAttribute_[s]);
        put(chars_[begin]);
        continue;
      }
      putSegment(chars_ + begin, chars_ + end, segmentAttribute_[s]);
    }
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
    count_ = 0;
    segments_ = 0;
    clearsScreen_ = false;
  }
  std::string_view reset() const { return "\x16\x01\x07"; }

 private:
  static constexpr int kUnknown = -1;
  static constexpr std::size_t kLongestRepeat = 255;
  static constexpr std::size_t kShortestRepeat = 4;
  // Room before a line for the attribute that again() may need.
  static constexpr std::size_t kPrefix = 3;

  std::size_t room(std::size_t wanted) const {
    return std::min(wanted, WorkingStorage::kLineSize - count_);
  }

  // The `size` characters just added are in the ink's attribute: they
  // extend the last stretch of one attribute or start the next.
  AvatarLine& gathered(std::size_t size) {
    if (size == 0) return *this;
    if (segments_ == 0 || segmentAttribute_[segments_ - 1] != ink_) {
      segmentStart_[segments_] = static_cast<std::uint16_t>(count_);
      segmentAttribute_[segments_] = ink_;
      ++segments_;
    }
    count_ += size;
    return *this;
  }

  // The line's bytes never outgrow out_: a line has at most kLineSize
  // characters, and each adds at most its own byte and the three of an
  // attribute (a repeat's three bytes stand for four characters or more).
  void put(char c) { out_[used_++] = c; }
  void putLiteral(const char* from, const char* to) {
    const auto size = static_cast<std::size_t>(to - from);
    copyShort(out_ + used_, from, size);
    used_ += size;
  }

  // The characters from `begin` to `end`, all in `attribute`, which the
  // characters before and after them do not have: the attribute where the
  // screen holds another, the runs of four or more equal characters as
  // repeats and the rest as they stand. A run of four holds three equal
  // neighbours in a row, so looking at every third pair of neighbours
  // finds every run; the run around an equal pair is then measured.
  // The attribute, where the screen holds another.
  void putAttribute(std::uint8_t attribute) {
    if (shown_ != attribute) {
      put('\x16');
      put('\x01');
      put(static_cast<char>(attribute));
      shown_ = attribute;
    }
  }

  void putSegment(const char* begin, const char* end, std::uint8_t attribute) {
    putAttribute(attribute);
    const char* literal = begin;  // the first character not yet put
    const char* p = begin;
    while (end - p >= static_cast<std::ptrdiff_t>(kShortestRepeat)) {
      if (p[2] != p[3]) {
        p += 3;
        continue;
      }
      const char c = p[2];
      const char* first = p + 2;
      while (first > literal && first[-1] == c) --first;
      const char* last = runEnd(p + 4, end, c);
      if (static_cast<std::size_t>(last - first) >= kShortestRepeat) {
        putLiteral(literal, first);
        putRepeat(c, static_cast<std::size_t>(last - first));
        literal = last;
      }
      p = last;
    }
    putLiteral(literal, end);
  }

  // The first character from `from` on that is not `c`, or `end`: eight at
  // a time while there are eight (the blanks after a name are long runs).
  static const char* runEnd(const char* from, const char* end, char c) {
    constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
    const std::uint64_t eight = kEveryByte * static_cast<unsigned char>(c);
    while (end - from >= 8) {
      std::uint64_t word;
      std::memcpy(&word, from, sizeof word);
      if (word != eight) break;
      from += 8;
    }
    while (from < end && *from == c) ++from;
    return from;
  }

  // A run of at least four: repeats of at most 255, what is left of fewer
  // than four as it stands.
  void putRepeat(char c, std::size_t run) {
    while (run > 0) {
      const std::size_t part = std::min(run, kLongestRepeat);
      if (part >= kShortestRepeat) {
        put('\x19');
        put(c);
        put(static_cast<char>(part));
      } else {
        for (std::size_t k = 0; k < part; ++k) put(c);
      }
      run -= part;
    }
  }

  const std::array<std::uint8_t, kInks>& attributes_;
  std::uint8_t ink_ = 7;
  int shown_ = kUnknown;      // the caller's screen's attribute
  int lineStart_ = kUnknown;  // ... when the line last finished began
  bool clearsScreen_ = false;
  // The line's characters and its stretches of one attribute each (where
  // each starts, and its attribute): every stretch holds a character.
  char chars_[WorkingStorage::kLineSize];
  std::size_t count_ = 0;
  std::uint16_t segmentStart_[WorkingStorage::kLineSize];
  std::uint8_t segmentAttribute_[WorkingStorage::kLineSize];
  std::size_t segments_ = 0;
  // The attribute again() may set, ^L, then each character of a line at
  // most an attribute's three bytes and itself, and the line end.
  char out_[kPrefix + 1 + 4 * WorkingStorage::kLineSize + kLineEnd.size()];
  std::size_t used_ = kPrefix;
};

// One bulletin file being written, in the rendering of `Line`.
template <typename Line>
class BulletinWriter {
 public:
  BulletinWriter(Line& line, OutputTurn& turn)
      : line_(line),
        turn_(turn),
        settings_(turn.settings),
        columns_(bulletinColumns(turn.settings.columns)),
        index_(turn.index),
        host_(turn.host),
        file_(turn.storage.bulletinFileName, turn.host) {}

  BulletinResult write() {
    nameFile(turn_);
    file_.keepApartFrom(turn_.keptApartFrom());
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

  // Every row has the same frame and colours: the line is built once, with
  // a slot for each cell that each row's records fill in.
  bool writeRows() {
    line_.clear();
    TableRows::CellSlots slots{};
    for (std::size_t c = 0; c < kTableColumns; ++c) {
      line_.ink(Ink::Frame).add(kVertical).ink(Ink::Users);
      slots[c] = line_.slot(columns_[c].width);
    }
    line_.ink(Ink::Frame).add(kVertical);
    TableRows rows(columns_, index_, host_.output, slots);
    const bool written = rows.walk(
        settings_.rows, [this](const TableRow&) { return writeText(line_.finish()); },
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
  OutputTurn& turn_;
  const RunSettings& settings_;
  const BulletinColumns columns_;
  IndexFiles& index_;
  Host& host_;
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

BulletinResult writePlainOutput(OutputTurn& turn) {
  const TextLine::Sequences none{};
  TextLine line(turn.storage.row, none);
  return BulletinWriter(line, turn).write();
}

BulletinResult writeAnsiOutput(OutputTurn& turn) {
  const TextLine::Sequences ansi = ansiSequences(turn.settings.escapes);
  TextLine line(turn.storage.row, ansi);
  return BulletinWriter(line, turn).write();
}

BulletinResult writeAvatarOutput(OutputTurn& turn) {
  const std::array<std::uint8_t, kInks> attributes = avatarAttributes(turn.settings.escapes);
  AvatarLine line(attributes);
  return BulletinWriter(line, turn).write();
}

BulletinResult writePlainBulletin(const RunSettings& settings, IndexFiles& index,
                                  Host& host, WorkingStorage& storage) {
  return writeOneOutput(OutputKind::Plain, settings, index, host, storage);
}

BulletinResult writeAnsiBulletin(const RunSettings& settings, IndexFiles& index,
                                 Host& host, WorkingStorage& storage) {
  return writeOneOutput(OutputKind::Ansi, settings, index, host, storage);
}

std::string avatarLine(std::string_view text, std::uint8_t attribute) {
  std::array<std::uint8_t, kInks> attributes;
  attributes.fill(attribute);
  AvatarLine line(attributes);
  return std::string(line.ink(Ink::Users).add(text).finish());
}

BulletinResult writeAvatarBulletin(const RunSettings& settings, IndexFiles& index,
                                   Host& host, WorkingStorage& storage) {
  return writeOneOutput(OutputKind::Avatar, settings, index, host, storage);
}

}  // namespace brimlow
