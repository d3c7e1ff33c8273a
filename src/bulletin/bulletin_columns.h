// What every rendering of the table shares and nothing else decides: the
// three columns the settings choose (ranking, width, headings, filler,
// index file, number format; the ranking's facts from its row of the
// rankings' table, config/rankings.h), the names of the bulletin files,
// and which bytes of a name or a title are control bytes.
//
// The widths belong to the positions, 23, 26 and 26 from the left, whatever
// ranking stands there. Kilobytes show as "%5uK " and counts as "%4u ",
// both followed by the name.
#ifndef BRIMLOW_BULLETIN_BULLETIN_COLUMNS_H
#define BRIMLOW_BULLETIN_BULLETIN_COLUMNS_H

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "config/run_settings.h"

namespace brimlow {

inline constexpr std::size_t kTableColumns = 3;
inline constexpr std::array<std::size_t, kTableColumns> kColumnWidths = {23, 26, 26};

struct BulletinColumn {
  RankCategory category;
  std::size_t width;
  bool kilobytes;  // "%5uK " rather than "%4u "
  std::size_t position;          // 0 to 2 from the left; its index file's place
  std::string_view heading;      // in capitals, a blank between letters
  std::string_view pageHeading;  // the web page's column name
  char filler = '.';             // across the width once the column has ended
};

using BulletinColumns = std::array<BulletinColumn, kTableColumns>;

constexpr BulletinColumn bulletinColumn(RankCategory category, std::size_t position) {
  const RankingFacts& facts = factsOf(category);
  return {category,
          kColumnWidths[position],
          facts.form == NumberForm::Kilobytes,
          position,
          facts.heading,
          facts.pageHeading};
}

constexpr BulletinColumns bulletinColumns(const std::array<RankCategory, kTableColumns>& rankings) {
  return {bulletinColumn(rankings[0], 0), bulletinColumn(rankings[1], 1),
          bulletinColumn(rankings[2], 2)};
}

// The columns of a run without a COLUMNS line: Callers, Downloaders,
// Uploaders.
inline constexpr BulletinColumns kBulletinColumns = bulletinColumns(
    {RankCategory::Callers, RankCategory::Downloaders, RankCategory::Uploaders});

// A heading stands in its column with (width - length) div 2 blanks before
// it and the rest of the width after it.
struct HeadingPlacement {
  std::size_t before;
  std::size_t after;
};
constexpr HeadingPlacement placeHeading(const BulletinColumn& column) {
  const std::size_t room = column.width - column.heading.size();
  return {room / 2, room - room / 2};
}

// Every heading fits every position.
constexpr bool headingsFit() {
  for (const RankingFacts& facts : kRankings) {
    for (std::size_t width : kColumnWidths) {
      if (facts.heading.size() > width) return false;
    }
  }
  return true;
}
static_assert(headingsFit());

// Callers choose their own names and SysOps their titles: an escape
// sequence, an Avatar code or a NUL in one must neither run on a caller's
// terminal nor break the frame, so every rendering shows these bytes as
// blanks.
constexpr bool isControlByte(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace brimlow

#endif
