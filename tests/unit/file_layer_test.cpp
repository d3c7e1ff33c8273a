// One contract for both file layers: the same cases run against the host's
// files in a scratch directory and against the in-memory fake, so the fake
// the other tests rely on cannot drift from the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/fake_host.h"
#include "support/host_only.h"
#include "support/scratch_directory.h"

namespace brimlow {
namespace {

using testing::Bytes;

// Where a contract case runs: the file system, and how to put a file into
// it and look at one.
class FileLayerWorld {
 public:
  // Cases own their world through a pointer to this base, so the destructor has to be virtual:
  // without it the derived world's scratch directory and file system would not be destroyed
  // properly.
  virtual ~FileLayerWorld() = default;
  virtual FileSystem& files() = 0;
  // Gives the form of a file's name that files() understands: a path inside the scratch directory
  // for the host, the bare name for the fake. The other members here take the bare name, so a case
  // wraps a name only when it passes it to the file system under test.
  virtual std::string name(const std::string& file) const = 0;
  virtual void put(const std::string& file, const Bytes& bytes) = 0;
  virtual bool has(const std::string& file) const = 0;
  virtual Bytes contents(const std::string& file) const = 0;
  // Every file there, in byte order.
  virtual std::vector<std::string> listing() const = 0;
};

class HostWorld final : public FileLayerWorld {
 public:
  FileSystem& files() override { return *files_; }
  std::string name(const std::string& file) const override {
    return scratch_ / file;
  }
  void put(const std::string& file, const Bytes& bytes) override {
    // Binary mode keeps the host from translating line ends, and opening an ofstream this way
    // empties an old file. The stream closes when put() returns, so the bytes are in the file
    // before the case opens it.
    std::ofstream out(scratch_ / file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  bool has(const std::string& file) const override {
    return std::filesystem::exists(scratch_ / file);
  }
  Bytes contents(const std::string& file) const override {
    std::ifstream in(scratch_ / file, std::ios::binary);
    // Reads raw bytes, white space included. A file that cannot be opened gives empty contents,
    // the same as an empty file, so a case that must tell the two apart asks has().
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> listing() const override {
    std::vector<std::string> names;
    // The iterator also returns files a case did not name, which is how a temporary file left
    // behind comes to light. Its order is unspecified, hence the sort below.
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  // Declared before files_ and therefore destroyed after it, so the file system is gone before its
  // directory is.
  testing::ScratchDirectory scratch_;
  std::unique_ptr<FileSystem> files_ = makeHostFileSystem();
};

class FakeWorld final : public FileLayerWorld {
 public:
  FileSystem& files() override { return files_; }
  std::string name(const std::string& file) const override { return file; }
  void put(const std::string& file, const Bytes& bytes) override {
    files_.addFile(file, bytes);
  }
  bool has(const std::string& file) const override { return files_.exists(file); }
  Bytes contents(const std::string& file) const override {
    return files_.contents(file);
  }
  std::vector<std::string> listing() const override { return files_.paths(); }

 private:
  testing::FakeFileSystem files_;
};

using WorldFactory = std::unique_ptr<FileLayerWorld> (*)();

// GoogleTest builds a new fixture for each case and parameter, so a case always starts with an
// empty world of its own and cannot see files from another case.
class FileLayerContract : public ::testing::TestWithParam<WorldFactory> {
 protected:
  // The parameter is a factory function: the first call fetches it, the second runs it and makes
  // the world.
  std::unique_ptr<FileLayerWorld> world = GetParam()();
  FileSystem& files() { return world->files(); }
  std::string name(const std::string& file) { return world->name(file); }
  std::unique_ptr<File> createForWriting(const std::string& file) {
    // The reason for a failure is dropped here. A case that checks the reason calls
    // files().createForWriting itself.
    CreateFailure failure = CreateFailure::CannotWrite;
    return files().createForWriting(name(file), failure);
  }
};

// Bytes 0, 1, 2, ... wrapping at 251, so that every offset is recognisable.
Bytes pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    // 251 shares no factor with 65536, so the pattern does not line up with blocks of that size:
    // the byte at offset 65536 is 25, not 0. Data taken from the wrong block therefore compares
    // unequal.
    bytes[i] = static_cast<std::uint8_t>(i % 251);
  }
  return bytes;
}

// Collects everything from the current position to the end, taking a read shorter than asked as
// the end. A length that is an exact multiple of the chunk costs one more read, which gets 0
// bytes. The chunk must not be 0, since no count is below it and the loop would not end.
Bytes readAll(File& file, std::size_t chunk) {
  Bytes all;
  Bytes block(chunk);
  for (;;) {
    std::size_t got = 0;
    // An EXPECT, because ASSERT cannot be used in a function that returns a value. Since got
    // starts at 0 in every round, a failed read that leaves it untouched still ends the loop.
    EXPECT_TRUE(file.read(block.data(), chunk, got));
    all.insert(all.end(), block.begin(), block.begin() + static_cast<long>(got));
    if (got < chunk) return all;
  }
}

TEST_P(FileLayerContract, ReadOnlyNeverCreates) {
  EXPECT_EQ(files().openReadOnly(name("USERS.BBS")), nullptr);
  // Asked of the world and not of the file system's answer, so a file created and then reported as
  // missing would be caught.
  EXPECT_FALSE(world->has("USERS.BBS"));
}

TEST_P(FileLayerContract, ReadsAFileInRecordsAcrossBlocks) {
  // 197608 bytes. Records of 158 do not fit evenly into 65536: 414 of them take 65412 bytes, so
  // the next one straddles the boundary. The last read is short, with 108 bytes.
  const Bytes bytes = pattern(3 * 65536 + 1000);
  world->put("USERS.BBS", bytes);
  auto file = files().openReadOnly(name("USERS.BBS"));
  ASSERT_TRUE(file);
  std::uint64_t length = 0;
  ASSERT_TRUE(file->length(length));
  EXPECT_EQ(length, bytes.size());
  // Asking for the length must not move the read position: the file is not at its end here, and
  // the read that follows starts at byte 0.
  EXPECT_FALSE(file->atEnd());
  EXPECT_EQ(readAll(*file, 158), bytes);
  EXPECT_TRUE(file->atEnd());
  // A large read straight past the block buffer.
  ASSERT_TRUE(file->seek(10));
  // The request is larger than the 197598 bytes left after offset 10, so one short read returns
  // all of them.
  EXPECT_EQ(readAll(*file, 200000), Bytes(bytes.begin() + 10, bytes.end()));
}

TEST_P(FileLayerContract, PositionedReadLeavesTheSequentialReadAlone) {
  const Bytes bytes = pattern(200000);
  world->put("USERS.BBS", bytes);
  auto file = files().openReadOnly(name("USERS.BBS"));
  ASSERT_TRUE(file);
  std::uint8_t first[158];
  std::size_t got = 0;
  ASSERT_TRUE(file->read(first, sizeof first, got));
  std::uint8_t elsewhere[158];
  // Reads far away from the sequential position, which stands at 158 after the first read.
  ASSERT_TRUE(file->readAt(150000, elsewhere, sizeof elsewhere, got));
  EXPECT_EQ(got, sizeof elsewhere);
  EXPECT_EQ(Bytes(elsewhere, elsewhere + got),
            Bytes(bytes.begin() + 150000, bytes.begin() + 150158));
  std::uint8_t second[158];
  ASSERT_TRUE(file->read(second, sizeof second, got));
  // Bytes 158 to 315 follow directly on the first read, so the positioned read in between has
  // moved nothing.
  EXPECT_EQ(Bytes(second, second + got),
            Bytes(bytes.begin() + 158, bytes.begin() + 316));
  // A positioned read at the end gives what is there.
  ASSERT_TRUE(file->readAt(199900, elsewhere, sizeof elsewhere, got));
  // 199900 + 158 passes the end at 200000. The call still succeeds and reports the 100 bytes that
  // were there.
  EXPECT_EQ(got, 100u);
}

TEST_P(FileLayerContract, ScratchFileIsEmptiedThenWrittenAndReadBack) {
  // Old contents that must be gone as soon as the scratch file is open, before anything is written
  // to it.
  world->put("CALLS.BLW", pattern(5000));
  auto file = files().openScratch(name("CALLS.BLW"));
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->atEnd());
  const Bytes records = pattern(100000);
  for (std::size_t at = 0; at < records.size(); at += 38) {
    // 100000 is not a multiple of 38: 2631 whole records take 99978 bytes, and the last write has
    // the remaining 22.
    const std::size_t size = std::min<std::size_t>(38, records.size() - at);
    ASSERT_TRUE(file->write(records.data() + at, size));
  }
  ASSERT_TRUE(file->flush());
  std::uint64_t length = 0;
  ASSERT_TRUE(file->length(length));
  EXPECT_EQ(length, records.size());
  // Reads and writes share one position, which stands at the end after the writing, so reading
  // back needs the seek.
  ASSERT_TRUE(file->seek(0));
  EXPECT_EQ(readAll(*file, 38), records);
  EXPECT_TRUE(file->atEnd());
  ASSERT_TRUE(file->seek(0));
  EXPECT_EQ(readAll(*file, 38), records) << "a second pass reads the same";
  EXPECT_TRUE(file->close());
  EXPECT_EQ(world->contents("CALLS.BLW"), records);
}

TEST_P(FileLayerContract, WritingForOutputEmptiesAnOldFile) {
  world->put("BULLET01.ASC", pattern(9000));
  auto file = createForWriting("BULLET01.ASC");
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->write("new\r\n", 5));
  EXPECT_TRUE(file->close());
  // The old file had 9000 bytes. Written over without being emptied, it would keep 8995 of them
  // after the new line.
  EXPECT_EQ(world->contents("BULLET01.ASC"), testing::bytesOf("new\r\n"));
  EXPECT_FALSE(file->write("x", 1)) << "a closed file takes nothing";
}

TEST_P(FileLayerContract, ANewFileTakesTheNameOnlyWhenClosed) {
  world->put("BULLET01.ASC", testing::bytesOf("last night\r\n"));
  auto file = createForWriting("BULLET01.ASC");
  ASSERT_TRUE(file);
  const Bytes tonight = pattern(100000);
  ASSERT_TRUE(file->write(tonight.data(), tonight.size()));
  ASSERT_TRUE(file->flush());
  // Even after a successful flush the name must still give the old contents: flushing moves the
  // bytes to the file written aside, and close() is what puts that file in the old one's place.
  EXPECT_EQ(world->contents("BULLET01.ASC"), testing::bytesOf("last night\r\n"))
      << "written aside while it is open";
  ASSERT_TRUE(file->close());
  EXPECT_EQ(world->contents("BULLET01.ASC"), tonight);
  // The whole listing is compared, so a file written aside and left there after the close fails
  // the case.
  EXPECT_EQ(world->listing(), std::vector<std::string>{"BULLET01.ASC"});
}

TEST_P(FileLayerContract, AnAbandonedFileLeavesTheOldOneAndNoOther) {
  world->put("BULLET01.ANS", testing::bytesOf("last night"));
  {
    // The file goes out of scope at the end of this block without close(). Destroying it that way
    // has to discard the new contents and clean up whatever was written aside.
    auto file = createForWriting("BULLET01.ANS");
    ASSERT_TRUE(file);
    const Bytes part = pattern(70000);
    ASSERT_TRUE(file->write(part.data(), part.size()));
  }
  EXPECT_EQ(world->contents("BULLET01.ANS"), testing::bytesOf("last night"));
  EXPECT_EQ(world->listing(), std::vector<std::string>{"BULLET01.ANS"});
  {
    // The same without an old file: here abandoning must leave no file at the name at all.
    auto file = createForWriting("BULLET01.ASC");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("part", 4));
  }
  EXPECT_FALSE(world->has("BULLET01.ASC")) << "no bulletin, not a part of one";
}

TEST_P(FileLayerContract, AScratchFileKeepsWhatWasWrittenWhenLeftOpen) {
  {
    auto file = files().openScratch(name("DNLDS.BLW"));
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("partial", 7));
  }
  // The opposite of a file from createForWriting: a scratch file is written under its own name,
  // and destroying it unclosed must still bring held-back bytes to the file.
  EXPECT_EQ(world->contents("DNLDS.BLW"), testing::bytesOf("partial"));
}

