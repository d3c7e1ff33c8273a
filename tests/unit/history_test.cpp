// The history: its bytes pinned for a tiny board, every way a file fails
// to be one, the growth of users over a period (resets, wrapped counters,
// new, renamed, moved, deleted and doubled users, snapshots younger than
// the period or dated after the run), and the writing of the run's
// snapshot with the old ones kept or folded. The histories are made by
// the test tool's builder from snapshots of user files that the tests
// build from the published record layouts (support/user_file.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "history_builder.h"
#include "rank/history.h"
#include "rank/history_key.h"
#include "support/fake_clock.h"
#include "support/fake_host.h"
#include "support/user_file.h"

namespace brimlow::testing {
namespace {

// The two record sizes behave differently: 158-byte records hold 16-bit counters and give a key of
// the name alone, while 1016-byte records hold calls and kilobytes above 65535 and add the
// first-call day to the key. A case about first-call dates or large totals therefore needs kLong.
constexpr std::size_t kShort = kShortRecordSize;
constexpr std::size_t kLong = kLongRecordSize;
// Dates in the snapshots are offsets in seconds from a run's time, so whole days are written as
// multiples of this.
constexpr std::int64_t kDay = 86400;
// Wednesday 2027-01-06 12:00 UTC.
constexpr std::int64_t kNow = 1799236800;

// A user of a test snapshot: the six statistics in the format's order
// (calls, kilobytes down, kilobytes up, messages, files down, files up)
// and, in a 1016-byte record, the first-call date as the BBS writes it.
struct U {
  std::string name;
  Statistics s{};
  std::string firstCall = "06-15-95";
};

// Sets the call count and leaves the other five statistics at zero, so the growth such a user
// shows can be compared with c(n). The first-call date has an effect in a 1016-byte record alone.
U calls(std::string name, std::uint32_t count, std::string firstCall = "06-15-95") {
  return {std::move(name), {count, 0, 0, 0, 0, 0}, std::move(firstCall)};
}

// Encodes a user through the encoder for the given size; any size other than kShort takes the long
// path. Statistics are narrowed to 16 bits in the short record, so a test value above 65535 would
// lose its upper bits here. The short record drops firstCall.
Bytes userRecord(std::size_t size, const U& u) {
  if (size == kShort) {
    TestUser t = user(u.name, static_cast<std::uint16_t>(u.s[0]),
                      static_cast<std::uint16_t>(u.s[1]), static_cast<std::uint16_t>(u.s[2]));
    t.messages = static_cast<std::uint16_t>(u.s[3]);
    t.downloads = static_cast<std::uint16_t>(u.s[4]);
    t.uploads = static_cast<std::uint16_t>(u.s[5]);
    const auto bytes = encodeUserRecord(t);
    return Bytes(bytes.begin(), bytes.end());
  }
  LongTestUser t = longUser(u.name, u.s[0], u.s[1], u.s[2]);
  // The message count is 16 bits wide in the long record too, unlike the other five statistics,
  // which pass through unnarrowed.
  t.messages = static_cast<std::uint16_t>(u.s[3]);
  t.downloads = u.s[4];
  t.uploads = u.s[5];
  auto bytes = encodeLongUserRecord(t);
  // The first-call date at 887: a length byte, then "MM-DD-YY".
  bytes[887] = static_cast<std::uint8_t>(u.firstCall.size());
  // Copies at most eight characters and fills the rest with zeros. The length byte above still
  // holds the text's own length, so "1-5-95" is stored as length 6 with two zero bytes behind it,
  // which lets the tests write dates that cannot be read.
  for (std::size_t i = 0; i < 8; ++i) {
    bytes[888 + i] = i < u.firstCall.size() ? static_cast<std::uint8_t>(u.firstCall[i]) : 0;
  }
  return Bytes(bytes.begin(), bytes.end());
}

// Joins the records with nothing between them, so a user's index in the vector is the record
// number in the file. The growth rules depend on that position, and an empty vector gives an empty
// file.
Bytes userFileOf(std::size_t size, const std::vector<U>& users) {
  Bytes file;
  for (const U& u : users) {
    const Bytes record = userRecord(size, u);
    file.insert(file.end(), record.begin(), record.end());
  }
  return file;
}

struct Snap {
  std::int64_t date;  // seconds from the run's time (negative: before)
  std::vector<U> users;
};

// Adds the snapshots in the order given, without sorting them by date, so a snapshot dated after
// the run can stand between two past ones. Dates count from kNow, so a plan with another run time
// must build its history differently.
Bytes historyOf(std::size_t size, const std::vector<Snap>& snaps) {
  HistoryBuilder builder(size);
  for (const Snap& snap : snaps) {
    const Bytes file = userFileOf(size, snap.users);
    builder.addRecords(kNow + snap.date, file.data(), snap.users.size());
  }
  return builder.bytes();
}

// Builds the plan of a run whose period starts startBefore seconds before now; 0 puts the start at
// the run itself. The start is held both as an instant, compared with snapshot dates, and as a day
// number, compared with first-call dates.
HistoryPlan planFor(std::size_t size, std::int64_t startBefore, bool period = true,
                    std::int64_t now = kNow) {
  HistoryPlan plan;
  plan.recordSize = size;
  plan.now = now;
  plan.ranksPeriod = period;
  plan.start.instant = now - startBefore;
  // The division gives the UTC day number. With kNow and a week it is the day of 2026-12-30,
  // though the instant is noon of that day, so a first call dated 12-30-26 counts as within the
  // period.
  plan.start.localDay = (now - startBefore) / kDay;
  return plan;
}

// One run's use of a history on the fake host: read (when there is one),
// today's records taken, the growth of each, and the history written.
class HistoryRun {
 public:
  // The calls go in the order read, today, write. Leaving out read stands for the first run of a
  // board: old_ stays null and write passes that null on as the old file.
  HistoryRun(std::size_t size, const HistoryPlan& plan) : size_(size), history_(plan) {}

  // With `failingRead`, that read of the file fails.
  bool read(const Bytes& file, int failingRead = 0) {
    files_.addFile("BRIMLOW.HIS", file);
    files_.faults("BRIMLOW.HIS").failReadCall = failingRead;
    // The file is kept open in old_ after reading, since History::write goes back to it for the
    // parts it copies or replays. That is also how a test can change the file between the two
    // steps.
    old_ = files_.openReadOnly("BRIMLOW.HIS");
    return history_.read(*old_);
  }

  // Hands over today's records in file order after announcing their number, and asks for growth
  // once the last one is taken. The index given to growthOf is the position in users, and the
  // user's present totals go along with it.
  std::vector<Statistics> today(const std::vector<U>& users) {
    history_.beginToday(static_cast<std::uint32_t>(users.size()));
    for (const U& u : users) history_.takeTodaysRecord(userRecord(size_, u).data());
    std::vector<Statistics> growth;
    for (std::size_t i = 0; i < users.size(); ++i) {
      growth.push_back(history_.growthOf(static_cast<std::uint32_t>(i), users[i].s));
    }
    return growth;
  }

  // Creates the new file, has the history written into it and closes it. A create or close that
  // fails counts as WriteFailed, because data is not known to have reached the disk before the
  // close succeeds. After any other outcome than Written the file is dropped without a close, and
  // the failure tests expect NEW.HIS to be absent then.
  History::WriteOutcome write() {
    CreateFailure failure{};
    std::unique_ptr<File> out = files_.createForWriting("NEW.HIS", failure);
    if (!out) return History::WriteOutcome::WriteFailed;
    const History::WriteOutcome outcome = history_.write(old_.get(), *out);
    if (outcome == History::WriteOutcome::Written && !out->close()) {
      return History::WriteOutcome::WriteFailed;
    }
    return outcome;
  }

  Bytes written() const { return files_.contents("NEW.HIS"); }
  FakeFileSystem& files() { return files_; }
  History& history() { return history_; }

