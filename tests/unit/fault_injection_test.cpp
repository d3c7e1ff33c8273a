// Whole runs on the fake host with one fault each: storage refused, the
// control file, the user file, the index files and the bulletins failing to
// open, read, write or close, and a user file that shrinks or grows while
// the run reads it. Every case pins the message on standard output, the
// exit status, what the console showed last, every file left behind with
// its exact bytes, and that the user file holds what it held.
//
// Most cases run on one board of eight ranked users; a case whose fault
// falls on a call that only another board has runs on that board (the
// small boards of support/small_boards.h), which the case names.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/expected.h"
#include "support/expected_bulletin.h"
#include "support/fake_host.h"
#include "support/printable.h"
#include "support/small_boards.h"
#include "support/user_file.h"

namespace brimlow::testing {
namespace {

// ---------------------------------------------------------------------------
// The board: the SysOp (left out) and eight users, every one ranked in all
// three categories, each category in its own order.

const std::string kControl = "TITLE Nightly Top Users\r\n";
const std::string kTitle = "Nightly Top Users";

struct BoardUser {
  const char* name;
  std::uint16_t calls, downloadK, uploadK;
};

const BoardUser kBoard[] = {
    {"Sysop Sam", 900, 900, 900},  // record 1
    {"Ann Archer", 30, 500, 7},    {"Bob Baker", 80, 20, 300},
    {"Cy Carter", 55, 900, 44},    {"Di Dyer", 12, 65, 150},
    {"Ed Eaves", 99, 8, 2},        {"Flo Fisher", 7, 310, 90},
    {"Gus Glover", 41, 1200, 11},  {"Hal Hunter", 63, 45, 600},
};
constexpr int kRanked = 8;  // in each category

// Board positions (0 is the SysOp) in rank order, worked out by hand.
const int kCallersOrder[kRanked] = {5, 2, 8, 3, 7, 1, 4, 6};
const int kDownloadersOrder[kRanked] = {7, 3, 1, 6, 4, 8, 2, 5};
const int kUploadersOrder[kRanked] = {8, 2, 4, 6, 3, 7, 1, 5};

std::vector<TestUser> boardUsers() {
  std::vector<TestUser> users;
  for (const BoardUser& u : kBoard) {
    users.push_back(user(u.name, u.calls, u.downloadK, u.uploadK));
  }
  return users;
}

std::string boardFile() { return textOf(buildUserFile(boardUsers())); }

std::string records(int count) {
  return boardFile().substr(0, static_cast<std::size_t>(count) * 158);
}

// Records that another program appends while the run goes on; they would
// top every ranking if they were read.
std::string appendedRecords() {
  return textOf(buildUserFile({user("Late Larry", 60000, 60000, 60000),
                               user("Late Lucy", 50000, 50000, 50000)}));
}

// Records added at the end of the user file while the run goes on.
void appendRecords(Bytes& bytes) {
  const Bytes more = bytesOf(appendedRecords());
  bytes.insert(bytes.end(), more.begin(), more.end());
}

enum class Column { Callers, Downloaders, Uploaders };

const int* orderOf(Column c) {
  return c == Column::Callers       ? kCallersOrder
         : c == Column::Downloaders ? kDownloadersOrder
                                    : kUploadersOrder;
}

std::uint16_t statisticOf(const BoardUser& u, Column c) {
  return c == Column::Callers       ? u.calls
         : c == Column::Downloaders ? u.downloadK
                                    : u.uploadK;
}

// The first `count` records of a column's index file.
std::string indexFile(Column c, int count = kRanked) {
  std::string bytes;
  for (int rank = 0; rank < count; ++rank) {
    const BoardUser& u = kBoard[orderOf(c)[rank]];
    bytes += indexBytes(statisticOf(u, c), u.name);
  }
  return bytes;
}

std::vector<std::string> cells(Column c, int count = kRanked) {
  std::vector<std::string> column;
  for (int rank = 0; rank < count; ++rank) {
    const BoardUser& u = kBoard[orderOf(c)[rank]];
    column.push_back(c == Column::Callers
                         ? callersCell(statisticOf(u, c), u.name)
                         : kilobytesCell(statisticOf(u, c), u.name));
  }
  return column;
}

ExpectedTable boardTable(int callers = kRanked) {
  ExpectedTable table;
  table.title = kTitle;
  table.rows = 20;
  table.callers = cells(Column::Callers, callers);
  table.downloaders = cells(Column::Downloaders);
  table.uploaders = cells(Column::Uploaders);
  return table;
}

const std::string kPlain = plainBulletin(boardTable());
const std::string kColoured = ansiBulletin(boardTable(), kDefaultEscapes);

// Last night's bulletins, which a failed run must leave as they are.
const std::string kLastNightsPlain = "last night's plain bulletin\r\n";
const std::string kLastNightsColoured = "\x1b[2Jlast night's colours\x1b[0m";

// ---------------------------------------------------------------------------
// The console of a good run on the board, from the banner to "Done.".

std::string passLine(const std::string& label, const char* closing) {
  return label + "(Reading)\r" + label + "(Sorting)\r" + label +
         "(Writing Index)\r" + label + "    8 Users Processed." + closing;
}

const std::string kCallersLabel = "Processing Callers      ";
const std::string kDownloadersLabel = "Processing Downloaders  ";
const std::string kUploadersLabel = "Processing Uploaders    ";
const std::string kReading = readingLine("BRIMLOW.CTL");
const std::string kSizing = "Allocating Space for 9 users without SysOp.\n\r";
const std::string kGoodConsole =
    kBanner + kReading + kSizing +
    "Allocated 1K bytes for buffers and sort.\n\r\n\r" +
    passLine(kCallersLabel, "\r\n") + passLine(kDownloadersLabel, "\r\n") +
    passLine(kUploadersLabel, "\r\n\r\n") + "Building Bulletin Files...Done.\r\n";

// ---------------------------------------------------------------------------
// The cases.

// The bytes of a file, shared by the copies of a case: GoogleTest copies
// every case several times while it registers the tests, in each test
// process, and some user files below are megabytes long.
class FileBytes {
 public:
  FileBytes() : FileBytes(std::string()) {}
  FileBytes(std::string bytes)
      : bytes_(std::make_shared<const std::string>(std::move(bytes))) {}
  FileBytes(const char* bytes) : FileBytes(std::string(bytes)) {}

