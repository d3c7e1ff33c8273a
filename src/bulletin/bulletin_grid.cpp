#include "bulletin/bulletin_grid.h"

#include <cstring>

namespace brimlow {

TitlePlacement placeTitle(std::string_view title) {
  // 80 counts the line end as one character of the title line.
  return {(80 - title.size()) / 2, title.size()};
}

void rewindIndexFiles(IndexFiles& index) {
  for (RankCategory category : kRankCategories) index.of(category).seek(0);
}

namespace {

// A statistic has at most five decimal digits (65535).
constexpr std::size_t kMaxDigits = 5;

// Writes `value` in decimal at `out`, right-aligned in `width` characters
// with blanks before it (a value of more digits takes as many as it has),
// and returns the end of what it wrote.
char* putCount(char* out, std::uint16_t value, std::size_t width) {
  char digits[kMaxDigits];
  char* first = digits + kMaxDigits;
  unsigned rest = value;
  do {
    *--first = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  const auto length = static_cast<std::size_t>(digits + kMaxDigits - first);
  if (length < width) {
    std::memset(out, ' ', width - length);
    out += width - length;
  }
  std::memcpy(out, first, length);
  return out + length;
}

// The count and the blank before the name: "%4u " or "%5uK ", a five-digit
// count in the Callers column taking one character more.
constexpr std::size_t countWidth(const BulletinColumn& column) {
  return column.kilobytes ? 5 : 4;
}
constexpr std::size_t shortestPrefix(const BulletinColumn& column) {
  return countWidth(column) + (column.kilobytes ? 1 : 0) + 1;
}
constexpr std::size_t longestPrefix(const BulletinColumn& column) {
  return kMaxDigits + (column.kilobytes ? 1 : 0) + 1;
}

// Every cell is its prefix and the first bytes of the name field: the
// longest prefix leaves room for the name, and the shortest leaves no more
// room than the name's 35 characters fill.
constexpr bool nameFillsEveryCell() {
  for (const BulletinColumn& column : kBulletinColumns) {
    if (column.width < longestPrefix(column) ||
        column.width - shortestPrefix(column) > kMaxNameLength) {
      return false;
    }
  }
  return true;
}
static_assert(nameFillsEveryCell());

// Callers choose their own names: an escape sequence or a NUL in one must
// neither run on a caller's terminal nor break the frame.
bool isControlByte(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

IndexRead nextCell(const BulletinColumn& column, IndexFiles& index,
                   char (&cell)[256], Output& output) {
  IndexRecord record;
  switch (readNextIndexRecord(index.of(column.category), column.category,
                              record, output)) {
    case IndexRead::Failed:
      return IndexRead::Failed;
    case IndexRead::End:
      std::memset(cell, '.', column.width);
      cell[column.width] = '\0';
      return IndexRead::End;
    case IndexRead::Record:
      break;
  }
  char* p = putCount(cell, record.statistic, countWidth(column));
  if (column.kilobytes) *p++ = 'K';
  *p++ = ' ';
  const auto shown = static_cast<std::size_t>(cell + column.width - p);
  for (std::size_t i = 0; i < shown; ++i) {
    const auto c = static_cast<unsigned char>(record.name[i]);
    p[i] = isControlByte(c) ? ' ' : static_cast<char>(c);
  }
  cell[column.width] = '\0';
  return IndexRead::Record;
}

BulletinResult BulletinFile::open() {
  CreateFailure failure = CreateFailure::CannotOpen;
  file_ = host_.files.createApartFrom(name_, apartFrom_, failure);
  if (file_) return BulletinResult::Written;
  if (failure == CreateFailure::CannotWrite) {
    reportWriteError();
    return BulletinResult::RunEnds;
  }
  return refuse();
}

BulletinResult BulletinFile::refuse() {
  host_.output.write(std::string("Open error on ") + name_ + ".\n");
  return BulletinResult::NotOpened;
}

bool BulletinFile::write(const void* data, std::size_t size) {
  return size == 0 || file_->write(data, size) || reportWriteError();
}

BulletinResult BulletinFile::close() {
  return file_->close() || reportWriteError() ? BulletinResult::Written
                                              : BulletinResult::RunEnds;
}

bool BulletinFile::reportWriteError() {
  host_.output.write(std::string("Write Error on ") + name_ + ".\n");
  return false;
}

}  // namespace brimlow
