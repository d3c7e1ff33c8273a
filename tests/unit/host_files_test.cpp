// The host's file layer where hosts differ most: other programs that hold
// the same files open, bytes that a text mode would translate, and a file
// position that a positioned read must not move. The same cases run on
// every host the program is built for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "support/host_only.h"
#include "support/scratch_directory.h"

namespace brimlow {
namespace {

// Reads through a standard stream, so that the layer under test is not checked by itself. A file
// that cannot be opened gives an empty string.
std::string contentsOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void putFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string readAllOf(File& file) {
  std::string all;
  char block[100];
  for (;;) {
    // Set to 0 for each block, so that a failed read that sets nothing appends nothing and ends
    // the loop.
    std::size_t got = 0;
    EXPECT_TRUE(file.read(block, sizeof block, got));
    all.append(block, got);
    // A short block is taken for the end of the file. 316 bytes come as 100, 100, 100 and 16; 400
    // bytes come as four full blocks and a fifth read that gives 0.
    if (got < sizeof block) return all;
  }
}

// Every byte value once, the line ends and Ctrl-Z among them.
std::string everyByte() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  // Five more bytes after the 256, so the string is 261 bytes long and its tail begins at offset
  // 256.
  return bytes + "\n\r\n\r\x1a";
}

class HostFileLayer : public ::testing::Test {
 protected:
  testing::ScratchDirectory scratch;
  std::unique_ptr<FileSystem> files = makeHostFileSystem();
};

TEST_F(HostFileLayer, UserFileIsReadWhileTheBbsHoldsItOpenForWriting) {
  putFile(scratch / "USERS.BBS", std::string(158, 'A'));
  // Appending keeps the 158 bytes already there; opening with truncation would empty the file.
  std::ofstream bbs(scratch / "USERS.BBS", std::ios::binary | std::ios::app);
  ASSERT_TRUE(bbs.is_open());

  auto users = files->openReadOnly(scratch / "USERS.BBS");
  ASSERT_TRUE(users) << "opened although another program writes to it";
  // The flush hands the bytes to the host; left in the stream's buffer, they would be missing from
  // the length asked for next.
  bbs << std::string(158, 'B') << std::flush;
  ASSERT_TRUE(bbs.good()) << "the BBS may still write while the run reads";
  std::uint64_t length = 0;
  ASSERT_TRUE(users->length(length));
  // 158 + 158: the length is that of the moment it is asked for, not that of the opening.
  EXPECT_EQ(length, 316u);
  EXPECT_EQ(readAllOf(*users), std::string(158, 'A') + std::string(158, 'B'));
}

TEST_F(HostFileLayer, UserFileMayBeRenamedWhileTheRunReadsIt) {
  putFile(scratch / "USERS.BBS", std::string(400, 'U'));
  auto users = files->openReadOnly(scratch / "USERS.BBS");
  ASSERT_TRUE(users);
  std::error_code error;
  std::filesystem::rename(scratch / "USERS.BBS", scratch / "USERS.OLD", error);
  EXPECT_FALSE(error) << "a rename is not refused: " << error.message();
  // The open file stays with its contents, not with its name, so all 400 bytes still come.
  EXPECT_EQ(readAllOf(*users), std::string(400, 'U'));
}

TEST_F(HostFileLayer, EveryByteStandsAsWrittenAndAsRead) {
  const std::string bytes = everyByte();
  CreateFailure failure = CreateFailure::CannotOpen;
  auto bulletin = files->createForWriting(scratch / "BULLET01.ASC", failure);
  ASSERT_TRUE(bulletin);
  ASSERT_TRUE(bulletin->write(bytes.data(), bytes.size()));
  ASSERT_TRUE(bulletin->close());
  EXPECT_EQ(contentsOf(scratch / "BULLET01.ASC"), bytes);

  auto reread = files->openReadOnly(scratch / "BULLET01.ASC");
  ASSERT_TRUE(reread);
  EXPECT_EQ(readAllOf(*reread), bytes);
  char tail[5] = {};
  std::size_t got = 0;
  // The position stands at the end after readAllOf, yet the offset counts from the start of the
  // file: 256 + 5 is exactly its length.
  ASSERT_TRUE(reread->readAt(256, tail, sizeof tail, got));
  EXPECT_EQ(std::string(tail, got), "\n\r\n\r\x1a");
}

TEST_F(HostFileLayer, PositionedReadsLeaveTheWritePositionAlone) {
  auto index = files->openScratch(scratch / "CALLS.BLW");
  ASSERT_TRUE(index);
  const std::string first = "0123456789abcdefghij";
  ASSERT_TRUE(index->write(first.data(), first.size()));
  char peek[4] = {};
  std::size_t got = 0;
  ASSERT_TRUE(index->readAt(2, peek, sizeof peek, got)) << "held-back bytes count";
  EXPECT_EQ(std::string(peek, got), "2345");
  // The 20 digits and letters fill offsets 0 to 19, so "KL" goes to 20 and 21; a position moved by
  // readAt would put it at 6.
  ASSERT_TRUE(index->write("KL", 2)) << "goes on where the writing stood";

  ASSERT_TRUE(index->seek(0));
  char head[3] = {};
  ASSERT_TRUE(index->read(head, sizeof head, got));
  EXPECT_EQ(std::string(head, got), "012");
  // Offsets 15 to 18. The position stays at 3, where reading "012" left it.
  ASSERT_TRUE(index->readAt(15, peek, sizeof peek, got));
  EXPECT_EQ(std::string(peek, got), "fghi");
  ASSERT_TRUE(index->write("xyz", 3)) << "writes where the reader stands";
  // Reading and writing share one position: "xyz" covered offsets 3 to 5, so the next three bytes
  // are those at 6 to 8.
  ASSERT_TRUE(index->read(head, sizeof head, got));
  EXPECT_EQ(std::string(head, got), "678");
  ASSERT_TRUE(index->close());
  EXPECT_EQ(contentsOf(scratch / "CALLS.BLW"), "012xyz6789abcdefghijKL");
}

TEST_F(HostFileLayer, IndexFileMayBeReadByOthersWhileOpen) {
  auto index = files->openScratch(scratch / "UPLDS.BLW");
  ASSERT_TRUE(index);
  ASSERT_TRUE(index->write("record", 6));
  // Without the flush the record might still be held back, where a second opening of the file does
  // not see it.
  ASSERT_TRUE(index->flush());
  EXPECT_EQ(contentsOf(scratch / "UPLDS.BLW"), "record");
}

TEST_F(HostFileLayer, ASecondOpeningOfAnIndexFileIsRefusedAndChangesNothing) {
  auto first = files->openScratch(scratch / "CALLS.BLW");
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->write("first run", 9));
  ASSERT_TRUE(first->flush());
  // Opening a scratch file empties it, so the refusal has to come before the emptying, or the
  // first run would lose its records.
  EXPECT_EQ(files->openScratch(scratch / "CALLS.BLW"), nullptr)
      << "another run holds it";
  EXPECT_EQ(contentsOf(scratch / "CALLS.BLW"), "first run");
  ASSERT_TRUE(first->closeAndRemove());
  auto next = files->openScratch(scratch / "CALLS.BLW");
  EXPECT_TRUE(next) << "free again once the first run is done";
}

