/*
 * Splits a template's source into art and placeholders, fetches the ranked users they name, and
 * writes the source out again with the placeholders filled in. Template::parse stores offsets into
 * the bytes it keeps, plus a sorted list of the ranking places shown. TemplateRecords merges those
 * lists and fills one entry per place from the index files; renderTemplate then looks entries up
 * while it copies the art between offsets. All add() calls must come before the first read(),
 * because adding clears the entries.
 */
#include "bulletin/template.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "bulletin/bulletin_columns.h"
#include "platform/ascii.h"
#include "platform/block_file.h"
#include "rank/index_file.h"

namespace brimlow {

namespace {

struct FieldWord {
  std::string_view word;
  TemplateField field;
};
constexpr FieldWord kRankingFields[] = {
    {"NAME", TemplateField::Name},
    {"VALUE", TemplateField::Value},
};
constexpr FieldWord kRunFields[] = {
    {"TITLE", TemplateField::Title},
    {"DATE", TemplateField::Date},
    {"TIME", TemplateField::Time},
    {"PERIOD", TemplateField::Period},
};

template <std::size_t N>
const FieldWord* fieldOf(std::string_view word, const FieldWord (&words)[N]) {
  for (const FieldWord& known : words) {
    if (equalsFoldingAscii(word, known.word)) return &known;
  }
  return nullptr;
}

// `ranking` is written only for a known word and keeps its value otherwise.
bool rankingOf(std::string_view word, RankCategory& ranking) {
  const RankingFacts* facts = rankingOfWord(word);
  if (facts) ranking = facts->ranking;
  return facts != nullptr;
}

constexpr bool isAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr bool showsAsBlank(char c) {
  return c == ' ' || isControlByte(static_cast<unsigned char>(c));
}
// Maps one byte to one byte, so a text's length and its columns stay the same.
constexpr char shown(char c) { return isControlByte(static_cast<unsigned char>(c)) ? ' ' : c; }

// The end of the run of bytes from `i` that `accepts`.
template <typename Accepts>
std::size_t runEnd(std::string_view s, std::size_t i, Accepts accepts) {
  while (i < s.size() && accepts(s[i])) ++i;
  return i;
}

// A run of digits as a number; any number above every limit counts as
// that, so that no run of digits can overflow it.
constexpr std::uint32_t kAboveEveryLimit = 99999;
// The cap holds each step to at most 99999 * 10 + 9 = 999999, well within 32 bits. Once it is
// reached, further digits cannot lower the value, and leading zeros add nothing: "007" gives 7.
std::uint32_t numberOf(std::string_view digits) {
  std::uint32_t value = 0;
  for (char c : digits) {
    value = std::min(value * 10 + static_cast<std::uint32_t>(c - '0'), kAboveEveryLimit);
  }
  return value;
}

// What stands at an "@" of the source.
struct Scan {
  enum class Kind { Art, NoPlaceholder, Placeholder } kind = Kind::Art;
  std::size_t end = 0;  // after the closing "@" (NoPlaceholder, Placeholder)
  TemplatePlaceholder placeholder;
};

// Reads the shape first and the meaning second. For "@CALLS.3.NAME:20@" at offset 0 the word ends
// at 6, the place at 8, the field at 13 and the width at 16, where the closing "@" stands, so
// `end` is 17. Any return before the shape is complete leaves the kind as Art, which gets no note.
Scan scanAt(std::string_view s, std::size_t at) {
  Scan scan;
  const std::size_t wordEnd = runEnd(s, at + 1, isAsciiLetter);
  if (wordEnd == at + 1) return scan;
  const std::string_view word = s.substr(at + 1, wordEnd - at - 1);
  std::size_t i = wordEnd;

  bool placed = false;
  std::string_view place;
  std::string_view field;
  if (i < s.size() && s[i] == '.') {
    const std::size_t placeEnd = runEnd(s, i + 1, isDigit);
    // The size test must come before s[placeEnd], since the digits may run to the end of the
    // source.
    if (placeEnd == i + 1 || placeEnd >= s.size() || s[placeEnd] != '.') return scan;
    const std::size_t fieldEnd = runEnd(s, placeEnd + 1, isAsciiLetter);
    if (fieldEnd == placeEnd + 1) return scan;
    placed = true;
    place = s.substr(i + 1, placeEnd - i - 1);
    field = s.substr(placeEnd + 1, fieldEnd - placeEnd - 1);
    i = fieldEnd;
  }
  bool widened = false;
  std::string_view width;
  if (i < s.size() && s[i] == ':') {
    const std::size_t widthEnd = runEnd(s, i + 1, isDigit);
    if (widthEnd == i + 1) return scan;
    widened = true;
    width = s.substr(i + 1, widthEnd - i - 1);
    i = widthEnd;
  }
  if (i >= s.size() || s[i] != '@') return scan;

  // The shape is there; from here on it is a placeholder or a note.
  scan.kind = Scan::Kind::NoPlaceholder;
  // The kind is already NoPlaceholder here, so each early return below reports a text that has the
  // shape but no valid meaning.
  scan.end = i + 1;
  TemplatePlaceholder& found = scan.placeholder;
  found.start = static_cast<std::uint32_t>(at);
  found.end = static_cast<std::uint32_t>(scan.end);
  if (placed) {
    const FieldWord* known = fieldOf(field, kRankingFields);
    const std::uint32_t number = numberOf(place);
    // rankingOf may store the ranking even when the number is then rejected; parse reads the
    // placeholder only when the kind is Placeholder.
    if (!known || !rankingOf(word, found.at.ranking) || number < 1 ||
        number > kMaxTemplatePlace) {
      return scan;
    }
    found.field = known->field;
    found.at.place = static_cast<std::uint16_t>(number);
  } else {
    // Without a place only the run's own words count, so "@NAME@" is no placeholder.
    const FieldWord* known = fieldOf(word, kRunFields);
    if (!known) return scan;
    found.field = known->field;
  }
  if (widened) {
    const std::uint32_t number = numberOf(width);
    if (number < 1 || number > kMaxTemplateWidth) return scan;
    // The narrowing is lossless because the check above limits the number to 79; the place, at
    // most 32000, likewise fits its 16 bits.
    found.width = static_cast<std::uint8_t>(number);
  }
  scan.kind = Scan::Kind::Placeholder;
  return scan;
}

// The notes of one source, with the line and column of each: the lines
// are counted once, up to each note in turn.
class SourceNotes {
 public:
  SourceNotes(std::string_view sourceName, std::string_view source,
              std::vector<std::string>& notes)
      : name_(sourceName), source_(source), notes_(notes) {
    std::replace_if(name_.begin(), name_.end(), [](char c) { return showsAsBlank(c); }, ' ');
  }

