// The host's side of writing files whole and of scratch files: its one
// translation of the host's error codes, fed the real codes of its host,
// and its steps (platform/replacement.h) on real files in a scratch
// directory. The policies above the steps are tested over the fake host's
// steps; these tests hold each host's steps to what the policies rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#ifdef __linux__
#include <sys/inotify.h>
#endif
#endif

#include "platform/file_system.h"
#include "platform/replacement.h"
#include "support/host_only.h"
#include "support/scratch_directory.h"

namespace brimlow {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Error codes.

struct ErrorCase {
  // Becomes the last part of the test's name, so it has to be unique in its table and made of
  // letters, digits and underscores.
  const char* name;
  // Wide enough for both hosts: a DWORD from GetLastError on Windows, an errno elsewhere.
  unsigned long code;
  HostError error;
};

// GoogleTest finds this by the argument's namespace; without it a failure would print the bytes of
// the struct.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

#ifdef _WIN32
// A file that another program holds is Busy here, whether its sharing or a locked range is in the
// way. Codes without a meaning of their own for the policies, a full disk among them, come out as
// Other.
const ErrorCase kHostErrors[] = {
    {"Success", ERROR_SUCCESS, HostError::None},
    {"FileNotFound", ERROR_FILE_NOT_FOUND, HostError::Missing},
    {"PathNotFound", ERROR_PATH_NOT_FOUND, HostError::Missing},
    {"InvalidDrive", ERROR_INVALID_DRIVE, HostError::Missing},
    {"BadNetworkPath", ERROR_BAD_NETPATH, HostError::Missing},
    {"NotReady", ERROR_NOT_READY, HostError::Missing},
    {"AccessDenied", ERROR_ACCESS_DENIED, HostError::Refused},
    {"WriteProtected", ERROR_WRITE_PROTECT, HostError::Refused},
    {"FileExists", ERROR_FILE_EXISTS, HostError::Exists},
    {"AlreadyExists", ERROR_ALREADY_EXISTS, HostError::Exists},
    {"SharingViolation", ERROR_SHARING_VIOLATION, HostError::Busy},
    {"LockViolation", ERROR_LOCK_VIOLATION, HostError::Busy},
    {"EndOfFile", ERROR_HANDLE_EOF, HostError::Ended},
    {"BrokenPipe", ERROR_BROKEN_PIPE, HostError::Ended},
    {"NotSupported", ERROR_NOT_SUPPORTED, HostError::Unsupported},
    {"DiskFull", ERROR_DISK_FULL, HostError::Other},
    {"HandleDiskFull", ERROR_HANDLE_DISK_FULL, HostError::Other},
    {"NameTooLong", ERROR_FILENAME_EXCED_RANGE, HostError::Other},
    {"TooManyOpenFiles", ERROR_TOO_MANY_OPEN_FILES, HostError::Other},
    {"CrcError", ERROR_CRC, HostError::Other},
};
#else
// Some names share a number on some hosts: on Linux EAGAIN is EWOULDBLOCK and ENOTSUP is
// EOPNOTSUPP. Such a pair must therefore have one translation, and a switch over the codes cannot
// name both where they are equal.
const ErrorCase kHostErrors[] = {
    {"Success", 0, HostError::None},
    {"Interrupted", EINTR, HostError::Interrupted},
    {"NoEntry", ENOENT, HostError::Missing},
    {"NotADirectory", ENOTDIR, HostError::Missing},
    {"AccessDenied", EACCES, HostError::Refused},
    {"NotPermitted", EPERM, HostError::Refused},
    {"ReadOnlyFileSystem", EROFS, HostError::Refused},
    {"Exists", EEXIST, HostError::Exists},
    {"WouldBlock", EWOULDBLOCK, HostError::Locked},
    {"Again", EAGAIN, HostError::Locked},
    {"NoLocks", ENOLCK, HostError::NoLocks},
    {"OperationNotSupported", EOPNOTSUPP, HostError::NoLocks},
    {"NotSupported", ENOTSUP, HostError::NoLocks},
    {"NoSystemCall", ENOSYS, HostError::NoLocks},
    {"NoReader", ENXIO, HostError::NoReader},
    {"Invalid", EINVAL, HostError::Unsupported},
    {"NoSpace", ENOSPC, HostError::Other},
    {"QuotaExceeded", EDQUOT, HostError::Other},
    {"TooManyOpenFiles", EMFILE, HostError::Other},
    {"TooManyFilesInTheSystem", ENFILE, HostError::Other},
    {"NameTooLong", ENAMETOOLONG, HostError::Other},
    {"InputOutput", EIO, HostError::Other},
    {"TooManyLinks", ELOOP, HostError::Other},
    {"Busy", EBUSY, HostError::Other},
    {"IsADirectory", EISDIR, HostError::Other},
};
#endif

class HostErrorOf : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(HostErrorOf, TranslatesTheHostsCode) {
  EXPECT_EQ(hostErrorOf(GetParam().code), GetParam().error);
}

// The outer `param` is GoogleTest's description of the instance, the inner one the ErrorCase
// itself.
INSTANTIATE_TEST_SUITE_P(
    Codes, HostErrorOf, ::testing::ValuesIn(kHostErrors),
    [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// The steps on real files.

std::string contentsOf(const std::string& path) {
  // A file that is missing also gives "", so tests that care whether a name is gone ask
  // fs::exists.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void putFile(const std::string& path, const std::string& bytes) {
  // The stream is a temporary, destroyed at the end of the statement, so the file is closed before
  // the next step looks at it or opens it.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// One call at offset 0 must take all the bytes. A short write counts as a failure here instead of
// being continued, which is enough for the few bytes these tests write.
bool written(WritableHandle& file, const std::string& bytes) {
  std::size_t done = 0;
  return file.writeSome(0, bytes.data(), bytes.size(), done) && done == bytes.size();
}

// The names a held directory lists, in order, without "." and "..".
std::vector<std::string> namesIn(HeldDirectory& directory) {
  std::vector<std::string> names = directory.names();
  // Hosts list a directory in no promised order; sorted names can be compared with a fixed list.
  std::sort(names.begin(), names.end());
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](const std::string& n) { return n == "." || n == ".."; }),
              names.end());
  return names;
}

// Every step of writing BULLET01.ASC whole ("tonight") and of removing the
// leftover "left", taken in `held`, which then lists BULLET01.ASC alone.
void takeEveryStep(HeldDirectory& held) {
  // An ASSERT that fails here returns from this function only, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop as well. The directory must already hold BULLET01.ASC and
  // "left", and no "aside".
  std::unique_ptr<WritableHandle> file;
  ASSERT_EQ(held.createNew("aside", file), HostError::None);
  std::unique_ptr<WritableHandle> again;
  EXPECT_EQ(held.createNew("aside", again), HostError::Exists);
  EXPECT_TRUE(written(*file, "tonight"));
  EXPECT_TRUE(held.stillHolds("aside", *file));
  // The name exists but is still that of the old bulletin, so it is not this file's until the move
  // below.
  EXPECT_FALSE(held.stillHolds("BULLET01.ASC", *file));
  // Flushed before the move, so that the bulletin's name does not come to lead to contents that
  // are not yet on the disk.
  ASSERT_TRUE(file->flushToDisk());
  // The move takes the open file as well as both names, so the file is closed only afterwards.
  ASSERT_EQ(held.move(*file, "aside", "BULLET01.ASC"), HostError::None);
  ASSERT_TRUE(file->close());
  const HostError synced = held.sync();
  // Not every file system can flush a directory; Unsupported is accepted, while any other error is
  // a failure.
  EXPECT_TRUE(synced == HostError::None || synced == HostError::Unsupported);
  std::unique_ptr<WritableHandle> left;
  ASSERT_EQ(held.openToRemove("left", left), HostError::None);
  // The name is removed while the handle is open; abandon() then lets go of a file that has no
  // name any more.
  EXPECT_EQ(held.remove("left"), HostError::None);
  left->abandon();
  EXPECT_EQ(held.remove("missing"), HostError::Missing);
  // Shows at once that the move took "aside" away and that "left" is gone.
  EXPECT_EQ(namesIn(held), std::vector<std::string>{"BULLET01.ASC"});
}

class HostSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    // Opens the directory part of the path; no file "any" has to exist.
    ASSERT_EQ(host->openDirectoryOf(scratch / "any", here), HostError::None);
  }

  // Declared first and so destroyed last: `here` lets go of the directory before the scratch
  // directory is cleaned up, which matters on Windows, where a held directory cannot be removed.
  testing::ScratchDirectory scratch;
  std::unique_ptr<ReplacementSteps> host = makeHostReplacementSteps();
  std::unique_ptr<HeldDirectory> here;  // the scratch directory
};

