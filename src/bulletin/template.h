// Bulletins drawn from the SysOp's own art: a template is a source file of
// any bytes (plain code page 437, ANSI or Avatar art) whose placeholders
// are replaced by the run's names and figures, every other byte written as
// it stands, line ends included.
//
// A placeholder is "@", a word of letters, optionally "." a place "." a
// word of letters, optionally ":" a width, then "@", with nothing else
// between (so all on one line), in any letter case:
//
//   @RANKING.PLACE.NAME@    the name at PLACE of RANKING, as its index
//                           file holds it (the handle under NAMES ALIAS)
//   @RANKING.PLACE.VALUE@   its figure in decimal, "K" after kilobytes
//   @TITLE@                 the bulletin title
//   @DATE@                  the run's start, MM-DD-YY
//   @TIME@                  the run's start, HH:MM on a 24-hour clock
//   @PERIOD@                the period's text, as the caller gives it
//
// RANKING is a word of COLUMNS (CALLS, DOWNLOADS, UPLOADS, POSTS,
// FILESDOWN, FILESUP), PLACE a number from 1 to 32000 and the width one
// from 1 to 79, each written in decimal digits, leading zeros allowed.
// ":W" makes the text W columns wide: names and texts left-aligned, cut
// or filled with blanks; values right-aligned behind blanks, and shown
// whole when wider. Without it a text takes its own length: a name's
// without the blanks that end its field. A place beyond the ranked users
// gives W blanks, or nothing without a width. Names, the title and the
// period go in as code page 437 bytes with control bytes (0x00 to 0x1F
// and 0x7F) as blanks, so that nothing a caller chose can steer a
// caller's terminal; inserted text is never scanned again.
//
// Every other byte is art, the "@" of art included. Each "@" that no
// placeholder has taken may begin one, also the "@" that ended a text of
// the placeholders' shape that is none: in "sysop@board@TITLE@" the
// title follows "sysop@board". A text of the shape whose word is unknown,
// whose place lies outside 1 to 32000 or whose width lies outside 1 to 79
// stays as it stands and gets a note.
//
// The caller reads the source (at most kMaxTemplateSize bytes) and hands
// its bytes over; then:
//
//   1. Template::parse, once per source, with the source's notes;
//   2. the rankings each template names (Template::names) are ranked;
//   3. one TemplateRecords gathers every (ranking, place) the templates
//      need, and reads each ranking's index file once, first place first;
//   4. renderTemplate writes each target in large pieces.
#ifndef BRIMLOW_BULLETIN_TEMPLATE_H
#define BRIMLOW_BULLETIN_TEMPLATE_H

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/run_settings.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "rank/user_record.h"

namespace brimlow {

// The largest source the run reads; a larger one is the caller's to refuse.
inline constexpr std::size_t kMaxTemplateSize = 1024 * 1024;
inline constexpr std::uint16_t kMaxTemplatePlace = 32000;
inline constexpr std::size_t kMaxTemplateWidth = 79;
// The notes one source gets at most; one more line counts the rest.
inline constexpr std::size_t kMaxTemplateNotes = 20;
// The longest text a note shows of what it names; a longer one is cut
// there and "..." follows.
inline constexpr std::size_t kMaxNotedText = 32;

// The rankings a placeholder can name, in the order of RankCategory.
inline constexpr std::size_t kTemplateRankings = kRankingCount;

// What a placeholder stands for.
enum class TemplateField : std::uint8_t { Name, Value, Title, Date, Time, Period };

// A place of a ranking, from 1 (the first ranked user). Ordered by the
// ranking (in the order of RankCategory), then by the place.
struct RankingPlace {
  RankCategory ranking = RankCategory::Callers;
  std::uint16_t place = 1;

  friend auto operator<=>(const RankingPlace&, const RankingPlace&) = default;
};

// One placeholder of a source: where it stands, what it shows, and how
// wide.
struct TemplatePlaceholder {
  std::uint32_t start = 0;  // the offset of its first "@" in the source
  std::uint32_t end = 0;    // the offset after its last "@"
  RankingPlace at;          // Name and Value only
  TemplateField field = TemplateField::Title;
  std::uint8_t width = 0;  // 1 to 79; 0 without ":W"
};

// A parsed source: its bytes, as art between placeholders.
class Template {
 public:
  // Parses `bytes`, the whole source (at most kMaxTemplateSize bytes),
  // which the template keeps. Each text of the placeholders' shape that is
  // no placeholder adds to `notes`, in the order of the source, one text
  // without a line end:
  //
  //   SOURCE, line L, column C: TEXT is no placeholder; it stands as written.
  //
  // SOURCE is `sourceName` and TEXT what the source holds from the "@"
  // to the "@" (letters, digits, "." and ":" only, so no control byte
  // reaches the console), cut to kMaxNotedText characters and "..." when
  // longer; a control byte in the name shows as a blank. Lines end at LF,
  // and L and C count from 1, C in bytes. Beyond kMaxTemplateNotes such
  // texts, one last note counts the rest:
  //
  //   SOURCE: N more texts are no placeholders; they stand as written.
  static Template parse(std::string_view sourceName, std::string bytes,
                        std::vector<std::string>& notes);

