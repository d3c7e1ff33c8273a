#include "bulletin/bulletin_grid.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace brimlow {

TitlePlacement placeTitle(std::string_view title) {
  // 80 counts the line end as one character of the title line.
  return {(80 - title.size()) / 2, title.size()};
}

void rewindIndexFiles(IndexFiles& index) {
  for (RankCategory category : kRankCategories) index.of(category).seek(0);
}

namespace {

void fillWithFiller(const BulletinColumn& column, char (&cell)[256]) {
  std::memset(cell, '.', column.width);
  cell[column.width] = '\0';
}

// Callers choose their own names: an escape sequence or a NUL in one must
// neither run on a caller's terminal nor break the frame.
bool isControlByte(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

bool nextCell(const BulletinColumn& column, IndexFiles& index,
              char (&cell)[256], Output& output) {
  File& file = index.of(column.category);
  if (file.atEnd()) {
    fillWithFiller(column, cell);
    return true;
  }
  std::uint8_t bytes[kIndexRecordSize];
  std::size_t got = 0;
  if (!file.read(bytes, sizeof bytes, got)) {
    output.write(std::string("Read Error on ") +
                 indexFileName(column.category) + ".\n");
    return false;
  }
  if (got < sizeof bytes) {  // a damaged file ending in a partial record
    fillWithFiller(column, cell);
    return true;
  }
  const IndexRecord record = decodeIndexRecord(bytes);
  char name[kIndexNameSize];
  for (std::size_t i = 0; i < kMaxNameLength; ++i) {
    const auto c = static_cast<unsigned char>(record.name[i]);
    name[i] = isControlByte(c) ? ' ' : static_cast<char>(c);
  }
  name[kMaxNameLength] = '\0';
  std::snprintf(cell, sizeof cell, column.kilobytes ? "%5uK %s" : "%4u %s",
                static_cast<unsigned>(record.statistic), name);
  cell[column.width] = '\0';
  return true;
}

}  // namespace brimlow
