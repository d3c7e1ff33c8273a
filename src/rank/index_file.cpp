/*
 * Moves ranking records between memory and the index files, and handles those files from creation
 * to deletion. Field widths come from the user-file format, so a file must be read with the format
 * it was written in. A pass gets its file from takeIndexFile, and finishIndexFile ends the writing
 * by flushing what is held back. Failures to open, read or write are reported where they occur and
 * come back as a null pointer, false or IndexRead::Failed.
 */
#include "rank/index_file.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/open_failure.h"

namespace brimlow {

IndexRecord makeIndexRecord(std::uint32_t statistic) {
  IndexRecord record;
  record.statistic = statistic;
  // Blanks go in first because copyIndexName overwrites only as many bytes as the name has; the
  // rest of the field keeps this padding.
  record.name.fill(' ');
  record.name.back() = '\0';
  return record;
}

void copyIndexName(IndexRecord& record, const UserRecord& user) {
  const std::size_t length =
      std::min<std::size_t>(user.nameLength, kMaxNameLength);
  std::copy_n(user.name.begin(), length, record.name.begin());
}

void copyIndexName(IndexRecord& record, const UserRecord& user,
                   const RunSettings& settings) {
  const std::string_view name = shownName(user, settings);
  std::copy(name.begin(), name.end(), record.name.begin());
}

void encodeIndexRecord(const IndexRecord& record, UserFileFormat format,
                       std::uint8_t* bytes) {
  // putIndexStatistic runs first and returns where the name goes. With a width of 2, 300 is stored
  // as 2C 01 and the name starts at byte 2; 70000 would read back as 4464.
  std::copy(record.name.begin(), record.name.end(),
            putIndexStatistic(record.statistic, layoutOf(format).indexStatisticWidth, bytes));
}

IndexRecord decodeIndexRecord(const std::uint8_t* bytes, UserFileFormat format) {
  IndexRecord record;
  const UserField statistic = {
      0, static_cast<std::uint16_t>(layoutOf(format).indexStatisticWidth)};
  record.statistic = readUserField(bytes, statistic);
  std::copy_n(bytes + statistic.width, kIndexNameSize, record.name.begin());
  return record;
}

std::array<std::uint8_t, kIndexRecordSize> encodeIndexRecord(
    const IndexRecord& record) {
  std::array<std::uint8_t, kIndexRecordSize> bytes{};
  encodeIndexRecord(record, UserFileFormat::QuickBbs, bytes.data());
  return bytes;
}

IndexRecord decodeIndexRecord(const std::uint8_t (&bytes)[kIndexRecordSize]) {
  return decodeIndexRecord(bytes, UserFileFormat::QuickBbs);
}

IndexRead readIndexRecords(File& file, RankCategory category, UserFileFormat format,
                           std::size_t most, IndexRecordSpare& spare,
                           const std::uint8_t*& records, std::size_t& count,
                           Output& output) {
  // A failed read returns false, while the end of the file is a successful read with a count of 0.
  if (!file.readRecords(layoutOf(format).indexRecordSize, most, spare, records, count)) {
    output.write(std::string("Read Error on ") + indexFileName(category) + ".\n");
    return IndexRead::Failed;
  }
  return count == 0 ? IndexRead::End : IndexRead::Record;
}

IndexRead readNextIndexRecord(File& file, RankCategory category,
                              IndexRecord& record, Output& output,
                              UserFileFormat format) {
  IndexRecordSpare spare;
  const std::uint8_t* bytes = nullptr;
  std::size_t count = 0;
  const IndexRead read =
      readIndexRecords(file, category, format, 1, spare, bytes, count, output);
  // The bytes may lie in the local spare, so they are decoded before returning; at End or Failed
  // the caller's record is unchanged.
  if (read == IndexRead::Record) record = decodeIndexRecord(bytes, format);
  return read;
}

std::unique_ptr<File> createIndexFile(RankCategory category, FileSystem& files,
                                      Output& output, Console& console) {
  std::unique_ptr<File> file = files.openScratch(indexFileName(category));
  if (!file) {
    output.write(std::string("Open failure on ") + indexFileName(category) +
                 ".\n");
    noteOpenFailure(console, indexFileName(category), files.lastOpenFailure());
  }
  return file;
}

std::unique_ptr<File> takeIndexFile(IndexFiles& index, std::size_t position,
                                    FileSystem& files, Output& output, Console& console) {
  const RankCategory category = index.rankingAt(position);
  // Moving the lock out leaves index.lock null, so the file keeps a single owner and
  // letGoOfTheBoard will not remove it.
  if (category == RankCategory::Callers && index.lock) return std::move(index.lock);
  return createIndexFile(category, files, output, console);
}

namespace {

// The result is always false, so callers can chain it after || as their own failure result.
bool reportWriteError(RankCategory category, Output& output) {
  output.write(std::string("Write Error on ") + indexFileName(category) +
               ".\n");
  return false;
}

}  // namespace

bool writeIndexRecord(File& file, RankCategory category,
                      const IndexRecord& record, Output& output,
                      UserFileFormat format) {
  std::uint8_t bytes[kLongestIndexRecordSize];
  encodeIndexRecord(record, format, bytes);
  return file.write(bytes, layoutOf(format).indexRecordSize) ||
         reportWriteError(category, output);
}

// Takes over when writeInPlace offers no room: the record is built in a local buffer, then written
// in one call.
bool IndexRecordWriter::writeThrough(std::uint32_t statistic, std::string_view name) {
  std::uint8_t bytes[kLongestIndexRecordSize];
  put(bytes, statistic, name);
  return file_.write(bytes, size_) || reportWriteError(category_, output_);
}

bool finishIndexFile(File& file, RankCategory category, Output& output) {
  return file.flush() || reportWriteError(category, output);
}

void letGoOfTheBoard(IndexFiles& index) {
  if (index.lock) index.lock->closeAndRemove();
  index.lock.reset();
}

void closeAndDeleteIndexFiles(IndexFiles& index) {
  // Each name goes while its file is still locked: a run that starts now
  // never opens a file that is about to be deleted. The board's lock goes
  // last, once nothing of the run is left to remove.
  std::unique_ptr<File> lock = std::move(index.lock);
  for (std::size_t position = 0; position < index.files.size(); ++position) {
    std::unique_ptr<File>& file = index.files[position];
    // This test must come before rankingAt: files has a slot for every ranking, but extra may be
    // shorter. With three columns and no extras, position 3 would index an empty vector.
    if (!file) continue;
    if (index.rankingAt(position) == RankCategory::Callers) {
      lock = std::move(file);
    } else {
      file->closeAndRemove();
    }
  }
  if (lock) lock->closeAndRemove();
}

}  // namespace brimlow