 private:
  std::size_t size_;
  FakeFileSystem files_;
  History history_;
  std::unique_ptr<File> old_;
};

// Formats the six statistics for the message of a failed growth check, for example {3, 5, 2, 5, 1,
// 1}.
std::string describe(const Statistics& s) {
  std::string text = "{";
  for (std::size_t i = 0; i < s.size(); ++i) {
    text += (i ? ", " : "") + std::to_string(s[i]);
  }
  return text + "}";
}

// Expected growth in calls with none in the other five statistics, the counterpart of calls() for
// the right-hand side of a comparison.
Statistics c(std::uint32_t n) { return {n, 0, 0, 0, 0, 0}; }

// ---------------------------------------------------------------------------
// The bytes.

TEST(HistoryBytes, OfATinyHistoryAreTheSameOnEveryHost) {
  // Three snapshots of a 158-byte board, a day apart from 2027-01-04 00:00
  // UTC: "Al" with 3 calls and 300 KB down; then "Al" with 5 calls and
  // "Bo" new with 1 call; then the file packed, "Al" gone, "Bo" with 2
  // calls. Check values worked out independently (zlib's crc32).
  const Bytes expected = {
      // header
      'B', 'R', 'I', 'M', 'L', 'O', 'W', ' ', 'H', 'I', 'S', 'T', 'O', 'R', 'Y', 0x1A,
      0x01, 0x00, 0x9E, 0x00, 0x03, 0x00, 0x00, 0x00, 0x1B, 0xA6, 0xE3, 0xAA,
      // directory: date, records, part length; then its check value
      0x00, 0xE1, 0x3A, 0x6B, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
      0x0F, 0x00, 0x00, 0x00,
      0x80, 0x32, 0x3C, 0x6B, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
      0x10, 0x00, 0x00, 0x00,
      0x00, 0x84, 0x3D, 0x6B, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
      0x0C, 0x00, 0x00, 0x00,
      0xF8, 0x94, 0xD6, 0x07,
      // first part: 1 record, no removal, 1 change at 0: key "AL", calls
      // +3 (zigzag 6), KB down +300 (zigzag 600: D8 04)
      0x01, 0x00, 0x01, 0x00, 0x43, 0x02, 'A', 'L', 0x06, 0xD8, 0x04,
      0x40, 0xD5, 0x09, 0x7B,
      // second part: 2 records, 2 changes: at 0 calls +2; at 1 key "BO",
      // calls +1
      0x02, 0x00, 0x02, 0x00, 0x01, 0x04, 0x00, 0x41, 0x02, 'B', 'O', 0x02,
      0x7A, 0x7E, 0x95, 0x8E,
      // third part: 1 record, 1 removal (none kept before it, 1 record
      // taken out), 1 change: at 0 calls +1
      0x01, 0x01, 0x01, 0x00, 0x01, 0x00, 0x01, 0x02, 0xEE, 0x30, 0x0A, 0x8B};

  // Al's 300 KB stay the same in the second snapshot, so that change carries the calls alone: flag
  // byte 01, then zigzag 4 for +2. In the third, Al's removal shifts Bo to record 0 before the
  // change is applied, so Bo's step from 1 to 2 is written at 0.
  const std::vector<std::vector<U>> snapshots = {
      {{"Al", {3, 300, 0, 0, 0, 0}}},
      {{"Al", {5, 300, 0, 0, 0, 0}}, calls("Bo", 1)},
      {calls("Bo", 2)}};
  HistoryBuilder builder(kShort);
  for (std::size_t i = 0; i < snapshots.size(); ++i) {
    const Bytes file = userFileOf(kShort, snapshots[i]);
    builder.addRecords(1799020800 + static_cast<std::int64_t>(i) * kDay, file.data(),
                       snapshots[i].size());
  }
  EXPECT_EQ(builder.bytes(), expected);

  // The program writes the same bytes when it adds each snapshot to the
  // ones before.
  Bytes file;
  // Each pass is a run of its own that starts from the bytes of the pass before, as nightly runs
  // do. The plan ranks no period, which must not alter what is written. The first pass reads
  // nothing and so begins the history.
  for (std::size_t i = 0; i < snapshots.size(); ++i) {
    HistoryRun run(kShort,
                   planFor(kShort, 0, false, 1799020800 + static_cast<std::int64_t>(i) * kDay));
    if (i > 0) {
      ASSERT_TRUE(run.read(file));
    }
    run.today(snapshots[i]);
    ASSERT_EQ(run.write(), History::WriteOutcome::Written);
    file = run.written();
  }
  EXPECT_EQ(file, expected);
}

TEST(HistoryBytes, APackIsItsRemovalsAndAPartOfNothingNew) {
  std::vector<U> board;
  for (std::uint32_t i = 0; i < 1000; ++i) {
    board.push_back(calls("User " + std::to_string(i), 100 + i));
  }
  std::vector<U> packed;
  // Leaves out records 5, 102, 199 and so on up to 975, which makes 11 of the 1000, each standing
  // alone. The 989 that remain keep their order and their counts, so the second snapshot differs
  // from the first by removals and nothing else.
  for (std::size_t i = 0; i < board.size(); ++i) {
    if (i % 97 != 5) packed.push_back(board[i]);
  }
  const Bytes one = historyOf(kShort, {{-2 * kDay, board}});
  const Bytes two = historyOf(kShort, {{-2 * kDay, board}, {-kDay, packed}});
  // 11 records taken out: the part's three counts, 11 removals of two or
  // three bytes and its check value; the directory's new entry.
  EXPECT_LE(two.size() - one.size(), kDirectoryEntrySize + 4 + 11 * 3 + 4);
  // The period begins a day before the oldest snapshot, so that snapshot serves as the baseline.
  // After the pack, user 500 of the new file sits at another record number than in the baseline; a
  // match by position instead of by name would give nearly everyone a false growth.
  HistoryRun run(kShort, planFor(kShort, 3 * kDay));
  ASSERT_TRUE(run.read(two));
  std::vector<U> today = packed;
  today[500].s[0] += 4;
  const std::vector<Statistics> growth = run.today(today);
  for (std::size_t i = 0; i < growth.size(); ++i) {
    ASSERT_EQ(growth[i], c(i == 500 ? 4 : 0)) << today[i].name;
  }
}

TEST(HistoryBytes, ARenameToANameFurtherOnIsNoPack) {
  std::vector<U> board;
  for (std::uint32_t i = 0; i < 200; ++i) board.push_back(calls("User " + std::to_string(i), i));
  // Record 150 gets the name first and record 10 gets it later, so record 10's new key equals one
  // found further on in the old snapshot. Taken for a pack, that would mean records 10 to 149 were
  // removed and had to be written again behind; the size check below rules this out.
  board[150].name = "Jo";
  std::vector<U> renamed = board;
  renamed[10].name = "Jo";
  const Bytes one = historyOf(kShort, {{-2 * kDay, board}});
  const Bytes two = historyOf(kShort, {{-2 * kDay, board}, {-kDay, renamed}});
  // One change that gives record 10 its new key: the part's counts (4
  // bytes), the change (5) and the check value; the directory's new entry.
  EXPECT_EQ(two.size() - one.size(), kDirectoryEntrySize + 4 + 5 + 4);
  HistoryRun run(kShort, planFor(kShort, 3 * kDay));
  ASSERT_TRUE(run.read(two));
  const std::vector<Statistics> growth = run.today(renamed);
  // In file order the first Jo is now record 10, which the baseline's
  // first Jo (150 calls) is matched with: a drop to 10 counts from zero.
  // The second Jo lies within the baseline's records: no growth.
  EXPECT_EQ(growth[10], c(10));
  EXPECT_EQ(growth[150], c(0));
}

TEST(HistoryBytes, CheckValueIsZipsCrc32) {
  const std::string text = "123456789";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  EXPECT_EQ(crc32(0, bytes, text.size()), 0xCBF43926u);
  // Feeding the first four bytes and then the other five, with the first result as the start
  // value, must equal one pass over the nine. This lets a check value be built up piece by piece
  // while a file is read or written.
  EXPECT_EQ(crc32(crc32(0, bytes, 4), bytes + 4, 5), 0xCBF43926u);
  EXPECT_EQ(crc32(0, bytes, 0), 0u);
}

TEST(HistoryBytes, VarintsAndZigzagAsTheFormatSays) {
  std::vector<std::uint8_t> out;
  appendVarint(out, 0);
  appendVarint(out, 127);
  appendVarint(out, 128);
  appendVarint(out, 0xFFFFFFFFu);
  // A varint holds seven bits in a byte, lowest first, with the top bit set when more follow. So
  // 128 becomes 80 01, and the greatest 32-bit value takes five bytes, the last holding the four
  // bits left over, 0F.
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0x00, 0x7F, 0x80, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,
                                             0x0F}));
  EXPECT_EQ(zigzag(0), 0u);
  EXPECT_EQ(zigzag(-1), 1u);
  EXPECT_EQ(zigzag(1), 2u);
  // Zigzag turns n into 2n, or into -2n - 1 when n is negative, so small changes of either sign
  // stay short. A 32-bit counter that falls from its greatest value to zero gives 8589934589,
  // which needs 33 bits; a 32-bit type anywhere on this path would spoil it.
  EXPECT_EQ(zigzag(-4294967295ll), 8589934589u);
  EXPECT_EQ(unzigzag(8589934589u), -4294967295ll);
  EXPECT_EQ(unzigzag(2), 1);
}

// ---------------------------------------------------------------------------
// The keys.