  // The source as it was handed over.
  std::string_view source() const { return bytes_; }

  // The placeholders in the order of the source; they do not overlap.
  const std::vector<TemplatePlaceholder>& placeholders() const { return placeholders_; }

  // True when a placeholder of the template names the ranking: its index
  // file must be made for the template.
  bool names(RankCategory ranking) const {
    return named_[static_cast<std::size_t>(ranking)];
  }

  // Every place that a Name or Value placeholder shows, each once, in
  // ascending order (ranking by ranking, first place first): the order in
  // which the index files are best read.
  const std::vector<RankingPlace>& places() const { return places_; }

 private:
  std::string bytes_;
  std::vector<TemplatePlaceholder> placeholders_;
  std::vector<RankingPlace> places_;
  std::array<bool, kTemplateRankings> named_{};
};

// One ranked user as a template shows them.
struct TemplateEntry {
  bool ranked = false;  // false: the place lies beyond the ranked users
  std::uint32_t statistic = 0;
  // The name field's first 35 bytes with control bytes as blanks, and
  // its length without the blanks that end it.
  std::array<char, kMaxNameLength> name{};
  std::uint8_t nameLength = 0;
};

// The ranked users that a run's templates show, each read once: every
// template is added first, then each ranking that needs() is read.
class TemplateRecords {
 public:
  // Adds the places of `source`; those that are there already stay once.
  // What was read before is forgotten.
  void add(const Template& source);

  // Every place added, in the order of Template::places.
  const std::vector<RankingPlace>& places() const { return places_; }

  // True when a place of the ranking was added: its index file is to be
  // read.
  bool needs(RankCategory ranking) const;

  // Reads the added places of `ranking` from its index file, `indexFile`,
  // whose records have the layout of `format` (38 or 40 bytes), in one
  // pass from the file's start: records close to the last one read are
  // read on through the file's block, a far one is sought. A place beyond
  // the file's last whole record is not ranked. The file is left at the
  // position after the last record read. False after "Read Error on
  // %s.\n" (the index file's name) on `output` when a read fails.
  bool read(RankCategory ranking, File& indexFile, UserFileFormat format,
            Output& output);

  // The user at `at`, read or not; a place never added is not ranked.
  const TemplateEntry& entry(RankingPlace at) const;

 private:
  std::vector<RankingPlace> places_;
  std::vector<TemplateEntry> entries_;  // one per place
};

// The run's start in local time, as @DATE@ and @TIME@ show it.
struct TemplateTime {
  std::uint16_t year = 1980;  // four digits; @DATE@ shows the last two
  std::uint8_t month = 1;     // 1 to 12
  std::uint8_t day = 1;       // 1 to 31
  std::uint8_t hour = 0;      // 0 to 23
  std::uint8_t minute = 0;    // 0 to 59
};

// What the placeholders other than the rankings' show.
struct TemplateFacts {
  std::string_view title;   // the bulletin title, code page 437
  TemplateTime start;       // the run's start
  std::string_view period;  // empty until periods exist
};

// Where a target's bytes go: one call per piece, false when it could not
// be written (the writer has told why).
using TemplateSink = std::function<bool(std::string_view)>;

// Writes the target of `source`: each byte of art as it stands and each
// placeholder's text, the rankings' from `records` (which must hold every
// place of source.places(), read), the others' from `facts`. The bytes
// are gathered in `buffer` and handed to `write` each time it is full and
// at the end; a piece of art at least as large as the buffer goes to
// `write` directly, once the buffer before it is full. `buffer` may have
// any size from 1 up; a file's block (64 KiB) keeps the writes fewest.
// Nothing is allocated. False as soon as `write` returns false.
bool renderTemplate(const Template& source, const TemplateRecords& records,
                    const TemplateFacts& facts, std::span<char> buffer,
                    const TemplateSink& write);

}  // namespace brimlow

#endif