  void note(std::size_t at, std::size_t end) {
    // Past the limit a text is only counted, for finish() to report, and no more lines are
    // searched.
    if (++count_ > kMaxTemplateNotes) return;
    for (std::size_t lf = source_.find('\n', counted_); lf < at;
         lf = source_.find('\n', lf + 1)) {
      ++line_;
      lineStart_ = lf + 1;
    }
    counted_ = at;
    std::string_view text = source_.substr(at, end - at);
    const bool cut = text.size() > kMaxNotedText;
    if (cut) text = text.substr(0, kMaxNotedText);
    notes_.push_back(name_ + ", line " + std::to_string(line_) + ", column " +
                     std::to_string(at - lineStart_ + 1) + ": " + std::string(text) +
                     (cut ? "..." : "") + " is no placeholder; it stands as written.");
  }

  void finish() {
    if (count_ <= kMaxTemplateNotes) return;
    notes_.push_back(name_ + ": " + std::to_string(count_ - kMaxTemplateNotes) +
                     " more texts are no placeholders; they stand as written.");
  }

 private:
  std::string name_;
  std::string_view source_;
  std::vector<std::string>& notes_;
  std::size_t count_ = 0;
  std::size_t counted_ = 0;  // the lines are counted up to here
  std::size_t line_ = 1;
  std::size_t lineStart_ = 0;
};

}  // namespace

Template Template::parse(std::string_view sourceName, std::string bytes,
                         std::vector<std::string>& notes) {
  Template parsed;
  parsed.bytes_ = std::move(bytes);
  // The view refers to the template's own copy, so the bytes have to be moved in first.
  // Placeholders keep offsets rather than views, since moving a string can relocate its
  // characters.
  const std::string_view s = parsed.bytes_;
  SourceNotes sourceNotes(sourceName, s, notes);
  for (std::size_t at = s.find('@'); at != std::string_view::npos;) {
    const Scan scan = scanAt(s, at);
    // Only a placeholder is skipped whole; otherwise the search goes on one byte later, so a
    // closing "@" can open the next text. In "sysop@board@TITLE@" the "@" at 5 yields a note, the
    // next search finds the one at 11, and that placeholder ends at 18.
    std::size_t next = at + 1;
    switch (scan.kind) {
      case Scan::Kind::Art:
        break;
      case Scan::Kind::NoPlaceholder:
        sourceNotes.note(at, scan.end);
        break;
      case Scan::Kind::Placeholder: {
        const TemplatePlaceholder& found = scan.placeholder;
        parsed.placeholders_.push_back(found);
        if (found.field == TemplateField::Name || found.field == TemplateField::Value) {
          parsed.places_.push_back(found.at);
          parsed.named_[static_cast<std::size_t>(found.at.ranking)] = true;
        }
        next = scan.end;
        break;
      }
    }
    at = s.find('@', next);
  }
  sourceNotes.finish();
  // std::unique drops only neighbouring duplicates, so the sort must come first. The merge in
  // TemplateRecords::add and the searches there also rely on this order.
  std::sort(parsed.places_.begin(), parsed.places_.end());
  parsed.places_.erase(std::unique(parsed.places_.begin(), parsed.places_.end()),
                       parsed.places_.end());
  parsed.places_.shrink_to_fit();
  parsed.placeholders_.shrink_to_fit();
  return parsed;
}

void TemplateRecords::add(const Template& source) {
  std::vector<RankingPlace> merged;
  merged.reserve(places_.size() + source.places().size());
  // Both lists are sorted and free of duplicates, so the union is too: places 1 and 3 merged with
  // 1 and 2 of the same ranking give 1, 2 and 3.
  std::set_union(places_.begin(), places_.end(), source.places().begin(),
                 source.places().end(), std::back_inserter(merged));
  places_ = std::move(merged);
  // entries_ runs parallel to places_ by index. A merge can shift the places, so old entries would
  // belong to the wrong ones and are all reset to unranked.
  entries_.assign(places_.size(), TemplateEntry{});
}

namespace {

// The places of one ranking within a sorted list of places.
std::pair<std::vector<RankingPlace>::const_iterator, std::vector<RankingPlace>::const_iterator>
placesOf(const std::vector<RankingPlace>& places, RankCategory ranking) {
  // The comparison looks at the ranking alone, so the 0 given as place has no effect. It agrees
  // with the list's order because places sort by ranking first.
  return std::equal_range(places.begin(), places.end(), RankingPlace{ranking, 0},
                          [](const RankingPlace& a, const RankingPlace& b) {
                            return a.ranking < b.ranking;
                          });
}

// Has static storage, so TemplateRecords::entry can return a reference to it for a place it does
// not hold.
constexpr TemplateEntry kNotRanked{};

TemplateEntry entryOf(const IndexRecord& record) {
  TemplateEntry entry;
  entry.ranked = true;
  entry.statistic = record.statistic;
  std::transform(record.name.begin(), record.name.begin() + kMaxNameLength,
                 entry.name.begin(), shown);
  // Trimming runs on the converted name, so control bytes at its end, now blanks, are dropped as
  // well. A name of blanks alone gets length 0.
  std::size_t length = kMaxNameLength;
  while (length > 0 && entry.name[length - 1] == ' ') --length;
  entry.nameLength = static_cast<std::uint8_t>(length);
  return entry;
}

}  // namespace

bool TemplateRecords::needs(RankCategory ranking) const {
  const auto [first, last] = placesOf(places_, ranking);
  return first != last;
}

bool TemplateRecords::read(RankCategory ranking, File& indexFile, UserFileFormat format,
                           Output& output) {
  const auto [first, last] = placesOf(places_, ranking);
  // With no place wanted, the file is not touched and the call succeeds.
  if (first == last) return true;
  const std::size_t recordSize = layoutOf(format).indexRecordSize;
  // A place this many records on or more is sought; a nearer one is read on
  // to, through what the file's block holds already.
  const std::size_t farOff = kFileBlockSize / recordSize;

  auto reportReadError = [&] {
    output.write(std::string("Read Error on ") + indexFileName(ranking) + ".\n");
    return false;
  };
  if (!indexFile.seek(0)) return reportReadError();
  std::uint32_t next = 1;  // the place of the record at the file's position
  bool ended = false;
  IndexRecord record;
  for (auto place = first; place != last; ++place) {
    TemplateEntry& entry = entries_[static_cast<std::size_t>(place - places_.begin())];
    // Cleared even after the file has ended, so a repeated read leaves no user from an earlier
    // one.
    entry = TemplateEntry{};
    if (ended) continue;
    // Cannot wrap below zero: places ascend without duplicates, and after a record is read `next`
    // is at most one past the place just served.
    if (place->place - next >= farOff) {
      // Places count from 1 and offsets from 0: place 5 in records of 38 bytes starts at 4 * 38 =
      // 152.
      if (!indexFile.seek(std::uint64_t{place->place - 1u} * recordSize)) {
        return reportReadError();
      }
      next = place->place;
    }
    // Reads through the records in between and keeps the last. With next = 2 and place 5 it reads
    // records 2 to 5, leaving the fifth in `record` and next at 6.
    while (!ended && next <= place->place) {
      switch (readNextIndexRecord(indexFile, ranking, record, output, format)) {
        case IndexRead::Failed:
          return false;
        case IndexRead::End:
          // The remaining places are higher still, so they too lie beyond the file's end and stay
          // unranked.
          ended = true;
          break;
        case IndexRead::Record:
          ++next;
          break;
      }
    }
    // After the end, `record` does not hold the wanted place, so the entry stays as cleared above.
    if (!ended) entry = entryOf(record);
  }
  return true;
}

const TemplateEntry& TemplateRecords::entry(RankingPlace at) const {
  const auto found = std::lower_bound(places_.begin(), places_.end(), at);
  // lower_bound gives the first place not below `at`, which may be a different one, hence the
  // equality test.
  if (found == places_.end() || *found != at) return kNotRanked;
  return entries_[static_cast<std::size_t>(found - places_.begin())];
}

namespace {

// The last two decimal digits of `value`.
void putTwoDigits(char* out, unsigned value) {
  // Higher digits fall away: 2024 gives "24", and 7 gives "07".
  out[0] = static_cast<char>('0' + value / 10 % 10);
  out[1] = static_cast<char>('0' + value % 10);
}

// The bytes of a target, gathered into the buffer and handed on whole.
class TargetBytes {
 public:
  TargetBytes(std::span<char> buffer, const TemplateSink& write)
      : buffer_(buffer), write_(write) {}

