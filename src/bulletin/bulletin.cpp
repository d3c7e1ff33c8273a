#include "bulletin/bulletin.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "bulletin/bulletin_grid.h"
#include "bulletin/eight_bytes.h"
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
    if (count_ - from != width) return nullptr;
    if (slots_ < kMostSlots) {
      slotStart_[slots_] = from;
      slotWidth_[slots_] = width;
    }
    ++slots_;
    patternMade_ = false;
    return chars_ + from;
  }

  // The line's codes with its end, from its characters as they stand now
  // and the attribute the caller's screen holds; finished again after its
  // slots have changed, it is coded anew from the screen's attribute then.
  //
  // A line whose slots each stand in an attribute of their own (a row, its
  // cells between bars of the frame) has the same codes around its slots
  // every time it is finished from the same attribute: they are made once,
  // as the line's pattern, and only the slots are coded each time.
  std::string_view finish() {
    lineStart_ = shown_;
    char* out = out_ + kPrefix;
    if (slots_ > 0 && !clearsScreen_) {
      if (!patternMade_ || patternFrom_ != shown_) makePattern();
      if (patternMade_) {
        // Held apart from the members, as the codes are put.
        const std::size_t slots = slots_;
        const char* const pieces = pieces_;
        const std::size_t* const pieceStart = pieceStart_;
        const char* const chars = chars_;
        const std::size_t* const slotStart = slotStart_;
        const std::size_t* const slotWidth = slotWidth_;
        for (std::size_t k = 0;; ++k) {
          out = putLiteral(out, pieces + pieceStart[k], pieces + pieceStart[k + 1]);
          if (k == slots) break;
          const char* const slot = chars + slotStart[k];
          out = codeStretch(out, slot, slot + slotWidth[k]);
        }
        shown_ = patternTo_;
        used_ = static_cast<std::size_t>(out - out_);
        return {out_ + kPrefix, used_ - kPrefix};
      }
    }
    out = codeSegments(out, nullptr);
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
    slots_ = 0;
    patternMade_ = false;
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

  // The codes of the line's stretches from the screen's attribute on, at
  // `out`, with the line end; the screen's attribute is then the last
  // stretch's. With `slotSegment` (the segment of each slot, in order) the
  // slots' stretches are left out: the codes around them are the line's
  // pattern.
  char* codeSegments(char* out, const std::size_t* slotSegment) {
    int shown = shown_;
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
    std::size_t slot = 0;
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
      if (slotSegment != nullptr && slot < slots_ && slotSegment[slot] == s) {
        pieceStart_[++slot] = static_cast<std::size_t>(out - pieces_);
      } else if (end - begin == 1) {
        // A character alone in its attribute (a bar of the frame between
        // cells) is put as it stands.
        *out++ = *begin;
      } else {
        out = codeStretch(out, begin, end);
      }
    }
    *out++ = '\r';
    *out++ = '\n';
    shown_ = shown;
    return out;
  }

  // Makes the line's pattern from the screen's attribute now, where each
  // slot is a stretch of its own; else the line has none.
  void makePattern() {
    patternMade_ = false;
    if (slots_ > kMostSlots) return;
    std::size_t slotSegment[kMostSlots];
    for (std::size_t k = 0, s = 0; k < slots_; ++k) {
      while (s < segments_ && segmentStart_[s] < slotStart_[k]) ++s;
      if (s == segments_ || segmentStart_[s] != slotStart_[k] ||
          segmentStart_[s + 1] != slotStart_[k] + slotWidth_[k]) {
        return;
      }
      slotSegment[k] = s;
    }
    const int from = shown_;
    pieceStart_[0] = 0;
    const char* const end = codeSegments(pieces_, slotSegment);
    pieceStart_[slots_ + 1] = static_cast<std::size_t>(end - pieces_);
    patternFrom_ = from;
    patternTo_ = shown_;
    shown_ = from;
    patternMade_ = true;
  }

  // The codes of the characters from `begin` to `end`, all in one
  // attribute, at `out`: the runs of four or more equal characters as
  // repeats and the rest as they stand; returns the end of the codes. The
  // line's codes never outgrow out_: a line has at most kLineSize
  // characters, and each adds at most its own byte and the three of an
  // attribute (a repeat's three bytes stand for four characters or more).
  //
  // The run that ends the stretch (the blanks after a name, a column's
  // filler) is measured first, from the end; the runs before it are found
  // by looking at every third pair of neighbours, as a run of four holds
  // three equal neighbours in a row, and measured around an equal pair. A
  // run before the last one ends before it: the character before the last
  // run is another.
  static char* codeStretch(char* out, const char* begin, const char* end) {
    const char* const last = lastRun(begin, end);
    const char* literal = begin;  // the first character not yet put
    const char* p = holdsNoRun(begin, last) ? last : begin;
    while (last - p >= static_cast<std::ptrdiff_t>(kShortestRepeat)) {
      if (p[2] != p[3]) {
        p += 3;
        continue;
      }
      const char c = p[2];
      const char* first = p + 2;
      while (first > literal && first[-1] == c) --first;
      const char* after = p + 4;
      while (after < last && *after == c) ++after;
      if (static_cast<std::size_t>(after - first) >= kShortestRepeat) {
        out = putRepeat(putLiteral(out, literal, first), c,
                        static_cast<std::size_t>(after - first));
        literal = after;
      }
      p = after;
    }
    if (static_cast<std::size_t>(end - last) < kShortestRepeat) return putLiteral(out, literal, end);
    return putRepeat(putLiteral(out, literal, last), *last, static_cast<std::size_t>(end - last));
  }

  // True when no four equal characters stand together from `begin` to
  // `end`, as in most names: told eight places at a time, where a place's
  // byte of `runs` is not 0 when the characters from it to three places on
  // are equal, the last eight places read from `end` back over places told
  // already. False where that is not told so (fewer than eight places).
  static bool holdsNoRun(const char* begin, const char* end) {
    constexpr std::ptrdiff_t kSpan = 8 + kShortestRepeat - 1;  // bytes read for 8 places
    if (end - begin < static_cast<std::ptrdiff_t>(kShortestRepeat)) return true;
    if (end - begin < kSpan) return false;
    const char* at = begin;
    for (; end - at > kSpan; at += 8) {
      if (runsAt(at) != 0) return false;
    }
    return runsAt(end - kSpan) == 0;
  }

  // Not 0 in each byte whose place in memory starts four equal characters
  // from `at`, which has eight places and three more characters.
  static std::uint64_t runsAt(const char* at) {
    using namespace eight_bytes;
    const std::uint64_t a = wordAt(at), b = wordAt(at + 1), c = wordAt(at + 2),
                        d = wordAt(at + 3);
    return zeroBytes((a ^ b) | (b ^ c) | (c ^ d));
  }

  // Where the run of the stretch's last character that ends it starts:
  // eight characters at a time from the end while there are eight.
  static const char* lastRun(const char* begin, const char* end) {
    using namespace eight_bytes;
    const char c = end[-1];
    const std::uint64_t eight = everyByte(static_cast<unsigned char>(c));
    const char* from = end;
    while (from - begin >= 8) {
      const std::uint64_t differing = wordAt(from - 8) ^ eight;
      if (differing != 0) return from - 8 + lastByte(differing) + 1;
      from -= 8;
    }
    while (from > begin && from[-1] == c) --from;
    return from;
  }

  // The characters from `from` to `to` as they stand. Most are fewer than
  // kSlack, and are copied with as many bytes more, from the line's own
  // buffers into its own, which all have that room beyond their use:
  // what lands beyond them is written over by what follows.
  static constexpr std::size_t kSlack = 32;
  static char* putLiteral(char* out, const char* from, const char* to) {
    const auto size = static_cast<std::size_t>(to - from);
    if (size <= kSlack) {
      std::memcpy(out, from, kSlack / 2);
      if (size > kSlack / 2) std::memcpy(out + kSlack / 2, from + kSlack / 2, kSlack / 2);
    } else {
      copyShort(out, from, size);
    }
    return out + size;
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
  char chars_[WorkingStorage::kLineSize + kSlack] = {};
  std::size_t count_ = 0;
  std::uint16_t segmentStart_[WorkingStorage::kLineSize + 1];
  std::uint8_t segmentAttribute_[WorkingStorage::kLineSize];
  std::size_t segments_ = 0;
  // The attribute again() may set, ^L, then each character of a line at
  // most an attribute's three bytes and itself, and the line end.
  static constexpr std::size_t kLongestCodes = 1 + 4 * WorkingStorage::kLineSize + kLineEnd.size();
  char out_[kPrefix + kLongestCodes + kSlack] = {};
  std::size_t used_ = kPrefix;
  // The slots (where each starts, how wide it is) and the line's pattern:
  // the codes before the first slot, between each two and after the last,
  // one after the other in pieces_, piece k from pieceStart_[k], made from
  // the screen's attribute patternFrom_ and leaving it at patternTo_.
  static constexpr std::size_t kMostSlots = 8;
  std::size_t slots_ = 0;
  std::size_t slotStart_[kMostSlots];
  std::size_t slotWidth_[kMostSlots];
  bool patternMade_ = false;
  int patternFrom_ = kUnknown;
  int patternTo_ = kUnknown;
  char pieces_[kLongestCodes + kSlack] = {};
  std::size_t pieceStart_[kMostSlots + 2];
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
