// The table that both bulletins show: a box of 79 columns in code page 437
// with a centred title, a heading, and N rows of three columns.
//
//   columns   0       left border
//             1-23    Callers,     "%4u %s"  cut to 23, filler 23 dots
//            24       divider
//            25-50    Downloaders, "%5uK %s" cut to 26, filler 26 dots
//            51       divider
//            52-77    Uploaders,   "%5uK %s" cut to 26, filler 26 dots
//            78       right border
//
// Row i shows the i-th record of each column's index file; a column whose
// file is at its end shows its filler in that row and every later one.
#ifndef BRIMLOW_BULLETIN_BULLETIN_GRID_H
#define BRIMLOW_BULLETIN_BULLETIN_GRID_H

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>
#include <string_view>

#include "bulletin/bulletin.h"
#include "platform/console.h"
#include "platform/host.h"
#include "rank/index_file.h"

namespace brimlow {

struct BulletinColumn {
  RankCategory category;
  std::size_t width;
  bool kilobytes;  // "%5uK %s" rather than "%4u %s"
};

inline constexpr std::array<BulletinColumn, 3> kBulletinColumns = {{
    {RankCategory::Callers, 23, false},
    {RankCategory::Downloaders, 26, true},
    {RankCategory::Uploaders, 26, true},
}};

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

// Puts the column's next cell into `cell`: its filler when the index file is
// at its end or ends in a partial record (End), else the next record
// formatted and cut to the column's width, with control bytes of the name
// shown as blanks (Record). Failed after "Read Error on %s.\n" when the
// read fails. A column at its end stays there for the rest of the run.
IndexRead nextCell(const BulletinColumn& column, IndexFiles& index,
                   char (&cell)[256], Output& output);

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
  // "Open error on %s.\n" without trying: the name may not be written.
  BulletinResult refuse();
  // False after "Write Error on %s.\n".
  bool write(const void* data, std::size_t size);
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