TEST_P(FileLayerContract, CloseAndRemoveDeletesTheOpenFile) {
  auto file = files().openScratch(name("UPLDS.BLW"));
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->write("record", 6));
  EXPECT_TRUE(file->closeAndRemove());
  EXPECT_FALSE(world->has("UPLDS.BLW"));
  EXPECT_FALSE(file->closeAndRemove()) << "already closed";
}

TEST_P(FileLayerContract, CreatingInAMissingDirectoryFails) {
  // Starts as the value that is not expected, so the check below passes only if the call sets the
  // reason itself.
  CreateFailure failure = CreateFailure::CannotWrite;
  EXPECT_EQ(files().createForWriting(name("NOWHERE\\BULLET01.ASC"), failure), nullptr);
  EXPECT_EQ(failure, CreateFailure::CannotOpen) << "an open error, not a write error";
  EXPECT_EQ(files().openScratch(name("NOWHERE\\CALLS.BLW")), nullptr);
}

// The plus turns each lambda into a plain function pointer, the type of WorldFactory. The order
// matters: index 0 is named Host and every other index Fake, so a third world would need a name of
// its own, as test names must differ.
INSTANTIATE_TEST_SUITE_P(
    Layers, FileLayerContract,
    ::testing::Values(
        +[]() -> std::unique_ptr<FileLayerWorld> { return std::make_unique<HostWorld>(); },
        +[]() -> std::unique_ptr<FileLayerWorld> { return std::make_unique<FakeWorld>(); }),
    [](const auto& param) { return param.index == 0 ? "Host" : "Fake"; });