TEST(HistoryKeys, AreTheNameAsExcludeComparesItAndTheFirstCallDay) {
  // Blanks at both ends are dropped, the tab inside counts as a blank and letters become capitals.
  // The key's size is 11: one length byte and the ten characters of JOHN SMITH. A short record
  // adds no day to it.
  const Bytes lower = userRecord(kShort, calls(" john\tsmith ", 1));
  const HistoryKey key = historyKeyOf(lower.data(), kShort);
  EXPECT_EQ(key, makeHistoryKey("JOHN SMITH", kShort));
  EXPECT_EQ(key.size, 11);

  struct DateCase {
    const char* text;
    std::int32_t year;  // 0: unreadable
    unsigned month;
    unsigned day;
  };
  // Two-digit years from 80 up belong to the 1900s and those up to 79 to the 2000s, as the pair
  // 12-31-79 and 01-01-80 shows. A date needs two digits in each place, dashes between them and a
  // day that exists, so 02-29 is read for 2000 and refused for 2001.
  const DateCase dates[] = {
      {"01-05-95", 1995, 1, 5}, {"12-31-79", 2079, 12, 31}, {"01-01-80", 1980, 1, 1},
      {"02-29-00", 2000, 2, 29}, {"02-29-01", 0, 0, 0},     {"13-01-95", 0, 0, 0},
      {"00-10-95", 0, 0, 0},     {"1-5-95", 0, 0, 0},       {"01/05/95", 0, 0, 0},
      {"0a-05-95", 0, 0, 0},     {"", 0, 0, 0},             {"06-15-26", 2026, 6, 15},
  };
  for (const DateCase& c : dates) {
    SCOPED_TRACE(c.text);
    Bytes record = userRecord(kLong, calls("Jo", 1, c.text));
    // Days are counted from 1980-01-01, which lies 3652 days after 1970-01-01. So 01-01-80 is day
    // 0, 01-05-95 is 9135 - 3652 = 5483, and 12-31-79, read as 2079, is 36524, which still fits 16
    // bits.
    const std::uint16_t expected =
        c.year == 0 ? kUnreadableDay
                    : static_cast<std::uint16_t>(daysFromCivil(c.year, c.month, c.day) - 3652);
    EXPECT_EQ(firstCallDay(record.data()), expected);
    EXPECT_EQ(historyKeyOf(record.data(), kLong), makeHistoryKey("JO", kLong, expected));
  }
  // A length above 8 reads as 8; one below it cannot be a whole date.
  Bytes record = userRecord(kLong, calls("Jo", 1, "06-15-95"));
  // The eight characters behind the length byte remain a whole date here, so the two checks that
  // follow test the handling of the length byte alone.
  record[887] = 200;
  EXPECT_EQ(firstCallDay(record.data()), daysFromCivil(1995, 6, 15) - 3652);
  record[887] = 7;
  EXPECT_EQ(firstCallDay(record.data()), kUnreadableDay);
}

// ---------------------------------------------------------------------------
// Files that are not histories this run can use.

Bytes smallHistory(std::size_t size = kShort) {
  return historyOf(size, {{-3 * kDay, {calls("Al", 3), calls("Bo", 7)}},
                          {-2 * kDay, {calls("Al", 4), calls("Bo", 7), calls("Cy", 2)}}});
}

// Reads the file with a plan for the given record size and returns why it was refused. A file that
// is accepted fails the test here, whatever the caller goes on to compare.
HistoryFailure failureOf(const Bytes& file, std::size_t size = kShort) {
  HistoryRun run(size, planFor(size, 7 * kDay));
  EXPECT_FALSE(run.read(file));
  return run.history().failure();
}

// The found field carries the version number of an unknown version or the record size of another
// board type. For the other problems it is 0.
struct FailureCase {
  const char* name;
  Bytes file;
  HistoryProblem problem;
  std::uint32_t found;
};

// Changes one byte and leaves the check values as they were, so a change behind the name and
// version must be caught by one of them. The offset has to lie within the file.
Bytes withByte(Bytes file, std::size_t at, std::uint8_t value) {
  file[at] = value;
  return file;
}

Bytes cut(Bytes file, std::size_t length) {
  file.resize(length);
  return file;
}

Bytes appended(Bytes file) {
  file.push_back(0);
  return file;
}

// A header and directory with check values that hold, over parts that the
// test writes itself (a second one when given), so that only the parts'
// structure is wrong.
Bytes withPart(std::uint32_t records, std::vector<std::uint8_t> part,
               std::vector<std::uint8_t> second = {}) {
  std::vector<SnapshotEntry> entries;
  Bytes parts;
  // Walks over pointers to the two arguments, so the check value is appended in place and the
  // address tells the first part from the second. An empty part gets neither a directory entry nor
  // bytes.
  for (std::vector<std::uint8_t>* bytes : {&part, &second}) {
    if (bytes->empty()) continue;
    std::uint8_t check[4];
    putLittleEndian(check, crc32(0, bytes->data(), bytes->size()), 4);
    bytes->insert(bytes->end(), check, check + 4);
    // The caller chooses the first part's record count for the directory, so it can contradict the
    // part itself. For the second part it is that part's own first byte, which works while the
    // count is below 128 and so fits a one-byte varint.
    entries.push_back({kNow - kDay, bytes == &part ? records : (*bytes)[0],
                       static_cast<std::uint32_t>(bytes->size())});
    parts.insert(parts.end(), bytes->begin(), bytes->end());
  }
  Bytes file = encodeHistoryHead(158, entries);
  file.insert(file.end(), parts.begin(), parts.end());
  return file;
}

// The cases also fix the order of the checks. The name comes first: X cannot begin it, while
// BRIMLOW can and therefore counts as cut. The version comes before the header's check value and
// before the length, so a version 2 file cut to 20 bytes is still reported as version 2. Another
// record size is reported when the check value holds; a changed one is damage.
std::vector<FailureCase> failureCases() {
  const Bytes good = smallHistory();
  Bytes version2 = good;
  version2[16] = 2;
  // The hand-written parts begin with the counts of records, removals and changes. In
  // StatisticBelowZero, 1 0 1 0 41 0 1 means one record, no removal, one change, at record 0, with
  // a new key and calls, an empty name, and zigzag 1, which is -1 from zero. In
  // RemovalBeyondTheRecords the second part keeps none and takes out two records from a snapshot
  // of one.
  return {
      {"Empty", {}, HistoryProblem::Cut, 0},
      {"TextFile", bytesOf("Hello, SysOp.\r\n"), HistoryProblem::NotAHistory, 0},
      {"ShortForeign", bytesOf("BRIMLOW"), HistoryProblem::Cut, 0},
      {"OneByteForeign", bytesOf("X"), HistoryProblem::NotAHistory, 0},
      {"UserFile", userFileOf(kShort, {calls("Al", 3)}), HistoryProblem::NotAHistory, 0},
      {"NameAlone", cut(good, 16), HistoryProblem::Cut, 0},
      {"CutInTheHeader", cut(good, 27), HistoryProblem::Cut, 0},
      {"CutInTheDirectory", cut(good, 40), HistoryProblem::Cut, 0},
      {"CutInAPart", cut(good, good.size() - 10), HistoryProblem::Cut, 0},
      {"CutByOneByte", cut(good, good.size() - 1), HistoryProblem::Cut, 0},
      {"LongerThanItsParts", appended(good), HistoryProblem::Damaged, 0},
      {"Version2", version2, HistoryProblem::UnknownVersion, 2},
      {"Version2Alone", cut(version2, 20), HistoryProblem::UnknownVersion, 2},
      {"VersionZero", withByte(good, 16, 0), HistoryProblem::UnknownVersion, 0},
      {"OtherRecordSize", smallHistory(kLong), HistoryProblem::OtherRecordSize, 1016},
      {"RecordSizeUnknown", withByte(good, 18, 0x9F), HistoryProblem::Damaged, 0},
      {"HeaderChanged", withByte(good, 20, 3), HistoryProblem::Damaged, 0},
      {"DirectoryChanged", withByte(good, 30, 0x12), HistoryProblem::Damaged, 0},
      {"PartChanged", withByte(good, good.size() - 6, 0x55), HistoryProblem::Damaged, 0},
      {"CheckValueChanged", withByte(good, good.size() - 1, 0x00), HistoryProblem::Damaged, 0},
      // Parts whose check values hold but whose changes make no snapshot.
      {"NewRecordWithoutKey", withPart(1, {1, 0, 1, 0, 0x01, 2}), HistoryProblem::Damaged, 0},
      {"ChangeBeyondTheRecords", withPart(1, {1, 0, 1, 1, 0x41, 0, 2}),
       HistoryProblem::Damaged, 0},
      {"NewRecordMissing", withPart(2, {2, 0, 1, 0, 0x41, 0, 2}), HistoryProblem::Damaged, 0},
      {"ChangeOfNothing", withPart(1, {1, 0, 1, 0, 0x00}), HistoryProblem::Damaged, 0},
      {"UnknownBitOfAChange", withPart(1, {1, 0, 1, 0, 0xC1, 0, 2}), HistoryProblem::Damaged, 0},
      {"NameTooLong", withPart(1, {1, 0, 1, 0, 0x40, 36}), HistoryProblem::Damaged, 0},
      {"StatisticBelowZero", withPart(1, {1, 0, 1, 0, 0x41, 0, 1}), HistoryProblem::Damaged, 0},
      {"RecordsOtherThanTheDirectorys", withPart(1, {2, 0, 2, 0, 0x40, 0, 0, 0x40, 0}),
       HistoryProblem::Damaged, 0},
      {"BytesLeftInAPart", withPart(1, {1, 0, 1, 0, 0x40, 0, 9}), HistoryProblem::Damaged, 0},
      {"PartEndsInAChange", withPart(1, {1, 0, 1, 0, 0x41, 0}), HistoryProblem::Damaged, 0},
      {"OverlongVarint",
       withPart(1, {1, 0, 1, 0, 0x41, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}),
       HistoryProblem::Damaged, 0},
      {"RemovalFromAnEmptySnapshot", withPart(1, {1, 1, 1, 0, 1, 0, 0x40, 0}),
       HistoryProblem::Damaged, 0},
      {"RemovalBeyondTheRecords", withPart(1, {1, 0, 1, 0, 0x40, 0}, {1, 1, 0, 0, 2}),
       HistoryProblem::Damaged, 0},
      {"RemovalOfNoRecord", withPart(1, {1, 0, 1, 0, 0x40, 0}, {1, 1, 0, 0, 0}),
       HistoryProblem::Damaged, 0},
      {"MoreRemovalsThanRecords", withPart(1, {1, 0, 1, 0, 0x40, 0}, {0, 2, 0, 0, 1, 0, 1}),
       HistoryProblem::Damaged, 0},
  };
}

