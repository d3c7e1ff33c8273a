#include "rank/ranking.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "platform/open_failure.h"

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

using RecordBuffer = std::uint8_t[kLongestRecordSize];

bool readWholeRecord(File& file, RecordBuffer& record, std::size_t size) {
  std::size_t got = 0;
  return file.read(record, size, got) && got == size;
}

bool rereadRecord(File& file, std::uint32_t offset, RecordBuffer& record,
                  std::size_t size) {
  std::size_t got = 0;
  return file.readAt(offset, record, size, got) && got == size;
}

// One step of a pass on its console line: `lead` goes back to the line's
// start, `end` closes it.
void showProgress(Host& host, WorkingStorage& storage, std::string_view lead,
                  RankCategory category, std::string_view status,
                  std::string_view end = {}) {
  std::string line(lead);
  line.append(consoleLabel(category)).append(status).append(end);
  WorkingStorage::put(storage.progressLine, line);
  host.console.write(storage.progressLine);
}

// A user-file note: one console line after the sizing line, ending as
// that line does.
void noteUserFile(Host& host, const char* text) {
  host.console.write(std::string(text) + "\n\r");
}

// The other-format hint: a length that fits the other record size only.
void noteOtherFormat(std::uint64_t length, const RunSettings& settings,
                     Host& host, WorkingStorage& storage) {
  const bool fitsShort = length % kShortRecordSize == 0;
  const bool fitsLong = length % kLongRecordSize == 0;
  const char* text = nullptr;
  if (settings.format == UserFileFormat::Ra2) {
    if (fitsShort && !fitsLong) {
      text = " holds whole 158-byte records, not 1016-byte ones: "
             "FORMAT QUICKBBS reads such a file.";
    }
  } else if (fitsLong && !fitsShort) {
    text = " holds whole 1016-byte records, not 158-byte ones: "
           "FORMAT RA2 reads such a file.";
  }
  if (text == nullptr) return;
  WorkingStorage::put(storage.progressLine, std::string(storage.userFileName) + text);
  noteUserFile(host, storage.progressLine);
}

// Why USERSPB.BBS is not used, as a note; always false.
bool proBoardNotUsed(Host& host, WorkingStorage& storage, std::string_view reason) {
  std::string note(storage.proBoardFileName);
  note.append(" is not used: ").append(reason).append(".");
  WorkingStorage::put(storage.progressLine, note);
  noteUserFile(host, storage.progressLine);
  return false;
}

// The ProBoard name (up to its first zero byte) against the record's name
// (the characters its length byte gives, at most 35), byte for byte.
bool sameProBoardName(const std::uint8_t* proBoard, const UserRecord& user) {
  const std::uint8_t* end =
      std::find(proBoard, proBoard + kProBoardRecordSize, std::uint8_t{0});
  const auto length = static_cast<std::size_t>(end - proBoard);
  return length == std::min<std::size_t>(user.nameLength, kMaxNameLength) &&
         std::equal(proBoard, end, user.name.begin());
}

// Keeps the user's entry in the table of the column at `position` when the
// user is eligible there; the first column's pass also marks the EXCLUDE
// names the record bears.
template <typename Entry>
void keepIfEligible(Entry* table, std::size_t position, UserRecord& user,
                    std::uint32_t number, Ranking& ranking,
                    const RunSettings& settings) {
  if (position == 0 && !settings.excludedNames.empty()) {
    markExcludedNames(user, settings, ranking.excludedFound);
  }
  const RankCategory category = settings.columns[position];
  if (!isEligible(user, static_cast<std::uint16_t>(number), category, settings)) {
    return;
  }
  Entry& entry = table[ranking.entryCount[position]++];
  entry.statistic = static_cast<decltype(entry.statistic)>(statisticOf(user, category));
  entry.setOffset((number - 1) *
                  static_cast<std::uint32_t>(layoutOf(settings.format).recordSize));
}

// Starts the first column's reading: no entry, no EXCLUDE name found yet.
void startFirstPass(Ranking& ranking, const RunSettings& settings) {
  ranking.entryCount[0] = 0;
  ranking.excludedFound.assign(settings.excludedNames.size(), false);
}