  const std::string& str() const { return *bytes_; }
  std::size_t size() const { return bytes_->size(); }
  friend bool operator==(const FileBytes& a, const FileBytes& b) {
    return *a.bytes_ == *b.bytes_;
  }

 private:
  std::shared_ptr<const std::string> bytes_;
};

using Files = std::map<std::string, FileBytes>;

// The two input files as the run found them, and whatever else is left.
Files inputsAnd(Files more, const FileBytes& users = boardFile()) {
  more.emplace("BRIMLOW.CTL", kControl);
  more.emplace("USERS.BBS", users);
  return more;
}

Files allIndexFilesAnd(Files more) {
  more.emplace("CALLS.BLW", indexFile(Column::Callers));
  more.emplace("DNLDS.BLW", indexFile(Column::Downloaders));
  more.emplace("UPLDS.BLW", indexFile(Column::Uploaders));
  return inputsAnd(std::move(more));
}

// The files a run starts from, and the console of a good run on them.
struct Board {
  std::string control;
  std::string users;
  std::string goodConsole;  // from the banner to "Done."
};

const Board kNightlyBoard = {kControl, boardFile(), kGoodConsole};

enum class Injected { FileFault, MemoryFault, Nothing };

struct RunCase {
  std::string name;
  std::function<void(FakeHost&)> arrange;
  int status;
  std::string output;
  std::string consoleEnd;  // the console shows this last
  Files files;             // every file left, with its bytes
  Injected injected = Injected::FileFault;
  std::vector<std::string> arguments = {};
  const Board* board = &kNightlyBoard;  // the board the run starts from
  // The console's notes of the open failures, each where its message
  // stands; the console without them is a run's as before.
  std::vector<std::string> notes = {};
};

RunCase noting(RunCase c, std::vector<std::string> notes) {
  c.notes = std::move(notes);
  return c;
}

std::string refusedNote(const std::string& name) {
  return openFailureNote(name, "refused by the test");
}

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// Changes the user file before the given read, as another program would,
// and counts that as the fault it is.
std::function<void(FakeHost&)> changeUsersBeforeRead(
    int call, std::function<void(Bytes&)> change) {
  return [call, change](FakeHost& h) {
    FakeFileSystem& files = h.files;
    files.faults("USERS.BBS").beforeRead = [call, change, &files](int read,
                                                                 Bytes& bytes) {
      if (read != call) return;
      change(bytes);
      files.countFault();
    };
  };
}

std::function<void(FakeHost&)> failRead(const char* path, int call) {
  return [=](FakeHost& h) { h.files.faults(path).failReadCall = call; };
}
std::function<void(FakeHost&)> failWrite(const char* path, int call) {
  return [=](FakeHost& h) { h.files.faults(path).failWriteCall = call; };
}
std::function<void(FakeHost&)> refuseOpen(const char* path) {
  return [=](FakeHost& h) { h.files.faults(path).refuseOpen = true; };
}
std::function<void(FakeHost&)> capacity(const char* path, std::size_t bytes) {
  return [=](FakeHost& h) { h.files.faults(path).capacity = bytes; };
}
std::function<void(FakeHost&)> failClose(const char* path) {
  return [=](FakeHost& h) { h.files.faults(path).failClose = true; };
}

// The same, on a board that still has last night's bulletins.
std::function<void(FakeHost&)> afterLastNight(std::function<void(FakeHost&)> fault) {
  return [fault](FakeHost& h) {
    h.files.addFile("BULLET01.ASC", kLastNightsPlain);
    h.files.addFile("BULLET01.ANS", kLastNightsColoured);
    fault(h);
  };
}

const char* indexName(Column c) {
  return c == Column::Callers       ? "CALLS.BLW"
         : c == Column::Downloaders ? "DNLDS.BLW"
                                    : "UPLDS.BLW";
}

const std::string kBuilding = "Building Bulletin Files...";
const std::string kDone = "Building Bulletin Files...Done.\r\n";

// User file reads: each pass reads the nine records, then the eight ranked
// ones again; reads 1-17 are the Callers pass, 18-34 the Downloaders pass,
// 35-51 the Uploaders pass.
std::vector<RunCase> userFileCases() {
  const std::string readError = "Read Error on USERS.BBS.\n";
  const std::string callersIndex = indexFile(Column::Callers);
  const std::string downloadersIndex = indexFile(Column::Downloaders);
  return {
      noting({"UserFileRefused", refuseOpen("USERS.BBS"), 1,
              "Open failure on USERS.BBS.\n", kReading, inputsAnd({})},
             {refusedNote("USERS.BBS")}),
      {"RankTableRefused", [](FakeHost& h) { h.memory.failCall = 2; }, 1,
       "Can't allocate enough memory.\n", kSizing, inputsAnd({}),
       Injected::MemoryFault},
      {"CallersScanFirstRecord", failRead("USERS.BBS", 1), 1, readError,
       kCallersLabel + "(Reading)", inputsAnd({})},
      {"CallersScanLastRecord", failRead("USERS.BBS", 9), 1, readError,
       kCallersLabel + "(Reading)", inputsAnd({})},
      {"CallersRereadFirst", failRead("USERS.BBS", 10), 1, readError,
       kCallersLabel + "(Writing Index)", inputsAnd({{"CALLS.BLW", ""}})},
      {"CallersRereadFourth", failRead("USERS.BBS", 13), 1, readError,
       kCallersLabel + "(Writing Index)",
       inputsAnd({{"CALLS.BLW", indexFile(Column::Callers, 3)}})},
      {"DownloadersScan", failRead("USERS.BBS", 20), 1, readError,
       kDownloadersLabel + "(Reading)", inputsAnd({{"CALLS.BLW", callersIndex}})},
      {"DownloadersReread", failRead("USERS.BBS", 30), 1, readError,
       kDownloadersLabel + "(Writing Index)",
       inputsAnd({{"CALLS.BLW", callersIndex},
                  {"DNLDS.BLW", indexFile(Column::Downloaders, 3)}})},
      {"UploadersScan", failRead("USERS.BBS", 35), 1, readError,
       kUploadersLabel + "(Reading)",
       inputsAnd({{"CALLS.BLW", callersIndex}, {"DNLDS.BLW", downloadersIndex}})},
      {"UploadersRereadLast", failRead("USERS.BBS", 51), 1, readError,
       kUploadersLabel + "(Writing Index)",
       inputsAnd({{"CALLS.BLW", callersIndex},
                  {"DNLDS.BLW", downloadersIndex},
                  {"UPLDS.BLW", indexFile(Column::Uploaders, 7)}})},
      // Five records are left when the Downloaders pass starts reading: its
      // sixth read finds nothing.
      {"ShrinksBeforeDownloaders",
       changeUsersBeforeRead(18, [](Bytes& b) { b.resize(5 * 158); }), 1,
       readError, kDownloadersLabel + "(Reading)",
       inputsAnd({{"CALLS.BLW", callersIndex}}, records(5))},
      // Three records are left when the first ranked user (record 6) is
      // read again.
      {"ShrinksBeforeReread",
       changeUsersBeforeRead(10, [](Bytes& b) { b.resize(3 * 158); }), 1,
       readError, kCallersLabel + "(Writing Index)",
       inputsAnd({{"CALLS.BLW", ""}}, records(3))},
      {"GrowsDuringTheFirstScan",
       changeUsersBeforeRead(5, appendRecords),
       0, "", kGoodConsole,
       inputsAnd({{"BULLET01.ASC", kPlain}, {"BULLET01.ANS", kColoured}},
                 boardFile() + appendedRecords())},
      {"GrowsBeforeTheUploadersPass",
       changeUsersBeforeRead(35, appendRecords),
       0, "", kGoodConsole,
       inputsAnd({{"BULLET01.ASC", kPlain}, {"BULLET01.ANS", kColoured}},
                 boardFile() + appendedRecords())},
  };
}

std::vector<RunCase> controlFileCases() {
  // Longer than one read of the text reader, so that its second read fails
  // before the end.
  const std::string longControl =
      std::string(30, ';') + "\r\n" + std::string(600, ' ') + "\r\n" + kControl;
  return {
      {"StorageRefused", [](FakeHost& h) { h.memory.failCall = 1; }, 1,
       "Not enough memory for buffers available.\n", "", inputsAnd({}),
       Injected::MemoryFault},
      noting({"ControlFileRefused", refuseOpen("BRIMLOW.CTL"), 1,
              "Error Opening Control File - BRIMLOW.CTL.\n", kReading, inputsAnd({})},
             {refusedNote("BRIMLOW.CTL")}),
      {"ControlFileFirstRead", failRead("BRIMLOW.CTL", 1), 1,
       "Read Error on BRIMLOW.CTL.\n", kReading, inputsAnd({})},
      {"ControlFileReadBeforeItsEnd",
       [longControl](FakeHost& h) {
         h.files.addFile("BRIMLOW.CTL", longControl);
         h.files.faults("BRIMLOW.CTL").failReadCall = 2;
       },
       1, "Read Error on BRIMLOW.CTL.\n", kReading,
       [&] {
         Files files = inputsAnd({});
         files["BRIMLOW.CTL"] = longControl;
         return files;
       }()},
      noting({"OtherControlFileRefused",
              [](FakeHost& h) {
                h.files.addFile("other.ctl", kControl);
                h.files.faults("other.ctl").refuseOpen = true;
              },
              1, "Error Opening Control File - OTHER.CTL.\n", readingLine("OTHER.CTL"),
              inputsAnd({{"other.ctl", kControl}}), Injected::FileFault,
              {"-F", "other.ctl"}},
             {refusedNote("OTHER.CTL")}),
  };
}

std::vector<RunCase> indexFileCases() {
  std::vector<RunCase> cases;
  const Column columns[] = {Column::Callers, Column::Downloaders,
                            Column::Uploaders};
  const std::string labels[] = {kCallersLabel, kDownloadersLabel,
                                kUploadersLabel};
  const std::string shortNames[] = {"Calls", "Downloads", "Uploads"};
  for (int k = 0; k < 3; ++k) {
    const char* name = indexName(columns[k]);
    // The index files of the passes before this one, complete.
    Files earlier;
    for (int j = 0; j < k; ++j) {
      earlier.emplace(indexName(columns[j]), indexFile(columns[j]));
    }
    const auto withThis = [&](const std::string& bytes) {
      Files files = earlier;
      files.emplace(name, bytes);
      return inputsAnd(files);
    };
    const std::string writeError = std::string("Write Error on ") + name + ".\n";
    // CALLS.BLW is the board's lock too, taken before the user file is
    // opened.
    cases.push_back(noting({shortNames[k] + "IndexRefused", refuseOpen(name), 1,
                            std::string("Open failure on ") + name + ".\n",
                            k == 0 ? kReading : labels[k] + "(Sorting)",
                            inputsAnd(earlier)},
                           {refusedNote(name)}));
    cases.push_back({shortNames[k] + "IndexFirstWrite", failWrite(name, 1), 1,
                     writeError, labels[k] + "(Writing Index)", withThis("")});
    cases.push_back({shortNames[k] + "IndexFourthWrite", failWrite(name, 4), 1,
                     writeError, labels[k] + "(Writing Index)",
                     withThis(indexFile(columns[k], 3))});
    // A full disk takes only part of the third record: the short write is
    // a failure, and the file keeps what it took.
    cases.push_back({shortNames[k] + "IndexShortWrite",
                     capacity(name, 2 * 38 + 20), 1, writeError,
                     labels[k] + "(Writing Index)",
                     withThis(indexFile(columns[k], 3).substr(0, 2 * 38 + 20))});

    // The bulletins read each index file once per row that it fills: the
    // plain bulletin reads 1 to 8, the coloured one 9 to 16. The bulletin
    // being written is dropped, and last night's stays.
    const std::string readError = std::string("Read Error on ") + name + ".\n";
    cases.push_back({shortNames[k] + "ReadInPlainRow1", failRead(name, 1), 1,
                     readError, kBuilding, allIndexFilesAnd({})});
    cases.push_back({shortNames[k] + "ReadInPlainRow5",
                     afterLastNight(failRead(name, 5)), 1, readError, kBuilding,
                     allIndexFilesAnd({{"BULLET01.ASC", kLastNightsPlain},
                                       {"BULLET01.ANS", kLastNightsColoured}})});
    cases.push_back({shortNames[k] + "ReadInColouredRow1", failRead(name, 9),
                     1, readError, kBuilding,
                     allIndexFilesAnd({{"BULLET01.ASC", kPlain}})});
    cases.push_back({shortNames[k] + "ReadInColouredRow5",
                     afterLastNight(failRead(name, 13)), 1, readError,
                     kBuilding,
                     allIndexFilesAnd({{"BULLET01.ASC", kPlain},
                                       {"BULLET01.ANS", kLastNightsColoured}})});
  }
  // Another run in the same directory holds the first index file: this run
  // ends before it changes anything of the other's.
  const std::string othersIndex = indexBytes(4711, "Other Run's User");
  cases.push_back(noting(
      {"CallsIndexHeldByAnotherRun",
       [othersIndex](FakeHost& h) {
         h.files.addFile("CALLS.BLW", othersIndex);
         h.files.holdForAnotherRun("CALLS.BLW");
       },
       1, "Open failure on CALLS.BLW.\n", kReading,
       inputsAnd({{"CALLS.BLW", othersIndex}})},
      {openFailureNote("CALLS.BLW", "held by another run")}));
  // A damaged index file that ends in a partial record: the partial record
  // ends the column in both bulletins.
  cases.push_back(
      {"CallsIndexEndsInPartialRecord",
       [](FakeHost& h) {
         FakeFileSystem& files = h.files;
         files.faults("CALLS.BLW").beforeRead = [&files](int read, Bytes& b) {
           if (read != 1) return;
           b.resize(3 * 38 + 20);
           files.countFault();
         };
       },
       0, "", kDone,
       inputsAnd({{"BULLET01.ASC", plainBulletin(boardTable(3))},
                  {"BULLET01.ANS",
                   ansiBulletin(boardTable(3), kDefaultEscapes)}})});
  return cases;
}

// Bulletin writes: one per line (top, title, separator, heading, rule, the
// 20 rows, bottom, credit), and the coloured file's reset as the 28th.
std::vector<RunCase> bulletinCases() {
  const std::string plainError = "Write Error on BULLET01.ASC.\n";
  const std::string colouredError = "Write Error on BULLET01.ANS.\n";
  const Files lastNight = {{"BULLET01.ASC", kLastNightsPlain},
                           {"BULLET01.ANS", kLastNightsColoured}};
  return {
      noting({"PlainRefused", refuseOpen("BULLET01.ASC"), 1,
              "Open error on BULLET01.ASC.\n", kDone,
              inputsAnd({{"BULLET01.ANS", kColoured}})},
             {refusedNote("BULLET01.ASC")}),
      noting({"ColouredRefused", refuseOpen("BULLET01.ANS"), 1,
              "Open error on BULLET01.ANS.\n", kDone,
              inputsAnd({{"BULLET01.ASC", kPlain}})},
             {refusedNote("BULLET01.ANS")}),
      noting({"BothRefused",
              [](FakeHost& h) {
                h.files.faults("BULLET01.ASC").refuseOpen = true;
                h.files.faults("BULLET01.ANS").refuseOpen = true;
              },
              1, "Open error on BULLET01.ASC.\nOpen error on BULLET01.ANS.\n", kDone,
              inputsAnd({})},
             {refusedNote("BULLET01.ASC"), refusedNote("BULLET01.ANS")}),
      {"PlainFirstWrite", failWrite("BULLET01.ASC", 1), 1, plainError,
       kBuilding, allIndexFilesAnd({})},
      {"PlainThirdRowWrite", afterLastNight(failWrite("BULLET01.ASC", 8)), 1,
       plainError, kBuilding, allIndexFilesAnd(lastNight)},
      {"PlainCreditWrite", afterLastNight(failWrite("BULLET01.ASC", 27)), 1,
       plainError, kBuilding, allIndexFilesAnd(lastNight)},
      {"PlainDiskFull", afterLastNight(capacity("BULLET01.ASC", 6 * 81 + 40)), 1,
       plainError, kBuilding, allIndexFilesAnd(lastNight)},
      {"PlainClose", failClose("BULLET01.ASC"), 1, plainError, kBuilding,
       allIndexFilesAnd({})},
      {"PlainCloseAfterLastNight", afterLastNight(failClose("BULLET01.ASC")), 1,
       plainError, kBuilding, allIndexFilesAnd(lastNight)},
      {"ColouredFirstWrite", afterLastNight(failWrite("BULLET01.ANS", 1)), 1,
       colouredError, kBuilding,
       allIndexFilesAnd({{"BULLET01.ASC", kPlain},
                         {"BULLET01.ANS", kLastNightsColoured}})},
      {"ColouredResetWrite", failWrite("BULLET01.ANS", 28), 1, colouredError,
       kBuilding, allIndexFilesAnd({{"BULLET01.ASC", kPlain}})},
      {"ColouredDiskFull", afterLastNight(capacity("BULLET01.ANS", 500)), 1,
       colouredError, kBuilding,
       allIndexFilesAnd({{"BULLET01.ASC", kPlain},
                         {"BULLET01.ANS", kLastNightsColoured}})},
      {"ColouredClose", failClose("BULLET01.ANS"), 1, colouredError, kBuilding,
       allIndexFilesAnd({{"BULLET01.ASC", kPlain}})},
  };
}

// ---------------------------------------------------------------------------
// The ranking passes on a smaller board: the SysOp and users A, B and C,
// each ranked in every pass, and an empty control file. Each pass reads
// the four records and then the three ranked ones again: reads 1-4, 8-11
// and 15-18 are the scans, 5-7, 12-14 and 19-21 the second reads. Each
// index file takes three 38-byte records.

const std::string kSmallUsers = textOf(buildUserFile(sysOpAndThreeRankedUsers()));
const Board kSmallBoard = {
    "", kSmallUsers,
    kBanner + kReading + rankingConsole(4, "without", 1, 3, 3, 3) + kDone};

// The inputs, and each index file (CALLS, DNLDS, UPLDS) with its first
// `indexLength` bytes; -1 where it was never created.
Files smallBoardLeft(std::array<int, 3> indexLength) {
  const std::string complete[] = {
      indexBytes(30, "A") + indexBytes(20, "B") + indexBytes(10, "C"),
      indexBytes(30, "C") + indexBytes(20, "A") + indexBytes(10, "B"),
      indexBytes(30, "B") + indexBytes(20, "C") + indexBytes(10, "A"),
  };
  const char* names[] = {"CALLS.BLW", "DNLDS.BLW", "UPLDS.BLW"};
  Files files = {{"BRIMLOW.CTL", ""}, {"USERS.BBS", kSmallUsers}};
  for (std::size_t k = 0; k < 3; ++k) {
    if (indexLength[k] < 0) continue;
    files.emplace(names[k],
                  complete[k].substr(0, static_cast<std::size_t>(indexLength[k])));
  }
  return files;
}

std::vector<RunCase> smallBoardCases() {
  const std::string readError = "Read Error on USERS.BBS.\n";
  std::vector<RunCase> cases = {
      {"CallersScanSecondRecord", failRead("USERS.BBS", 2), 1, readError,
       kCallersLabel + "(Reading)", smallBoardLeft({-1, -1, -1})},
      {"DownloadersRereadSecond", failRead("USERS.BBS", 13), 1, readError,
       kDownloadersLabel + "(Writing Index)", smallBoardLeft({114, 38, -1})},
      {"DownloadsIndexSecondWrite", failWrite("DNLDS.BLW", 2), 1,
       "Write Error on DNLDS.BLW.\n", kDownloadersLabel + "(Writing Index)",
       smallBoardLeft({114, 38, -1})},
      {"UploadsIndexThirdWrite", failWrite("UPLDS.BLW", 3), 1,
       "Write Error on UPLDS.BLW.\n", kUploadersLabel + "(Writing Index)",
       smallBoardLeft({114, 114, 76})},
      // A full disk in the second record, and one that takes nothing.
      {"CallsIndexDiskFullInSecondRecord", capacity("CALLS.BLW", 50), 1,
       "Write Error on CALLS.BLW.\n", kCallersLabel + "(Writing Index)",
       smallBoardLeft({50, -1, -1})},
      {"UploadsIndexDiskFullAtStart", capacity("UPLDS.BLW", 0), 1,
       "Write Error on UPLDS.BLW.\n", kUploadersLabel + "(Writing Index)",
       smallBoardLeft({114, 114, 0})},
  };
  for (RunCase& c : cases) c.board = &kSmallBoard;
  return cases;
}

// ---------------------------------------------------------------------------
// The bulletins on a board whose columns end before the last row and after
// it: the SysOp, then 25 downloaders, three of whom also called, and no
// uploads; an empty control file. The bulletins read each index file once
// per row that it fills: CALLS.BLW 1-3 for the plain bulletin and 4-6 for
// the coloured one, DNLDS.BLW 1-20 and 21-40 (the 20 rows take only 20 of
// its 25 records). A bulletin that fails is dropped and its name keeps last
// night's bulletin, or stays free, so that callers never see a part of one.

const std::string kColumnsUsers =
    textOf(buildUserFile(threeCallersTwentyFiveDownloaders()));
const Board kColumnsBoard = {
    "", kColumnsUsers,
    kBanner + kReading + rankingConsole(26, "without", 1, 3, 25, 0) + kDone};
const std::string kColumnsPlain =
    plainBulletin(threeCallersTwentyFiveDownloadersTable());
const std::string kColumnsColoured =
    ansiBulletin(threeCallersTwentyFiveDownloadersTable(), kDefaultEscapes);

// The inputs, the three index files complete, and the given bulletins.
Files columnsBoardLeft(Files more) {
  std::string downloaders;
  for (unsigned k = 1; k <= 25; ++k) {
    downloaders += indexBytes(static_cast<std::uint16_t>(3000 - 100 * k),
                              "Downloader " + rightAligned(k, 2));
  }
  more.emplace("BRIMLOW.CTL", "");
  more.emplace("USERS.BBS", kColumnsUsers);
  more.emplace("CALLS.BLW", indexBytes(12345, "Downloader 10") +
                                indexBytes(300, "Downloader 17") +
                                indexBytes(57, "Downloader  3"));
  more.emplace("DNLDS.BLW", downloaders);
  more.emplace("UPLDS.BLW", "");
  return more;
}

std::vector<RunCase> columnsBoardCases() {
  const std::string plainError = "Write Error on BULLET01.ASC.\n";
  const std::string colouredError = "Write Error on BULLET01.ANS.\n";
  const Files lastNight = {{"BULLET01.ASC", kLastNightsPlain},
                           {"BULLET01.ANS", kLastNightsColoured}};
  std::vector<RunCase> cases = {
      {"CallsReadInPlainRow1AfterLastNight",
       afterLastNight(failRead("CALLS.BLW", 1)), 1, "Read Error on CALLS.BLW.\n",
       kBuilding, columnsBoardLeft(lastNight)},
      {"CallsReadInPlainRow3", failRead("CALLS.BLW", 3), 1,
       "Read Error on CALLS.BLW.\n", kBuilding, columnsBoardLeft({})},
      {"CallsReadInColouredRow2", failRead("CALLS.BLW", 5), 1,
       "Read Error on CALLS.BLW.\n", kBuilding,
       columnsBoardLeft({{"BULLET01.ASC", kColumnsPlain}})},
      {"DownloadsLongerThanTheRowsReadInColouredRow5",
       afterLastNight(failRead("DNLDS.BLW", 25)),
       1, "Read Error on DNLDS.BLW.\n", kBuilding,
       columnsBoardLeft({{"BULLET01.ASC", kColumnsPlain},
                         {"BULLET01.ANS", kLastNightsColoured}})},
      // Full disks: in the plain heading (line 4), one byte before the end
      // of either bulletin, and in the coloured rows.
      {"PlainDiskFullInTheHeading",
       afterLastNight(capacity("BULLET01.ASC", 3 * 81 + 10)), 1, plainError,
       kBuilding, columnsBoardLeft(lastNight)},
      {"PlainDiskFullBeforeTheLastLineEnd",
       afterLastNight(capacity("BULLET01.ASC", kColumnsPlain.size() - 1)), 1,
       plainError, kBuilding, columnsBoardLeft(lastNight)},
      {"ColouredDiskFullInTheRows", capacity("BULLET01.ANS", 1000), 1,
       colouredError, kBuilding,
       columnsBoardLeft({{"BULLET01.ASC", kColumnsPlain}})},
      {"ColouredDiskFullBeforeTheReset",
       afterLastNight(capacity("BULLET01.ANS", kColumnsColoured.size() - 1)), 1,
       colouredError, kBuilding,
       columnsBoardLeft({{"BULLET01.ASC", kColumnsPlain},
                         {"BULLET01.ANS", kLastNightsColoured}})},
  };
  for (RunCase& c : cases) c.board = &kColumnsBoard;
  return cases;
}

std::vector<RunCase> faultCases() {
  std::vector<RunCase> cases;
  for (auto part : {controlFileCases, userFileCases, indexFileCases,
                    bulletinCases, smallBoardCases, columnsBoardCases}) {
    for (RunCase& c : part()) cases.push_back(std::move(c));
  }
  return cases;
}

// Input that is wrong without any fault of the host.
std::vector<RunCase> badInputCases() {
  const auto usersOf = [](FileBytes bytes) {
    return [bytes](FakeHost& h) { h.files.addFile("USERS.BBS", bytes.str()); };
  };
  const auto sizing = [](const char* count) {
    return std::string("Allocating Space for ") + count +
           " users without SysOp.\n\r";
  };
  const FileBytes tooMany = std::string(10923 * 158, '\0');
  const FileBytes beyond16Bits = std::string(65536 * 158, '\0');
  const std::string noMemory = "Can't allocate enough memory.\n";
  const auto invalid = [](const char* message) { return std::string(message); };
  return {
      noting({"NoControlFile",
              [](FakeHost& h) { h.files.remove("BRIMLOW.CTL"); }, 1,
              "Error Opening Control File - BRIMLOW.CTL.\n", kReading,
              {{"USERS.BBS", boardFile()}}, Injected::Nothing},
             {openFailureNote("BRIMLOW.CTL", "no such file")}),
      noting({"NoUserFile", [](FakeHost& h) { h.files.remove("USERS.BBS"); }, 1,
              "Open failure on USERS.BBS.\n", kReading, {{"BRIMLOW.CTL", kControl}},
              Injected::Nothing},
             {openFailureNote("USERS.BBS", "no such file")}),
      {"EmptyUserFile", usersOf(""), 1, noMemory,
       sizing("0") + "USERS.BBS holds no whole record of 158 bytes.\n\r",
       inputsAnd({}, ""), Injected::Nothing},
      {"UserFileShorterThanARecord", usersOf(records(1).substr(0, 157)), 1,
       noMemory, sizing("0") + "USERS.BBS holds no whole record of 158 bytes.\n\r",
       inputsAnd({}, records(1).substr(0, 157)), Injected::Nothing},
      {"UserFileOf10923Records", usersOf(tooMany), 1, noMemory,
       sizing("10923"), inputsAnd({}, tooMany), Injected::Nothing},
      {"UserFileOf65536Records", usersOf(beyond16Bits), 1, noMemory,
       sizing("65536"), inputsAnd({}, beyond16Bits), Injected::Nothing},
      noting({"LinkAtAnIndexFile",
              [](FakeHost& h) { h.files.addSymbolicLink("DNLDS.BLW"); }, 1,
              "Open failure on DNLDS.BLW.\n", kDownloadersLabel + "(Sorting)",
              inputsAnd({{"CALLS.BLW", indexFile(Column::Callers)},
                         {"DNLDS.BLW", ""}}),
              Injected::Nothing},
             {openFailureNote("DNLDS.BLW", "a link stands there")}),
      noting({"BulletinDirectoryMissing",
              [](FakeHost& h) { h.files.addFile("BRIMLOW.CTL", "PATH NOWHERE\\TOP\r\n"); },
              1, "Open error on NOWHERE\\TOP.ASC.\nOpen error on NOWHERE\\TOP.ANS.\n",
              kDone,
              {{"BRIMLOW.CTL", "PATH NOWHERE\\TOP\r\n"}, {"USERS.BBS", boardFile()}},
              Injected::Nothing},
             {openFailureNote("NOWHERE\\TOP.ASC", "no such directory on the way (NOWHERE)"),
              openFailureNote("NOWHERE\\TOP.ANS", "no such directory on the way (NOWHERE)")}),
      {"SixArguments", nullptr, 1,
       invalid("\n\aError:  Invalid Number of Arguments.\n"), kBanner,
       inputsAnd({}), Injected::Nothing, {"-S", "-S", "-S", "-S", "-S", "-S"}},
      {"RowsMissing", nullptr, 1,
       invalid("\n\aError: Users Argument is Missing!\n"), kBanner,
       inputsAnd({}), Injected::Nothing, {"-U"}},
      {"RowsInvalid", nullptr, 1,
       invalid("\n\aError:  Users Argument is Invalid!\n"), kBanner,
       inputsAnd({}), Injected::Nothing, {"-U", "9"}},
      {"ControlFileNameMissing", nullptr, 1,
       invalid("\n\aError:  Filename Argument is Missing!.\n"), kBanner,
       inputsAnd({}), Injected::Nothing, {"-F"}},
      {"NoSuchOption", nullptr, 1,
       invalid("\n\aError: Invalid Arguments in Command Line.\n"), kBanner,
       inputsAnd({}), Injected::Nothing, {"-X"}},
  };
}

// ---------------------------------------------------------------------------

class WholeRun : public ::testing::TestWithParam<RunCase> {
 protected:
  void SetUp() override {
    fake.files.addFile("BRIMLOW.CTL", GetParam().board->control);
    fake.files.addFile("USERS.BBS", GetParam().board->users);
  }

