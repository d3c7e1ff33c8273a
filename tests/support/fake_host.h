// In-memory host services for tests: a file system whose files can be told
// to fail, a console and an output that keep what was written, and storage
// that can refuse a reservation.
//
// Every fault that fires is counted (faultsInjected), so a fault test can
// assert that its fault really happened instead of passing by accident.
#ifndef BRIMLOW_TESTS_SUPPORT_FAKE_HOST_H
#define BRIMLOW_TESTS_SUPPORT_FAKE_HOST_H

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "platform/replacement.h"
#include "support/fake_clock.h"

namespace brimlow::testing {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text);
std::string textOf(const Bytes& bytes);

// What a fake file does wrong. Calls are counted per file from 1 over all
// its handles; reads count read() and readAt() together.
struct FileFaults {
  bool refuseOpen = false;
  // The reason the file layer gives for a refused open.
  OpenFailure refusal{OpenFailure::Reason::Host, "refused by the test"};
  int failReadCall = 0;   // this read fails; 0 for none
  int failWriteCall = 0;  // this write fails; 0 for none
  // Writes that would make the file longer than this fail (a full disk);
  // the bytes that fit are kept.
  std::size_t capacity = std::numeric_limits<std::size_t>::max();
  bool failClose = false;
  bool failLength = false;  // the host cannot tell the file's length
  // Called before each read with the read's number and the file's bytes,
  // which it may change (a file that shrinks or grows meanwhile).
  std::function<void(int call, Bytes& bytes)> beforeRead;
  // With reads in blocks (FakeFileSystem::readInBlocks): the host read with
  // this number fails, counted per file from 1, and so do the ones after it
  // up to hostReadFailures in all; 0 for none.
  int failHostRead = 0;
  int hostReadFailures = 1;

  // The steps of writing a file whole (platform/replacement.h), for a file
  // written at this path. The writes, the capacity and failClose above
  // fall on its temporary file.
  HostError look = HostError::None;
  HostError mayWrite = HostError::None;
  HostError openInPlace = HostError::None;
  // The results of the first creations of a temporary file; those after
  // them succeed.
  std::vector<HostError> creations;
  // The results of the first locks of a temporary file; then success.
  std::vector<HostError> locks;
  int namesTakenAway = 0;  // temporary files found no longer at their names
  bool failFlushToDisk = false;
  // The result of the directory's flush after the move over the name.
  HostError syncDirectory = HostError::None;
  bool failLooks = false;
  bool failEmpty = false;
  // The results of the first moves over the name; those after them succeed.
  std::vector<HostError> moves;
};

// Owners as the fake host gives them.
inline constexpr std::uint64_t kRunningUser = 1000;
inline constexpr std::uint64_t kOtherUser = 1001;
inline constexpr std::uint64_t kProcessNumber = 4711;

struct FakeNode {
  bool present = true;  // false while only its faults are set
  Bytes bytes;
  bool symbolicLink = false;
  std::string linkText;  // where a link leads, as written in it
  bool device = false;   // written in sequence, never replaced
  bool writable = true;  // the running user may write it
  bool readable = true;  // the running user may read it
  bool heldByAnotherRun = false;  // another run holds it open and locked
  std::uint64_t owner = kRunningUser;
  std::uint32_t permissions = 0644;
  // Its device and inode, when the test sets them; else its own.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> deviceAndInode;
  FileFaults faults;
  int reads = 0;
  int writes = 0;
  int openHandles = 0;
};

// A directory of the fake host.
struct FakeDirectory {
  bool takesNewFiles = true;
  bool shared = false;  // sticky and writable by anyone
  std::uint64_t owner = kRunningUser;
  // Tells it apart wherever it is moved; given by addDirectory.
  std::uint64_t number = 0;
};

class FakeFileSystem final : public FileSystem {
 public:
  FakeFileSystem();
  ~FakeFileSystem() override;