// GoogleTest finds this by argument lookup and prints the case's name for a parameter, instead of
// a dump of the object's bytes.
void PrintTo(const FailureCase& test, std::ostream* out) { *out << test.name; }

// The table runs as the suite Files/HistoryThatCannotBeRead, while the plain tests of the same
// name below form a suite without the prefix.
class HistoryThatCannotBeRead : public ::testing::TestWithParam<FailureCase> {};

TEST_P(HistoryThatCannotBeRead, SaysWhy) {
  const FailureCase& c = GetParam();
  // Reads with the plan of a 158-byte board, which is why the history of 1016-byte records in the
  // table is refused.
  const HistoryFailure failure = failureOf(c.file);
  EXPECT_EQ(failure.problem, c.problem);
  EXPECT_EQ(failure.found, c.found);
}

// The name of a case becomes part of the test's name, so it has to be unique in the table and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, HistoryThatCannotBeRead, ::testing::ValuesIn(failureCases()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(HistoryThatCannotBeRead, AnyChangedByteIsFound) {
  const Bytes good = smallHistory(kLong);
  for (std::size_t at = 0; at < good.size(); ++at) {
    // None of the three masks is zero, so the byte differs in each round. They flip the lowest
    // bit, the highest bit, or the whole byte.
    for (const int flip : {0x01, 0x80, 0xFF}) {
      Bytes changed = good;
      changed[at] = static_cast<std::uint8_t>(changed[at] ^ flip);
      const HistoryFailure failure = failureOf(changed, kLong);
      // Bytes 0 to 15 are the name and 16 to 17 the version. From byte 18 on the answer must be
      // damage, even where the record size, the snapshot count or a part length has grown: the
      // check value is to be tested before such a number is believed, or the file would be called
      // cut or of another board.
      const HistoryProblem expected = at < 16   ? HistoryProblem::NotAHistory
                                      : at < 18 ? HistoryProblem::UnknownVersion
                                                : HistoryProblem::Damaged;
      ASSERT_EQ(failure.problem, expected) << "byte " << at << " changed by " << flip;
    }
  }
}

TEST(HistoryThatCannotBeRead, AReadTheHostFailsIsAReadFailure) {
  // Fails the first, second and third read in turn. The check on faultsInjected proves that the
  // file took that many reads, since otherwise a round could pass without a fault having happened.
  for (int call = 1; call <= 3; ++call) {
    SCOPED_TRACE(call);
    HistoryRun run(kShort, planFor(kShort, 7 * kDay));
    EXPECT_FALSE(run.read(smallHistory(), call));
    EXPECT_EQ(run.history().failure().problem, HistoryProblem::ReadFailed);
    EXPECT_GE(run.files().faultsInjected(), 1);
  }
}

TEST(HistoryThatCannotBeRead, ReasonsAsTheNoteShowsThem) {
  // The second argument is the record size of the board at hand; it appears in the text about
  // another record size and does not alter the others.
  EXPECT_EQ(describeHistoryFailure({HistoryProblem::NotAHistory, 0}, kShort),
            "not a Brimlow history");
  EXPECT_EQ(describeHistoryFailure({HistoryProblem::UnknownVersion, 2}, kShort),
            "a history of format version 2, which this release does not know");
  EXPECT_EQ(describeHistoryFailure({HistoryProblem::OtherRecordSize, 1016}, kShort),
            "a history of 1016-byte records, not of 158-byte ones");
  EXPECT_EQ(describeHistoryFailure({HistoryProblem::OtherRecordSize, 158}, kLong),
            "a history of 158-byte records, not of 1016-byte ones");
  EXPECT_EQ(describeHistoryFailure({HistoryProblem::Cut, 0}, kShort), "cut short");
  EXPECT_EQ(describeHistoryFailure({HistoryProblem::Damaged, 0}, kShort), "damaged");
  EXPECT_EQ(describeHistoryFailure({HistoryProblem::ReadFailed, 0}, kShort),
            "the host could not read it");
}

// ---------------------------------------------------------------------------
// Growth.

struct GrowthCase {
  const char* name;
  std::size_t size;
  std::int64_t startBefore;  // the period's start, before the run
  std::vector<Snap> snaps;
  std::vector<U> today;
  std::vector<Statistics> growth;  // of each of today's users
};

// The period starts a week before the run, on 2026-12-30 at 12:00 UTC:
// first calls on 12-30-26 lie within it, those of 12-29-26 before it.
const std::int64_t kWeek = 7 * kDay;