// Reads USERSPB.BBS, when it lies beside the user file, into
// `ranking.noTops`. The file is used only when it matches the user file
// record by record; else a note says why and nothing of it is used. The
// user file is read alongside it once, and that reading is the first
// column's (`ranking.firstPassRead`): the board is not read twice. False
// only after a read error on the user file itself.
bool readProBoardFile(Ranking& ranking, const RunSettings& settings, Host& host,
                      WorkingStorage& storage, bool& userFileFailed) {
  userFileFailed = false;
  const std::uint32_t records = ranking.tableSize;
  const char* name = storage.proBoardFileName;
  if (name[0] == '\0' || !host.files.sameFile(name, name)) return false;
  const std::unique_ptr<File> proBoard = host.files.openToRead(name, Input::Companion);
  if (!proBoard) return proBoardNotUsed(host, storage, "it could not be opened");
  std::uint64_t length = 0;
  if (!proBoard->length(length)) {
    return proBoardNotUsed(host, storage, "it could not be read");
  }
  if (length % kProBoardRecordSize != 0) {
    return proBoardNotUsed(host, storage,
                           "its length is not a whole number of 711-byte records");
  }
  if (length / kProBoardRecordSize != records) {
    const std::string reason =
        "it holds " + std::to_string(length / kProBoardRecordSize) +
        " records, the user file " + std::to_string(records);
    return proBoardNotUsed(host, storage, reason);
  }

  const UserLayout& layout = kRa2Layout;
  File& users = *ranking.userFile;
  if (!users.seek(0)) {
    userFileFailed = true;
    return false;
  }
  std::vector<bool> noTops(records, false);
  std::uint8_t pbRecord[kProBoardRecordSize];
  RecordBuffer record;
  startFirstPass(ranking, settings);
  for (std::uint32_t number = 1; number <= records; ++number) {
    std::size_t got = 0;
    if (!proBoard->read(pbRecord, sizeof pbRecord, got) || got != sizeof pbRecord) {
      return proBoardNotUsed(host, storage, "it could not be read");
    }
    if (!readWholeRecord(users, record, layout.recordSize)) {
      userFileFailed = true;
      return false;
    }
    UserRecord user = decodeUserRecord(record, layout);
    if (!sameProBoardName(pbRecord, user)) {
      const std::string reason = "its record " + std::to_string(number) +
                                 " names another user than the user file's";
      return proBoardNotUsed(host, storage, reason);
    }
    user.noTops = noTops[number - 1] =
        (readUserField(pbRecord, {kProBoardFlags, 4}) & kProBoardNoTops) != 0;
    keepIfEligible(ranking.wideTable, 0, user, number, ranking, settings);
  }
  ranking.noTops = std::move(noTops);
  ranking.firstPassRead = true;
  return true;
}

// The name of the file the run reads that the index file of `category`
// reaches, or empty: the user file, ProBoard's beside it (the one named, or
// before the user file is opened any that stands there) or the control
// file, whether the default or named with -F.
std::string inputReachedBy(RankCategory category, const RunSettings& settings,
                           Host& host, const WorkingStorage& storage,
                           bool beforeTheUserFile) {
  const char* index = indexFileName(category);
  // One that is not there yet is none of them.
  if (!host.files.sameFile(index, index)) return {};
  if (const char* reached = userFileReachedBy(host.files, index, storage)) return reached;
  if (beforeTheUserFile) {
    const std::string proBoard = proBoardFileNameBeside(storage.userFileName);
    if (host.files.sameFile(index, proBoard)) return proBoard;
  }
  if (host.files.sameFile(index, settings.controlFileName)) return settings.controlFileName;
  return {};
}

// False after the index file's open failure where it would reach a file
// the run reads.
bool keptApartFromTheInputs(RankCategory category, const RunSettings& settings,
                            Host& host, const WorkingStorage& storage,
                            bool beforeTheUserFile = false) {
  const std::string reached =
      inputReachedBy(category, settings, host, storage, beforeTheUserFile);
  if (reached.empty()) return true;
  host.output.write(std::string("Open failure on ") + indexFileName(category) + ".\n");
  noteOpenFailure(host.console, indexFileName(category),
                  {OpenFailure::Reason::SameFile, reached});
  return false;
}

// Takes the board's lock, CALLS.BLW, before the user file is opened.
bool lockBoard(Ranking& ranking, const RunSettings& settings, Host& host,
               const WorkingStorage& storage) {
  if (!keptApartFromTheInputs(RankCategory::Callers, settings, host, storage, true)) {
    return false;
  }
  ranking.index.lock =
      createIndexFile(RankCategory::Callers, host.files, host.output, host.console);
  return ranking.index.lock != nullptr;
}