// A step that fails is told in the host's own words (strerror,
// FormatMessage), as the reason of the open failure it becomes.
TEST_F(HostSteps, AFailedStepIsToldInTheHostsOwnWords) {
  std::unique_ptr<HeldDirectory> nowhere;
  ASSERT_NE(host->openDirectory(scratch / "missing", nowhere), HostError::None);
  // Taken straight after the failure, since the host keeps only its latest error and a further
  // call may replace it.
  const std::string text = host->errorText();
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text, lastHostErrorText());
#ifndef _WIN32
  EXPECT_EQ(text, std::strerror(ENOENT));
#endif
}

TEST_F(HostSteps, LookTellsWhatStandsAtTheName) {
  putFile(scratch / "file", "abc");
  fs::create_directory(scratch.path() / "dir");
  NameLook nothing, file, directory;
  // Nothing at the name is an answer, not an error: the step succeeds and the kind tells it.
  EXPECT_EQ(host->look(scratch / "missing", nothing), HostError::None);
  EXPECT_EQ(nothing.kind, NameLook::Kind::Nothing);
  EXPECT_EQ(host->look(scratch / "file", file), HostError::None);
  EXPECT_EQ(file.kind, NameLook::Kind::Regular);
  EXPECT_EQ(host->look(scratch / "dir", directory), HostError::None);
  EXPECT_EQ(directory.kind, NameLook::Kind::Directory);
}

TEST_F(HostSteps, CreateNewMakesOnlyNewFiles) {
  putFile(scratch / "taken", "keep");
  std::unique_ptr<WritableHandle> file;
  EXPECT_EQ(here->createNew("taken", file), HostError::Exists);
  // A refused creation hands out no handle, so a caller cannot write to the file that was in the
  // way.
  EXPECT_FALSE(file);
  EXPECT_EQ(contentsOf(scratch / "taken"), "keep");

  ASSERT_EQ(here->createNew("new", file), HostError::None);
  ASSERT_TRUE(file);
  EXPECT_TRUE(written(*file, "new contents"));
  EXPECT_TRUE(file->flushToDisk());
  EXPECT_TRUE(file->close());
  EXPECT_EQ(contentsOf(scratch / "new"), "new contents");
}