  Files filesLeft() const {
    Files files;
    for (const std::string& path : fake.files.paths()) {
      files.emplace(path, fake.files.text(path));
    }
    return files;
  }

  FakeHost fake;
};

TEST_P(WholeRun, EndsWithTheMessageAndStatusAndLeavesExactlyTheseFiles) {
  const RunCase& c = GetParam();
  if (c.arrange) c.arrange(fake);

  EXPECT_EQ(fake.run(c.arguments), c.status);

  switch (c.injected) {
    case Injected::FileFault:
      EXPECT_GE(fake.files.faultsInjected(), 1) << "the fault never fired";
      break;
    case Injected::MemoryFault:
      EXPECT_GE(fake.memory.faultsInjected, 1) << "the fault never fired";
      break;
    case Injected::Nothing:
      EXPECT_EQ(fake.files.faultsInjected() + fake.memory.faultsInjected, 0);
      break;
  }
  EXPECT_EQ(fake.output.text, c.output);

  // Each note stands once, in order, and the rest is the console as before.
  std::string shown = fake.console.text;
  std::size_t from = 0;
  for (const std::string& note : c.notes) {
    const std::size_t at = shown.find(note, from);
    ASSERT_NE(at, std::string::npos) << "no note " << printable(note) << " in "
                                     << printable(shown.substr(from));
    shown.erase(at, note.size());
    from = at;
  }
  EXPECT_TRUE(shown.ends_with(c.consoleEnd))
      << "the console ends with: " << shown.substr(shown.size() > 80 ? shown.size() - 80 : 0);
  if (c.arguments.empty() && c.injected != Injected::Nothing) {
    EXPECT_EQ(c.board->goodConsole.substr(0, shown.size()), shown)
        << "the console shows the steps of a good run up to the failure";
  }
  if (c.status != 0 && !c.consoleEnd.ends_with("Done.\r\n")) {
    EXPECT_FALSE(shown.ends_with("Done.\r\n"));
  }
  if (c.consoleEnd.empty()) {
    EXPECT_EQ(fake.console.log, "<restore>") << "nothing shown before";
  }
  EXPECT_EQ(fake.console.restored, 1);

  const Files left = filesLeft();
  std::vector<std::string> leftNames, expectedNames;
  for (const auto& [path, bytes] : left) leftNames.push_back(path);
  for (const auto& [path, bytes] : c.files) expectedNames.push_back(path);
  EXPECT_EQ(leftNames, expectedNames);
  for (const auto& [path, bytes] : c.files) {
    const auto it = left.find(path);
    if (it == left.end()) continue;
    EXPECT_TRUE(it->second == bytes)
        << path << " holds " << it->second.size() << " bytes, "
        << bytes.size() << " expected";
  }
  EXPECT_EQ(fake.files.openHandles(), 0) << "every file closed on the way out";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WholeRun, ::testing::ValuesIn(faultCases()),
    [](const auto& param) { return param.param.name; });

INSTANTIATE_TEST_SUITE_P(
    BadInput, WholeRun, ::testing::ValuesIn(badInputCases()),
    [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace brimlow::testing