// Host behaviour the fake models with explicit faults.
const testing::HostRequirement kSymbolicLinks(
    "HostFiles.ScratchFileRefusesASymbolicLinkAndLeavesItsTarget:"
    "HostFiles.AFullDiskFailsTheFlushAndTheClose",
    testing::hostMakesSymbolicLinks, "this host makes no symbolic links");
// The full-disk case needs both a symbolic link and /dev/full, so it is listed under both
// requirements. The tests are named by strings here, so renaming one means changing its string
// too.
const testing::HostRequirement kDevFull(
    "HostFiles.AFullDiskFailsTheFlushAndTheClose", testing::hostHasDevFull,
    "this host has no /dev/full");

TEST(HostFiles, ScratchFileRefusesASymbolicLinkAndLeavesItsTarget) {
  testing::ScratchDirectory scratch;
  { std::ofstream(scratch / "target") << "keep me"; }
  ASSERT_TRUE(testing::makeSymbolicLink(scratch / "target", scratch / "CALLS.BLW"));
  const auto files = makeHostFileSystem();
  EXPECT_EQ(files->openScratch(scratch / "CALLS.BLW"), nullptr);
  std::ifstream in(scratch / "target");
  // Opening a scratch file empties it, so a link that was followed would have cost the target its
  // contents.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
}

