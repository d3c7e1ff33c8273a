// Index records and index files: the 38-byte layout, the name copied from
// a user record, and creating and writing the files on the fake host.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/block_file.h"
#include "rank/index_file.h"
#include "rank/user_record.h"
#include "support/expected.h"
#include "support/fake_host.h"

namespace brimlow::testing {
namespace {

// Building from the two iterators keeps zero bytes, where a C string would end at the first one.
std::string textOf(const std::array<std::uint8_t, kIndexRecordSize>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

const std::string kBlankName(35, ' ');

struct StatisticCase {
  const char* name;
  std::uint16_t statistic;
  std::string bytes;  // the whole record, written out
};

// The statistic is stored low byte first: 300 is 0x012C and becomes 2C 01. The explicit length 2
// is needed because several of these literals contain a zero byte. With 35 blanks and the closing
// NUL, each record comes to 2 + 35 + 1 = 38 bytes.
const StatisticCase kStatisticCases[] = {
    {"Zero", 0, std::string("\x00\x00", 2) + kBlankName + '\0'},
    {"One", 1, std::string("\x01\x00", 2) + kBlankName + '\0'},
    {"ThreeHundred", 300, std::string("\x2C\x01", 2) + kBlankName + '\0'},
    {"HighByteOnly", 0x0100, std::string("\x00\x01", 2) + kBlankName + '\0'},
    {"Largest", 65535, std::string("\xFF\xFF", 2) + kBlankName + '\0'},
};

TEST(IndexRecord, FreshRecordHoldsStatisticAnd35BlanksAndNul) {
  for (const StatisticCase& c : kStatisticCases) {
    const IndexRecord record = makeIndexRecord(c.statistic);
    EXPECT_EQ(record.statistic, c.statistic) << c.name;
    const std::string bytes = textOf(encodeIndexRecord(record));
    ASSERT_EQ(bytes.size(), 38u) << c.name;
    EXPECT_EQ(bytes, c.bytes) << c.name;
  }
}

TEST(IndexRecord, DecodesStatisticAndNameFromTheirOffsets) {
  std::uint8_t bytes[kIndexRecordSize];
  // 0x1F40 is 8000. The name has 9 characters, two blanks inside it included, so 35 - 9 = 26
  // blanks follow before the NUL.
  const std::string written = indexBytes(0x1F40, "Mary  Ann");
  std::memcpy(bytes, written.data(), sizeof bytes);
  const IndexRecord record = decodeIndexRecord(bytes);
  EXPECT_EQ(record.statistic, 8000);
  EXPECT_EQ(std::string(record.name.begin(), record.name.end()),
            "Mary  Ann" + std::string(26, ' ') + '\0');
}

// The length byte is kept apart from the stored text, so that a case can make the two disagree.
struct NameCase {
  const char* name;
  std::uint8_t lengthByte;
  std::string field;     // the 35 name characters as stored
  std::string expected;  // what reaches the index record, before the blanks
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

const std::string k35 = "Bartholomew Q. Featherstonehaugh III";  // 36
// Drops the last of the 36 characters. It must stay above the table below, since objects in one
// file are initialised in the order they are defined.
const std::string kThirtyFive = k35.substr(0, 35);

// The length byte decides how much is copied, up to 35: length 3 takes Rob from Robert, and 36,
// 200 and 255 each take 35. Bytes within the length are kept as they are, blanks, control bytes
// and zero included; the explicit 6 keeps the final zero in the literal.
const NameCase kNameCases[] = {
    {"EmptyName", 0, "Left over from an old name", ""},
    {"OneCharacter", 1, "Qwerty", "Q"},
    {"LengthShorterThanStoredText", 3, "Robert", "Rob"},
    {"ThirtyFiveCharacters", 35, kThirtyFive, kThirtyFive},
    {"BlanksInsideAndAroundKept", 16, " Joe  Q  Public ", " Joe  Q  Public "},
    {"CodePage437BytesAsTheyStand", 5, "\x8E\x99\xE1\xB0\xDB", "\x8E\x99\xE1\xB0\xDB"},
    {"ControlBytesAsTheyStand", 6, std::string("\x1B[5m\x01\x00", 6),
     std::string("\x1B[5m\x01\x00", 6)},
    {"LengthByte36CopiesThirtyFive", 36, kThirtyFive, kThirtyFive},
    {"LengthByte200CopiesThirtyFive", 200, kThirtyFive, kThirtyFive},
    {"LengthByte255CopiesThirtyFive", 255, kThirtyFive, kThirtyFive},
};

class IndexName : public ::testing::TestWithParam<NameCase> {};

// The user record is decoded from its 158 bytes, with the BBS's city and
// password right behind the name field: none of it may reach the index.
TEST_P(IndexName, CopiesTheNameCharactersOnly) {
  const NameCase& c = GetParam();
  std::uint8_t bytes[kUserRecordSize] = {};
  bytes[0] = c.lengthByte;
  std::string field = c.field;
  // The rest of the field is filled with # and not blanks, so a copy that runs past the length
  // byte shows up in the comparison.
  field.resize(35, '#');
  std::memcpy(bytes + 1, field.data(), 35);
  const std::string behind = "\x0BSpringfield              \x06SECRET";
  // Offset 36 is the first byte after the name: the length byte at 0 and the 35 characters at 1 to
  // 35 come before it. Copying 36 characters would already pick up the 0x0B here.
  std::memcpy(bytes + 36, behind.data(), behind.size());

  IndexRecord record = makeIndexRecord(300);
  // The copy goes over the 35 blanks of a fresh record, so a short name leaves blanks behind it
  // and the statistic stays 300.
  copyIndexName(record, decodeUserRecord(bytes));
  EXPECT_EQ(textOf(encodeIndexRecord(record)), indexBytes(300, c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Names, IndexName, ::testing::ValuesIn(kNameCases),
    [](const auto& param) { return std::string(param.param.name); });

TEST(IndexFileName, OneFilePerCategory) {
  EXPECT_STREQ(indexFileName(RankCategory::Callers), "CALLS.BLW");
  EXPECT_STREQ(indexFileName(RankCategory::Downloaders), "DNLDS.BLW");
  EXPECT_STREQ(indexFileName(RankCategory::Uploaders), "UPLDS.BLW");
}

// Gives each test its own file system and message collectors. The file handles are locals of the
// tests, so they are destroyed before the file system they came from.
class IndexFileTest : public ::testing::Test {
 protected:
  std::unique_ptr<File> create(RankCategory category) {
    return createIndexFile(category, files, output, console);
  }

  FakeFileSystem files;
  CollectingOutput output;
  CollectingConsole console;
};

TEST_F(IndexFileTest, CreatesAMissingFileEmptyAndOpen) {
  for (RankCategory category : kRankCategories) {
    const std::unique_ptr<File> file = create(category);
    ASSERT_NE(file, nullptr) << indexFileName(category);
    EXPECT_TRUE(files.exists(indexFileName(category)));
    EXPECT_TRUE(files.contents(indexFileName(category)).empty());
    // A new handle stands at the start, so being at the end there means that the file is empty.
    EXPECT_TRUE(file->atEnd());
  }
  EXPECT_EQ(output.text, "");
}

TEST_F(IndexFileTest, EmptiesAnOldLongerFile) {
  // Twenty old records of 38 bytes, 760 in all, far more than the test writes afterwards.
  files.addFile("DNLDS.BLW", std::string(20 * 38, 'X'));
  const std::unique_ptr<File> file = create(RankCategory::Downloaders);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(files.contents("DNLDS.BLW").empty());

  ASSERT_TRUE(writeIndexRecord(*file, RankCategory::Downloaders,
                               makeIndexRecord(300), output));
  // The whole file is the one new record. Had the old contents stayed, 722 bytes of X would follow
  // it.
  EXPECT_EQ(files.text("DNLDS.BLW"), indexBytes(300, ""));
}

// The ranking's writer of index records makes each where the index file's
// block holds it, or writes it through where the file has none: the same
// records either way, in both layouts, with names of every length (a name
// of more than 35 characters is cut there).
TEST(IndexRecordWriter, WritesTheRecordsOfMakeIndexRecordInPlaceOrThrough) {
  // The two loops give four combinations, each with a new file system, so that no records or
  // messages carry over from one to the next.
  for (bool inBlocks : {false, true}) {
    for (UserFileFormat format : {UserFileFormat::QuickBbs, UserFileFormat::Ra2}) {
      FakeFileSystem files;
      // The block mode is chosen before the index file is created, so that the file is opened
      // under it.
      if (inBlocks) files.readInBlocks(kFileBlockSize, kFileBlockSize);
      CollectingOutput output;
      CollectingConsole console;
      const std::unique_ptr<File> file =
          createIndexFile(RankCategory::Uploaders, files, output, console);
      ASSERT_NE(file, nullptr);
      IndexRecordWriter writer(*file, RankCategory::Uploaders, output, format);
      const bool wide = format == UserFileFormat::Ra2;
      std::string expected;
      const std::string longest(40, 'L');
      for (int i = 0; i < 3000; ++i) {
        // The length runs from 0 to 40 and starts again, so 3000 records meet each length many
        // times. Lengths 36 to 40 are the ones that get cut.
        const std::string name = longest.substr(0, static_cast<std::size_t>(i % 41));
        // Counts down from the largest value the layout holds, 32 bits wide for Ra2 and 16 for
        // QuickBbs. The narrow values end at 65535 - 2999 = 62536, so the cast to 16 bits below
        // loses nothing.
        const std::uint32_t statistic = wide ? 4294967295u - static_cast<std::uint32_t>(i)
                                             : static_cast<std::uint32_t>(65535 - i);
        ASSERT_TRUE(writer.write(statistic, name));
        const std::string shown = name.substr(0, 35);
        expected += wide ? wideIndexBytes(statistic, shown)
                         : indexBytes(static_cast<std::uint16_t>(statistic), shown);
      }
      // Finishing comes before the comparison, because records made in a block need not have
      // reached the file until then.
      ASSERT_TRUE(finishIndexFile(*file, RankCategory::Uploaders, output));
      // Comparing inside EXPECT_TRUE keeps a failure from printing both texts, which are 114000 or
      // 120000 bytes long; the message names the combination instead.
      EXPECT_TRUE(files.text("UPLDS.BLW") == expected)
          << (inBlocks ? "in blocks, " : "through, ") << (wide ? "40 bytes" : "38 bytes");
      EXPECT_EQ(output.text, "");
    }
  }
}

TEST(IndexRecordWriter, ReportsAWriteThatFailsWithTheFileName) {
  FakeFileSystem files;
  // No block mode is set here, so each record is a write of its own and the second write is Bob's
  // record.
  files.faults("CALLS.BLW").failWriteCall = 2;
  CollectingOutput output;
  CollectingConsole console;
  const std::unique_ptr<File> file =
      createIndexFile(RankCategory::Callers, files, output, console);
  ASSERT_NE(file, nullptr);
  IndexRecordWriter writer(*file, RankCategory::Callers, output, UserFileFormat::QuickBbs);
  EXPECT_TRUE(writer.write(7, "Ann"));
  EXPECT_FALSE(writer.write(6, "Bob"));
  EXPECT_EQ(output.text, "Write Error on CALLS.BLW.\n");
  // The failed write adds nothing, and the record before it stays whole.
  EXPECT_EQ(files.text("CALLS.BLW"), indexBytes(7, "Ann"));
}

TEST_F(IndexFileTest, RefusedOpenNamesTheFile) {
  files.faults("UPLDS.BLW").refuseOpen = true;
  EXPECT_EQ(create(RankCategory::Uploaders), nullptr);
  // At least one refusal is asked for, not exactly one, so the test does not depend on how often
  // the open is tried.
  EXPECT_GE(files.faultsInjected(), 1);
  EXPECT_EQ(output.text, "Open failure on UPLDS.BLW.\n");
}

TEST_F(IndexFileTest, RecordsFollowOneAnotherFromTheStart) {
  const std::unique_ptr<File> file = create(RankCategory::Callers);
  ASSERT_NE(file, nullptr);
  UserRecord user;
  // The length has to be set along with the characters, since it decides how many of them are
  // copied.
  user.nameLength = 4;
  std::memcpy(user.name.data(), "Kate", 4);
  // The elements are spelled out as 16-bit values because a braced list in a range loop needs one
  // common type.
  for (std::uint16_t statistic : {std::uint16_t{65535}, std::uint16_t{300},
                                  std::uint16_t{1}}) {
    IndexRecord record = makeIndexRecord(statistic);
    copyIndexName(record, user);
    ASSERT_TRUE(writeIndexRecord(*file, RankCategory::Callers, record, output));
  }
  EXPECT_TRUE(finishIndexFile(*file, RankCategory::Callers, output));
  // Three records of 38 bytes with nothing between them, 114 bytes, in the order they were
  // written.
  EXPECT_EQ(files.text("CALLS.BLW"),
            indexBytes(65535, "Kate") + indexBytes(300, "Kate") +
                indexBytes(1, "Kate"));
  EXPECT_EQ(output.text, "");
}

// Describes one fault during three record writes. A failWriteCall of 0 means that no call is made
// to fail, and a capacity of SIZE_MAX that the size is not limited.
struct WriteFaultCase {
  const char* name;
  RankCategory category;
  int failWriteCall;
  std::size_t capacity;
  int failingWrite;     // the first of three writes that reports failure
  std::size_t kept;     // bytes the file holds afterwards
  const char* message;
};

// A failing call adds no bytes, while a short write leaves what fitted. With capacity 100, two
// records take 76 bytes and the third gets 24 of its 38 before the space runs out, so the file
// ends at 100.
const WriteFaultCase kWriteFaults[] = {
    {"FirstWriteFails", RankCategory::Callers, 1, SIZE_MAX, 1, 0,
     "Write Error on CALLS.BLW.\n"},
    {"SecondWriteFails", RankCategory::Downloaders, 2, SIZE_MAX, 2, 38,
     "Write Error on DNLDS.BLW.\n"},
    {"ShortFirstWrite", RankCategory::Uploaders, 0, 37, 1, 37,
     "Write Error on UPLDS.BLW.\n"},
    {"ShortThirdWrite", RankCategory::Callers, 0, 100, 3, 100,
     "Write Error on CALLS.BLW.\n"},
    {"DiskFullAtStart", RankCategory::Downloaders, 0, 0, 1, 0,
     "Write Error on DNLDS.BLW.\n"},
};

TEST_F(IndexFileTest, FailedOrShortWriteIsReportedWithTheFileName) {
  for (const WriteFaultCase& c : kWriteFaults) {
    // Each case has its own file system and collectors, since the text and size checks below need
    // a start without earlier messages or bytes.
    FakeFileSystem fresh;
    CollectingOutput messages;
    CollectingConsole notes;
    const std::string path = indexFileName(c.category);
    fresh.faults(path).failWriteCall = c.failWriteCall;
    fresh.faults(path).capacity = c.capacity;
    const std::unique_ptr<File> file =
        createIndexFile(c.category, fresh, messages, notes);
    // Creating the file succeeds even with capacity 0, so the fault first shows in a record write.
    ASSERT_NE(file, nullptr) << c.name;

    int failed = 0;
    // The loop ends at the first failure, so the message is expected once. If no write fails,
    // failed stays 0 and matches none of the cases.
    for (int write = 1; write <= 3 && failed == 0; ++write) {
      if (!writeIndexRecord(*file, c.category, makeIndexRecord(7), messages)) {
        failed = write;
      }
    }
    EXPECT_EQ(failed, c.failingWrite) << c.name;
    EXPECT_EQ(messages.text, c.message) << c.name;
    EXPECT_EQ(fresh.contents(path).size(), c.kept) << c.name;
    EXPECT_GE(fresh.faultsInjected(), 1) << c.name;
  }
}

TEST_F(IndexFileTest, CloseAndDeleteRemovesAllThree) {
  IndexFiles index;
  for (RankCategory category : kRankCategories) {
    // The handle moves into the slot of its category, so the index owns it and can close it later.
    index.files[indexOf(category)] = create(category);
    ASSERT_TRUE(writeIndexRecord(index.at(indexOf(category)), category,
                                 makeIndexRecord(1), output));
  }
  closeAndDeleteIndexFiles(index);
  EXPECT_FALSE(files.exists("CALLS.BLW"));
  EXPECT_FALSE(files.exists("DNLDS.BLW"));
  EXPECT_FALSE(files.exists("UPLDS.BLW"));
  // The index object is still alive here, so the handles were closed by the call and not by a
  // destructor.
  EXPECT_EQ(files.openHandles(), 0);
  EXPECT_EQ(output.text, "");
}

}  // namespace
}  // namespace brimlow::testing