  // Host paths use "/" and exact spellings, like a POSIX directory tree.
  void addFile(const std::string& path, Bytes bytes);
  void addFile(const std::string& path, std::string_view text) {
    addFile(path, bytesOf(text));
  }
  void addDirectory(const std::string& path, FakeDirectory directory = {});
  // Moves the directory at `from`, with all it holds, to `to`, as another
  // process may while a file is written.
  void moveDirectory(const std::string& from, const std::string& to);
  // Where the directory with `number` is now; none when it is gone.
  std::optional<std::string> directoryPathOf(std::uint64_t number) const;
  // A link at `path` that leads to `text` (relative to its directory
  // unless it starts with "/").
  void addSymbolicLink(const std::string& path, const std::string& text = "",
                       std::uint64_t owner = kRunningUser);
  // A device or FIFO that takes what is written to it in sequence.
  void addDevice(const std::string& path, std::uint64_t owner = kRunningUser);
  // A second name at `path` for the file at `file`.
  void addHardLink(const std::string& path, const std::string& file);
  // The names the file has (at least 1, for one removed while open).
  std::uint64_t namesOf(const FakeNode& node) const;
  // Which file it is, as the steps identify it.
  FileIdentity identityOf(const FakeNode& node) const;
  FakeNode& node(const std::string& path);
  // The current directory's own properties.
  FakeDirectory& currentDirectory() { return directories_["."]; }
  // Another run holds the scratch file at `path` (present or not): opening
  // it as a scratch file is refused and changes nothing.
  void holdForAnotherRun(const std::string& path);
  FileFaults& faults(const std::string& path);
  // Deletes the file at `path`; false when there is none.
  bool remove(const std::string& path);

  bool exists(const std::string& path) const;
  const Bytes& contents(const std::string& path) const;
  std::string text(const std::string& path) const {
    return textOf(contents(path));
  }
  // Every file path, in byte order.
  std::vector<std::string> paths() const;
  int faultsInjected() const { return faultsInjected_; }
  int openHandles() const;
  // The steps of writing files whole, in the order they were taken, each
  // as its name and the path it was taken on ("move A B" for a move).
  const std::vector<std::string>& steps() const { return steps_; }
  // The random numbers the steps draw are this plus 1, 2, 3, ...
  void setRandomBase(std::uint64_t base) { randomBase_ = base; }
  std::uint64_t randomBase() const { return randomBase_; }
  // The longest name the steps say a directory takes (0: no limit); a
  // longer one is not made.
  void setLongestName(std::size_t longest) { longestName_ = longest; }
  std::size_t longestName() const { return longestName_; }
  // The milliseconds the steps paused, in all.
  int pausedMilliseconds() const { return paused_; }
  // The host's text of every error the steps report (errorText).
  std::string hostErrorText = "Input/output error";
  // The steps themselves, for tests of the policies on their own.
  ReplacementSteps& replacementSteps() { return *replacementSteps_; }

  // Read-only and scratch files are then block files (platform/block_file.h)
  // of `blockSize` bytes over host reads of at most `mostPerRead` bytes,
  // as on the hosts, so that a fault falls on a host read.
  void readInBlocks(std::size_t blockSize, std::size_t mostPerRead) {
    blockSize_ = blockSize;
    mostPerHostRead_ = mostPerRead;
  }
  // The host reads made of the file at `path`, removed or not.
  int hostReads(const std::string& path) const {
    auto it = hostReads_.find(path);
    return it == hostReads_.end() ? 0 : it->second;
  }
  int& countHostRead(const std::string& path) { return ++hostReads_[path]; }
  std::size_t mostPerHostRead() const {
    return blockSize_ > 0 ? mostPerHostRead_ : std::numeric_limits<std::size_t>::max();
  }

  std::unique_ptr<File> openToRead(std::string_view dosName, Input input) override;
  std::unique_ptr<File> openScratch(std::string_view dosName) override;
  // Written whole by the same policy as on the hosts, over the fake's own
  // steps. The file hands each write to its step as the caller makes it,
  // so that a fault of the k-th write falls on the k-th write made.
  std::unique_ptr<File> createApartFrom(std::string_view dosName,
                                        std::span<const std::string> others,
                                        CreateFailure& failure) override;
  bool sameFile(std::string_view dosName, std::string_view otherDosName) override;