// Reads every record, keeps each eligible user's entry, sorts the entries
// and writes the index: one pass over a table of `Entry`.
template <typename Entry>
bool rankInto(Entry* table, std::size_t position, Ranking& ranking,
              const RunSettings& settings, Host& host, WorkingStorage& storage) {
  const RankCategory category = settings.columns[position];
  const UserLayout& layout = layoutOf(settings.format);
  File& users = *ranking.userFile;
  const std::uint16_t& entries = ranking.entryCount[position];
  RecordBuffer record;

  // Reading. Only the whole records counted at sizing are read: a partial
  // record at the end, or records added while the run goes on, are never
  // ranked, and the table cannot overflow. The first column's records were
  // read already when they were read alongside USERSPB.BBS.
  showProgress(host, storage, "", category, "(Reading)");
  if (position != 0 || !ranking.firstPassRead) {
    if (!users.seek(0)) return reportReadError(host, storage);
    if (position == 0) startFirstPass(ranking, settings);
    ranking.entryCount[position] = 0;
    for (std::uint32_t number = 1; number <= ranking.tableSize; ++number) {
      if (!readWholeRecord(users, record, layout.recordSize)) {
        return reportReadError(host, storage);
      }
      UserRecord user = decodeUserRecord(record, layout);
      user.noTops = !ranking.noTops.empty() && ranking.noTops[number - 1];
      keepIfEligible(table, position, user, number, ranking, settings);
    }
  }

  // Sorting, largest first; a stable sort keeps file order among equals.
  showProgress(host, storage, "\r", category, "(Sorting)");
  if (entries >= 2) {
    std::stable_sort(table, table + entries, [](const Entry& a, const Entry& b) {
      return compareRankEntries(a, b) < 0;
    });
  }

  // Writing the index. The statistic comes from the scan; only the name is
  // read again. The index file may never take the place of a file the run
  // reads.
  std::unique_ptr<File>& index = ranking.index.files[position];
  if (!keptApartFromTheInputs(category, settings, host, storage)) return false;
  index = takeIndexFile(ranking.index, position, host.files, host.output, host.console);
  if (!index) return false;
  showProgress(host, storage, "\r", category, "(Writing Index)");
  for (std::uint16_t i = 0; i < entries; ++i) {
    const Entry& entry = table[i];
    IndexRecord indexRecord = makeIndexRecord(entry.statistic);
    if (!rereadRecord(users, entry.offset(), record, layout.recordSize)) {
      return reportReadError(host, storage);
    }
    copyIndexName(indexRecord, decodeUserRecord(record, layout), settings);
    if (!writeIndexRecord(*index, category, indexRecord, host.output,
                          settings.format)) {
      return false;
    }
  }
  if (!finishIndexFile(*index, category, host.output)) return false;

  // The count right-aligned in five places, as the BBS's own screens show it.
  std::string count = std::to_string(entries);
  count.insert(0, count.size() < 5 ? 5 - count.size() : 0, ' ');
  WorkingStorage::put(storage.closingLine, count + " Users Processed.");
  showProgress(host, storage, "\r", category, storage.closingLine,
               position + 1 == settings.columns.size() ? "\r\n\r\n" : "\r\n");
  return true;
}

// One note per EXCLUDE name that no record bears, then an empty line.
void noteUnmatchedExcludes(const Ranking& ranking, const RunSettings& settings,
                           Host& host) {
  bool any = false;
  for (std::size_t i = 0; i < ranking.excludedFound.size(); ++i) {
    if (ranking.excludedFound[i]) continue;
    host.console.write("EXCLUDE: no user is named " + settings.excludedNames[i] +
                       ".\r\n");
    any = true;
  }
  if (any) host.console.write("\r\n");
}

}  // namespace

int compareRankEntries(const RankEntry& a, const RankEntry& b) {
  if (a.statistic > b.statistic) return -1;
  if (a.statistic < b.statistic) return 1;
  return 0;
}

int compareRankEntries(const WideRankEntry& a, const WideRankEntry& b) {
  if (a.statistic > b.statistic) return -1;
  if (a.statistic < b.statistic) return 1;
  return 0;
}

std::string proBoardFileNameBeside(std::string_view userFile) {
  const std::size_t end = userFile.find_last_of("\\/:");
  const std::string_view directory =
      end == std::string_view::npos ? std::string_view() : userFile.substr(0, end + 1);
  return std::string(directory) + "USERSPB.BBS";
}