// The reused-record cases turn on one day. Bo takes over record 1 of a two-record baseline and is
// first seen with 6 calls, then has 9 today. With a first call on 12-30-26 Bo is new in the period
// and grows by 9. With 12-29-26, or a date that cannot be read, the 6 calls are only a starting
// point and the growth is 3.
std::vector<GrowthCase> growthCases() {
  // Growth is the sum of the steps between snapshots, and a drop counts the new value from zero.
  // AboveSixteenBitsOnAShortBoard adds 60000 + 5000 + 3000 + 57000 + 5000 = 130000.
  // GrowthStopsAt32Bits would reach 8000000000 and is held at 4294967295. In
  // ADuplicateNameShufflesOccurrences the first Jo goes 10, 21, 1, 2, giving 11 + 1 + 1 = 13; the
  // second goes 20, is absent, then 22, 23, giving 3.
  return {
      {"FromTheBaselineOn", kShort, kWeek,
       {{-10 * kDay, {calls("Al", 5)}}, {-8 * kDay, {calls("Al", 7)}},
        {-3 * kDay, {calls("Al", 9)}}, {-1 * kDay, {calls("Al", 12)}}},
       {calls("Al", 15)}, {c(8)}},
      {"BaselineTakenAtTheStartItself", kShort, kWeek,
       {{-8 * kDay, {calls("Al", 1)}}, {-kWeek, {calls("Al", 7)}},
        {-kWeek + 1, {calls("Al", 8)}}},
       {calls("Al", 10)}, {c(3)}},
      {"EverySnapshotAfterTheBaselineCounts", kShort, kWeek,
       {{-8 * kDay, {{"Al", {1, 10, 20, 30, 40, 50}}}},
        {-2 * kDay, {{"Al", {3, 15, 20, 30, 41, 50}}}}},
       {{"Al", {4, 15, 22, 35, 41, 51}}}, {{3, 5, 2, 5, 1, 1}}},
      {"AResetCountsFromZero", kShort, kWeek,
       {{-8 * kDay, {calls("Al", 100)}}, {-3 * kDay, {calls("Al", 5)}},
        {-1 * kDay, {calls("Al", 8)}}},
       {calls("Al", 10)}, {c(10)}},
      {"AResetTodayCountsFromZero", kShort, kWeek,
       {{-8 * kDay, {calls("Al", 100)}}, {-1 * kDay, {calls("Al", 120)}}},
       {calls("Al", 3)}, {c(23)}},
      {"ASixteenBitWrap", kShort, kWeek,
       {{-8 * kDay, {calls("Al", 65530)}}, {-2 * kDay, {calls("Al", 4)}}},
       {calls("Al", 10)}, {c(10)}},
      {"AboveSixteenBitsOnAShortBoard", kShort, kWeek,
       {{-8 * kDay, {calls("Al", 0)}}, {-6 * kDay, {calls("Al", 60000)}},
        {-5 * kDay, {calls("Al", 65000)}}, {-4 * kDay, {calls("Al", 3000)}},
        {-2 * kDay, {calls("Al", 60000)}}},
       {calls("Al", 65000)}, {c(130000)}},
      {"AboveSixteenBitsOnALongBoard", kLong, kWeek,
       {{-8 * kDay, {{"Al", {1000, 5, 0, 0, 0, 0}}}}},
       {{"Al", {201000, 4000000005u, 0, 0, 0, 0}}}, {{200000, 4000000000u, 0, 0, 0, 0}}},
      {"GrowthStopsAt32Bits", kLong, kWeek,
       {{-8 * kDay, {calls("Al", 0)}}, {-3 * kDay, {calls("Al", 4000000000u)}},
        {-2 * kDay, {calls("Al", 0)}}},
       {calls("Al", 4000000000u)}, {c(4294967295u)}},
      {"ANewUserAppendedCountsFromZero", kShort, kWeek,
       {{-8 * kDay, {calls("Al", 5)}}, {-2 * kDay, {calls("Al", 6), calls("Bo", 3)}}},
       {calls("Al", 7), calls("Bo", 5)}, {c(2), c(5)}},
      {"ANewUserOfTodayCountsFromZero", kShort, kWeek,
       {{-8 * kDay, {calls("Al", 5)}}, {-2 * kDay, {calls("Al", 6)}}},
       {calls("Al", 7), calls("Bo", 4)}, {c(2), c(4)}},
      {"ARenamedUserCountsFromItsFirstSnapshot", kShort, kWeek,
       {{-8 * kDay, {calls("Al", 10), calls("Bo", 1)}},
        {-2 * kDay, {calls("Alan", 12), calls("Bo", 1)}}},
       {calls("Alan", 15), calls("Bo", 2)}, {c(3), c(1)}},
      {"ARenamedUserOfTodayHasNoGrowth", kShort, kWeek,
       {{-8 * kDay, {calls("Al", 10)}}}, {calls("Alan", 15)}, {c(0)}},
      {"ANameInOtherLettersAndBlanksIsTheSameUser", kShort, kWeek,
       {{-8 * kDay, {calls("john smith", 10)}}}, {calls("  JOHN SMITH", 15)}, {c(5)}},
      {"AUserOfAReusedRecordWhoFirstCalledWithinThePeriod", kLong, kWeek,
       {{-8 * kDay, {calls("Al", 5), calls("Gone", 40, "02-01-94")}},
        {-2 * kDay, {calls("Al", 6), calls("Bo", 6, "12-30-26")}}},
       {calls("Al", 7), calls("Bo", 9, "12-30-26")}, {c(2), c(9)}},
      {"AUserOfAReusedRecordWhoFirstCalledBefore", kLong, kWeek,
       {{-8 * kDay, {calls("Al", 5), calls("Gone", 40, "02-01-94")}},
        {-2 * kDay, {calls("Al", 6), calls("Bo", 6, "12-29-26")}}},
       {calls("Al", 7), calls("Bo", 9, "12-29-26")}, {c(2), c(3)}},
      {"AFirstCallThatCannotBeReadLiesOutsideThePeriod", kLong, kWeek,
       {{-8 * kDay, {calls("Al", 5), calls("Gone", 40)}},
        {-2 * kDay, {calls("Al", 6), calls("Bo", 6, "1-1-27")}}},
       {calls("Al", 7), calls("Bo", 9, "1-1-27")}, {c(2), c(3)}},
      {"ANewUserOfAnOldNameByTheFirstCall", kLong, kWeek,
       {{-8 * kDay, {calls("Jo", 500, "03-04-95")}}},
       {calls("Jo", 4, "01-05-27")}, {c(4)}},
      {"ANewUserOfTodayInAReusedRecordByTheFirstCall", kLong, kWeek,
       {{-8 * kDay, {calls("Al", 5), calls("Gone", 40)}}},
       {calls("Al", 7), calls("Bo", 9, "01-06-27")}, {c(2), c(9)}},
      {"APackedFileWhoseRecordsMoved", kShort, kWeek,
       {{-8 * kDay, {calls("Al", 1), calls("Del", 0), calls("Bo", 5), calls("Cy", 7)}},
        {-2 * kDay, {calls("Al", 2), calls("Bo", 6), calls("Cy", 9)}}},
       {calls("Al", 3), calls("Bo", 8), calls("Cy", 9)}, {c(2), c(3), c(2)}},
      // A pack and a new user on one night: the new user's record lies
      // within the baseline's number of records, so only a first-call
      // date could tell them new.
      {"APackedFileTodayWithANewUserWithinTheOldLength", kShort, kWeek,
       {{-8 * kDay, {calls("Al", 1), calls("Del", 0), calls("Bo", 5)}}},
       {calls("Al", 3), calls("Bo", 8), calls("Cy", 2)}, {c(2), c(3), c(0)}},
      {"APackedFileTodayWithANewUserBeyondTheOldLength", kShort, kWeek,
       {{-8 * kDay, {calls("Al", 1), calls("Del", 0), calls("Bo", 5)}}},
       {calls("Al", 3), calls("Bo", 8), calls("Cy", 2), calls("Di", 6)},
       {c(2), c(3), c(0), c(6)}},
      {"TwoUsersOfOneNameInFileOrder", kShort, kWeek,
       {{-8 * kDay, {calls("John", 10), calls("X", 1), calls("John", 20)}}},
       {calls("John", 12), calls("X", 1), calls("John", 25)}, {c(2), c(0), c(5)}},
      {"TheFirstOfTwoOfOneNameGone", kShort, kWeek,
       {{-8 * kDay, {calls("John", 10), calls("X", 1), calls("John", 20)}}},
       {calls("X", 1), calls("John", 25)}, {c(0), c(15)}},
      // Packed away two nights ago: the second Jo is the first since then,
      // and grew from 10 to 15, then dropped to 12.
      {"TheFirstOfTwoOfOneNamePackedAway", kShort, kWeek,
       {{-8 * kDay, {calls("Jo", 10), calls("X", 1), calls("Jo", 20)}},
        {-2 * kDay, {calls("X", 1), calls("Jo", 15)}}},
       {calls("X", 1), calls("Jo", 12)}, {c(0), c(17)}},
      {"ASecondUserOfAName", kShort, kWeek,
       {{-8 * kDay, {calls("John", 10), calls("X", 1)}}},
       {calls("John", 12), calls("X", 1), calls("John", 3)}, {c(2), c(0), c(3)}},
      {"ADeletedUsersRecordGone", kShort, kWeek,
       {{-8 * kDay, {calls("Al", 10), calls("Bo", 5), calls("Cy", 4)}},
        {-2 * kDay, {calls("Al", 11), calls("Cy", 4)}}},
       {calls("Al", 12), calls("Cy", 6)}, {c(2), c(2)}},
      {"AUserGoneAndBack", kShort, kWeek,
       {{-8 * kDay, {calls("Al", 10)}}, {-4 * kDay, {calls("Zed", 10)}},
        {-2 * kDay, {calls("Al", 15)}}},
       {calls("Al", 16)}, {c(6)}},
      {"ADuplicateNameShufflesOccurrences", kShort, kWeek,
       {{-8 * kDay, {calls("Jo", 10), calls("Al", 3), calls("Jo", 20)}},
        {-3 * kDay, {calls("Ed", 11), calls("Al", 4), calls("Jo", 21)}},
        {-2 * kDay, {calls("Ed", 12), calls("Jo", 1), calls("Jo", 22)}}},
       {calls("Ed", 13), calls("Jo", 2), calls("Jo", 23)}, {c(2), c(13), c(3)}},
      {"AHistoryYoungerThanThePeriod", kShort, kWeek,
       {{-2 * kDay, {calls("Al", 5)}}, {-1 * kDay, {calls("Al", 7), calls("Bo", 1)}}},
       {calls("Al", 9), calls("Bo", 3)}, {c(4), c(3)}},
      {"AFutureSnapshotIsLeftOut", kShort, kWeek,
       {{-8 * kDay, {calls("Al", 10)}}, {2 * kDay, {calls("Al", 1000)}}},
       {calls("Al", 15)}, {c(5)}},
      {"AFutureSnapshotBetweenOthersIsLeftOut", kShort, kWeek,
       {{-8 * kDay, {calls("Al", 10), calls("Bo", 1)}},
        {30 * kDay, {calls("Al", 1000), calls("Xy", 500)}},
        {-1 * kDay, {calls("Al", 12), calls("Bo", 4)}}},
       {calls("Al", 15), calls("Bo", 5)}, {c(5), c(4)}},
      {"OnlyFutureSnapshots", kShort, kWeek,
       {{3 * kDay, {calls("Al", 10)}}}, {calls("Al", 15)}, {c(0)}},
  };
}

