#include "bulletin/bulletin_grid.h"

#include <cstring>

#include "bulletin/count_text.h"
#include "platform/open_failure.h"
#include "platform/short_copy.h"

namespace brimlow {

TitlePlacement placeTitle(std::string_view title) {
  // 80 counts the line end as one character of the title line.
  return {(80 - title.size()) / 2, title.size()};
}

void rewindIndexFiles(IndexFiles& index) {
  for (std::size_t c = 0; c < kTableColumns; ++c) index.files[c]->seek(0);
}

void nameFile(OutputTurn& turn) {
  WorkingStorage::put(turn.storage.bulletinFileName, turn.output().name);
}

namespace {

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

// The most bytes of a name that a cell shows: the widest column after the
// shortest count.
constexpr std::size_t kShownNameMost = 32;
static_assert(26 - 5 <= kShownNameMost && kShownNameMost <= kMaxNameLength);

// The first `size` bytes of the name field (kMaxNameLength bytes) at `out`,
// control bytes as blanks: the first kShownNameMost of them turned at once
// (a loop of fixed length, which the compiler may make a few vector
// operations), then as many of them as the cell shows copied.
void putShownName(const char* name, char* out, std::size_t size) {
  char shown[kShownNameMost];
  for (std::size_t i = 0; i < kShownNameMost; ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    shown[i] = isControlByte(c) ? ' ' : static_cast<char>(c);
  }
  copyShort(out, shown, std::min(size, kShownNameMost));
}

// The cell of a record at `out`: exactly the column's width, no NUL.
void putCellText(const BulletinColumn& column, std::uint32_t statistic,
                 const char* nameField, char* out) {
  char* p = putCount(out, statistic, countWidth(column));
  if (column.kilobytes) *p++ = 'K';
  *p++ = ' ';
  putShownName(nameField, p, static_cast<std::size_t>(out + column.width - p));
}

// Reads the column's next record and, unless `cell` is null, puts its
// cell (or the filler at the end) there, exactly the column's width.
IndexRead readCell(const BulletinColumn& column, IndexFiles& index,
                   IndexRecord& record, char* cell, Output& output) {
  const IndexRead read = readNextIndexRecord(*index.files[column.position],
                                             column.category, record, output,
                                             index.format);
  if (cell == nullptr) return read;
  switch (read) {
    case IndexRead::Failed:
      break;
    case IndexRead::End:
      std::memset(cell, column.filler, column.width);
      break;
    case IndexRead::Record:
      putCellText(column, record.statistic, record.name.data(), cell);
      break;
  }
  return read;
}

}  // namespace

void formatCell(const BulletinColumn& column, std::uint32_t statistic,
                const char* nameField, char (&cell)[256]) {
  putCellText(column, statistic, nameField, cell);
  cell[column.width] = '\0';
}

IndexRead nextCell(const BulletinColumn& column, IndexFiles& index,
                   char (&cell)[256], Output& output) {
  IndexRecord record;
  const IndexRead read = readCell(column, index, record, cell, output);
  if (read != IndexRead::Failed) cell[column.width] = '\0';
  return read;
}

TableRows::TableRows(const BulletinColumns& columns, IndexFiles& index, Output& output,
                     CellSlots slots)
    : columns_(columns),
      index_(index),
      output_(output),
      slots_(slots),
      recordSize_(layoutOf(index.format).indexRecordSize),
      statisticWidth_(layoutOf(index.format).indexStatisticWidth) {
  rewindIndexFiles(index_);
}

bool TableRows::readRecords(std::size_t c) {
  const BulletinColumn& column = columns_[c];
  ColumnRecords& records = records_[c];
  // As many as the file's block holds: a column is read to its end, or
  // until the rows are all written.
  constexpr std::size_t kMost = 65535;
  switch (readIndexRecords(*index_.files[column.position], column.category, index_.format,
                           kMost, records.spare, records.next, records.held, output_)) {
    case IndexRead::Failed:
      return false;
    case IndexRead::End:
      row_[c].exhausted = true;
      if (slots_[c] != nullptr) std::memset(slots_[c], column.filler, column.width);
      break;
    case IndexRead::Record:
      break;
  }
  return true;
}

bool TableRows::advance() {
  for (std::size_t c = 0; c < kTableColumns; ++c) {
    TableCell& cell = row_[c];
    if (cell.exhausted) continue;
    ColumnRecords& records = records_[c];
    if (records.held == 0) {
      if (!readRecords(c)) return false;
      if (cell.exhausted) continue;
    }
    const std::uint8_t* const record = records.next;
    records.next = record + recordSize_;
    --records.held;
    const std::uint32_t statistic = indexStatisticOf(record, statisticWidth_);
    const char* const name = reinterpret_cast<const char*>(record + statisticWidth_);
    cell.statistic = statistic;
    cell.name = std::string_view(name, kMaxNameLength);
    if (char* const slot = slots_[c]) putCellText(columns_[c], statistic, name, slot);
  }
  return true;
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

BulletinResult BulletinFile::close() {
  return file_->close() || reportWriteError() ? BulletinResult::Written
                                              : BulletinResult::RunEnds;
}

bool BulletinFile::reportWriteError() {
  host_.output.write(std::string("Write Error on ") + name_ + ".\n");
  return false;
}

}  // namespace brimlow
