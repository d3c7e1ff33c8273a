#include "bulletin/bulletin_grid.h"

#include <cstring>

#include "platform/open_failure.h"

namespace brimlow {

TitlePlacement placeTitle(std::string_view title) {
  // 80 counts the line end as one character of the title line.
  return {(80 - title.size()) / 2, title.size()};
}

void rewindIndexFiles(IndexFiles& index) {
  for (std::unique_ptr<File>& file : index.files) file->seek(0);
}

std::string bulletinFileName(const RunSettings& settings, BulletinKind kind) {
  switch (kind) {
    case BulletinKind::Plain:
      return settings.bulletinBasePath + ".ASC";
    case BulletinKind::Ansi:
      return settings.bulletinBasePath + ".ANS";
    case BulletinKind::Avatar:
      return settings.avatarPath.empty() ? settings.bulletinBasePath + ".AVT"
                                         : settings.avatarPath;
    case BulletinKind::Page:
      return settings.htmlPagePath.empty() ? settings.bulletinBasePath + ".HTM"
                                           : settings.htmlPagePath;
  }
  return settings.bulletinBasePath;
}

namespace {

// A statistic has at most ten decimal digits (4294967295).
constexpr std::size_t kMaxDigits = 10;

// Writes `value` in decimal at `out`, right-aligned in `width` characters
// with blanks before it (a value of more digits takes as many as it has),
// and returns the end of what it wrote.
char* putCount(char* out, std::uint32_t value, std::size_t width) {
  char digits[kMaxDigits];
  char* first = digits + kMaxDigits;
  std::uint32_t rest = value;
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

// The count and the blank before the name: "%4u " or "%5uK ", a longer
// count taking the characters it needs.
constexpr std::size_t countWidth(const BulletinColumn& column) {
  return column.kilobytes ? 5 : 4;
}
constexpr std::size_t shortestPrefix(const BulletinColumn& column) {
  return countWidth(column) + (column.kilobytes ? 1 : 0) + 1;
}
constexpr std::size_t longestPrefix(const BulletinColumn& column) {
  return kMaxDigits + (column.kilobytes ? 1 : 0) + 1;
}

// Every cell is its prefix and the first bytes of the name field, in every
// position: the longest prefix leaves room for the name, and the shortest
// leaves no more room than the name's 35 characters fill.
constexpr bool nameFillsEveryCell() {
  for (std::size_t position = 0; position < kTableColumns; ++position) {
    for (bool kilobytes : {false, true}) {
      BulletinColumn column = bulletinColumn(RankCategory::Callers, position);
      column.kilobytes = kilobytes;
      if (column.width < longestPrefix(column) ||
          column.width - shortestPrefix(column) > kMaxNameLength) {
        return false;
      }
    }
  }
  return true;
}
static_assert(nameFillsEveryCell());

}  // namespace

void formatCell(const BulletinColumn& column, std::uint32_t statistic,
                const char* nameField, char (&cell)[256]) {
  char* p = putCount(cell, statistic, countWidth(column));
  if (column.kilobytes) *p++ = 'K';
  *p++ = ' ';
  const auto shown = static_cast<std::size_t>(cell + column.width - p);
  for (std::size_t i = 0; i < shown; ++i) {
    const auto c = static_cast<unsigned char>(nameField[i]);
    p[i] = isControlByte(c) ? ' ' : static_cast<char>(c);
  }
  cell[column.width] = '\0';
}

namespace {

// Reads the column's next record and, unless `cell` is null, puts its
// cell (or the filler at the end) there.
IndexRead readCell(const BulletinColumn& column, IndexFiles& index,
                   IndexRecord& record, char (*cell)[256], Output& output) {
  const IndexRead read = readNextIndexRecord(*index.files[column.position],
                                             column.category, record, output,
                                             index.format);
  if (cell == nullptr) return read;
  switch (read) {
    case IndexRead::Failed:
      break;
    case IndexRead::End:
      std::memset(*cell, column.filler, column.width);
      (*cell)[column.width] = '\0';
      break;
    case IndexRead::Record:
      formatCell(column, record.statistic, record.name.data(), *cell);
      break;
  }
  return read;
}

}  // namespace

IndexRead nextCell(const BulletinColumn& column, IndexFiles& index,
                   char (&cell)[256], Output& output) {
  IndexRecord record;
  return readCell(column, index, record, &cell, output);
}

TableRows::TableRows(const BulletinColumns& columns, IndexFiles& index,
                     WorkingStorage& storage, Output& output, bool withText)
    : columns_(columns),
      index_(index),
      storage_(storage),
      output_(output),
      withText_(withText) {
  rewindIndexFiles(index_);
}

bool TableRows::advance() {
  for (std::size_t c = 0; c < kTableColumns; ++c) {
    TableCell& cell = row_[c];
    if (cell.ended) continue;
    const BulletinColumn& column = columns_[c];
    switch (readCell(column, index_, records_[c], withText_ ? &storage_.cells[c] : nullptr,
                     output_)) {
      case IndexRead::Failed:
        return false;
      case IndexRead::End:
        cell.ended = true;
        break;
      case IndexRead::Record:
        cell.statistic = records_[c].statistic;
        cell.name = std::string_view(records_[c].name.data(), kMaxNameLength);
        break;
    }
    if (withText_) cell.text = std::string_view(storage_.cells[c], column.width);
  }
  return true;
}

bool TableRows::allEnded() const {
  return row_[0].ended && row_[1].ended && row_[2].ended;
}

BulletinResult BulletinFile::open() {
  CreateFailure failure = CreateFailure::CannotOpen;
  file_ = host_.files.createApartFrom(name_, apartFrom_, failure);
  if (file_) return BulletinResult::Written;
  if (failure == CreateFailure::CannotWrite) {
    reportWriteError();
    return BulletinResult::RunEnds;
  }
  host_.output.write(std::string("Open error on ") + name_ + ".\n");
  noteOpenFailure(host_.console, name_, host_.files.lastOpenFailure());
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