TEST_F(HostSteps, CreateNewInAMissingDirectoryIsMissing) {
  std::unique_ptr<HeldDirectory> nowhere;
  const HostError opened = host->openDirectoryOf(scratch / "nowhere/new", nowhere);
  std::unique_ptr<WritableHandle> file;
  // A host may find out at either step, when it opens the directory or when it creates the file in
  // it. Whichever fails first has to say Missing.
  EXPECT_EQ(opened == HostError::None ? nowhere->createNew("new", file) : opened,
            HostError::Missing);
}

TEST_F(HostSteps, StillHoldsTellsWhetherTheNameIsTheFilesOwn) {
  std::unique_ptr<WritableHandle> file;
  ASSERT_EQ(here->createNew("aside", file), HostError::None);
  EXPECT_TRUE(here->stillHolds("aside", *file));
  putFile(scratch / "other", "x");
  // A name held by a different file and a name held by none get the same answer: it is not this
  // file's.
  EXPECT_FALSE(here->stillHolds("other", *file));
  EXPECT_FALSE(here->stillHolds("missing", *file));
  // Gives up the handle without removing the name; the file itself is left to the scratch
  // directory.
  file->abandon();
}

// The file moved is open and stays so, and it is the file at the name
// after the move.
TEST_F(HostSteps, MoveReplacesTheOldFileAndRemoveRemoves) {
  putFile(scratch / "old", "last night");
  std::unique_ptr<WritableHandle> file;
  ASSERT_EQ(here->createNew("new", file), HostError::None);
  EXPECT_TRUE(written(*file, "tonight"));
  EXPECT_EQ(here->move(*file, "new", "old"), HostError::None);
  // The identity moved with the name: the handle that was created as "new" is now the file at
  // "old".
  EXPECT_TRUE(here->stillHolds("old", *file));
  EXPECT_TRUE(file->close());
  EXPECT_EQ(contentsOf(scratch / "old"), "tonight");
  EXPECT_FALSE(fs::exists(scratch.path() / "new"));
  EXPECT_EQ(here->remove("old"), HostError::None);
  EXPECT_FALSE(fs::exists(scratch.path() / "old"));
  // A second removal tells Missing rather than None, so a caller can tell a name that was already
  // gone from one it removed itself.
  EXPECT_EQ(here->remove("old"), HostError::Missing);
}

TEST_F(HostSteps, InPlaceTheOldFileIsEmptiedAndWritten) {
  putFile(scratch / "old", "last night's longer contents");
  std::unique_ptr<WritableHandle> file;
  ASSERT_EQ(here->openInPlace("old", file), HostError::None);
  // The old contents are 28 bytes and the new ones 7. Without the emptying, 21 old bytes would
  // stay behind "tonight".
  EXPECT_TRUE(file->empty());
  EXPECT_TRUE(written(*file, "tonight"));
  EXPECT_TRUE(file->close());
  EXPECT_EQ(contentsOf(scratch / "old"), "tonight");
}

TEST_F(HostSteps, NamesBesideListTheDirectory) {
  putFile(scratch / "BULLET01.ASC", "a");
  putFile(scratch / "BULLET01.ASC.brimlow-1.tmp", "b");
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(namesIn(*here), (std::vector<std::string>{"BULLET01.ASC",
                                                      "BULLET01.ASC.brimlow-1.tmp"}));
}

// The policy removes a leftover through a handle opened to remove it: the
// handle's lock tells whether a live run holds the file, and the name goes
// while the handle is open.
TEST_F(HostSteps, AFileOpenedToRemoveShowsWhetherAnotherProcessHoldsIt) {
  putFile(scratch / "left", "part");
  std::unique_ptr<HeldDirectory> held;
  // A second hold on the directory that `here` already holds; the two do not shut each other out.
  ASSERT_EQ(host->openDirectoryOf(scratch / "left", held), HostError::None);
  std::unique_ptr<WritableHandle> left;
  ASSERT_EQ(held->openToRemove("left", left), HostError::None);
  EXPECT_EQ(left->lock(), HostError::None) << "nobody holds it";
  // Asked after the lock and before the removal: the name could have gone to another file since
  // the opening, and then the lock would say nothing about the file removed.
  EXPECT_TRUE(held->stillHolds("left", *left));
  EXPECT_EQ(held->remove("left"), HostError::None);
  left->abandon();
  EXPECT_FALSE(fs::exists(scratch.path() / "left"));

  std::unique_ptr<WritableHandle> live;
  ASSERT_EQ(here->createNew("live", live), HostError::None);
  ASSERT_EQ(live->lock(), HostError::None);
  // Windows keeps it out by the live handle's sharing, POSIX by its lock.
  std::unique_ptr<WritableHandle> seen;
  // Either step may be the one that refuses. When only the lock does, `seen` already holds an open
  // file, which has to be let go below.
  const bool had = held->openToRemove("live", seen) == HostError::None &&
                   seen->lock() == HostError::None;
  EXPECT_FALSE(had) << "a live run holds it";
  if (seen) seen->abandon();
  live->abandon();
  EXPECT_EQ(held->openToRemove("missing", seen), HostError::Missing);
}

