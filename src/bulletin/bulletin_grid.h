// The table that every rendering shows: a box of 79 columns in code page
// 437 with a centred title, a heading, and N rows of three columns.
//
//   columns   0       left border
//             1-23    first column,  23 characters
//            24       divider
//            25-50    second column, 26 characters
//            51       divider
//            52-77    third column,  26 characters
//            78       right border
//
// Row i shows the i-th record of each column's index file, "%4u %s" or
// "%5uK %s" cut to the width; a column whose file is at its end shows its
// filler in that row and every later one. TableRows walks the rows once
// for every writer, which only renders them.
#ifndef BRIMLOW_BULLETIN_BULLETIN_GRID_H
#define BRIMLOW_BULLETIN_BULLETIN_GRID_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <string_view>

#include "bulletin/bulletin.h"
#include "bulletin/bulletin_columns.h"
#include "bulletin/outputs.h"
#include "bulletin/html_page.h"
#include "platform/console.h"
#include "platform/host.h"
#include "rank/index_file.h"

namespace brimlow {

// Where the title stands on the title line: its first character in column
// `start` = (80 - length) div 2, after start - 1 blanks of margin, and
// 78 - start - length blanks after it.
struct TitlePlacement {
  std::size_t start;
  std::size_t length;
};
TitlePlacement placeTitle(std::string_view title);

// Moves the three index files back to their first record.
void rewindIndexFiles(IndexFiles& index);

// Writes the cell of a record into `cell`, NUL-terminated: the statistic
// in decimal ("%4u " or "%5uK ", a longer number taking the room it needs)
// and the name field's bytes, control bytes shown as blanks, cut to the
// column's width. `nameField` holds the whole field, 35 bytes.
void formatCell(const BulletinColumn& column, std::uint32_t statistic,
                const char* nameField, char (&cell)[256]);

// Puts the column's next cell into `cell`: its filler when the index file is
// at its end or ends in a partial record (End), else the next record
// formatted and cut to the column's width, with control bytes of the name
// shown as blanks (Record). Failed after "Read Error on %s.\n" when the
// read fails. A column at its end stays there for the rest of the run.
IndexRead nextCell(const BulletinColumn& column, IndexFiles& index,
                   char (&cell)[256], Output& output);

// One cell of a row: the column's record or, once its index file has
// ended (`exhausted`), its filler; the name is the record's name field,
// 35 bytes as stored. The page's cells are these.
using TableCell = HtmlPageCell;
using TableRow = HtmlPageRow;

// The N rows of one writer, read from the start of the index files.
//
// A column whose index file has ended keeps its filler for every later row
// and its file is not read again; once all three have ended, every later
// row equals the one just handed over, and the writer is asked to write
// that one again instead of rendering it anew.
class TableRows {
 public:
  // Where a writer wants the cells' texts: column c's cell is put at
  // slots[c], exactly the column's width in characters and no NUL, for
  // every row in which the column has a record, and its filler once, when
  // it ends (the slot keeps it from then on). A column without a slot has
  // no text made: the page makes its own cells from the records.
  using CellSlots = std::array<char*, kTableColumns>;

  TableRows(const BulletinColumns& columns, IndexFiles& index, Output& output,
            CellSlots slots = {});

  // Calls render(const TableRow&) for each row that differs from the one
  // before it, in row order, until it returns false, and then repeat(n)
  // once for the n rows (at least 1) that equal the last one rendered.
  // False when a call returns false, or after "Read Error on %s.\n".
  template <typename Render, typename Repeat>
  bool walk(std::uint16_t rows, Render render, Repeat repeat) {
    std::uint16_t i = 0;
    for (; i < rows && (i == 0 || !allEnded()); ++i) {
      if (!advance() || !render(static_cast<const TableRow&>(row_))) return false;
    }
    return i == rows || repeat(static_cast<std::uint16_t>(rows - i));
  }

 private:
  bool advance();
  bool allEnded() const {
    return row_[0].exhausted && row_[1].exhausted && row_[2].exhausted;
  }

  // Where each column's index file is read: the records it has handed out
  // in its block and not yet shown, or the one record that lay across two
  // blocks, in `spare`.
  struct ColumnRecords {
    const std::uint8_t* next = nullptr;
    std::size_t held = 0;
    IndexRecordSpare spare;
  };

  // The column's next records; false after the read error.
  bool readRecords(std::size_t c);

  const BulletinColumns& columns_;
  IndexFiles& index_;
  Output& output_;
  const CellSlots slots_;
  const std::size_t recordSize_;
  const std::size_t statisticWidth_;
  std::array<ColumnRecords, kTableColumns> records_;
  // No column has ended before the first row.
  TableRow row_ = {TableCell{false, 0, {}}, TableCell{false, 0, {}}, TableCell{false, 0, {}}};
};

// Puts the name of the turn's output into storage.bulletinFileName, where
// BulletinFile takes it from.
void nameFile(OutputTurn& turn);

// The file one writer writes, made whole by FileSystem::createForWriting,
// and its failures told as every writer tells them, with the name it was
// opened under: "Open error on %s.\n" when it cannot be opened (the run
// goes on), "Write Error on %s.\n" when its contents cannot be made,
// written or closed (the run ends).
class BulletinFile {
 public:
  // `name` must stay as it is while the object is used.
  BulletinFile(const char* name, Host& host) : name_(name), host_(host) {}

  // Written when open; NotOpened or RunEnds after the message.
  BulletinResult open();
  // The file may not be any of the files these names reach (checked by
  // the open, on what it opens).
  void keepApartFrom(std::vector<std::string> names) { apartFrom_ = std::move(names); }
  // False after "Write Error on %s.\n". Inline: a bulletin of many rows
  // makes one write per line.
  bool write(const void* data, std::size_t size) {
    return size == 0 || file_->write(data, size) || reportWriteError();
  }
  // The same bytes `times` times, as that many writes of them.
  bool writeRepeated(const void* data, std::size_t size, std::size_t times) {
    return size == 0 || file_->writeRepeated(data, size, times) || reportWriteError();
  }
  // Written when the whole file has its name; RunEnds after the message.
  BulletinResult close();

  // Opens the file, has `contents` write all of it (false after the
  // message of its failure) and closes it.
  template <typename Contents>
  BulletinResult writeWhole(Contents contents) {
    const BulletinResult opened = open();
    if (opened != BulletinResult::Written) return opened;
    return contents() ? close() : BulletinResult::RunEnds;
  }

 private:
  bool reportWriteError();

  const char* name_;
  Host& host_;
  std::unique_ptr<File> file_;
  std::vector<std::string> apartFrom_;
};

}  // namespace brimlow

#endif