TEST(HostFiles, AFullDiskFailsTheFlushAndTheClose) {
  testing::ScratchDirectory scratch;
  // The link leads the bulletin's name to a device on which every write fails for lack of space,
  // so a full disk can be had without filling one.
  ASSERT_TRUE(testing::makeSymbolicLink("/dev/full", scratch / "BULLET01.ASC"));
  const auto files = makeHostFileSystem();
  CreateFailure failure = CreateFailure::CannotOpen;
  auto file = files->createForWriting(scratch / "BULLET01.ASC", failure);
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->write("line\r\n", 6)) << "held back, not yet written";
  EXPECT_FALSE(file->flush());
  EXPECT_FALSE(file->write("more", 4)) << "a failed file stays failed";
  // The failure of the flush is remembered: close() must report it too, or a caller that checks
  // only the close would take the bulletin for written.
  EXPECT_FALSE(file->close());
}

TEST(HostFiles, ReadOnlyRefusesADirectory) {
  testing::ScratchDirectory scratch;
  std::filesystem::create_directory(scratch.path() / "USERS.BBS");
  const auto files = makeHostFileSystem();
  // On POSIX hosts open() succeeds on a directory when only reading is asked for, so the layer has
  // to look at what it opened.
  EXPECT_EQ(files->openReadOnly(scratch / "USERS.BBS"), nullptr);
}

}  // namespace
}  // namespace brimlow