// The pattern has to go on matching the name of the test below if that is renamed.
const testing::HostRequirement kLinks("HostFileLayer.SameFileFollows*",
                                      testing::hostMakesSymbolicLinks,
                                      "this host makes no symbolic links for the tests");

// Both names are followed through their links, the first as the second:
// a link is the same file as itself and as the file it leads to, so that
// ProBoard's USERSPB.BBS at a link is found beside the user file.
TEST_F(HostFileLayer, SameFileFollowsTheLinksOfBothNames) {
  putFile(scratch / "target", "records");
  // The same bytes as in "target", so that a comparison of contents instead of files would be
  // found out.
  putFile(scratch / "other", "records");
  // The link's text is relative and is resolved from the directory the link stands in.
  ASSERT_TRUE(testing::makeSymbolicLink("target", scratch.path() / "link"));
  const std::string link = scratch / "link";
  const std::string target = scratch / "target";
  EXPECT_TRUE(files->sameFile(link, link));
  EXPECT_TRUE(files->sameFile(link, target));
  EXPECT_TRUE(files->sameFile(target, link));
  EXPECT_FALSE(files->sameFile(link, scratch / "other"));
  // Equal names are not enough: where no file stands, nothing can be the same file.
  EXPECT_FALSE(files->sameFile(scratch / "missing", scratch / "missing"));
}

}  // namespace
}  // namespace brimlow
