#include "bulletin/bulletin.h"

#include <algorithm>
#include <bit>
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
    int shown = shown_;
    char* out = out_ + kPrefix;
    if (clearsScreen_) {
      *out++ = '\x0C';
      shown = kUnknown;
    }
    // Held apart from the members: every byte put may be any of them, as
    // far as the compiler knows.
    const std::size_t segments = segments_;
    const std::uint8_t* const attributes = segmentAttribute_;
    const std::uint16_t* const starts = segmentStart_;
    const char* const chars = chars_;
    for (std::size_t s = 0; s < segments; ++s) {
      const std::uint8_t attribute = attributes[s];
      if (shown != attribute) {
        out[0] = '\x16';
        out[1] = '\x01';
        out[2] = static_cast<char>(attribute);
        out += 3;
        shown = attribute;
      }
      const char* const begin = chars + starts[s];
      const char* const end = chars + starts[s + 1];
      // A character alone in its attribute (a bar of the frame between
      // cells) is put as it stands.
      if (end - begin == 1) {
        *out++ = *begin;
      } else {
        out = codeStretch(out, begin, end);
      }
    }
    *out++ = '\r';
    *out++ = '\n';
    shown_ = shown;
    used_ = static_cast<std::size_t>(out - out_);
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
  // extend the last stretch of one attribute or start the next, which ends
  // where the line's characters end.
  AvatarLine& gathered(std::size_t size) {
    if (size == 0) return *this;
    if (segments_ == 0 || segmentAttribute_[segments_ - 1] != ink_) {
      segmentStart_[segments_] = static_cast<std::uint16_t>(count_);
      segmentAttribute_[segments_] = ink_;
      ++segments_;
    }
    count_ += size;
    segmentStart_[segments_] = static_cast<std::uint16_t>(count_);
    return *this;
  }

  // The codes of the characters from `begin` to `end`, all in one
  // attribute, at `out`: the runs of four or more equal characters as
  // repeats and the rest as they stand; returns the end of the codes. The
  // line's codes never outgrow out_: a line has at most kLineSize
  // characters, and each adds at most its own byte and the three of an
  // attribute (a repeat's three bytes stand for four characters or more).
  static char* codeStretch(char* out, const char* begin, const char* end) {
    const char* literal = begin;  // the first character not yet put
    for (const char* run = firstRun(begin, literal, end, true); run != end;
         run = firstRun(begin, literal, end, false)) {
      const char* const last = runEnd(begin, run + kShortestRepeat, end, *run);
      out = putRepeat(putLiteral(out, literal, run), *run,
                      static_cast<std::size_t>(last - run));
      literal = last;
    }
    return putLiteral(out, literal, end);
  }

  // Eight bytes of the line, in the host's order: each test below looks at
  // every byte alike, and only firstByte asks which comes first.
  static std::uint64_t eightAt(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
  }
  static constexpr std::uint64_t kLowSeven = 0x7F7F7F7F7F7F7F7Fu;
  // 0x80 in each byte of `word` that is 0, and 0 in every other byte.
  static constexpr std::uint64_t zeroBytes(std::uint64_t word) {
    return ~(((word & kLowSeven) + kLowSeven) | word | kLowSeven);
  }
  // The place of the first byte in memory order that is not 0 in `word`,
  // which is not 0.
  static std::size_t firstByte(std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::big) {
      return static_cast<std::size_t>(std::countl_zero(word)) / 8;
    } else {
      static_assert(std::endian::native == std::endian::little,
                    "a host of either byte order");
      return static_cast<std::size_t>(std::countr_zero(word)) / 8;
    }
  }

  // The first place from `from` on where four equal characters start
  // before `end`, or `end`. Eight places at a time: a byte of `runs` is not
  // 0 where the characters from its place to three places on are equal.
  // Where no run starts between `begin` and `from` (`clearBefore`, as at
  // a stretch's start), the last places are read from `end` back, over
  // places looked at already; else one at a time.
  static const char* firstRun(const char* begin, const char* from, const char* end,
                              bool clearBefore) {
    constexpr std::ptrdiff_t kSpan = 8 + kShortestRepeat - 1;  // bytes read for 8 places
    for (; end - from > kSpan; from += 8) {
      if (const std::uint64_t runs = runsAt(from); runs != 0) return from + firstByte(runs);
    }
    if (clearBefore && end - begin >= kSpan) {
      const char* const last = end - kSpan;  // where the last eight places start
      const std::uint64_t runs = runsAt(last);
      return runs != 0 ? last + firstByte(runs) : end;
    }
    for (; end - from >= static_cast<std::ptrdiff_t>(kShortestRepeat); ++from) {
      if (from[0] == from[1] && from[1] == from[2] && from[2] == from[3]) return from;
    }
    return end;
  }

  // Not 0 in each byte whose place in memory starts four equal characters
  // from `at`, which has eight places and three more characters.
  static std::uint64_t runsAt(const char* at) {
    const std::uint64_t a = eightAt(at), b = eightAt(at + 1), c = eightAt(at + 2),
                        d = eightAt(at + 3);
    return zeroBytes((a ^ b) | (b ^ c) | (c ^ d));
  }

  // Bytes kept from the last eight places: eightAt(kKept + 8 - k) is 0 in
  // its first k places in memory order and not 0 in the others.
  static constexpr char kKept[16] = {0,  0,  0,  0,  0,  0,  0,  0,
                                     -1, -1, -1, -1, -1, -1, -1, -1};

  static char* putLiteral(char* out, const char* from, const char* to) {
    const auto size = static_cast<std::size_t>(to - from);
    copyShort(out, from, size);
    return out + size;
  }

  // The first character from `from` on that is not `c`, or `end`, where
  // `c` stands in the four places before `from`, after `begin`: eight at a
  // time (the blanks after a name are long runs), the last eight read from
  // the stretch's end back, the places before `from` among them left out.
  static const char* runEnd(const char* begin, const char* from, const char* end,
                            char c) {
    constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
    const std::uint64_t eight = kEveryByte * static_cast<unsigned char>(c);
    if (end - begin < 8) {
      while (from < end && *from == c) ++from;
      return from;
    }
    for (;;) {
      const std::ptrdiff_t before = 8 - (end - from);  // places looked at already
      if (before >= 8) return end;
      if (before >= 0) from = end - 8;
      std::uint64_t differing = eightAt(from) ^ eight;
      if (before > 0) differing &= eightAt(kKept + 8 - before);
      if (differing != 0) return from + firstByte(differing);
      if (before >= 0) return end;
      from += 8;
    }
  }

  // A run of at least four: repeats of at most 255, what is left of fewer
  // than four as it stands.
  static char* putRepeat(char* out, char c, std::size_t run) {
    while (run > 0) {
      const std::size_t part = std::min(run, kLongestRepeat);
      if (part >= kShortestRepeat) {
        out[0] = '\x19';
        out[1] = c;
        out[2] = static_cast<char>(part);
        out += 3;
      } else {
        for (std::size_t k = 0; k < part; ++k) *out++ = c;
      }
      run -= part;
    }
    return out;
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
  std::uint16_t segmentStart_[WorkingStorage::kLineSize + 1];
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
        [this](std::uint16_t times) {
          const std::string_view again = line_.again();
          return file_.writeRepeated(again.data(), again.size(), times);
        });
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
  if (kind == BulletinKind::Plain || kind == BulletinKind::Ansi) return names;
  names.push_back(settings.controlFileName);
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

BulletinResult writeAvatarBulletin(const RunSettings& settings, IndexFiles& index,
                                   Host& host, WorkingStorage& storage) {
  const std::array<std::uint8_t, kInks> attributes = avatarAttributes(settings.escapes);
  AvatarLine line(attributes);
  return BulletinWriter(line, BulletinKind::Avatar, settings, index, host, storage).write();
}

}  // namespace brimlow
