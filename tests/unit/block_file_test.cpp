// The buffered layer that every file of the hosts passes through, over a
// scripted handle: reads and writes in blocks, short transfers completed,
// a failure at any call reported, a failed write that stays failed, and
// reads after writes that see what was written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/block_file.h"

namespace brimlow {
namespace {

// A file in memory behind the plain host interface. Reads and writes are
// counted together from 1; one of them can be made to fail, and each can
// be made to move fewer bytes than asked.
struct Script {
  // The file's contents, read by the tests after the file object is gone. A test that leaves it
  // empty starts from an empty file.
  std::string bytes;
  // Caps one transfer, as a pipe or a busy host would. The default never limits one.
  std::size_t mostPerCall = std::numeric_limits<std::size_t>::max();
  // Counted from 1 over reads and writes together; 0 means that no call fails.
  int failCall = 0;
  int failures = 1;  // the calls from failCall on that fail
  std::uint64_t failedAt = 0;  // the offset of the first failed read
  bool writeNothing = false;  // a write that reports success but moves nothing
  int calls = 0;
  int reads = 0;
  int writes = 0;
  std::size_t largestWrite = 0;
  // Stays empty until the file ends the handle in one of the three ways.
  std::string ending;  // "closed", "abandoned" or "removed"
};

// Keeps no state of its own: the contents, the counters and the ending live in the Script, held by
// reference, so that a test can look at them after the file has destroyed its handle. The Script
// must therefore outlive the file.
class ScriptedHandle final : public HostHandle {
 public:
  explicit ScriptedHandle(Script& script) : s_(script) {}

  bool readSome(std::uint64_t offset, void* buffer, std::size_t size,
                std::size_t& got) override {
    ++s_.reads;
    // Set before the failure check, so that a failed call reports no bytes moved.
    got = 0;
    if (failing()) {
      // Only the first failing call notes its offset; in a lasting failure the later ones would
      // otherwise overwrite it.
      if (s_.calls == s_.failCall) s_.failedAt = offset;
      return false;
    }
    // At or past the end the call succeeds with nothing read, which is how this handle tells the
    // end of the file apart from a failure.
    if (offset < s_.bytes.size()) {
      const auto at = static_cast<std::size_t>(offset);
      // With 5000 bytes and a cap of 60, a request for 158 at 4900 gets 60, and the next one at
      // 4960 gets the last 40.
      got = std::min({size, s_.mostPerCall, s_.bytes.size() - at});
      std::memcpy(buffer, s_.bytes.data() + at, got);
    }
    return true;
  }

  bool writeSome(std::uint64_t offset, const void* data, std::size_t size,
                 std::size_t& written) override {
    ++s_.writes;
    written = 0;
    // A failed write leaves the contents as they were, but it has still used up a call number.
    if (failing()) return false;
    if (s_.writeNothing) return true;
    written = std::min(size, s_.mostPerCall);
    s_.largestWrite = std::max(s_.largestWrite, written);
    const auto at = static_cast<std::size_t>(offset);
    // The contents only grow: a write inside them keeps what lies behind it, and one past the end
    // leaves zeros in between.
    if (s_.bytes.size() < at + written) s_.bytes.resize(at + written);
    std::memcpy(s_.bytes.data() + at, data, written);
    return true;
  }

  // Neither this nor the three endings go through failing(), so call numbers count transfers alone
  // and these cannot be made to fail.
  bool length(std::uint64_t& bytes) override {
    bytes = s_.bytes.size();
    return true;
  }
  bool close() override {
    s_.ending = "closed";
    return true;
  }
  void abandon() override { s_.ending = "abandoned"; }
  bool removeAndClose() override {
    s_.ending = "removed";
    return true;
  }

 private:
  // Counts the call as well as judging it, so each transfer must ask exactly once. With failCall 5
  // and failures 1, call 5 fails (5 - 5 < 1) and call 6 succeeds (6 - 5 is not below 1).
  bool failing() {
    ++s_.calls;
    // The first test keeps 0 meaning no failure, even when failures is large.
    return s_.failCall > 0 && s_.calls >= s_.failCall &&
           s_.calls - s_.failCall < s_.failures;
  }