  // The bytes as they stand.
  bool put(std::string_view bytes) {
    while (!bytes.empty()) {
      // A large piece skips the copy, but only while the buffer is empty, or it would overtake
      // bytes still waiting. With a buffer of 4 holding 2 bytes, a piece of 10 first fills it with
      // 2, which are flushed, and the other 8 go out directly.
      if (used_ == 0 && bytes.size() >= buffer_.size()) return write_(bytes);
      const std::size_t take = std::min(bytes.size(), buffer_.size() - used_);
      std::memcpy(buffer_.data() + used_, bytes.data(), take);
      bytes.remove_prefix(take);
      // Flushing as soon as the buffer is full keeps used_ below its size between calls, so `take`
      // is at least 1 on each pass. This needs a buffer of at least one byte.
      if ((used_ += take) == buffer_.size() && !flush()) return false;
    }
    return true;
  }

  // The bytes with control bytes as blanks.
  bool putShown(std::string_view bytes) {
    // Has no direct path like put(), because the bytes must be changed and the view is read-only;
    // all of them pass through the buffer.
    while (!bytes.empty()) {
      const std::size_t take = std::min(bytes.size(), buffer_.size() - used_);
      std::transform(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take),
                     buffer_.begin() + static_cast<std::ptrdiff_t>(used_), shown);
      bytes.remove_prefix(take);
      if ((used_ += take) == buffer_.size() && !flush()) return false;
    }
    return true;
  }

