#include "rank/ranking.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "config/control_file.h"
#include "platform/open_failure.h"

namespace brimlow {

namespace {

bool reportReadError(Host& host, const WorkingStorage& storage) {
  host.output.write(std::string("Read Error on ") + storage.userFileName +
                    ".\n");
  return false;
}

using RecordBuffer = std::uint8_t[kLongestRecordSize];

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
  line.append(factsOf(category).consoleLabel).append(status).append(end);
  WorkingStorage::put(storage.progressLine, line);
  host.console.write(storage.progressLine);
}

// A user-file note: one console line after the sizing line, ending as
// that line does.
void noteUserFile(Host& host, const char* text) {
  host.console.write(std::string(text) + "\n\r");
}

void noteUserFile(Host& host, WorkingStorage& storage, const std::string& text) {
  WorkingStorage::put(storage.progressLine, text);
  noteUserFile(host, storage.progressLine);
}

// A USERSPB.BBS that cannot be read whole or does not match the user file:
// a note says why, then the read error ends the run; always false.
bool proBoardUnreadable(Host& host, WorkingStorage& storage, std::string_view reason) {
  noteUserFile(host, storage,
               std::string(storage.proBoardFileName) + ": " + std::string(reason) + ".");
  host.output.write(std::string("Read Error on ") + storage.proBoardFileName + ".\n");
  return false;
}

// The ProBoard name (up to its first zero byte) against the record's name
// (the characters its length byte gives, at most 35), byte for byte.
bool sameProBoardName(const std::uint8_t* proBoard, std::string_view name) {
  const std::uint8_t* end =
      std::find(proBoard, proBoard + kProBoardRecordSize, std::uint8_t{0});
  const auto length = static_cast<std::size_t>(end - proBoard);
  return length == name.size() &&
         std::equal(proBoard, end, reinterpret_cast<const std::uint8_t*>(name.data()));
}

// Starts the first column's reading: no entry, no EXCLUDE name found and
// nobody counted as left out yet.
void startFirstPass(Ranking& ranking, const RunSettings& settings) {
  ranking.entryCount[0] = 0;
  ranking.excludedFound.assign(settings.excludedNames.size(), false);
  ranking.leftOutCounts = {0, 0, 0};
}

// What one pass keeps of the records of the layout it reads, each read
// where it stands: the entry of every eligible user in the table of the
// column at `position`. The first column's pass also marks the EXCLUDE
// names the records bear and counts the users whom only hidden, No Tops or
// EXCLUDE leaves out and who have a figure above 0 in a column. Only the
// fields that the rules and the column's statistic need are read; the
// names only for EXCLUDE.
template <const UserLayout& layout, typename Entry>
class PassScan {
 public:
  PassScan(Entry* table, std::size_t position, Ranking& ranking,
           const RunSettings& settings)
      : table_(table),
        position_(position),
        ranking_(ranking),
        settings_(settings),
        rules_(settings),
        statistic_(statisticField(layout, ranking.index.rankingAt(position))) {
    if (position == 0) startFirstPass(ranking, settings);
    ranking.entryCount[position] = 0;
  }

  // Stores the count of the entries kept.
  void finish() { ranking_.entryCount[position_] = static_cast<std::uint16_t>(kept_); }

  // The record numbered `number` from 1, at `bytes`; `noTops` is ProBoard's
  // "No Tops" of it.
  BRIMLOW_EVERY_RECORD void keep(const std::uint8_t* bytes, std::uint32_t number,
                                 bool noTops) {
    const UserRecordBytes<&layout> user(bytes);
    if (position_ == 0 && !settings_.excludedNames.empty()) {
      markExcludedNames(user.name(), user.handle(), settings_, ranking_.excludedFound);
    }
    const LeftOut why = leftOutByRules(user, number, noTops, rules_);
    if (why != LeftOut::No) {
      if (position_ == 0) countLeftOut(why, user);
      return;
    }
    const std::uint32_t statistic = readUserField(bytes, statistic_);
    if (statistic == 0) return;
    Entry& entry = table_[kept_++];
    entry.statistic = static_cast<decltype(entry.statistic)>(statistic);
    entry.setOffset((number - 1) * static_cast<std::uint32_t>(layout.recordSize));
  }