  // Used by the fake files and steps.
  void countFault() { ++faultsInjected_; }
  void logStep(std::string step) {
    steps_.push_back(std::move(step));
    if (!onStep) return;
    if (stepsUnderway_ > 0) {
      stepsHeldBack_.push_back(steps_.back());
    } else {
      onStep(steps_.back());
    }
  }
  // A step that the host takes as one call: what another process does at
  // its log falls after it (see FakeStep).
  void beginStep() { ++stepsUnderway_; }
  void endStep() {
    if (--stepsUnderway_ > 0) return;
    std::vector<std::string> held = std::move(stepsHeldBack_);
    stepsHeldBack_.clear();
    for (const std::string& step : held) {
      if (onStep) onStep(step);
    }
  }
  // Called after each step is logged, with the step: a test may change
  // the files there, as another process would between two steps.
  std::function<void(const std::string& step)> onStep;
  void addPause(int milliseconds) { paused_ += milliseconds; }
  std::shared_ptr<FakeNode> find(const std::string& path) const;
  void put(const std::string& path, std::shared_ptr<FakeNode> node) {
    nodes_[path] = std::move(node);
  }
  const FakeDirectory* directory(const std::string& path) const;
  std::vector<std::string> namesIn(const std::string& directory) const;
  // The faults of the file whose temporary file, or whose own name,
  // `path` is.
  FileFaults& faultsOfTarget(const std::string& path);
  std::shared_ptr<FakeNode> targetNode(const std::string& path);
  // The file that the host path `path` reaches after its links; null when
  // none.
  std::shared_ptr<FakeNode> reachedFrom(const std::string& path) const;

 private:
  std::uint64_t companionOwner_ = 0;  // the last user file's owner

  std::map<std::string, std::shared_ptr<FakeNode>> nodes_;
  std::map<std::string, FakeDirectory> directories_;
  std::uint64_t directoriesMade_ = 0;
  int stepsUnderway_ = 0;
  std::vector<std::string> stepsHeldBack_;
  std::unique_ptr<ReplacementSteps> replacementSteps_;
  std::vector<std::string> steps_;
  std::uint64_t randomBase_ = 0;
  std::size_t longestName_ = 0;
  std::size_t blockSize_ = 0;  // 0: files of their own, not block files
  std::size_t mostPerHostRead_ = 0;
  std::map<std::string, int> hostReads_;
  int paused_ = 0;
  int faultsInjected_ = 0;
};

// Keeps the console's texts, and a log with its operations marked.
class CollectingConsole final : public Console {
 public:
  void clearScreen() override { log += "<clear>"; }
  void setTextColour(int colour) override {
    log += "<colour " + std::to_string(colour) + ">";
  }
  void write(std::string_view part) override {
    text += part;
    log += part;
  }
  void restore() override {
    log += "<restore>";
    ++restored;
  }

  std::string text;  // what a redirected console shows
  std::string log;
  int restored = 0;
};

class CollectingOutput final : public Output {
 public:
  void write(std::string_view part) override { text += part; }
  std::string text;
};

// Refuses the reservation with the given number (from 1); 0 for none.
class FakeMemory final : public Memory {
 public:
  std::unique_ptr<std::byte[]> reserve(std::size_t size) override;
  int failCall = 0;
  int calls = 0;
  int faultsInjected = 0;
};

// A whole fake host for calling runBrimlow in the test process.
struct FakeHost {
  FakeFileSystem files;
  CollectingConsole console;
  CollectingOutput output;
  FakeMemory memory;
  // 1996-12-19 23:58:00 UTC, in UTC.
  FakeClock clock{851039880};
  Host host{console, output, files, memory, clock};

  int run(const std::vector<std::string>& arguments);
};

}  // namespace brimlow::testing

#endif