  bool putBlanks(std::size_t count) {
    while (count > 0) {
      const std::size_t take = std::min(count, buffer_.size() - used_);
      std::memset(buffer_.data() + used_, ' ', take);
      count -= take;
      if ((used_ += take) == buffer_.size() && !flush()) return false;
    }
    return true;
  }

  // Hands on what the buffer holds.
  bool flush() {
    const std::size_t size = used_;
    used_ = 0;
    // An empty buffer counts as success without a call, so the sink gets no empty piece from here.
    return size == 0 || write_(std::string_view(buffer_.data(), size));
  }

 private:
  std::span<char> buffer_;
  const TemplateSink& write_;
  std::size_t used_ = 0;
};

// A text left-aligned in the placeholder's width (cut, or blanks after
// it), or as it stands without one.
bool putText(TargetBytes& out, std::string_view text, std::size_t width) {
  if (width == 0) return out.putShown(text);
  if (text.size() >= width) return out.putShown(text.substr(0, width));
  // The subtraction cannot wrap, as longer texts returned above: a text of 3 in a width of 10 gets
  // 7 blanks.
  return out.putShown(text) && out.putBlanks(width - text.size());
}

// A value right-aligned in the width, whole when it is wider.
bool putValue(TargetBytes& out, std::string_view value, std::size_t width) {
  // The size test guards the unsigned subtraction and also covers width 0. "1234K" gets 3 blanks
  // in a width of 8 and is written whole in a width of 3.
  return (value.size() >= width || out.putBlanks(width - value.size())) && out.put(value);
}

// The decimal number with "K" after kilobytes, written at `out`.
std::string_view valueText(std::uint32_t statistic, bool kilobytes, char (&out)[11]) {
  // The largest statistic, 4294967295, takes ten characters and the "K" one more, which is why
  // `out` has 11. Digits are written backwards from index 9: 250 in kilobytes fills indexes 7 to
  // 10 and returns "250K". The result points into `out`, so the caller's array must outlive it.
  char* first = out + 10;
  if (kilobytes) *first = 'K';
  std::size_t length = kilobytes ? 1 : 0;
  std::uint32_t rest = statistic;
  // The body runs at least once, so that 0 is written as "0".
  do {
    *--first = static_cast<char>('0' + rest % 10);
    rest /= 10;
    ++length;
  } while (rest != 0);
  return {first, length};
}

}  // namespace