const char* userFileReachedBy(FileSystem& files, std::string_view dosName,
                              const WorkingStorage& storage) {
  if (files.sameFile(dosName, storage.userFileName)) return storage.userFileName;
  if (storage.proBoardFileName[0] != '\0' &&
      files.sameFile(dosName, storage.proBoardFileName)) {
    return storage.proBoardFileName;
  }
  return nullptr;
}

bool openUserFile(Ranking& ranking, const RunSettings& settings, Host& host,
                  WorkingStorage& storage) {
  storage.proBoardFileName[0] = '\0';
  if (settings.format == UserFileFormat::Ra2) {
    WorkingStorage::put(storage.proBoardFileName,
                        proBoardFileNameBeside(storage.userFileName));
  }
  ranking.index.columns = settings.columns;
  ranking.index.format = settings.format;
  ranking.userFile = host.files.openReadOnly(storage.userFileName);
  if (ranking.userFile) return true;
  host.output.write(std::string("Open failure on ") + storage.userFileName +
                    ".\n");
  noteOpenFailure(host.console, storage.userFileName, host.files.lastOpenFailure());
  return false;
}

bool sizeRankTable(Ranking& ranking, const RunSettings& settings, Host& host,
                   WorkingStorage& storage) {
  const UserLayout& layout = layoutOf(settings.format);
  std::uint64_t length = 0;
  if (!ranking.userFile->length(length)) return reportReadError(host, storage);
  const std::uint64_t records = length / layout.recordSize;

  WorkingStorage::put(storage.progressLine,
                      "Allocating Space for " + std::to_string(records) +
                          (settings.includeSysOp ? " users with SysOp.\n\r"
                                                 : " users without SysOp.\n\r"));
  host.console.write(storage.progressLine);
  noteOtherFormat(length, settings, host, storage);

  // The count is checked against the table's limit while it is still the
  // file's 64-bit record count; within the limit it fits any host's size_t.
  const std::size_t entries =
      records > layout.maxRecords ? 0 : static_cast<std::size_t>(records);
  if (entries == 0 ||
      !(ranking.tableStorage = host.memory.reserve(entries * layout.rankEntrySize))) {
    host.output.write("Can't allocate enough memory.\n");
    return false;
  }
  ranking.tableSize = static_cast<std::uint32_t>(entries);
  if (layout.rankEntrySize == sizeof(WideRankEntry)) {
    ranking.wideTable = reinterpret_cast<WideRankEntry*>(ranking.tableStorage.get());
    std::uninitialized_value_construct_n(ranking.wideTable, entries);
  } else {
    ranking.table = reinterpret_cast<RankEntry*>(ranking.tableStorage.get());
    std::uninitialized_value_construct_n(ranking.table, entries);
  }
  if (settings.format == UserFileFormat::Ra2) {
    bool userFileFailed = false;
    readProBoardFile(ranking, settings, host, storage, userFileFailed);
    if (userFileFailed) return reportReadError(host, storage);
  }

  // The host keeps no count of free memory; the table's size stands for
  // what the reservation took.
  const std::uint32_t allocatedK =
      static_cast<std::uint32_t>(entries * layout.rankEntrySize / 1000 + 1);
  WorkingStorage::put(storage.progressLine,
                      "Allocated " + std::to_string(allocatedK) +
                          "K bytes for buffers and sort.\n\r\n\r");
  host.console.write(storage.progressLine);

  return ranking.userFile->seek(0) || reportReadError(host, storage);
}

bool runRankingPass(std::size_t position, Ranking& ranking,
                    const RunSettings& settings, Host& host,
                    WorkingStorage& storage) {
  return ranking.wideTable != nullptr
             ? rankInto(ranking.wideTable, position, ranking, settings, host, storage)
             : rankInto(ranking.table, position, ranking, settings, host, storage);
}

bool runRanking(Ranking& ranking, const RunSettings& settings, Host& host,
                WorkingStorage& storage) {
  if (!lockBoard(ranking, settings, host, storage)) return false;
  if (!openUserFile(ranking, settings, host, storage)) return false;
  if (!sizeRankTable(ranking, settings, host, storage)) return false;
  for (std::size_t position = 0; position < settings.columns.size(); ++position) {
    if (!runRankingPass(position, ranking, settings, host, storage)) {
      return false;
    }
  }
  noteUnmatchedExcludes(ranking, settings, host);
  return true;
}

}  // namespace brimlow
