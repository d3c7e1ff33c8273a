#include "rank/index_file.h"

#include <algorithm>
#include <string>

namespace brimlow {

const char* indexFileName(RankCategory category) {
  switch (category) {
    case RankCategory::Callers:
      return "CALLS.BLW";
    case RankCategory::Downloaders:
      return "DNLDS.BLW";
    case RankCategory::Uploaders:
      return "UPLDS.BLW";
    case RankCategory::Posters:
      return "POSTS.BLW";
    case RankCategory::FilesDown:
      return "FDNLD.BLW";
    case RankCategory::FilesUp:
      return "FUPLD.BLW";
  }
  return "";
}

IndexRecord makeIndexRecord(std::uint16_t statistic) {
  IndexRecord record;
  record.statistic = statistic;
  record.name.fill(' ');
  record.name.back() = '\0';
  return record;
}

void copyIndexName(IndexRecord& record, const UserRecord& user) {
  const std::size_t length =
      std::min<std::size_t>(user.nameLength, kMaxNameLength);
  std::copy_n(user.name.begin(), length, record.name.begin());
}

std::array<std::uint8_t, kIndexRecordSize> encodeIndexRecord(
    const IndexRecord& record) {
  std::array<std::uint8_t, kIndexRecordSize> bytes{};
  bytes[0] = static_cast<std::uint8_t>(record.statistic & 0xFF);
  bytes[1] = static_cast<std::uint8_t>(record.statistic >> 8);
  std::copy(record.name.begin(), record.name.end(), bytes.begin() + 2);
  return bytes;
}

IndexRecord decodeIndexRecord(const std::uint8_t (&bytes)[kIndexRecordSize]) {
  IndexRecord record;
  record.statistic = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
  std::copy(bytes + 2, bytes + kIndexRecordSize, record.name.begin());
  return record;
}

IndexRead readNextIndexRecord(File& file, RankCategory category,
                              IndexRecord& record, Output& output) {
  if (file.atEnd()) return IndexRead::End;
  std::uint8_t bytes[kIndexRecordSize];
  std::size_t got = 0;
  if (!file.read(bytes, sizeof bytes, got)) {
    output.write(std::string("Read Error on ") + indexFileName(category) + ".\n");
    return IndexRead::Failed;
  }
  if (got < sizeof bytes) return IndexRead::End;
  record = decodeIndexRecord(bytes);
  return IndexRead::Record;
}

std::unique_ptr<File> createIndexFile(RankCategory category, FileSystem& files,
                                      Output& output) {
  std::unique_ptr<File> file = files.openScratch(indexFileName(category));
  if (!file) {
    output.write(std::string("Open failure on ") + indexFileName(category) +
                 ".\n");
  }
  return file;
}

namespace {

bool reportWriteError(RankCategory category, Output& output) {
  output.write(std::string("Write Error on ") + indexFileName(category) +
               ".\n");
  return false;
}

}  // namespace

bool writeIndexRecord(File& file, RankCategory category,
                      const IndexRecord& record, Output& output) {
  const auto bytes = encodeIndexRecord(record);
  return file.write(bytes.data(), bytes.size()) ||
         reportWriteError(category, output);
}

bool finishIndexFile(File& file, RankCategory category, Output& output) {
  return file.flush() || reportWriteError(category, output);
}

void closeAndDeleteIndexFiles(IndexFiles& index) {
  // Each name goes while its file is still locked: a run that starts now
  // never opens a file that is about to be deleted.
  for (std::unique_ptr<File>& file : index.files) {
    if (file) file->closeAndRemove();
  }
}

}  // namespace brimlow