  Script& s_;
};

// The file owns the handle, while the script stays with the test. The block size is left at its
// default.
std::unique_ptr<File> fileOver(Script& script) {
  return makeBlockFile(std::make_unique<ScriptedHandle>(script));
}

// Bytes 0, 1, 2, ... wrapping at 251, so that every offset is recognisable.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // A piece put in the wrong place goes unseen only when it is off by a multiple of 251 bytes.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

// Reads the file to its end in pieces of `piece` bytes; false on a failed
// read.
bool readAll(File& file, std::size_t piece, std::string& all) {
  std::string block(piece, '\0');
  for (;;) {
    std::size_t got = 0;
    if (!file.read(block.data(), piece, got)) return false;
    // Only the bytes that arrived are added; the rest of the block is left over from the piece
    // before.
    all.append(block, 0, got);
    // Relies on read() falling short only at the end of the file. When the size is a multiple of
    // the piece, the end shows as a last read of 0 bytes.
    if (got < piece) return true;
  }
}

TEST(BlockFile, ReadsRecordsWithOneHostCallPerBlock) {
  Script script;
  script.bytes = pattern(3 * kFileBlockSize + 1000);
  auto file = fileOver(script);
  std::string all;
  ASSERT_TRUE(readAll(*file, 158, all));
  EXPECT_EQ(all, script.bytes);
  EXPECT_EQ(script.reads, 5)
      << "three whole blocks, the short last one and the end behind it";
}

TEST(BlockFile, ShortReadsAreMadeWhole) {
  Script script;
  script.bytes = pattern(200000);
  // No block can arrive in one host call, so the file has to keep asking until the block is full
  // or the end is reached. A short host read handed on as it came would end readAll early.
  script.mostPerCall = 1000;
  auto file = fileOver(script);
  std::string all;
  ASSERT_TRUE(readAll(*file, 158, all));
  EXPECT_EQ(all, script.bytes);
  char record[158];
  std::size_t got = 0;
  // Asked for after the sequential pass has reached the end, so the record has to come from its
  // own offset and not from where the reader stands.
  ASSERT_TRUE(file->readAt(150000, record, sizeof record, got));
  EXPECT_EQ(std::string(record, got), script.bytes.substr(150000, 158));
}

TEST(BlockFile, ShortWritesAreCompletedAndBlocksGoOutWhole) {
  Script script;
  auto file = fileOver(script);
  const std::string records = pattern(3 * kFileBlockSize + 500);
  // The last piece is cut to what is left, since the total need not be a multiple of 38.
  for (std::size_t at = 0; at < records.size(); at += 38) {
    ASSERT_TRUE(file->write(records.data() + at, std::min<std::size_t>(38, records.size() - at)));
  }
  // The 500 bytes after the third block are still held back here and reach the host only with
  // close().
  EXPECT_EQ(script.writes, 3) << "only the whole blocks so far";
  script.mostPerCall = 700;
  ASSERT_TRUE(file->close());
  EXPECT_EQ(script.bytes, records);
  EXPECT_EQ(script.ending, "closed");
}

TEST(BlockFile, AWriteThatMovesNothingIsAFailure) {
  Script script;
  script.writeNothing = true;
  auto file = fileOver(script);
  // Succeeds because nine bytes are merely held back; the host is first asked at the flush. A
  // layer that took "success, 0 bytes" at its word would loop there for ever or lose the bytes.
  ASSERT_TRUE(file->write("held back", 9));
  EXPECT_FALSE(file->flush());
  EXPECT_FALSE(file->close());
  EXPECT_EQ(script.ending, "abandoned");
}

// Each call of a whole pass failing in turn: the read that meets it
// reports it, whichever call of the host it is.
class BlockFileReadFailure : public ::testing::TestWithParam<int> {};

TEST_P(BlockFileReadFailure, IsReportedByTheReadThatMeetsIt) {
  Script script;
  script.bytes = pattern(3 * kFileBlockSize + 10);
  // The failure happens once, so a file that quietly tried again would read to the end and the
  // test would notice.
  script.failCall = GetParam();
  auto file = fileOver(script);
  std::string all;
  EXPECT_FALSE(readAll(*file, 38, all));
  // readAll drops the piece that met the failure, so what it gathered is a shorter beginning of
  // the file.
  EXPECT_LT(all.size(), script.bytes.size());
  EXPECT_EQ(all, script.bytes.substr(0, all.size())) << "nothing wrong before it";
}

// Calls 1 to 3 bring the whole blocks and call 4 the ten bytes behind them.
INSTANTIATE_TEST_SUITE_P(Calls, BlockFileReadFailure, ::testing::Values(1, 2, 3, 4));

// A host read failing once (the next call would succeed) or for good, at
// every call of a pass over a file read in short pieces, as the index and
// user files are read: record by record, each asked for its end first.
struct ReadFault {
  // The number of the failing host call, counted from 1.
  int call;
  bool lasting;
};

// Found by GoogleTest through the argument's type; without it a failing case would be shown as raw
// bytes.
void PrintTo(const ReadFault& c, std::ostream* os) {
  *os << "call " << c.call << (c.lasting ? ", lasting" : ", once");
}

class BlockFileReadFault : public ::testing::TestWithParam<ReadFault> {};

TEST_P(BlockFileReadFault, HandsOutEveryRecordBeforeItThenFailsForGood) {
  Script script;
  script.bytes = pattern(3 * kFileBlockSize + 100);
  script.mostPerCall = 10000;  // a block takes seven calls
  script.failCall = GetParam().call;
  // A thousand failures outlast the pass, so no later call succeeds; a single one leaves the host
  // working again at the next call.
  script.failures = GetParam().lasting ? 1000 : 1;
  auto file = fileOver(script);
  std::string all;
  char record[38];
  bool failed = false;
  // The bound keeps a file that reports neither an end nor a failure from hanging the test.
  for (int i = 0; i < 100000 && !failed; ++i) {
    // atEnd() may itself be what meets the failing host call. It must then answer false, so that
    // the read after it reports the failure; answering true would leave the loop with failed
    // unset.
    if (file->atEnd()) break;
    std::size_t got = 0;
    failed = !file->read(record, sizeof record, got);
    if (!failed) all.append(record, got);
  }
  ASSERT_TRUE(failed) << "a failed read is never the end of the file";
  const auto before = static_cast<std::size_t>(script.failedAt);
  // Rounded down to whole records. If call 3 fails, the offset is 20000 and 526 records, 19988
  // bytes, are expected; the 12 bytes of the split record are not handed out.
  EXPECT_EQ(all.size(), before / sizeof record * sizeof record)
      << "every whole record before the failure, nothing dropped";
  EXPECT_EQ(all, script.bytes.substr(0, all.size()));
  std::size_t got = 0;
  // In the cases that fail once the host would serve this read, so the refusal has to come from
  // the file's own memory of the failure.
  EXPECT_FALSE(file->read(record, sizeof record, got)) << "stays failed";
  EXPECT_FALSE(file->atEnd());
}

std::vector<ReadFault> readFaults() {
  std::vector<ReadFault> faults;
  // Three blocks of seven calls each, the last 100 bytes and the end.
  for (int call = 1; call <= 23; ++call) {
    // Both kinds are needed: the single failure shows that the file remembers it, the lasting one
    // that repeated failures are not taken for the end.
    faults.push_back({call, false});
    faults.push_back({call, true});
  }
  return faults;
}

INSTANTIATE_TEST_SUITE_P(Calls, BlockFileReadFault,
                         ::testing::ValuesIn(readFaults()));

TEST(BlockFile, AReadOfAWholeBlockThatFailsStaysFailed) {
  Script script;
  script.bytes = pattern(3 * kFileBlockSize);
  script.mostPerCall = 1000;
  // Four calls of 1000 bytes succeed before the fifth fails, hence the 4000 bytes expected below.
  script.failCall = 5;
  auto file = fileOver(script);
  std::string block(kFileBlockSize, '\0');
  std::size_t got = 0;
  // Unlike the record reads, this one asks for a full block at once, and its count still tells how
  // much arrived although the read failed.
  EXPECT_FALSE(file->read(block.data(), block.size(), got));
  EXPECT_EQ(got, 4000u) << "what came before the failure";
  EXPECT_EQ(block.substr(0, got), script.bytes.substr(0, got));
  EXPECT_FALSE(file->read(block.data(), 38, got)) << "stays failed";
}

struct WriteFailure {
  const char* name;
  std::size_t pieceSize;  // each write's size
  // Counts host writes, not calls of write(): small pieces are held back until a block is full.
  int failCall;
};

void PrintTo(const WriteFailure& c, std::ostream* os) { *os << c.name; }

const WriteFailure kWriteFailures[] = {
    {"FirstBlock", 38, 1},
    {"SecondBlock", 38, 2},
    {"DirectWriteOfABlock", kFileBlockSize, 1},
    {"DirectWriteAfterOthers", 2 * kFileBlockSize, 2},
};

class BlockFileWriteFailure : public ::testing::TestWithParam<WriteFailure> {};

TEST_P(BlockFileWriteFailure, StaysFailedAndTheFileIsAbandoned) {
  const WriteFailure& c = GetParam();
  Script script;
  script.failCall = c.failCall;
  auto file = fileOver(script);
  const std::string piece = pattern(c.pieceSize);
  bool failed = false;
  // 10000 pieces of 38 bytes are 380000 bytes, enough to reach the second block; the bound only
  // stops a file that never reports the failure.
  for (int i = 0; i < 10000 && !failed; ++i) {
    failed = !file->write(piece.data(), piece.size());
  }
  EXPECT_TRUE(failed) << "the failure is reported by the write that meets it";
  // The host would accept the next call, as only one is scripted to fail. An unchanged count
  // therefore proves that the file itself refuses everything that follows.
  const int callsThen = script.calls;
  EXPECT_FALSE(file->write("x", 1));
  EXPECT_FALSE(file->write(piece.data(), piece.size()));
  EXPECT_FALSE(file->flush());
  char byte;
  std::size_t got = 0;
  EXPECT_FALSE(file->read(&byte, 1, got));
  EXPECT_FALSE(file->close());
  EXPECT_EQ(script.calls, callsThen) << "nothing more reaches the host";
  // Abandoning is not a counted call, so the ending can change while the count stands still.
  EXPECT_EQ(script.ending, "abandoned") << "never taken for a complete file";
}

INSTANTIATE_TEST_SUITE_P(
    Writes, BlockFileWriteFailure, ::testing::ValuesIn(kWriteFailures),
    [](const auto& param) { return std::string(param.param.name); });

TEST(BlockFile, ReadsAfterWritesSeeWhatWasWritten) {
  Script script;
  auto file = fileOver(script);
  ASSERT_TRUE(file->write("0123456789", 10));
  std::uint64_t length = 0;
  // The host's own length is still 0 here, so the file has to account for the ten bytes it holds
  // back.
  ASSERT_TRUE(file->length(length));
  EXPECT_EQ(length, 10u) << "held-back bytes count";
  char peek[4];
  std::size_t got = 0;
  // Reads bytes 3 to 6 while the host may not have them yet: they must be written out first or
  // taken from the block.
  ASSERT_TRUE(file->readAt(3, peek, sizeof peek, got));
  EXPECT_EQ(std::string(peek, got), "3456");
  ASSERT_TRUE(file->seek(0));
  char head[2];
  ASSERT_TRUE(file->read(head, sizeof head, got));
  EXPECT_EQ(std::string(head, got), "01");
  // The reader stands at 2 though more may have been read ahead. The write has to land on bytes 2
  // and 3, not behind the bytes read ahead, and the next read goes on at 4 with "45".
  ASSERT_TRUE(file->write("ab", 2)) << "goes where the reader stands";
  ASSERT_TRUE(file->read(head, sizeof head, got));
  EXPECT_EQ(std::string(head, got), "45");
  ASSERT_TRUE(file->close());
  EXPECT_EQ(script.bytes, "01ab456789");
}

TEST(BlockFile, TheEndIsRememberedUntilASeekOrAWrite) {
  Script script;
  script.bytes = "38 bytes of one short index file......";
  auto file = fileOver(script);
  char record[38];
  std::size_t got = 0;
  // The text is exactly 38 bytes. Filling the block takes one host read for them and a second that
  // brings nothing and so marks the end.
  ASSERT_TRUE(file->read(record, sizeof record, got));
  EXPECT_EQ(script.reads, 2) << "the record and the end behind it";
  for (int row = 0; row < 100; ++row) EXPECT_TRUE(file->atEnd());
  EXPECT_EQ(script.reads, 2) << "the end is not asked for again";
  ASSERT_TRUE(file->seek(0));
  // The seek has dropped the remembered end, so the block is filled anew: again one read for the
  // bytes and one for the end, four in all.
  EXPECT_FALSE(file->atEnd());
  EXPECT_EQ(script.reads, 4);
}

TEST(BlockFile, AFileDroppedWithoutCloseIsAbandonedWithItsBytesWritten) {
  Script script;
  { fileOver(script)->write("partial", 7); }
  // The temporary file dies at the end of its statement. Its destructor writes out the seven
  // bytes, but without a close() the file does not count as complete.
  EXPECT_EQ(script.bytes, "partial");
  EXPECT_EQ(script.ending, "abandoned");
}

TEST(BlockFile, ABlockOfOneHandsEveryWriteToTheHostAsMade) {
  Script script;
  // With a block of one byte, every write is at least a whole block and nothing is held back.
  auto file = makeBlockFile(std::make_unique<ScriptedHandle>(script), 1);
  for (const char* line : {"top\r\n", "title\r\n", "row\r\n"}) {
    ASSERT_TRUE(file->write(line, std::strlen(line)));
  }
  EXPECT_EQ(script.writes, 3);
  ASSERT_TRUE(file->seek(0));
  char text[5];
  std::size_t got = 0;
  ASSERT_TRUE(file->read(text, sizeof text, got));
  EXPECT_EQ(std::string(text, got), "top\r\n");
  // The five bytes come in one host read, not one for each single-byte block.
  EXPECT_EQ(script.reads, 1);
}

// A flush writes out what is held back and nothing else: the bytes read
// ahead stay, and the next read goes on where the last one ended.
TEST(BlockFile, AFlushKeepsTheBytesReadAhead) {
  Script script;
  script.bytes = pattern(100000);
  auto file = fileOver(script);
  std::string first(10, '\0'), next(10, '\0');
  std::size_t got = 0;
  ASSERT_TRUE(file->read(first.data(), first.size(), got));
  // A flush that dropped the block without stepping back would make the next read go on where the
  // host read stopped, far past byte 10.
  ASSERT_TRUE(file->flush());
  ASSERT_TRUE(file->read(next.data(), next.size(), got));
  EXPECT_EQ(first + next, script.bytes.substr(0, 20));
}

// A write of a whole block or more goes to the host straight only when
// nothing is held back: else the bytes held back go first, where they were
// written, as a FIFO or a terminal written in sequence shows.
TEST(BlockFile, AWholeBlockIsWrittenAfterTheBytesHeldBack) {
  Script script;
  auto file = fileOver(script);
  const std::string block = pattern(kFileBlockSize + 7);
  ASSERT_TRUE(file->write("abc", 3));
  ASSERT_TRUE(file->write(block.data(), block.size()));
  ASSERT_TRUE(file->close());
  EXPECT_EQ(script.bytes, "abc" + block);
}

// ---- Records where they stand, room to write in place, repeated bytes --

// Reads the file to its end with readRecords, `size` bytes each, up to
// `most` at a time: every record handed out, and how many of them came
// in the caller's spare buffer. False on a failed read; `partial` tells
// that the file ended in a part of a record.
struct RecordsRead {
  // The records joined in the order they were handed out.
  std::string all;
  // How many records came in the spare buffer.
  int spares = 0;
  // Includes the last call, which gives no records or fails.
  int calls = 0;
};
bool readAllRecords(File& file, std::size_t size, std::size_t most, RecordsRead& read) {
  std::vector<std::uint8_t> spare(size);
  for (;;) {
    const std::uint8_t* records = nullptr;
    std::size_t count = 0;
    ++read.calls;
    if (!file.readRecords(size, most, spare.data(), records, count)) return false;
    // The end is a success with no records, so that it can be told from a failure.
    if (count == 0) return true;
    EXPECT_LE(count, most);
    // The pointer alone tells how a record came: the caller's buffer means that it was copied
    // together, anything else that it lies in the file's own block.
    if (records == spare.data()) {
      EXPECT_EQ(count, 1u) << "one record at a time in the spare buffer";
      ++read.spares;
    }
    // Taken out before the next call, which may refill the block the pointer leads into.
    read.all.append(reinterpret_cast<const char*>(records), count * size);
  }
}

TEST(BlockFileRecords, AreHandedOutWhereTheyStandAndOneAcrossTwoBlocksIsCopied) {
  Script script;
  script.bytes = pattern(3 * kFileBlockSize + 1000);
  auto file = fileOver(script);
  RecordsRead read;
  ASSERT_TRUE(readAllRecords(*file, 158, 100000, read));
  // The part of a record at the end of the file is not expected.
  const std::size_t whole = script.bytes.size() / 158 * 158;
  EXPECT_EQ(read.all, script.bytes.substr(0, whole)) << "every whole record, in order";
  EXPECT_EQ(read.spares, 3) << "the records that lie across the three block ends";
  EXPECT_EQ(script.reads, 5) << "one host read per block, as read() makes them";
  // Three blocks each give one run and one record across their end, then come the last run and the
  // end: about eight calls, where one record per call would take over a thousand.
  EXPECT_LT(read.calls, 12) << "a block's records at once";
}

TEST(BlockFileRecords, AreHandedOutNoMoreThanAskedForAndInOrder) {
  Script script;
  script.bytes = pattern(20 * 38);
  auto file = fileOver(script);
  RecordsRead read;
  ASSERT_TRUE(readAllRecords(*file, 38, 3, read));
  EXPECT_EQ(read.all, script.bytes);
  EXPECT_EQ(read.calls, 7 + 1) << "six calls of three, one of two, and the end";
}

TEST(BlockFileRecords, APartialLastRecordIsReadAndGivesNone) {
  Script script;
  // 217 bytes: five records of 40 and 17 bytes that make no sixth.
  script.bytes = pattern(5 * 40 + 17);
  auto file = fileOver(script);
  RecordsRead read;
  ASSERT_TRUE(readAllRecords(*file, 40, 100, read));
  EXPECT_EQ(read.all, script.bytes.substr(0, 200));
  EXPECT_TRUE(file->atEnd()) << "its bytes were read";
}

TEST(BlockFileRecords, LargerThanABlockAreReadStraightFromTheHost) {
  Script script;
  script.bytes = pattern(10 * 158 + 60);
  // A record of 158 bytes never fits a block of 100, so each of the ten has to come in the spare
  // buffer; the 60 bytes at the end make none.
  auto file = makeBlockFile(std::make_unique<ScriptedHandle>(script), 100);
  RecordsRead read;
  ASSERT_TRUE(readAllRecords(*file, 158, 100, read));
  EXPECT_EQ(read.all, script.bytes.substr(0, 10 * 158));
  EXPECT_EQ(read.spares, 10);
}

class BlockFileRecordsFault : public ::testing::TestWithParam<ReadFault> {};

TEST_P(BlockFileRecordsFault, HandOutEveryRecordBeforeItThenFailForGood) {
  Script script;
  script.bytes = pattern(3 * kFileBlockSize + 100);
  script.mostPerCall = 10000;  // a block takes seven calls
  script.failCall = GetParam().call;
  script.failures = GetParam().lasting ? 1000 : 1;
  auto file = fileOver(script);
  RecordsRead read;
  // The limit is above the number of records in a block, so that only the block ends and the
  // failure cut the runs short.
  ASSERT_FALSE(readAllRecords(*file, 38, 100000, read))
      << "a failed read is never the end of the file";
  const auto before = static_cast<std::size_t>(script.failedAt);
  // If call 1 fails, the offset is 0 and no record at all is expected. Records standing in the
  // block before the failure must still come out ahead of it.
  EXPECT_EQ(read.all.size(), before / 38 * 38)
      << "every whole record before the failure, nothing dropped";
  EXPECT_EQ(read.all, script.bytes.substr(0, read.all.size()));
  std::uint8_t spare[38];
  const std::uint8_t* records = nullptr;
  std::size_t count = 0;
  EXPECT_FALSE(file->readRecords(38, 1, spare, records, count)) << "stays failed";
  EXPECT_FALSE(file->atEnd());
}

INSTANTIATE_TEST_SUITE_P(Calls, BlockFileRecordsFault, ::testing::ValuesIn(readFaults()));

TEST(BlockFile, GivesRoomToWriteInPlaceWhereItsBlockHasIt) {
  Script script;
  auto file = fileOver(script);
  EXPECT_EQ(file->writeInPlace(10), nullptr) << "no block before the first write";
  // The five bytes shift all records, so that their place in the block is not a multiple of 40.
  ASSERT_TRUE(file->write("head:", 5));
  const std::string records = pattern(2 * kFileBlockSize);
  std::size_t at = 0;
  int inPlace = 0;
  for (; at + 40 <= records.size(); at += 40) {
    // The room counts as written once it is given, so it has to be filled before the next call on
    // the file.
    if (std::uint8_t* room = file->writeInPlace(40)) {
      std::memcpy(room, records.data() + at, 40);
      ++inPlace;
    } else {
      // Also moves the file on to its next block, after which there is room in place again.
      ASSERT_TRUE(file->write(records.data() + at, 40)) << "where the block is full";
    }
  }
  EXPECT_GT(inPlace, 3000);
  // at / 40 is the number of all records, so at least one had to take the way through write().
  EXPECT_LT(inPlace, static_cast<int>(at / 40));
  ASSERT_TRUE(file->close());
  EXPECT_EQ(script.bytes, "head:" + records.substr(0, at));
  // The head and the whole records stay within two blocks, so the second host write is the
  // remainder at close().
  EXPECT_EQ(script.writes, 2) << "a whole block, then the rest";
}

TEST(BlockFile, GivesNoRoomToWriteInPlaceAfterReadingAheadOrFailing) {
  Script script;
  script.bytes = pattern(1000);
  auto file = fileOver(script);
  char byte;
  std::size_t got = 0;
  ASSERT_TRUE(file->read(&byte, 1, got));
  EXPECT_EQ(file->writeInPlace(10), nullptr) << "the block holds what was read ahead";
  // Arms the very next transfer, however many the read above has used.
  script.failCall = script.calls + 1;
  // Succeeds because the byte is only held back; the flush is what meets the failure.
  ASSERT_TRUE(file->write("x", 1));
  EXPECT_FALSE(file->flush());
  EXPECT_EQ(file->writeInPlace(1), nullptr) << "a failed file writes nothing more";
}

struct RepeatCase {
  const char* name;
  std::size_t before;  // bytes written before the repeated ones
  std::size_t size;    // of the repeated bytes
  std::size_t times;
};

void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }

// The sizes stand on both sides of each change of method: 1024 and 1025 bytes, and a line longer
// than a block. One case fills exactly four blocks, another repeats nothing.
const RepeatCase kRepeats[] = {
    {"None", 10, 81, 0},
    {"Once", 10, 81, 1},
    {"WithinABlock", 10, 81, 300},
    {"PlainRowsOverManyBlocks", 1234, 81, 21815},
    {"ColouredRowsOverManyBlocks", 65535, 151, 21815},
    {"OneByteOverBlocks", 3, 1, 5 * kFileBlockSize + 7},
    {"TheLongestSentInBlocks", 100, 1024, 500},
    {"LongerThanThat", 100, 1025, 500},
    {"EndingAtABlockEnd", 0, 64, 4 * kFileBlockSize / 64},
    {"LongerThanABlock", 7, kFileBlockSize + 3, 4},
};

class BlockFileRepeats : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(BlockFileRepeats, WriteWhatThatManyWritesWouldInWholeBlocks) {
  const RepeatCase& c = GetParam();
  Script script;
  auto file = fileOver(script);
  const std::string before = pattern(c.before);
  // Begins at byte 3 of the pattern, so that the line does not start like the bytes written before
  // it.
  std::string line = pattern(c.size + 3).substr(3);
  // With nothing before it, the repeated write is the first call the file gets, which tests it
  // without a block in use.
  if (c.before > 0) {
    ASSERT_TRUE(file->write(before.data(), before.size()));
  }
  ASSERT_TRUE(file->writeRepeated(line.data(), line.size(), c.times));
  // Shows that the position is right after the repeats: a wrong one would leave a gap or overwrite
  // the last line.
  ASSERT_TRUE(file->write("end", 3));
  ASSERT_TRUE(file->close());
  std::string expected = before;
  for (std::size_t i = 0; i < c.times; ++i) expected += line;
  expected += "end";
  ASSERT_EQ(script.bytes.size(), expected.size());
  // Compared as a truth value because GoogleTest would otherwise print both texts, which run to
  // over three million bytes in the longest rows.
  EXPECT_TRUE(script.bytes == expected) << "the bytes of that many writes";
  // The size divided by the block size, rounded up. Four full blocks and "end" make five writes,
  // the last of three bytes.
  EXPECT_EQ(script.writes, static_cast<int>((expected.size() + kFileBlockSize - 1) /
                                            kFileBlockSize))
      << "one host write per block";
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, BlockFileRepeats, ::testing::ValuesIn(kRepeats),
    [](const auto& param) { return std::string(param.param.name); });

TEST(BlockFile, RepeatedBytesThatMeetAFailedBlockWriteFailForGood) {
  for (int failCall = 1; failCall <= 6; ++failCall) {
    Script script;
    script.failCall = failCall;
    auto file = fileOver(script);
    const std::string line = pattern(151);
    // 10000 lines of 151 bytes are 1510000 bytes, enough for the sixth block write to be reached.
    EXPECT_FALSE(file->writeRepeated(line.data(), line.size(), 10000)) << failCall;
    const int callsThen = script.calls;
    // Two lines would fit in a block without any host call, so only the remembered failure can
    // refuse them.
    EXPECT_FALSE(file->writeRepeated(line.data(), line.size(), 2)) << failCall;
    EXPECT_FALSE(file->close()) << failCall;
    EXPECT_EQ(script.calls, callsThen) << failCall;
    EXPECT_EQ(script.ending, "abandoned") << failCall;
  }
}

TEST(BlockFile, APositionedReadThatTheHostBringsInPartsIsMadeWhole) {
  Script script;
  script.bytes = pattern(5000);
  script.mostPerCall = 60;
  auto file = fileOver(script);
  char record[158];
  std::size_t got = 0;
  ASSERT_TRUE(file->readAt(4000, record, sizeof record, got));
  EXPECT_EQ(std::string(record, got), script.bytes.substr(4000, 158));
  // 158 bytes at 60 a call: 60, 60 and 38.
  EXPECT_EQ(script.reads, 3);
  ASSERT_TRUE(file->readAt(4900, record, sizeof record, got));
  // Only 100 bytes are left there, so the read succeeds with fewer than it asked for.
  EXPECT_EQ(std::string(record, got), script.bytes.substr(4900)) << "up to the end";
  // Lets the first part of the next read through and fails the second. Bytes that have already
  // arrived must not turn the read into a short success.
  script.failCall = script.calls + 2;
  EXPECT_FALSE(file->readAt(0, record, sizeof record, got)) << "a failure in its second part";
}

}  // namespace
}  // namespace brimlow