void PrintTo(const GrowthCase& test, std::ostream* out) { *out << test.name; }

class Growth : public ::testing::TestWithParam<GrowthCase> {};

// Runs one case through reading, growth and writing. The file written is checked as well, so the
// same table covers how snapshots are added after renames, packs and future dates.
TEST_P(Growth, OverThePeriod) {
  const GrowthCase& test = GetParam();
  HistoryRun run(test.size, planFor(test.size, test.startBefore));
  ASSERT_TRUE(run.read(historyOf(test.size, test.snaps)));
  const std::vector<Statistics> growth = run.today(test.today);
  ASSERT_EQ(growth.size(), test.growth.size());
  for (std::size_t i = 0; i < growth.size(); ++i) {
    EXPECT_EQ(growth[i], test.growth[i])
        << test.today[i].name << " grew by " << describe(growth[i]);
  }
  // What is written is the history with today's snapshot added.
  ASSERT_EQ(run.write(), History::WriteOutcome::Written);
  // No snapshot in the table is 400 days old, so none is folded. Today's snapshot goes last even
  // behind one dated after the run, because the order is that of the file and not of the dates.
  std::vector<Snap> all = test.snaps;
  all.push_back({0, test.today});
  EXPECT_EQ(run.written(), historyOf(test.size, all));
}

INSTANTIATE_TEST_SUITE_P(Users, Growth, ::testing::ValuesIn(growthCases()),
                         [](const auto& param) { return std::string(param.param.name); });

// Runs at the turn of a week and of a month, in Berlin time, with a
// snapshot at 23:00 of each night, and a user who calls once between two
// snapshots: at 00:00 the new period has just begun and counts since the
// snapshot before midnight; at 23:59 the old one still runs.
struct TurnCase {
  const char* name;
  Period period;
  std::int64_t now;     // UTC
  std::uint32_t calls;  // the user's growth
};

constexpr std::int64_t kMonday = 1799017200;    // 2027-01-04 00:00 CET
constexpr std::int64_t kFebruary = 1801436400;  // 2027-02-01 00:00 CET

// On Sunday at 23:59 the week's baseline is the snapshot of the Sunday before at 23:00. Seven
// calls lie between it and the latest snapshot and one more comes today, which makes 8. January
// gives 31 + 1 = 32 in the same way, and a minute later the count falls back to 1.
const TurnCase kTurns[] = {
    {"MondayAt0000", {Period::Kind::Week, 0}, kMonday, 1},
    {"SundayAt2359", {Period::Kind::Week, 0}, kMonday - 60, 8},
    {"FirstAt0000", {Period::Kind::Month, 0}, kFebruary, 1},
    {"LastDayAt2359", {Period::Kind::Month, 0}, kFebruary - 60, 32},
};

TEST(GrowthAtTheTurn, OfAWeekAndOfAMonth) {
  for (const TurnCase& turn : kTurns) {
    SCOPED_TRACE(turn.name);
    FakeClock clock = centralEuropeanClock(turn.now, 2026, 2027);
    HistoryPlan plan = planFor(kShort, 0, true, turn.now);
    // Replaces the start that planFor worked out from UTC days with the one the program finds from
    // the clock's local time.
    ASSERT_TRUE(periodStart(turn.period, turn.now, clock, plan.start));
    // 23:00 CET is 22:00 UTC; the last snapshot is the last night's.
    const std::int64_t first23 = kMonday - 3600;
    // Rounds down to a whole number of days after the Sunday at 23:00. For kFebruary the distance
    // is 28 days and one hour, so the last snapshot is that of January 31 at 23:00. The turns lie
    // at least 59 minutes after first23, so the difference is not negative.
    const std::int64_t last = first23 + (turn.now - first23) / kDay * kDay;
    HistoryBuilder builder(kShort);
    std::uint16_t count = 0;
    // Forty nights reach further back than a whole month, so a snapshot from before the period is
    // there in all four turns. The nights lie within winter time, which lets steps of 86400
    // seconds stay at 23:00 local time.
    for (std::int64_t night = last - 40 * kDay; night <= last; night += kDay) {
      const Bytes file = userFileOf(kShort, {calls("Al", ++count)});
      builder.addRecords(night, file.data(), 1);
    }
    HistoryRun run(kShort, plan);
    ASSERT_TRUE(run.read(builder.bytes()));
    EXPECT_FALSE(run.history().reachesBackOnly());
    // One more call since the last snapshot, so today's total is one above the count stored there.
    EXPECT_EQ(run.today({calls("Al", ++count)}), (std::vector<Statistics>{c(turn.calls)}));
  }
}

TEST(GrowthNotes, TellWhatTheHistoryHolds) {
  {
    // No snapshot is as old as the period's start, so the first one not dated after the run
    // becomes the baseline and the history is said to reach back only so far. The future dates
    // come in file order, though one stands between two past snapshots, and they still count among
    // the four.
    HistoryRun run(kShort, planFor(kShort, kWeek));
    ASSERT_TRUE(run.read(historyOf(kShort, {{-2 * kDay, {calls("Al", 5)}},
                                            {3 * kDay, {calls("Al", 7)}},
                                            {-1 * kDay, {calls("Al", 7)}},
                                            {9 * kDay, {calls("Al", 7)}}})));
    EXPECT_TRUE(run.history().hasBaseline());
    EXPECT_TRUE(run.history().reachesBackOnly());
    EXPECT_EQ(run.history().baselineDate(), kNow - 2 * kDay);
    EXPECT_EQ(run.history().futureDates(),
              (std::vector<std::int64_t>{kNow + 3 * kDay, kNow + 9 * kDay}));
    EXPECT_EQ(run.history().snapshotCount(), 4u);
  }
  {
    HistoryRun run(kShort, planFor(kShort, kWeek));
    ASSERT_TRUE(run.read(historyOf(kShort, {{-9 * kDay, {calls("Al", 5)}}})));
    EXPECT_TRUE(run.history().hasBaseline());
    EXPECT_FALSE(run.history().reachesBackOnly());
    EXPECT_TRUE(run.history().futureDates().empty());
  }
  {
    HistoryRun run(kShort, planFor(kShort, kWeek));
    // One second after the run is already the future. With nothing else in the file there is no
    // baseline, although the history was read without a failure.
    ASSERT_TRUE(run.read(historyOf(kShort, {{1, {calls("Al", 5)}}})));
    EXPECT_FALSE(run.history().hasBaseline());
    EXPECT_EQ(run.history().futureDates(), (std::vector<std::int64_t>{kNow + 1}));
  }
}

TEST(GrowthNotes, AsTheConsoleShowsThem) {
  // Local time one hour ahead of UTC: a snapshot taken at 23:30 UTC is
  // dated the next day.
  FakeClock clock(kNow, 3600);
  using Notes = std::vector<std::string>;
  {
    HistoryRun run(kShort, planFor(kShort, kWeek));
    // The first flag tells whether a history was there to read and the second whether growth is
    // ranked. Without ranking, the words about ranking nobody are dropped.
    EXPECT_EQ(historyNotes(run.history(), "BRIMLOW.HIS", false, true, clock),
              (Notes{"BRIMLOW.HIS: no history yet; this run starts it and ranks nobody."}));
    EXPECT_EQ(historyNotes(run.history(), "B.HIS", false, false, clock),
              (Notes{"B.HIS: no history yet; this run starts it."}));
  }
  {
    HistoryRun run(kShort, planFor(kShort, kWeek));
    // The offset leads to 2027-01-04 23:30 UTC, which the clock's hour turns into 00:30 on
    // 2027-01-05. A date taken from UTC would show the day before.
    ASSERT_TRUE(run.read(historyOf(kShort, {{-kDay - 12 * 3600 - 1800, {calls("Al", 5)}},
                                            {3 * kDay, {calls("Al", 7)}}})));
    EXPECT_EQ(historyNotes(run.history(), "BRIMLOW.HIS", true, true, clock),
              (Notes{"BRIMLOW.HIS: the history reaches back to 2027-01-05 only.",
                     "BRIMLOW.HIS: a snapshot is dated 2027-01-09, after this run; it is "
                     "kept and left out of the growth."}));
  }
  {
    // Without a ranked period the note says the future snapshots are kept and nothing about
    // growth. Two of them share one line that names the first date.
    HistoryRun run(kShort, planFor(kShort, kWeek, false));
    ASSERT_TRUE(run.read(historyOf(kShort, {{-9 * kDay, {calls("Al", 5)}},
                                            {3 * kDay, {calls("Al", 7)}},
                                            {40 * kDay, {calls("Al", 7)}}})));
    EXPECT_EQ(historyNotes(run.history(), "H", true, false, clock),
              (Notes{"H: 2 snapshots are dated after this run, the first 2027-01-09; they "
                     "are kept."}));
  }
  {
    HistoryRun run(kShort, planFor(kShort, kWeek));
    ASSERT_TRUE(run.read(historyOf(kShort, {{-9 * kDay, {calls("Al", 5)}}})));
    EXPECT_TRUE(historyNotes(run.history(), "H", true, true, clock).empty());
  }
}

