#include "rank/ranking.h"

#include <algorithm>
#include <memory>
#include <cstdio>
#include <string>

namespace brimlow {

namespace {

const char* consoleLabel(RankCategory category) {
  switch (category) {
    case RankCategory::Callers:
      return "Processing Callers      ";
    case RankCategory::Downloaders:
      return "Processing Downloaders  ";
    case RankCategory::Uploaders:
      return "Processing Uploaders    ";
    case RankCategory::Posters:
      return "Processing Posters      ";
    case RankCategory::FilesDown:
      return "Processing Files down   ";
    case RankCategory::FilesUp:
      return "Processing Files up     ";
  }
  return "";
}

bool reportReadError(Host& host, const WorkingStorage& storage) {
  host.output.write(std::string("Read Error on ") + storage.userFileName +
                    ".\n");
  return false;
}

bool readWholeRecord(File& file, std::uint8_t (&record)[kUserRecordSize]) {
  std::size_t got = 0;
  return file.read(record, sizeof record, got) && got == sizeof record;
}

bool rereadRecord(File& file, std::uint32_t offset,
                  std::uint8_t (&record)[kUserRecordSize]) {
  std::size_t got = 0;
  return file.readAt(offset, record, sizeof record, got) &&
         got == sizeof record;
}

void showProgress(Host& host, WorkingStorage& storage, const char* format,
                  RankCategory category, const char* status) {
  std::snprintf(storage.progressLine, sizeof storage.progressLine, format,
                consoleLabel(category), status);
  host.console.write(storage.progressLine);
}

}  // namespace

int compareRankEntries(const RankEntry& a, const RankEntry& b) {
  if (a.statistic > b.statistic) return -1;
  if (a.statistic < b.statistic) return 1;
  return 0;
}

bool openUserFile(Ranking& ranking, Host& host, const WorkingStorage& storage) {
  ranking.userFile = host.files.openReadOnly(storage.userFileName);
  if (ranking.userFile) return true;
  host.output.write(std::string("Open failure on ") + storage.userFileName +
                    ".\n");
  return false;
}

bool sizeRankTable(Ranking& ranking, const RunSettings& settings, Host& host,
                   WorkingStorage& storage) {
  std::uint64_t length = 0;
  if (!ranking.userFile->length(length)) return reportReadError(host, storage);
  const std::uint64_t records = length / kUserRecordSize;

  std::snprintf(storage.progressLine, sizeof storage.progressLine,
                settings.includeSysOp
                    ? "Allocating Space for %llu users with SysOp.\n\r"
                    : "Allocating Space for %llu users without SysOp.\n\r",
                static_cast<unsigned long long>(records));
  host.console.write(storage.progressLine);

  // The count is checked against the table's limit while it is still the
  // file's 64-bit record count; within the limit it fits any host's size_t.
  const std::size_t entries =
      records > kMaxRankEntries ? 0 : static_cast<std::size_t>(records);
  if (entries == 0 ||
      !(ranking.tableStorage = host.memory.reserve(entries * sizeof(RankEntry)))) {
    host.output.write("Can't allocate enough memory.\n");
    return false;
  }
  ranking.tableSize = static_cast<std::uint32_t>(entries);
  ranking.table = reinterpret_cast<RankEntry*>(ranking.tableStorage.get());
  std::uninitialized_value_construct_n(ranking.table, entries);

  // The host keeps no count of free memory; the table's size stands for
  // what the reservation took.
  const unsigned long allocatedK =
      static_cast<unsigned long>(entries * sizeof(RankEntry) / 1000 + 1);
  std::snprintf(storage.progressLine, sizeof storage.progressLine,
                "Allocated %luK bytes for buffers and sort.\n\r\n\r",
                allocatedK);
  host.console.write(storage.progressLine);

  return ranking.userFile->seek(0) || reportReadError(host, storage);
}

bool runRankingPass(RankCategory category, Ranking& ranking,
                    const RunSettings& settings, Host& host,
                    WorkingStorage& storage) {
  File& users = *ranking.userFile;
  std::uint16_t& entries = ranking.entryCount[indexOf(category)];
  std::uint8_t record[kUserRecordSize];

  // Reading. Only the whole records counted at sizing are read: a partial
  // record at the end, or records added while the run goes on, are never
  // ranked, and the table cannot overflow.
  if (!users.seek(0)) return reportReadError(host, storage);
  showProgress(host, storage, "%s%s", category, "(Reading)");
  entries = 0;
  for (std::uint32_t number = 1; number <= ranking.tableSize; ++number) {
    if (!readWholeRecord(users, record)) return reportReadError(host, storage);
    const UserRecord user = decodeUserRecord(record);
    if (!isEligible(user, static_cast<std::uint16_t>(number), category,
                    settings)) {
      continue;
    }
    RankEntry& entry = ranking.table[entries++];
    entry.statistic = statisticOf(user, category);
    entry.setOffset((number - 1) * static_cast<std::uint32_t>(kUserRecordSize));
  }

  // Sorting, largest first; a stable sort keeps file order among equals.
  showProgress(host, storage, "\r%s%s", category, "(Sorting)");
  if (entries >= 2) {
    std::stable_sort(ranking.table, ranking.table + entries,
                     [](const RankEntry& a, const RankEntry& b) {
                       return compareRankEntries(a, b) < 0;
                     });
  }

  // Writing the index. The statistic comes from the scan; only the name is
  // read again.
  std::unique_ptr<File>& index = ranking.index.files[indexOf(category)];
  index = createIndexFile(category, host.files, host.output);
  if (!index) return false;
  showProgress(host, storage, "\r%s%s", category, "(Writing Index)");
  for (std::uint16_t i = 0; i < entries; ++i) {
    const RankEntry& entry = ranking.table[i];
    IndexRecord indexRecord = makeIndexRecord(entry.statistic);
    if (!rereadRecord(users, entry.offset(), record)) {
      return reportReadError(host, storage);
    }
    copyIndexName(indexRecord, decodeUserRecord(record));
    if (!writeIndexRecord(*index, category, indexRecord, host.output)) {
      return false;
    }
  }
  if (!finishIndexFile(*index, category, host.output)) return false;

  std::snprintf(storage.closingLine, sizeof storage.closingLine,
                "%5u Users Processed.", static_cast<unsigned>(entries));
  showProgress(host, storage,
               category == RankCategory::Uploaders ? "\r%s%s\r\n\r\n"
                                                   : "\r%s%s\r\n",
               category, storage.closingLine);
  return true;
}

bool runRanking(Ranking& ranking, const RunSettings& settings, Host& host,
                WorkingStorage& storage) {
  if (!openUserFile(ranking, host, storage)) return false;
  if (!sizeRankTable(ranking, settings, host, storage)) return false;
  for (RankCategory category : kRankCategories) {
    if (!runRankingPass(category, ranking, settings, host, storage)) {
      return false;
    }
  }
  return true;
}

}  // namespace brimlow