TEST_F(HostSteps, AScratchFileIsCreatedLockedAndEmptied) {
  putFile(scratch / "CALLS.BLW", "old records");
  // A file left by an earlier run is no obstacle: it is taken over under its old name and its
  // records are dropped.
  std::unique_ptr<HostHandle> index = openScratchFile(*host, scratch / "CALLS.BLW");
  ASSERT_TRUE(index);
  EXPECT_EQ(contentsOf(scratch / "CALLS.BLW"), "");
  // Refused even within one process, so the hold belongs to the open file and not to the process.
  EXPECT_EQ(openScratchFile(*host, scratch / "CALLS.BLW"), nullptr)
      << "held by the first";
  EXPECT_TRUE(index->removeAndClose());
  EXPECT_FALSE(fs::exists(scratch.path() / "CALLS.BLW"));
}

#ifdef _WIN32

TEST_F(HostSteps, NobodyElseWritesANewFileWhileItIsOpen) {
  std::unique_ptr<WritableHandle> file;
  ASSERT_EQ(here->createNew("aside", file), HostError::None);
  // This opening shares everything itself, so a refusal can only come from the sharing that the
  // first handle allows.
  const HANDLE other = CreateFileA((scratch / "aside").c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(other, INVALID_HANDLE_VALUE);
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  // Deleting by name works although the handle is open, because that handle shares deletion while
  // it refuses writers.
  EXPECT_TRUE(DeleteFileA((scratch / "aside").c_str()))
      << "shared for deletion, for the interruption handler";
  file->abandon();
}

// Held, the bulletin's directory can be neither renamed nor removed, so
// that its path leads to it at every step; let go, it can.
TEST_F(HostSteps, AHeldDirectoryStaysAtItsPath) {
  fs::create_directory(scratch.path() / "txt");
  std::unique_ptr<HeldDirectory> held;
  ASSERT_EQ(host->openDirectoryOf(scratch / "txt/BULLET01.ASC", held), HostError::None);
  // Tried while `held` is open and nothing else holds the directory, so the refusal is due to the
  // hold.
  EXPECT_FALSE(MoveFileExA((scratch / "txt").c_str(), (scratch / "moved").c_str(), 0));
  EXPECT_FALSE(RemoveDirectoryA((scratch / "txt").c_str()));
  std::unique_ptr<WritableHandle> file;
  // The hold pins the directory itself, not what is in it: files can still be created, moved and
  // removed there.
  ASSERT_EQ(held->createNew("aside", file), HostError::None);
  EXPECT_EQ(held->move(*file, "aside", "BULLET01.ASC"), HostError::None);
  EXPECT_TRUE(file->close());
  EXPECT_EQ(held->remove("BULLET01.ASC"), HostError::None);
  // Closing the hold is all that changes between the refused rename and the one that succeeds.
  held.reset();
  EXPECT_TRUE(MoveFileExA((scratch / "txt").c_str(), (scratch / "moved").c_str(), 0));
}

TEST_F(HostSteps, AMoveOverAFileHeldOpenIsBusy) {
  putFile(scratch / "old", "last night");
  std::unique_ptr<WritableHandle> file;
  ASSERT_EQ(here->createNew("new", file), HostError::None);
  EXPECT_TRUE(written(*file, "tonight"));
  // The reader leaves out FILE_SHARE_DELETE, so the old file cannot be replaced until this handle
  // is closed.
  const HANDLE reader = CreateFileA((scratch / "old").c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_EQ(here->move(*file, "new", "old"), HostError::Busy);
  CloseHandle(reader);
  // The failed move left the new file, its name and its handle as they were, so the same call can
  // be repeated once the reader is gone.
  EXPECT_EQ(here->move(*file, "new", "old"), HostError::None);
  EXPECT_TRUE(file->close());
  EXPECT_EQ(contentsOf(scratch / "old"), "tonight");
}

// Until the moved file is closed, nobody else may open it for writing or
// take it away: another run would take it for a leftover.
TEST_F(HostSteps, AFileMovedStaysHeldUntilItIsClosed) {
  std::unique_ptr<WritableHandle> file;
  ASSERT_EQ(here->createNew("new", file), HostError::None);
  ASSERT_EQ(here->move(*file, "new", "old"), HostError::None);
  std::unique_ptr<WritableHandle> other;
  // Here the opening itself is refused, by sharing; on POSIX the file opens and only its lock
  // shows that it is held.
  EXPECT_EQ(here->openToRemove("old", other), HostError::Busy);
  EXPECT_TRUE(file->close());
  EXPECT_EQ(here->openToRemove("old", other), HostError::None);
  other->abandon();
}

TEST_F(HostSteps, TheOldFilesAttributesGoWithTheNewFile) {
  putFile(scratch / "old", "last night");
  ASSERT_TRUE(SetFileAttributesA((scratch / "old").c_str(),
                                 FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  NameLook old;
  ASSERT_EQ(host->look(scratch / "old", old), HostError::None);
  // Checks what the test stands on: if the attribute did not stick to the old file, its absence
  // from the new one would mean nothing.
  ASSERT_NE(old.looks.attributes & FILE_ATTRIBUTE_HIDDEN, 0u)
      << "this file system keeps no attributes";
  std::unique_ptr<WritableHandle> file;
  ASSERT_EQ(here->createNew("new", file), HostError::None);
  // Given before the move, so that the file already has the old looks when it appears at the old
  // name.
  EXPECT_TRUE(file->giveLooks(&old.looks));
  ASSERT_EQ(here->move(*file, "new", "old"), HostError::None);
  EXPECT_TRUE(file->close());
  EXPECT_NE(GetFileAttributesA((scratch / "old").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

#else

// A second open file of the same file, as another run would hold it.
int openAgain(const std::string& path) { return ::open(path.c_str(), O_RDONLY); }

TEST_F(HostSteps, ANewFileIsTheOwnersOnlyWhateverTheUmask) {
  // A umask of 0 takes no bits away, so a mode of 0600 can only come from the creation itself.
  const mode_t before = ::umask(0);
  std::unique_ptr<WritableHandle> file;
  const HostError created = here->createNew("aside", file);
  ::umask(before);
  // Asserted only after the umask is put back; a return before that would leave 0 in force for the
  // tests that follow.
  ASSERT_EQ(created, HostError::None);
  struct stat status {};
  ASSERT_EQ(::stat((scratch / "aside").c_str(), &status), 0);
  // 07777 keeps the permission and special bits and drops the file type that st_mode also carries.
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  file->abandon();
}

TEST_F(HostSteps, CreateNewNeverFollowsALink) {
  // An ordinary creating open would follow this link and make "target"; an exclusive one finds the
  // link itself and fails.
  fs::create_symlink(scratch.path() / "target", scratch.path() / "dangling");
  putFile(scratch / "kept", "keep");
  fs::create_symlink(scratch.path() / "kept", scratch.path() / "link");
  std::unique_ptr<WritableHandle> file;
  EXPECT_EQ(here->createNew("dangling", file), HostError::Exists);
  EXPECT_FALSE(fs::exists(scratch.path() / "target")) << "nothing made where it leads";
  EXPECT_EQ(here->createNew("link", file), HostError::Exists);
  EXPECT_EQ(contentsOf(scratch / "kept"), "keep");
}

TEST_F(HostSteps, LookGivesALinksTextOwnerAndDirectory) {
  const fs::path shared = scratch.path() / "shared";
  fs::create_directory(shared);
  // Set by chmod, because the umask takes bits from the mode a directory is created with.
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  fs::create_symlink("../elsewhere", shared / "link");
  NameLook link;
  // Nothing stands at "../elsewhere": the look is at the link, not through it, and gives the text
  // unresolved.
  ASSERT_EQ(host->look((shared / "link").string(), link), HostError::None);
  EXPECT_EQ(link.kind, NameLook::Kind::Link);
  EXPECT_EQ(link.linkText, "../elsewhere");
  EXPECT_EQ(link.owner, ::geteuid());
  DirectoryLook directory;
  ASSERT_EQ(host->lookAtDirectoryOf((shared / "link").string(), directory),
            HostError::None);
  EXPECT_TRUE(directory.shared);
  EXPECT_EQ(directory.owner, ::geteuid());
  fs::create_symlink("x", scratch.path() / "plain");
  // `directory` still says shared from the look before, so the answer must be written even when it
  // is false.
  ASSERT_EQ(host->lookAtDirectoryOf(scratch / "plain", directory), HostError::None);
  EXPECT_FALSE(directory.shared) << "a private directory";
  // Writable by anyone but not sticky: not shared.
  const fs::path open = scratch.path() / "open";
  fs::create_directory(open);
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  ASSERT_EQ(host->lookAtDirectoryOf((open / "x").string(), directory), HostError::None);
  EXPECT_FALSE(directory.shared) << "writable by anyone, not sticky";
  // Sticky and writable by its group or by others: shared, as /tmp is and
  // a board that door programs share; writable only by its owner: not.
  for (const auto& [mode, isShared] :
       {std::pair{01755, false}, std::pair{01775, true}, std::pair{01770, true},
        std::pair{01777, true}, std::pair{01757, true}, std::pair{01700, false}}) {
    // Shared takes the sticky bit 01000 and at least one of the write bits 020 and 002. 01775 has
    // 020 and 01757 has 002; 01755 has neither, and is writable by its owner alone.
    ASSERT_EQ(::chmod(open.c_str(), static_cast<mode_t>(mode)), 0);
    ASSERT_EQ(host->lookAtDirectoryOf((open / "x").string(), directory), HostError::None);
    EXPECT_EQ(directory.shared, isShared) << std::oct << mode;
    std::unique_ptr<HeldDirectory> held;
    // The same question is put to the open directory: its answer must agree with the one found by
    // path.
    ASSERT_EQ(host->openDirectory(open.string(), held), HostError::None);
    ASSERT_EQ(held->look(directory), HostError::None);
    EXPECT_EQ(directory.shared, isShared) << "held, " << std::oct << mode;
  }
}

TEST_F(HostSteps, LookTellsADeviceAndAFileItsLooks) {
  NameLook device, file;
  ASSERT_EQ(host->look("/dev/null", device), HostError::None);
  EXPECT_EQ(device.kind, NameLook::Kind::Device);
  putFile(scratch / "file", "x");
  // The umask shaped the mode at creation, so it is set outright before it is compared.
  ASSERT_EQ(::chmod((scratch / "file").c_str(), 0640), 0);
  ASSERT_EQ(host->look(scratch / "file", file), HostError::None);
  EXPECT_EQ(file.looks.permissions, 0640u);
  EXPECT_EQ(file.looks.owner, ::geteuid());
  EXPECT_EQ(file.looks.group, ::getegid());
  EXPECT_EQ(file.owner, ::geteuid());
  EXPECT_EQ(file.links, 1u);
  // A hard link: both names lead to one file, whose count of links goes from 1 to 2.
  ASSERT_EQ(::link((scratch / "file").c_str(), (scratch / "second").c_str()), 0);
  ASSERT_EQ(host->look(scratch / "file", file), HostError::None);
  EXPECT_EQ(file.links, 2u) << "a file with a second name";
  std::unique_ptr<WritableHandle> opened;
  ASSERT_EQ(here->openInPlace("second", opened), HostError::None);
  FileFacts facts;
  // Facts come from the open file, not from a name, so they hold for what was really opened,
  // whatever the name leads to by now.
  ASSERT_TRUE(opened->facts(facts));
  EXPECT_EQ(facts.kind, NameLook::Kind::Regular);
  EXPECT_EQ(facts.owner, ::geteuid());
  EXPECT_EQ(facts.links, 2u);
  opened->abandon();
  std::unique_ptr<HeldDirectory> dev;
  ASSERT_EQ(host->openDirectory("/dev", dev), HostError::None);
  // A device opens in place like a file; its facts are what tells the two apart.
  ASSERT_EQ(dev->openInPlace("null", opened), HostError::None);
  ASSERT_TRUE(opened->facts(facts));
  EXPECT_EQ(facts.kind, NameLook::Kind::Device);
  opened->abandon();
}

TEST_F(HostSteps, AFifoWithoutAReaderIsRefusedAtOnce) {
  ASSERT_EQ(::mkfifo((scratch / "fifo").c_str(), 0600), 0);
  std::unique_ptr<WritableHandle> file;
  // A plain open of a FIFO for writing waits until somebody reads it, which would hang the run. An
  // open that does not wait fails with ENXIO, which the table above makes NoReader.
  EXPECT_EQ(here->openInPlace("fifo", file), HostError::NoReader);
}

TEST_F(HostSteps, GiveLooksSetsTheOldBitsOrThoseOfANewFile) {
  const mode_t before = ::umask(027);
  std::unique_ptr<WritableHandle> fresh, old;
  ASSERT_EQ(here->createNew("fresh", fresh), HostError::None);
  // With no old file to copy, the bits are those any new file would get: 0666 without the bits of
  // 027 is 0640. The umask stays at 027 until this call is done.
  EXPECT_TRUE(fresh->giveLooks(nullptr));
  ::umask(before);
  ASSERT_EQ(here->createNew("old", old), HostError::None);
  FileLooks looks;
  // Readable by others but not by the group, a mode that neither the creation nor a usual umask
  // gives, so it can only have been copied.
  looks.permissions = 0604;
  looks.owner = ::geteuid();
  looks.group = ::getegid();
  EXPECT_TRUE(old->giveLooks(&looks));
  struct stat status {};
  ASSERT_EQ(::stat((scratch / "fresh").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u) << "0666 less the umask";
  ASSERT_EQ(::stat((scratch / "old").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0604u);
  fresh->abandon();
  old->abandon();
}

// An old bulletin's set-user-ID, set-group-ID and sticky bits go with its
// looks, and so does its group when the owner is the running user's: a
// run as root gives it any group, another run one of its own groups.
TEST_F(HostSteps, TheOldFilesSpecialBitsAndGroupAreGiven) {
  gid_t group = ::getegid();
  if (::geteuid() == 0) {
    // Root may give a file any group number, whether or not the host has a group of that number.
    group = 65534;
  } else {
    gid_t groups[64];
    // With more than 64 groups the call gives -1, the loop does not run, and the user's own group
    // is used.
    const int count = ::getgroups(64, groups);
    for (int i = 0; i < count; ++i) {
      // The last group that differs from the present one is taken. If there is none, the test
      // still checks the bits and that the group stays.
      if (groups[i] != ::getegid()) group = groups[i];
    }
  }
  std::unique_ptr<WritableHandle> file;
  ASSERT_EQ(here->createNew("aside", file), HostError::None);
  FileLooks looks;
  // 04000, 02000 and 01000 on top of 0755. Linux may clear the first two when a file changes its
  // owner or group, so the bits have to be set after the group.
  looks.permissions = 07755;
  looks.owner = ::geteuid();
  looks.group = group;
  EXPECT_TRUE(file->giveLooks(&looks));
  struct stat status {};
  ASSERT_EQ(::stat((scratch / "aside").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 07755u);
  EXPECT_EQ(status.st_gid, group);
  EXPECT_EQ(status.st_uid, ::geteuid());
  file->abandon();
}

TEST_F(HostSteps, AFileOpenedToRemoveTellsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file another user's";
  putFile(scratch / "foreign", "part");
  ASSERT_EQ(::chown((scratch / "foreign").c_str(), 65534, 65534), 0);
  std::unique_ptr<HeldDirectory> held;
  ASSERT_EQ(host->openDirectoryOf(scratch / "foreign", held), HostError::None);
  std::unique_ptr<WritableHandle> foreign;
  ASSERT_EQ(held->openToRemove("foreign", foreign), HostError::None);
  FileFacts facts;
  // The owner is read through the handle, so a caller can know whose file it is before it removes
  // it.
  ASSERT_TRUE(foreign->facts(facts));
  EXPECT_EQ(facts.owner, 65534u);
  EXPECT_EQ(facts.kind, NameLook::Kind::Regular);
  foreign->abandon();
  // Opening to remove takes nothing away by itself; only remove() does, and abandon() leaves the
  // name.
  EXPECT_TRUE(fs::exists(scratch.path() / "foreign"));
}

TEST_F(HostSteps, TheLockKeepsEveryOtherOpenFileOut) {
  std::unique_ptr<WritableHandle> file;
  ASSERT_EQ(here->createNew("aside", file), HostError::None);
  ASSERT_EQ(file->lock(), HostError::None);
  // Reading is enough: flock() does not ask how the file was opened. Its locks belong to the open
  // file, so this second opening meets the lock although it is in the same process.
  const int other = openAgain(scratch / "aside");
  ASSERT_GE(other, 0);
  // LOCK_NB makes the call fail at once; without it the test would wait for a lock that it holds
  // itself.
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(errno, EWOULDBLOCK);
  ::close(other);
  file->abandon();
}

TEST_F(HostSteps, AFileOpenedToRemoveIsNeverALinkOrAFifosWait) {
  putFile(scratch / "held", "part");
  const int other = openAgain(scratch / "held");
  // Locks the file by a plain descriptor, standing in for a run that still holds it.
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  std::unique_ptr<HeldDirectory> held;
  ASSERT_EQ(host->openDirectoryOf(scratch / "held", held), HostError::None);
  std::unique_ptr<WritableHandle> file;
  // The lock is advisory and does not hinder the opening; only lock() tells that the file is held.
  ASSERT_EQ(held->openToRemove("held", file), HostError::None);
  EXPECT_EQ(file->lock(), HostError::Locked);
  file->abandon();
  ::close(other);
  fs::create_symlink(scratch.path() / "held", scratch.path() / "link");
  // An open that refuses links fails with ELOOP, which the table above counts as Other.
  EXPECT_EQ(held->openToRemove("link", file), HostError::Other)
      << "a link is never opened to be removed";
  ASSERT_EQ(::mkfifo((scratch.path() / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(held->openToRemove("fifo", file), HostError::None) << "without a writer";
  FileFacts facts;
  ASSERT_TRUE(file->facts(facts));
  // A FIFO is told as a Device, so a caller that asks for Regular does not take it for a leftover.
  EXPECT_EQ(facts.kind, NameLook::Kind::Device);
  file->abandon();
}

TEST_F(HostSteps, MayWriteIsCheckedWithoutOpening) {
  putFile(scratch / "file", "x");
  EXPECT_EQ(here->mayWrite("file"), HostError::None);
  // A missing file is told apart from one that refuses writing, so the question does not create
  // it.
  EXPECT_EQ(here->mayWrite("missing"), HostError::Missing);
}

#ifdef __linux__
// A directory that its file system cannot flush (/proc's: EINVAL) has
// done what it can, which the policy takes for no failure; one that can
// be flushed is.
TEST_F(HostSteps, ADirectoryThatCannotBeFlushedSaysSo) {
  std::unique_ptr<HeldDirectory> proc;
  ASSERT_EQ(host->openDirectory("/proc", proc), HostError::None);
  EXPECT_EQ(proc->sync(), HostError::Unsupported);
  EXPECT_EQ(here->sync(), HostError::None);
}

// A file moved over its name keeps its lock through the move: another
// run that opens it to see whether it is a leftover finds it held.
TEST_F(HostSteps, AFileMovedStaysLockedUntilItIsClosed) {
  std::unique_ptr<WritableHandle> file;
  ASSERT_EQ(here->createNew("aside", file), HostError::None);
  ASSERT_EQ(file->lock(), HostError::None);
  // After this the contents are closed but the lock is not, so the move below happens under it.
  ASSERT_TRUE(file->closeButKeepLock());
  ASSERT_EQ(here->move(*file, "aside", "BULLET01.ASC"), HostError::None);
  std::unique_ptr<WritableHandle> other;
  // The opening succeeds although the file is held, since its name and contents are free; the lock
  // on the next line is what gives the live run away.
  ASSERT_EQ(here->openToRemove("BULLET01.ASC", other), HostError::None);
  EXPECT_EQ(other->lock(), HostError::Locked);
  other->abandon();
  // Lets the lock go, after which the same file can be opened and locked by anyone.
  file->abandon();
  ASSERT_EQ(here->openToRemove("BULLET01.ASC", other), HostError::None);
  EXPECT_EQ(other->lock(), HostError::None);
  other->abandon();
}

// The name goes while the file is still open, and so still locked: a run
// that starts in between never finds a file that is about to disappear.
TEST_F(HostSteps, AScratchFilesNameGoesBeforeItsLock) {
  std::unique_ptr<HostHandle> index = openScratchFile(*host, scratch / "CALLS.BLW");
  ASSERT_TRUE(index);
  // Made after the file was opened, so that only its end is recorded. IN_NONBLOCK keeps the read
  // below from waiting for ever when no event came.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // IN_DELETE comes when the name goes, IN_CLOSE_WRITE when a file open for writing is closed; the
  // queue keeps their order.
  ASSERT_GE(::inotify_add_watch(watch, scratch.path().c_str(), IN_DELETE | IN_CLOSE_WRITE),
            0);
  ASSERT_TRUE(index->removeAndClose());
  std::vector<std::uint32_t> events;
  // The bytes are read in place as inotify_event records, so the buffer needs their alignment.
  alignas(inotify_event) char buffer[4096];
  const ssize_t got = ::read(watch, buffer, sizeof buffer);
  for (ssize_t at = 0; at < got;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
    // Leaves out any other flags the kernel may set, so that the values compare exactly.
    events.push_back(event->mask & (IN_DELETE | IN_CLOSE_WRITE));
    // Records differ in length: each is followed by `len` bytes of name with its padding. A failed
    // read gives -1, the loop is not entered, and the comparison below fails on an empty list.
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  ::close(watch);
  EXPECT_EQ(events, (std::vector<std::uint32_t>{IN_DELETE, IN_CLOSE_WRITE}));
}
#endif

// A held directory works in the directory it opened, wherever that is
// moved meanwhile, and never in the one put in its place.
TEST_F(HostSteps, AHeldDirectoryStaysWithTheDirectoryItOpened) {
  fs::create_directory(scratch.path() / "txt");
  putFile(scratch / "txt/BULLET01.ASC", "last night");
  std::unique_ptr<HeldDirectory> held;
  ASSERT_EQ(host->openDirectoryOf(scratch / "txt/BULLET01.ASC", held), HostError::None);
  // From here on the path "txt" leads to a different directory, made below with a bulletin of its
  // own, so a step that went by path again would hit that one.
  fs::rename(scratch.path() / "txt", scratch.path() / "held");
  fs::create_directory(scratch.path() / "txt");
  putFile(scratch / "txt/BULLET01.ASC", "another's");
  putFile(scratch / "held/left", "part");

  FileIdentity named, moved;
  ASSERT_EQ(held->identify("BULLET01.ASC", named), HostError::None);
  ASSERT_EQ(host->identify(scratch / "held/BULLET01.ASC", false, moved), HostError::None);
  // The file that the hold finds by its bare name is the one now reached through "held", not the
  // one at "txt".
  EXPECT_EQ(named, moved);
  ASSERT_NO_FATAL_FAILURE(takeEveryStep(*held));

  EXPECT_EQ(contentsOf(scratch / "held/BULLET01.ASC"), "tonight");
  EXPECT_EQ(contentsOf(scratch / "txt/BULLET01.ASC"), "another's");
}

#endif

// A held directory named by a relative path stays the one the path led to
// when it was opened, when the same path leads elsewhere later: here the
// current directory changes; on a board, a junction on the way might be
// re-pointed. Every step, from the check of the old file to the listing,
// works in the directory opened.
TEST_F(HostSteps, EveryStepWorksInTheDirectoryOpenedNotWhereItsPathLeadsLater) {
  for (const char* board : {"first/txt", "second/txt"}) {
    fs::create_directories(scratch.path() / board);
  }
  putFile(scratch / "first/txt/BULLET01.ASC", "last night");
  putFile(scratch / "first/txt/left", "part");
  // The second directory has the same names as the first, so a step that strayed there would
  // succeed and show only in the contents compared at the end.
  putFile(scratch / "second/txt/BULLET01.ASC", "another's");
  putFile(scratch / "second/txt/left", "another's part");
  const fs::path before = fs::current_path();
  // Its destructor restores the current directory even when an ASSERT returns early. Otherwise
  // later tests would start in a scratch directory that is gone, and Windows could not remove it
  // while it is current.
  struct BackAgain {
    const fs::path& to;
    ~BackAgain() { fs::current_path(to); }
  } backAgain{before};

  fs::current_path(scratch.path() / "first");
  std::unique_ptr<HeldDirectory> held;
  // The path is relative and is resolved here, while "first" is the current directory.
  ASSERT_EQ(host->openDirectoryOf("txt/BULLET01.ASC", held), HostError::None);
  fs::current_path(scratch.path() / "second");

  FileIdentity named, first;
  ASSERT_EQ(held->identify("BULLET01.ASC", named), HostError::None);
  // Named in full, because a relative path would now lead into "second".
  ASSERT_EQ(host->identify(scratch / "first/txt/BULLET01.ASC", false, first),
            HostError::None);
  EXPECT_EQ(named, first);
  ASSERT_NO_FATAL_FAILURE(takeEveryStep(*held));

  EXPECT_EQ(contentsOf(scratch / "first/txt/BULLET01.ASC"), "tonight");
  // Gone from the first directory while its namesake in the second is still there: the removal,
  // too, went by the hold.
  EXPECT_FALSE(fs::exists(scratch.path() / "first/txt/left"));
  EXPECT_FALSE(fs::exists(scratch.path() / "first/txt/aside"));
  EXPECT_EQ(contentsOf(scratch / "second/txt/BULLET01.ASC"), "another's");
  EXPECT_EQ(contentsOf(scratch / "second/txt/left"), "another's part");
  EXPECT_FALSE(fs::exists(scratch.path() / "second/txt/aside"));
}

}  // namespace
}  // namespace brimlow