  // The user file's records in order, `count` of them from the file's
  // start (the table's size), each in the file's block where it lies
  // there whole; `noTops` per record, or empty. False on a read that fails
  // or finds the file shorter.
  bool keepAll(File& users, std::uint32_t count, const std::vector<bool>& noTops) {
    if (!users.seek(0)) return false;
    RecordBuffer spare;
    for (std::uint32_t number = 1; number <= count;) {
      const std::uint8_t* records = nullptr;
      std::size_t got = 0;
      if (!users.readRecords(layout.recordSize, count - number + 1, spare, records, got) ||
          got == 0) {
        return false;
      }
      const std::uint8_t* const end = records + got * layout.recordSize;
      if (noTops.empty()) {
        for (; records != end; records += layout.recordSize) keep(records, number++, false);
      } else {
        for (; records != end; records += layout.recordSize, ++number) {
          keep(records, number, noTops[number - 1]);
        }
      }
    }
    finish();
    return true;
  }

 private:
  void countLeftOut(LeftOut why, const UserRecordBytes<&layout>& user) {
    for (std::size_t i = 0; i < std::size(kLeftOutReasons); ++i) {
      if (why != kLeftOutReasons[i]) continue;
      for (std::size_t pass = 0; pass < ranking_.index.passes(); ++pass) {
        if (user.statistic(ranking_.index.rankingAt(pass)) != 0) {
          ++ranking_.leftOutCounts[i];
          return;
        }
      }
    }
  }