TEST(GrowthNotes, TheFirstRunRanksNobodyAndStartsTheHistory) {
  // With no baseline the growth is zero for both users. This differs from a user appended after a
  // baseline, who counts from zero: here nothing tells old users from new ones.
  HistoryRun run(kLong, planFor(kLong, kWeek));
  EXPECT_FALSE(run.history().hasBaseline());
  EXPECT_EQ(run.history().snapshotCount(), 0u);
  EXPECT_EQ(run.today({calls("Al", 5), calls("Bo", 1)}), (std::vector<Statistics>{c(0), c(0)}));
  ASSERT_EQ(run.write(), History::WriteOutcome::Written);
  EXPECT_EQ(run.written(), historyOf(kLong, {{0, {calls("Al", 5), calls("Bo", 1)}}}));
}

TEST(GrowthNotes, WithoutAPeriodTheTotalsStand) {
  HistoryRun run(kShort, planFor(kShort, kWeek, false));
  ASSERT_TRUE(run.read(historyOf(kShort, {{-9 * kDay, {calls("Al", 5)}}})));
  EXPECT_EQ(run.today({calls("Al", 9)}), (std::vector<Statistics>{c(9)}));
  // applyGrowth must leave the record as it is when no period is ranked, so the totals are what
  // gets ranked.
  UserRecord user;
  user.calls = 9;
  run.history().applyGrowth(0, user);
  EXPECT_EQ(user.calls, 9u);
  ASSERT_EQ(run.write(), History::WriteOutcome::Written);
  EXPECT_EQ(run.written(),
            historyOf(kShort, {{-9 * kDay, {calls("Al", 5)}}, {0, {calls("Al", 9)}}}));
}

TEST(GrowthNotes, ApplyGrowthPutsItInPlaceOfTheStatistics) {
  HistoryRun run(kLong, planFor(kLong, kWeek));
  ASSERT_TRUE(run.read(historyOf(kLong, {{-8 * kDay, {{"Al", {1, 2, 3, 4, 5, 6}}}}})));
  // The result is not needed, but the call is: applyGrowth works from what today's records left in
  // the history and looks it up by record index. Bo, at index 1 of a baseline with one record,
  // lies beyond it and counts from zero.
  run.today({{"Al", {11, 22, 33, 44, 55, 66}}, {"Bo", {1, 1, 1, 1, 1, 1}}});
  UserRecord al = decodeUserRecord(userRecord(kLong, {"Al", {11, 22, 33, 44, 55, 66}}).data(),
                                   kRa2Layout);
  run.history().applyGrowth(0, al);
  EXPECT_EQ(al.calls, 10u);
  EXPECT_EQ(al.downloadK, 20u);
  EXPECT_EQ(al.uploadK, 30u);
  EXPECT_EQ(al.messagesPosted, 40u);
  EXPECT_EQ(al.filesDownloaded, 50u);
  EXPECT_EQ(al.filesUploaded, 60u);
  // The name is checked to show that the statistics alone are replaced.
  EXPECT_EQ(al.name[0], 'A');
  UserRecord bo = decodeUserRecord(userRecord(kLong, {"Bo", {1, 1, 1, 1, 1, 1}}).data(),
                                   kRa2Layout);
  run.history().applyGrowth(1, bo);
  EXPECT_EQ(bo.calls, 1u);
  EXPECT_EQ(bo.filesUploaded, 1u);
}

// The growth against a reckoning of the rules alone, snapshot by snapshot,
// over boards whose users come and go, are renamed to each other's names,
// reset their counters and are packed, night after night.

struct Reckoned {
  std::map<std::pair<std::string, int>, std::pair<std::size_t, Statistics>> byUser;
};

// The users of a snapshot by key and occurrence: (name, n) is the n-th
// record of the name, with its position and statistics.
Reckoned reckon(const std::vector<U>& users) {
  Reckoned out;
  std::map<std::string, int> seen;
  for (std::size_t p = 0; p < users.size(); ++p) {
    const HistoryKey key = historyKeyOf(userRecord(kShort, users[p]).data(), kShort);
    const std::string name(key.bytes.begin() + 1, key.bytes.begin() + key.size);
    out.byUser[{name, seen[name]++}] = {p, users[p].s};
  }
  return out;
}

// Works out the growth by comparing whole snapshots, without the program's encoding of changes, as
// a second opinion on it. The dates in snaps are offsets from the run and start is the period's
// length in seconds. Short records have no first-call day, so that rule is absent here.
std::vector<Statistics> reckonGrowth(const std::vector<Snap>& snaps, const std::vector<U>& today,
                                     std::int64_t start) {
  std::vector<Reckoned> chain;
  std::size_t baseline = snaps.size();
  for (std::size_t i = 0; i < snaps.size(); ++i) {
    // The loop goes on after a match, so the last snapshot in file order that is as old as the
    // period's start wins. With snapshots at -8 and -3 days and a start of 7 days, it is the one
    // at -8.
    if (snaps[i].date <= 0 && snaps[i].date <= -start) baseline = i;
  }
  if (baseline == snaps.size()) {
    // No snapshot is old enough, so the first one that is not dated after the run is taken
    // instead.
    for (std::size_t i = 0; i < snaps.size() && baseline == snaps.size(); ++i) {
      if (snaps[i].date <= 0) baseline = i;
    }
  }
  // With snapshots from the future alone there is nothing to compare with, and nobody has grown.
  if (baseline == snaps.size()) return std::vector<Statistics>(today.size());
  for (std::size_t i = baseline; i < snaps.size(); ++i) {
    if (snaps[i].date <= 0) chain.push_back(reckon(snaps[i].users));
  }
  chain.push_back(reckon(today));
  const std::size_t baselineRecords = snaps[baseline].users.size();
  std::vector<Statistics> growth(today.size());
  for (const auto& [who, where] : chain.back().byUser) {
    Statistics sum{};
    bool seen = false;
    Statistics last{};
    const auto first = chain.front().byUser.find(who);
    if (first != chain.front().byUser.end()) {
      seen = true;
      last = first->second.second;
    }
    for (std::size_t k = 1; k < chain.size(); ++k) {
      const auto held = chain[k].byUser.find(who);
      // A user absent from a snapshot keeps the last statistics seen. With 10 calls, a night away
      // and 15 on return, the growth is 5 and not 15.
      if (held == chain[k].byUser.end()) continue;
      const Statistics& now = held->second.second;
      if (!seen) {
        seen = true;
        // A user first met after the baseline counts from zero if the record lies beyond the
        // baseline's number of records, since it was appended. Within that number it may be an old
        // user renamed, so the first sight is a starting point and adds nothing.
        last = held->second.first >= baselineRecords ? Statistics{} : now;
      }
      for (std::size_t i = 0; i < kStatisticCount; ++i) {
        // A value below the one before means a reset, and the new value is the growth since then:
        // from 100 to 5 adds 5. The six statistics are judged one by one, so a reset of one leaves
        // the others alone.
        sum[i] += now[i] >= last[i] ? now[i] - last[i] : now[i];
      }
      last = now;
    }
    growth[where.first] = sum;
  }
  return growth;
}