bool renderTemplate(const Template& source, const TemplateRecords& records,
                    const TemplateFacts& facts, std::span<char> buffer,
                    const TemplateSink& write) {
  TargetBytes out(buffer, write);
  // Holds exactly the eight characters shown, without a terminating zero; it is passed on by its
  // size.
  char date[8] = {0, 0, '-', 0, 0, '-', 0, 0};
  putTwoDigits(date, facts.start.month);
  putTwoDigits(date + 3, facts.start.day);
  putTwoDigits(date + 6, facts.start.year);
  char time[5] = {0, 0, ':', 0, 0};
  putTwoDigits(time, facts.start.hour);
  putTwoDigits(time + 3, facts.start.minute);

  const std::string_view bytes = source.source();
  std::size_t art = 0;
  for (const TemplatePlaceholder& placeholder : source.placeholders()) {
    // Copies the art since the previous placeholder; between two that touch, the piece is empty
    // and nothing is written.
    if (!out.put(bytes.substr(art, placeholder.start - art))) return false;
    art = placeholder.end;
    bool written = true;
    switch (placeholder.field) {
      case TemplateField::Name:
      case TemplateField::Value: {
        const TemplateEntry& entry = records.entry(placeholder.at);
        if (!entry.ranked) {
          // A width of 0 writes nothing here, so an unranked place without a width vanishes from
          // the target.
          written = out.putBlanks(placeholder.width);
        } else if (placeholder.field == TemplateField::Name) {
          written = putText(out, {entry.name.data(), entry.nameLength}, placeholder.width);
        } else {
          char digits[11];
          const bool kilobytes = factsOf(placeholder.at.ranking).form == NumberForm::Kilobytes;
          written = putValue(out, valueText(entry.statistic, kilobytes, digits),
                             placeholder.width);
        }
        break;
      }
      case TemplateField::Title:
        written = putText(out, facts.title, placeholder.width);
        break;
      case TemplateField::Date:
        written = putText(out, {date, sizeof date}, placeholder.width);
        break;
      case TemplateField::Time:
        written = putText(out, {time, sizeof time}, placeholder.width);
        break;
      case TemplateField::Period:
        written = putText(out, facts.period, placeholder.width);
        break;
    }
    if (!written) return false;
  }
  // Writes the art after the last placeholder, or the whole source when there is none. The flush
  // is needed because the buffer may still hold a part that never filled it.
  return out.put(bytes.substr(art)) && out.flush();
}

}  // namespace brimlow