  Entry* table_;
  const std::size_t position_;
  Ranking& ranking_;
  const RunSettings& settings_;
  const EligibilityRules rules_;
  const UserField statistic_;
  std::uint32_t kept_ = 0;
};

// Reads USERSPB.BBS, opened beside the user file, into `ranking.noTops`.
// Without one (nothing stands at its name) the run goes on without it,
// unless the format is PROBOARD. One that cannot be opened is its open
// failure; one that cannot be read whole or does not match the user file
// record by record (length, count, names) is its read error, after a note
// that says why. The user file is read alongside it once, and that reading
// is the first column's (`ranking.firstPassRead`): the board is not read
// twice. False after the message of the failure.
bool readProBoardFile(Ranking& ranking, const RunSettings& settings, Host& host,
                      WorkingStorage& storage) {
  const std::uint32_t records = ranking.tableSize;
  const char* name = storage.proBoardFileName;
  const std::unique_ptr<File> proBoard = std::move(ranking.proBoardFile);
  if (!proBoard) {
    if (ranking.proBoardFailure.reason == OpenFailure::Reason::NoFile &&
        settings.format != UserFileFormat::ProBoard) {
      return true;
    }
    host.output.write(std::string("Open failure on ") + name + ".\n");
    noteOpenFailure(host.console, name, ranking.proBoardFailure);
    return false;
  }
  std::uint64_t length = 0;
  if (!proBoard->length(length)) {
    return proBoardUnreadable(host, storage, "it could not be read");
  }
  if (length % kProBoardRecordSize != 0) {
    return proBoardUnreadable(host, storage,
                              "its length is not a whole number of 711-byte records");
  }
  if (length / kProBoardRecordSize != records) {
    const std::string reason =
        "it holds " + std::to_string(length / kProBoardRecordSize) +
        " records, the user file " + std::to_string(records);
    return proBoardUnreadable(host, storage, reason);
  }

  // Both files are read in their blocks, a record of each at a time: the
  // ProBoard record first, as its failure is the first to tell.
  constexpr const UserLayout& layout = kRa2Layout;
  File& users = *ranking.userFile;
  if (!users.seek(0)) return reportReadError(host, storage);
  std::vector<bool> noTops(records, false);
  std::uint8_t pbSpare[kProBoardRecordSize];
  RecordBuffer userSpare;
  const std::uint8_t* pbRecord = nullptr;
  const std::uint8_t* userRecord = nullptr;
  std::size_t pbHeld = 0;
  std::size_t usersHeld = 0;
  PassScan<layout, WideRankEntry> scan(ranking.wideTable, 0, ranking, settings);
  for (std::uint32_t number = 1; number <= records; ++number) {
    if (pbHeld == 0 && (!proBoard->readRecords(kProBoardRecordSize, records - number + 1,
                                               pbSpare, pbRecord, pbHeld) ||
                        pbHeld == 0)) {
      return proBoardUnreadable(host, storage, "it could not be read");
    }
    if (usersHeld == 0 && (!users.readRecords(layout.recordSize, records - number + 1,
                                              userSpare, userRecord, usersHeld) ||
                           usersHeld == 0)) {
      return reportReadError(host, storage);
    }
    if (!sameProBoardName(pbRecord, UserRecordBytes<&layout>(userRecord).name())) {
      const std::string reason = "its record " + std::to_string(number) +
                                 " names another user than the user file's";
      return proBoardUnreadable(host, storage, reason);
    }
    const bool userNoTops = noTops[number - 1] =
        (readUserField(pbRecord, {kProBoardFlags, 4}) & kProBoardNoTops) != 0;
    scan.keep(userRecord, number, userNoTops);
    pbRecord += kProBoardRecordSize;
    --pbHeld;
    userRecord += layout.recordSize;
    --usersHeld;
  }
  scan.finish();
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
// and writes the index: one pass over a table of `Entry`, in the layout of
// the run's format.
template <const UserLayout& layout, typename Entry>
bool rankInto(Entry* table, std::size_t position, Ranking& ranking,
              const RunSettings& settings, Host& host, WorkingStorage& storage) {
  const RankCategory category = ranking.index.rankingAt(position);
  File& users = *ranking.userFile;
  const std::uint16_t& entries = ranking.entryCount[position];

  // Reading. Only the whole records counted at sizing are read: a partial
  // record at the end, or records added while the run goes on, are never
  // ranked, and the table cannot overflow. The first column's records were
  // read already when they were read alongside USERSPB.BBS.
  showProgress(host, storage, "", category, "(Reading)");
  if ((position != 0 || !ranking.firstPassRead) &&
      !PassScan<layout, Entry>(table, position, ranking, settings)
           .keepAll(users, ranking.tableSize, ranking.noTops)) {
    return reportReadError(host, storage);
  }

  // Sorting, largest first; a stable sort keeps file order among equals.
  showProgress(host, storage, "\r", category, "(Sorting)");
  sortRankEntries(table, entries);

  // Writing the index. The statistic comes from the scan; only the name is
  // read again. The index file may never take the place of a file the run
  // reads.
  std::unique_ptr<File>& index = ranking.index.files[position];
  if (!keptApartFromTheInputs(category, settings, host, storage)) return false;
  index = takeIndexFile(ranking.index, position, host.files, host.output, host.console);
  if (!index) return false;
  showProgress(host, storage, "\r", category, "(Writing Index)");
  RecordBuffer record;
  const UserRecordBytes<&layout> user(record);
  IndexRecordWriter writer(*index, category, host.output, settings.format);
  for (std::uint16_t i = 0; i < entries; ++i) {
    const Entry& entry = table[i];
    if (!rereadRecord(users, entry.offset(), record, layout.recordSize)) {
      return reportReadError(host, storage);
    }
    if (!writer.write(entry.statistic, shownName(user.name(), user.handle(), settings))) {
      return false;
    }
  }
  if (!finishIndexFile(*index, category, host.output)) return false;

  // The count right-aligned in five places, as the BBS's own screens show it.
  std::string count = std::to_string(entries);
  count.insert(0, count.size() < 5 ? 5 - count.size() : 0, ' ');
  WorkingStorage::put(storage.closingLine, count + " Users Processed.");
  showProgress(host, storage, "\r", category, storage.closingLine,
               position + 1 == ranking.index.passes() ? "\r\n\r\n" : "\r\n");
  return true;
}

// One note per EXCLUDE name that no record bears, then an empty line.
void noteUnmatchedExcludes(const Ranking& ranking, const RunSettings& settings,
                           Host& host) {
  bool any = false;
  for (std::size_t i = 0; i < ranking.excludedFound.size(); ++i) {
    if (ranking.excludedFound[i]) continue;
    host.console.write("EXCLUDE: no user is named " + settings.excludedShownNames[i] +
                       ".\r\n");
    any = true;
  }
  if (any) host.console.write("\r\n");
}

// One note per reason that left users out, then an empty line.
void noteLeftOut(const Ranking& ranking, Host& host) {
  static constexpr std::string_view kWhy[][2] = {
      {" user marked hidden is left out.", " users marked hidden are left out."},
      {" user who asked for No Tops is left out.",
       " users who asked for No Tops are left out."},
      {" user named by EXCLUDE is left out.", " users named by EXCLUDE are left out."},
  };
  bool any = false;
  for (std::size_t i = 0; i < ranking.leftOutCounts.size(); ++i) {
    const std::uint32_t count = ranking.leftOutCounts[i];
    if (count == 0) continue;
    host.console.write(std::to_string(count) + std::string(kWhy[i][count == 1 ? 0 : 1]) +
                       "\r\n");
    any = true;
  }
  if (any) host.console.write("\r\n");
}

// Whether the file's name length bytes tell 1016-byte records: the byte
// of every whole 1016-byte record is at most 35 and that of some whole
// 158-byte record above it. The file is read once from its start, as far
// as it takes; none when a read fails.
std::optional<bool> nameBytesTellLongRecords(File& file, std::uint64_t length) {
  const std::uint64_t longEnd = length - length % kLongRecordSize;
  const std::uint64_t shortEnd = length - length % kShortRecordSize;
  std::uint64_t nextLong = 0;
  std::uint64_t nextShort = 0;
  bool shortAbove = false;
  if (!file.seek(0)) return std::nullopt;
  std::uint8_t block[4096];
  for (std::uint64_t base = 0; base < shortEnd || base < longEnd;) {
    std::size_t got = 0;
    if (!file.read(block, sizeof block, got)) return std::nullopt;
    if (got == 0) break;
    const std::uint64_t end = base + got;
    for (; nextLong < longEnd && nextLong < end; nextLong += kLongRecordSize) {
      if (block[nextLong - base] > kMaxNameLength) return false;
    }
    for (; nextShort < shortEnd && nextShort < end; nextShort += kShortRecordSize) {
      if (block[nextShort - base] > kMaxNameLength) shortAbove = true;
    }
    base = end;
  }
  return shortAbove;
}

// The format of a user file of `length` bytes: the FORMAT line's, which
// must not leave the file in pieces where the other record size fits it
// whole; else the file's own. A file of whole 1016-byte records that are
// not whole 158-byte ones is RemoteAccess 2's; one that both sizes fit, or
// neither, is when its name length bytes tell so; any other is QuickBBS's.
// A file of 1016-byte records is ProBoard's when USERSPB.BBS stands beside
// it, which is opened here for the ProBoard file's reading. `decided` tells
// that the file, not a FORMAT line, gave the format. False after a message.
bool settleUserFileFormat(std::uint64_t length, Ranking& ranking,
                          RunSettings& settings, Host& host,
                          WorkingStorage& storage, bool& decided) {
  const bool fitsShort = length % kShortRecordSize == 0;
  const bool fitsLong = length % kLongRecordSize == 0;
  decided = !settings.formatGiven;
  if (settings.formatGiven) {
    const bool givenLong = hasLongRecords(settings.format);
    if (givenLong ? fitsShort && !fitsLong : fitsLong && !fitsShort) {
      host.output.write(std::string(storage.userFileName) +
                        (givenLong ? " holds 158-byte records: FORMAT QUICKBBS reads it.\n"
                                   : " holds 1016-byte records: FORMAT RA2 reads it.\n"));
      return false;
    }
  } else {
    std::optional<bool> readsLong = fitsLong && !fitsShort;
    if (fitsLong == fitsShort) {
      readsLong = nameBytesTellLongRecords(*ranking.userFile, length);
      if (!readsLong) return reportReadError(host, storage);
    }
    settings.format = *readsLong ? UserFileFormat::Ra2 : UserFileFormat::QuickBbs;
  }
  if (hasLongRecords(settings.format)) {
    WorkingStorage::put(storage.proBoardFileName,
                        proBoardFileNameBeside(storage.userFileName));
    ranking.proBoardFile = host.files.openToRead(storage.proBoardFileName, Input::Companion);
    ranking.proBoardFailure =
        ranking.proBoardFile ? OpenFailure{} : host.files.lastOpenFailure();
    if (decided && (ranking.proBoardFile ||
                    ranking.proBoardFailure.reason != OpenFailure::Reason::NoFile)) {
      settings.format = UserFileFormat::ProBoard;
    }
  }
  ranking.index.format = settings.format;
  return true;
}

// The user-file notes that follow the sizing line: the format the file
// decided, the HIDDEN SHOW and NAMES ALIAS lines that do not apply to it,
// and the part of a record at the file's end, or that it holds none.
void noteUserFileFormat(std::uint64_t length, bool decided, RunSettings& settings,
                        Host& host, WorkingStorage& storage) {
  const std::string userFile = storage.userFileName;
  if (decided && settings.format == UserFileFormat::Ra2) {
    noteUserFile(host, storage, userFile + " is read as RemoteAccess 2 records, as "
                                           "the line FORMAT RA2 would have it.");
  } else if (decided && settings.format == UserFileFormat::ProBoard) {
    noteUserFile(host, storage,
                 userFile + " is read as ProBoard records with " +
                     storage.proBoardFileName +
                     ", as the line FORMAT PROBOARD would have it.");
  }
  if (decided) {
    for (const FormatWordLine& word : settings.formatWordLines) {
      std::string note;
      if (!settleFormatWord(word, settings, note)) noteUserFile(host, storage, note);
    }
  }
  const std::size_t size = layoutOf(settings.format).recordSize;
  const std::uint64_t tail = length % size;
  if (length < size) {
    noteUserFile(host, storage, userFile + " holds no whole record of " +
                                    std::to_string(size) + " bytes.");
  } else if (tail != 0) {
    noteUserFile(host, storage, userFile + " ends in a partial record of " +
                                    std::to_string(tail) +
                                    (tail == 1 ? " byte" : " bytes") +
                                    ", which is not read.");
  }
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

namespace {

template <typename Entry>
void sortByComparing(Entry* table, std::size_t entries) {
  std::stable_sort(table, table + entries, [](const Entry& a, const Entry& b) {
    return compareRankEntries(a, b) < 0;
  });
}

}  // namespace

void sortRankEntries(RankEntry* table, std::size_t entries) {
  if (entries < 2) return;
  const std::unique_ptr<RankEntry[]> other(new (std::nothrow) RankEntry[entries]);
  if (!other) {
    sortByComparing(table, entries);
    return;
  }
  // Where each entry goes by each byte: the larger a byte, the nearer the
  // start; among entries of one byte, in the order they come.
  constexpr std::size_t kBytes = 256;
  std::size_t low[kBytes] = {};
  std::size_t high[kBytes] = {};
  for (std::size_t i = 0; i < entries; ++i) {
    ++low[table[i].statistic & 0xFF];
    ++high[table[i].statistic >> 8];
  }
  std::size_t lowAt = 0;
  std::size_t highAt = 0;
  for (std::size_t b = kBytes; b-- > 0;) {
    const std::size_t lowCount = low[b];
    const std::size_t highCount = high[b];
    low[b] = lowAt;
    high[b] = highAt;
    lowAt += lowCount;
    highAt += highCount;
  }
  for (std::size_t i = 0; i < entries; ++i) {
    other[low[table[i].statistic & 0xFF]++] = table[i];
  }
  for (std::size_t i = 0; i < entries; ++i) {
    table[high[other[i].statistic >> 8]++] = other[i];
  }
}

void sortRankEntries(WideRankEntry* table, std::size_t entries) {
  if (entries >= 2) sortByComparing(table, entries);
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
  ranking.index.columns = settings.columns;
  ranking.userFile = host.files.openReadOnly(storage.userFileName);
  if (ranking.userFile) return true;
  host.output.write(std::string("Open failure on ") + storage.userFileName +
                    ".\n");
  noteOpenFailure(host.console, storage.userFileName, host.files.lastOpenFailure());
  return false;
}

bool sizeRankTable(Ranking& ranking, RunSettings& settings, Host& host,
                   WorkingStorage& storage) {
  std::uint64_t length = 0;
  if (!ranking.userFile->length(length)) return reportReadError(host, storage);
  bool decided = false;
  if (!settleUserFileFormat(length, ranking, settings, host, storage, decided)) {
    return false;
  }
  const UserLayout& layout = layoutOf(settings.format);
  const std::uint64_t records = length / layout.recordSize;

  WorkingStorage::put(storage.progressLine,
                      "Allocating Space for " + std::to_string(records) +
                          (settings.includeSysOp ? " users with SysOp.\n\r"
                                                 : " users without SysOp.\n\r"));
  host.console.write(storage.progressLine);
  noteUserFileFormat(length, decided, settings, host, storage);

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
  if (hasLongRecords(settings.format) &&
      !readProBoardFile(ranking, settings, host, storage)) {
    return false;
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
  if (ranking.wideTable != nullptr) {
    return rankInto<kRa2Layout>(ranking.wideTable, position, ranking, settings, host,
                                storage);
  }
  if (settings.format == UserFileFormat::Ra1) {
    return rankInto<kRa1Layout>(ranking.table, position, ranking, settings, host, storage);
  }
  return rankInto<kQuickBbsLayout>(ranking.table, position, ranking, settings, host,
                                   storage);
}

bool runRanking(Ranking& ranking, RunSettings& settings, Host& host,
                WorkingStorage& storage) {
  if (!lockBoard(ranking, settings, host, storage)) return false;
  // A ranking that ends early lets go of the board's lock, unless a pass
  // took it as its index file: that one stays, as every index file does.
  const auto endEarly = [&ranking] {
    letGoOfTheBoard(ranking.index);
    return false;
  };
  if (!openUserFile(ranking, settings, host, storage)) return endEarly();
  if (!sizeRankTable(ranking, settings, host, storage)) return endEarly();
  for (std::size_t position = 0; position < ranking.index.passes(); ++position) {
    if (!runRankingPass(position, ranking, settings, host, storage)) {
      return endEarly();
    }
  }
  noteUnmatchedExcludes(ranking, settings, host);
  noteLeftOut(ranking, host);
  return true;
}

}  // namespace brimlow