TEST(GrowthReckoned, MatchesTheRulesOverShiftingBoards) {
  // The fixed seed makes a failing round repeatable; the trace below names its number.
  std::mt19937 dice(20270106);
  const auto roll = [&](std::uint32_t n) { return static_cast<std::uint32_t>(dice() % n); };
  // Eight spellings for six keys, so boards hold users of equal names often, which is where
  // matching by occurrence matters.
  const char* names[] = {"Al", "Bo", "Cy", "Di", "Ed", "al", "Jo", "Jo "};
  for (int round = 0; round < 1000; ++round) {
    std::vector<U> board;
    for (std::uint32_t i = roll(6) + 1; i > 0; --i) board.push_back(calls(names[roll(8)], roll(50)));
    std::vector<Snap> snaps;
    const int nights = static_cast<int>(roll(14)) + 1;
    // Counts down, so the oldest night is built first and the snapshots stand in the order a board
    // would have written them.
    for (int night = nights; night >= 1; --night) {
      // A night's doings.
      for (std::uint32_t step = roll(5); step > 0; --step) {
        const std::uint32_t what = roll(10);
        // An empty board is given a user at once, since the other branches pick a record by a
        // remainder of the board's size, which must not be zero.
        if (board.empty() || what < 2) {
          board.push_back(calls(names[roll(8)], roll(30)));
        } else if (what < 3) {
          board.erase(board.begin() +
                      static_cast<std::ptrdiff_t>(roll(static_cast<std::uint32_t>(board.size()))));
        } else if (what < 4) {
          board[roll(static_cast<std::uint32_t>(board.size()))].name = names[roll(8)];
        } else if (what < 5) {
          board[roll(static_cast<std::uint32_t>(board.size()))].s[0] = roll(5);
        } else {
          U& u = board[roll(static_cast<std::uint32_t>(board.size()))];
          // The cap keeps the total within the 16 bits of a short record; beyond it the record and
          // the reckoning would hold different values.
          u.s[0] = std::min<std::uint32_t>(u.s[0] + roll(20), 65535);
        }
      }
      // About one night in twelve is dated 1 to 20 days after the run but keeps its place in the
      // file, so future snapshots turn up between past ones.
      const std::int64_t date = roll(12) == 0 ? (roll(20) + 1) * kDay : -night * kDay;
      snaps.push_back({date, board});
    }
    std::vector<U> today = board;
    if (!today.empty()) today[roll(static_cast<std::uint32_t>(today.size()))].s[0] += 7;
    // Starts lie 1 to 10 days back and histories run over 1 to 14 nights, so rounds occur both
    // with a baseline before the start and with a history younger than the period.
    const std::int64_t start = (roll(10) + 1) * kDay;
    SCOPED_TRACE("round " + std::to_string(round));
    HistoryRun run(kShort, planFor(kShort, start));
    ASSERT_TRUE(run.read(historyOf(kShort, snaps)));
    ASSERT_EQ(run.today(today), reckonGrowth(snaps, today, start));
  }
}

// ---------------------------------------------------------------------------
// Writing.

TEST(HistoryWriting, KeepsFourHundredDaysAndFoldsTheOlderSnapshots) {
  const std::vector<Snap> snaps = {
      {-500 * kDay, {calls("Al", 1), calls("Bo", 1)}},
      {-450 * kDay, {calls("Al", 2), calls("Bo", 1), calls("Cy", 4)}},
      {-401 * kDay, {calls("Al", 3), calls("Cy", 5)}},
      {-399 * kDay, {calls("Al", 4), calls("Cy", 5)}},
      {-1 * kDay, {calls("Al", 5), calls("Cy", 6)}},
      {5 * kDay, {calls("Al", 9), calls("Cy", 9)}},
  };
  HistoryRun run(kShort, planFor(kShort, 366 * kDay));
  ASSERT_TRUE(run.read(historyOf(kShort, snaps)));
  // The baseline is the snapshot of 399 days before, the last one at least 366 days old. Al goes
  // 4, 5, 7 and Cy 5, 6, 8, so both grow by 3, and the snapshot dated five days ahead adds
  // nothing.
  EXPECT_EQ(run.today({calls("Al", 7), calls("Cy", 8)}), (std::vector<Statistics>{c(3), c(3)}));
  ASSERT_EQ(run.write(), History::WriteOutcome::Written);
  // The snapshot of 401 days before is the first one kept, written whole;
  // the one dated after the run stays, and the run's own follows it.
  EXPECT_EQ(run.written(),
            historyOf(kShort, {snaps[2], snaps[3], snaps[4], snaps[5],
                               {0, {calls("Al", 7), calls("Cy", 8)}}}));
}

TEST(HistoryWriting, NightAfterNightSpansFourHundredDays) {
  Bytes file;
  const std::vector<U> board = {calls("Al", 0), calls("Bo", 0)};
  // The run's time moves on a day with each pass, so old snapshots start to be folded away once
  // the history is more than 400 days long.
  for (int night = 0; night < 420; ++night) {
    HistoryRun run(kShort, planFor(kShort, kWeek, true, kNow + night * kDay));
    if (night > 0) {
      ASSERT_TRUE(run.read(file));
    }
    const auto n = static_cast<std::uint32_t>(night);
    const std::vector<Statistics> growth = run.today({calls("Al", n), calls("Bo", 2 * n)});
    // From the eighth run on, a snapshot exactly a week old is in the file. Before that the
    // history is younger than the period and the growth smaller.
    if (night >= 7) {
      ASSERT_EQ(growth, (std::vector<Statistics>{c(7), c(14)})) << night;
    }
    ASSERT_EQ(run.write(), History::WriteOutcome::Written);
    file = run.written();
  }
  HistoryRun run(kShort, planFor(kShort, 400 * kDay, true, kNow + 420 * kDay));
  ASSERT_TRUE(run.read(file));
  // The run of night 419 keeps night 19, exactly 400 days before it, and those after it up to its
  // own: 19 to 419 are 401 snapshots.
  EXPECT_EQ(run.history().snapshotCount(), 401u);
  EXPECT_FALSE(run.history().reachesBackOnly());
  // Seen from night 420, the start 400 days back falls on night 20. Al's growth is then 420 - 20 =
  // 400 and Bo's twice that.
  EXPECT_EQ(run.history().baselineDate(), kNow + 20 * kDay);
  EXPECT_EQ(run.today({calls("Al", 420), calls("Bo", 840)}),
            (std::vector<Statistics>{c(400), c(800)}));
}

TEST(HistoryWriting, AFullDiskIsAWriteFailure) {
  // The new file begins with 80 bytes of header, three directory entries and their check value. So
  // the disk is full at once, in the header, in the directory, and at 100 bytes among the parts
  // copied from the old history.
  for (const std::size_t capacity : {0u, 20u, 60u, 100u}) {
    SCOPED_TRACE(capacity);
    HistoryRun run(kShort, planFor(kShort, kWeek));
    ASSERT_TRUE(run.read(smallHistory()));
    run.today({calls("Al", 9)});
    run.files().faults("NEW.HIS").capacity = capacity;
    EXPECT_EQ(run.write(), History::WriteOutcome::WriteFailed);
    EXPECT_FALSE(run.files().exists("NEW.HIS"));
  }
}

TEST(HistoryWriting, AnOldFileChangedSinceItWasReadIsNotCopied) {
  for (const bool fold : {false, true}) {
    // Both variants must notice the change, because the parts are read from the disk again when
    // the new file is written, and their check values have to be tested again at that point.
    SCOPED_TRACE(fold);
    // Folded, the first two parts are replayed again (the change falls on
    // the first); else every part is copied (the change falls on the
    // last one's check value).
    const std::vector<Snap> snaps = {{(fold ? -403 : -4) * kDay, {calls("Al", 2)}},
                                     {(fold ? -402 : -3) * kDay, {calls("Al", 3)}},
                                     {-2 * kDay, {calls("Al", 4)}}};
    HistoryRun run(kShort, planFor(kShort, kWeek));
    const Bytes file = historyOf(kShort, snaps);
    ASSERT_TRUE(run.read(file));
    run.today({calls("Al", 9)});
    // The header, three directory entries and the directory's check value take 28 + 48 + 4 = 80
    // bytes, so the first part begins at byte 80.
    const std::size_t firstPart = kHistoryHeaderSize + 3 * kDirectoryEntrySize + 4;
    // In the first part this hits the third byte, the number of changes, turning 1 into 17.
    // Otherwise it hits the second of the last four bytes of the file. The file is still open in
    // the run, which sees the changed bytes.
    run.files().node("BRIMLOW.HIS").bytes[fold ? firstPart + 2 : file.size() - 3] ^= 0x10;
    EXPECT_EQ(run.write(), History::WriteOutcome::ReadFailed);
    EXPECT_EQ(run.history().failure().problem, HistoryProblem::Damaged);
    EXPECT_FALSE(run.files().exists("NEW.HIS"));
  }
}

TEST(HistoryWriting, AnOldFileThatFailsToBeReadAgain) {
  HistoryRun run(kShort, planFor(kShort, kWeek));
  const Bytes file = smallHistory();
  ASSERT_TRUE(run.read(file));
  run.today({calls("Al", 9)});
  // Reads are counted over the life of the file, so one more than the number used so far is the
  // first read made by write.
  run.files().faults("BRIMLOW.HIS").failReadCall = run.files().node("BRIMLOW.HIS").reads + 1;
  EXPECT_EQ(run.write(), History::WriteOutcome::ReadFailed);
  EXPECT_EQ(run.history().failure().problem, HistoryProblem::ReadFailed);
  // Proves that write did go back to the old file and met the fault.
  EXPECT_GE(run.files().faultsInjected(), 1);
}

}  // namespace
}  // namespace brimlow::testing
