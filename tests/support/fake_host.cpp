/*
 * Keeps a file system in memory, so that the program's file handling can be run in tests with
 * failures set for chosen calls. Paths map to shared nodes that hold a file's bytes, looks and
 * faults, and directories stand in a map beside them. The three opening calls walk the given name
 * through path-based steps, and a directory held open turns plain names into paths before it calls
 * those steps. Handles share the node they were opened on, so they outlive the removal or
 * replacement of its name. Steps write to a common log and injected failures are counted, which
 * lets a test check both the order of calls and that its fault was met.
 */
#include "support/fake_host.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "app/run.h"
#include "platform/ascii.h"
#include "platform/block_file.h"
#include "platform/name_walk.h"

namespace brimlow::testing {

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string textOf(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

namespace {

// How a fake file is written: in place, or aside with the new contents
// taking the name's place only when the file is closed without a failure.
enum class Writing { None, InPlace, Aside };

// A file with a position of its own on a node it may share with other handles. Read and write
// calls are counted on the node, so a fault set for the third call means the third through
// whichever of these files makes it. A failed write is remembered: later writes, flush and close
// fail too, while a failed read leaves the file usable.
class FakeFile final : public File {
 public:
  FakeFile(std::shared_ptr<FakeNode> node, std::string path,
           FakeFileSystem& owner, bool readable, Writing writing)
      : node_(std::move(node)),
        path_(std::move(path)),
        owner_(owner),
        readable_(readable),
        writing_(writing) {
    // Matched by one decrement in close, closeAndRemove or the destructor, whichever comes first;
    // open_ keeps the others from taking it off again.
    ++node_->openHandles;
  }
  // Abandoned: a file written aside leaves its name as it was.
  ~FakeFile() override {
    // After a close the count has already gone down.
    if (!open_) return;
    open_ = false;
    --node_->openHandles;
  }

  // The end of the file is no failure: the call succeeds with got at 0. The count comes before the
  // copy, so bytes changed by a beforeRead hook are the ones this very read returns.
  bool read(void* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    if (!open_ || !readable_ || !countRead()) return false;
    got = copyOut(position_, buffer, size);
    position_ += got;
    return true;
  }

  // Leaves position_ alone, so it can be mixed with read without moving it. Both share one count
  // of calls, which matters when choosing failReadCall.
  bool readAt(std::uint64_t offset, void* buffer, std::size_t size,
              std::size_t& got) override {
    got = 0;
    if (!open_ || !readable_ || !countRead()) return false;
    got = copyOut(offset, buffer, size);
    return true;
  }

  bool write(const void* data, std::size_t size) override {
    // A write refused here is not counted as a call and injects no fault; it fails only because of
    // what happened before or how the file was opened.
    if (!open_ || writing_ == Writing::None || failed_) return false;
    const int call = ++node_->writes;
    // The chosen call fails as a whole: none of its bytes are stored and the position stays.
    if (call == node_->faults.failWriteCall) return fault();
    Bytes& bytes = writing_ == Writing::Aside ? staged_ : node_->bytes;
    const std::size_t capacity = node_->faults.capacity;
    std::size_t fits = size;
    // Tested first because the subtraction below is unsigned and would wrap for a position beyond
    // the capacity. With a capacity of 100, 20 bytes at position 90 leave fits at 10.
    if (position_ >= capacity) {
      fits = 0;
    } else if (size > capacity - position_) {
      fits = static_cast<std::size_t>(capacity - position_);
    }
    // A fake file lives in memory, so its positions fit size_t.
    const auto at = static_cast<std::size_t>(position_);
    // Grows the contents but never cuts them. After a seek beyond the end the gap is filled with
    // zeros: 3 bytes held and 2 written at position 10 make 12, of which 3 to 9 are zero.
    if (bytes.size() < at + fits) bytes.resize(at + fits);
    // An empty vector's data() may be null, which memcpy must never get.
    if (fits > 0) std::memcpy(bytes.data() + at, data, fits);
    position_ += fits;
    // The bytes that fitted stay in the file although the call fails, as on a disk that fills up
    // in the middle of a write.
    if (fits < size) return fault();
    return true;
  }

  // Any offset is taken, even beyond the end; a read there gets no bytes, and a write there fills
  // the gap.
  bool seek(std::uint64_t offset) override {
    if (!open_) return false;
    position_ = offset;
    return true;
  }

  bool length(std::uint64_t& bytes) override {
    if (!open_) return false;
    if (node_->faults.failLength) {
      owner_.countFault();
      return false;
    }
    bytes = node_->bytes.size();
    return true;
  }

  // A closed file counts as at its end, so that a loop reading up to the end stops.
  bool atEnd() override { return !open_ || position_ >= node_->bytes.size(); }

  bool flush() override { return open_ && !failed_; }

  bool close() override {
    if (!open_) return false;
    // The handle is given up before any failure is reported, so a close that fails still ends the
    // use of the file and a second close only answers false.
    open_ = false;
    --node_->openHandles;
    if (node_->faults.failClose) {
      owner_.countFault();
      return false;
    }
    if (failed_) return false;
    if (writing_ == Writing::Aside) {
      node_->bytes = std::move(staged_);
      node_->present = true;
    }
    return true;
  }

  bool closeAndRemove() override {
    if (!open_) return false;
    owner_.logStep("closeAndRemove " + path_);
    open_ = false;
    --node_->openHandles;
    // The removal stands first in the condition, so the name goes even after a failed write; the
    // result then still tells of that failure.
    return owner_.remove(path_) && !failed_;
  }

 private:
  bool countRead() {
    const int call = ++node_->reads;
    // The hook runs before the fault is tested, so it is called for the failing read too and can
    // change the contents between two reads.
    if (node_->faults.beforeRead) node_->faults.beforeRead(call, node_->bytes);
    if (call == node_->faults.failReadCall) {
      owner_.countFault();
      return false;
    }
    return true;
  }

  // Returns false so that a write can end with it in one statement, and sets the mark that makes
  // the rest of the file's life fail.
  bool fault() {
    failed_ = true;
    owner_.countFault();
    return false;
  }

  std::size_t copyOut(std::uint64_t offset, void* buffer, std::size_t size) {
    const Bytes& bytes = node_->bytes;
    // Keeps the subtraction below from wrapping. With 10 bytes held, offset 8 and size 4 give 2
    // bytes, and offset 10 gives none.
    if (offset >= bytes.size()) return 0;
    const std::size_t n =
        std::min<std::size_t>(size, bytes.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, bytes.data() + offset, n);
    return n;
  }

  // Shared, so the bytes stay alive for this handle when the name is removed or given to another
  // file.
  std::shared_ptr<FakeNode> node_;
  std::string path_;
  FakeFileSystem& owner_;
  bool readable_;
  Writing writing_;
  Bytes staged_;  // the new contents of a file written aside
  bool open_ = true;
  bool failed_ = false;
  std::uint64_t position_ = 0;
};

// Works on the text alone: "A/B.TXT" gives "A", "B.TXT" gives "." and "/B.TXT" gives "/".
// Directories are looked up under exactly these forms.
std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Passes the error through and counts it on the way, so a fault is counted when it is delivered
// and not when it is set. Errors that follow from the state of a node, such as a file that is not
// writable, do not go through here.
HostError fired(FakeFileSystem& owner, HostError error) {
  if (error != HostError::None) owner.countFault();
  return error;
}

// True means that the fault strikes, so callers that report success return the opposite.
bool fired(FakeFileSystem& owner, bool fault) {
  if (fault) owner.countFault();
  return fault;
}

// The next of a list of step results: the first ones as listed, then
// success.
HostError nextResult(FakeFileSystem& owner, std::vector<HostError>& results) {
  // Each call uses up one entry. A listed None lets its step through without being counted: with
  // None and then Locked, the first attempt succeeds, the second is refused and the third succeeds
  // again.
  if (results.empty()) return HostError::None;
  const HostError error = results.front();
  results.erase(results.begin());
  return fired(owner, error);
}

// A file opened by a step: the temporary file of a file written whole, the
// old file written in place, or either of them read back. Its writes fall
// under the faults of the file it is written for.
class FakeWritableHandle final : public WritableHandle {
 public:
  FakeWritableHandle(FakeFileSystem& owner, std::shared_ptr<FakeNode> node,
                     std::string path)
      : owner_(owner),
        node_(std::move(node)),
        path_(std::move(path)),
        target_(owner_.targetNode(path_)) {
    ++node_->openHandles;
  }
  ~FakeWritableHandle() override { release(); }

  // Reads of at most the fake's most bytes each when it reads in blocks,
  // which fail as the file's faults say.
  bool readSome(std::uint64_t offset, void* buffer, std::size_t size,
                std::size_t& got) override {
    got = 0;
    if (!open_) return false;
    const int call = owner_.countHostRead(path_);
    // Read faults are those of the node itself, whereas the write, close and lock faults below
    // come from target_.
    const FileFaults& faults = node_->faults;
    // A run of failures that ends by itself: with failHostRead 3 and hostReadFailures 2, calls 3
    // and 4 fail and call 5 succeeds. A failHostRead of 0 turns this off.
    if (faults.failHostRead > 0 && call >= faults.failHostRead &&
        call - faults.failHostRead < faults.hostReadFailures) {
      owner_.countFault();
      return false;
    }
    const Bytes& bytes = node_->bytes;
    if (offset < bytes.size()) {
      // May give less than was asked for, so the caller has to go on from where the read stopped.
      // With 10 bytes held and at most 4 per read, a request for 16 at offset 2 gets 4, the next
      // at 6 gets 4, and one at 10 gets none, which is the end and no failure.
      got = std::min({size, owner_.mostPerHostRead(),
                      bytes.size() - static_cast<std::size_t>(offset)});
      std::memcpy(buffer, bytes.data() + offset, got);
    }
    return true;
  }

  bool writeSome(std::uint64_t offset, const void* data, std::size_t size,
                 std::size_t& written) override {
    written = 0;
    if (!open_) return false;
    FileFaults& faults = target_->faults;
    // Counted on the target, so writes to a temporary file and writes in place to the file it
    // stands for run in one series, and a test can choose the failing call without knowing the
    // temporary name.
    const int call = ++target_->writes;
    if (call == faults.failWriteCall) return !fired(owner_, true);
    Bytes& bytes = node_->bytes;
    // A fake file lives in memory, so its positions fit size_t.
    const auto at = node_->device ? bytes.size() : static_cast<std::size_t>(offset);
    const std::size_t room = at >= faults.capacity ? 0 : faults.capacity - at;
    const std::size_t fits = std::min(size, room);
    // Running into the capacity first shortens a write and only then fails. With a capacity of
    // 100, 10 bytes at offset 96 succeed with 4 written, and the remaining 6 at offset 100 fail
    // here.
    if (fits == 0) return !fired(owner_, true);
    if (bytes.size() < at + fits) bytes.resize(at + fits);
    std::memcpy(bytes.data() + at, data, fits);
    written = fits;
    return true;
  }

  bool length(std::uint64_t& bytes) override {
    bytes = node_->bytes.size();
    return open_;
  }

  bool close() override {
    owner_.logStep("close " + path_);
    // A second close fails without counting a fault, since the handle was released by the first.
    if (!release()) return false;
    return !fired(owner_, target_->faults.failClose);
  }

  // Gives the handle up without telling of any failure; the contents stay as far as they were
  // written.
  void abandon() override {
    owner_.logStep("abandon " + path_);
    release();
  }

  // Logged as the close it tells of; the file stays open.
  bool closeButKeepLock() override {
    owner_.logStep("close " + path_);
    // The handle remains counted as open until close, abandon, removeAndClose or the destructor
    // releases it.
    return open_ && !fired(owner_, target_->faults.failClose);
  }

  bool removeAndClose() override {
    const bool removed = owner_.remove(path_);
    // The release stands first, so the handle is given up even when the name was no longer there
    // to remove.
    return release() && removed;
  }

  HostError lock() override {
    owner_.logStep("lock " + path_);
    // A file held by another run is refused however often it is tried and leaves the listed
    // results untouched; those serve locks that come free after some attempts.
    if (node_->heldByAnotherRun) return fired(owner_, HostError::Locked);
    return nextResult(owner_, target_->faults.locks);
  }

  // True when `path` still names this very file.
  bool stillAt(const std::string& path) {
    // Compares nodes and not names: once another file has been moved to the path, the answer is
    // false although the path exists. A namesTakenAway of 2 makes the next two checks answer
    // false, whatever stands there.
    owner_.logStep("stillAt " + path);
    int& takenAway = target_->faults.namesTakenAway;
    if (takenAway > 0) {
      --takenAway;
      owner_.countFault();
      return false;
    }
    return owner_.find(path) == node_;
  }

  bool empty() override {
    owner_.logStep("empty " + path_);
    if (fired(owner_, target_->faults.failEmpty)) return false;
    node_->bytes.clear();
    return true;
  }

  bool flushToDisk() override {
    owner_.logStep("flushToDisk " + path_);
    return !fired(owner_, target_->faults.failFlushToDisk);
  }

  // Without looks the file gets 0644 and keeps its owner. The mode goes into the log as four octal
  // digits, such as "0644", and is logged even when the fault then leaves the node unchanged.
  bool giveLooks(const FileLooks* looks) override {
    char mode[8];
    const std::uint32_t permissions = looks ? looks->permissions : 0644;
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(permissions));
    owner_.logStep(std::string("giveLooks ") + mode + " " + path_);
    if (fired(owner_, target_->faults.failLooks)) return false;
    node_->permissions = permissions;
    if (looks) node_->owner = looks->owner;
    return true;
  }

  bool facts(FileFacts& facts) override {
    facts.kind = node_->device ? NameLook::Kind::Device : NameLook::Kind::Regular;
    facts.owner = node_->owner;
    facts.links = owner_.namesOf(*node_);
    facts.identity = owner_.identityOf(*node_);
    return true;
  }

 private:
  // Tells whether the handle was still open, and lowers the count only then, so the destructor may
  // follow any of the closing calls.
  bool release() {
    if (!open_) return false;
    open_ = false;
    --node_->openHandles;
    return true;
  }

  FakeFileSystem& owner_;
  std::shared_ptr<FakeNode> node_;
  std::string path_;
  // Declared after owner_ and path_, because members are initialised in the order of declaration
  // and this one is found by reading both.
  std::shared_ptr<FakeNode> target_;  // whose faults apply
  bool open_ = true;
};

// The steps of writing a file whole on the fake host: POSIX-like paths,
// the running user kRunningUser, process kProcessNumber, and random numbers
// 1, 2, 3, ... so that the temporary names are known to the tests.
// Keeps a step of a held directory one call: the directory it is taken in
// cannot move in the middle of it.
class FakeStep {
 public:
  // Ends the step in the destructor, so that every early return of a step ends it as well. It
  // cannot be copied, as a copy would end the same step twice.
  explicit FakeStep(FakeFileSystem& files) : files_(files) { files_.beginStep(); }
  ~FakeStep() { files_.endStep(); }
  FakeStep(const FakeStep&) = delete;
  FakeStep& operator=(const FakeStep&) = delete;

 private:
  FakeFileSystem& files_;
};

// The steps by full path. Those that are logged are logged before anything is checked, so the log
// shows refused attempts too. One object serves the file system for its whole life, so the random
// numbers and the count of looks run on from one opened file to the next.
class FakeSteps final : public ReplacementSteps {
 public:
  explicit FakeSteps(FakeFileSystem& files) : files_(files) {}

  HostError look(const std::string& path, NameLook& look) override {
    files_.logStep("look " + path);
    // A policy that follows links without end would hang the test.
    if (++looks_ > 100000) throw std::runtime_error("looked at names without end");
    // Asking for the faults of an unknown name makes an absent node for it. That is why the steps
    // test present after finding a node: a node alone does not mean that there is a file.
    if (const HostError error = fired(files_, files_.faultsOfTarget(path).look);
        error != HostError::None) {
      return error;
    }
    if (const FakeDirectory* directory = files_.directory(path);
        directory && path != ".") {
      look.kind = NameLook::Kind::Directory;
      look.owner = directory->owner;
      // The first part is 2 for directories and 1 for files without a set identity, so a
      // directory's number cannot be taken for such a file.
      look.identity = {2, directory->number};
      return HostError::None;
    }
    const std::shared_ptr<FakeNode> node = files_.find(path);
    // A name that is not there is no error: the look stays as the caller handed it in.
    if (!node || !node->present) return HostError::None;
    look.owner = node->owner;
    look.links = files_.namesOf(*node);
    look.identity = files_.identityOf(*node);
    if (node->symbolicLink) {
      look.kind = NameLook::Kind::Link;
      look.linkText = node->linkText;
    } else if (node->device) {
      look.kind = NameLook::Kind::Device;
    } else {
      look.kind = NameLook::Kind::Regular;
      look.looks.permissions = node->permissions;
      look.looks.owner = node->owner;
    }
    return HostError::None;
  }

  HostError lookAtDirectoryOf(const std::string& path,
                              DirectoryLook& look) override {
    const FakeDirectory* holder = files_.directory(parentOf(path));
    if (!holder) return HostError::Missing;
    look.shared = holder->shared;
    look.owner = holder->owner;
    return HostError::None;
  }

  HostError openDirectoryOf(const std::string& path,
                            std::unique_ptr<HeldDirectory>& directory) override;
  HostError openDirectory(const std::string& path,
                          std::unique_ptr<HeldDirectory>& directory) override;

  HostError identify(const std::string& path, bool followLinks,
                     FileIdentity& identity) override {
    files_.logStep("identify " + path);
    // Following links gives the identity of the file they lead to, otherwise that of the link
    // itself; a link that leads nowhere is missing when followed.
    const std::shared_ptr<FakeNode> node =
        followLinks ? files_.reachedFrom(path) : files_.find(path);
    if (!node || !node->present) return HostError::Missing;
    identity = files_.identityOf(*node);
    return HostError::None;
  }

  std::uint64_t runningUser() override { return kRunningUser; }

  // The steps of a held directory, by path.
  HostError mayWrite(const std::string& path) {
    files_.logStep("mayWrite " + path);
    const std::shared_ptr<FakeNode> node = files_.find(path);
    // An absent name is not refused, since a file may still be created there.
    if (node && !node->writable) return HostError::Refused;
    return fired(files_, files_.faultsOfTarget(path).mayWrite);
  }

  HostError openInPlace(const std::string& path, std::unique_ptr<WritableHandle>& file) {
    files_.logStep("openInPlace " + path);
    const std::shared_ptr<FakeNode> node = files_.find(path);
    // A link is answered as missing, so a name has to be followed to its file before it is opened
    // here.
    if (!node || !node->present || node->symbolicLink) return HostError::Missing;
    if (!node->writable) return HostError::Refused;
    if (const HostError error = fired(files_, files_.faultsOfTarget(path).openInPlace);
        error != HostError::None) {
      return error;
    }
    file = std::make_unique<FakeWritableHandle>(files_, node, path);
    return HostError::None;
  }

  HostError openForReading(const std::string& path,
                           std::unique_ptr<WritableHandle>& file) {
    files_.logStep("openForReading " + path);
    const std::shared_ptr<FakeNode> node = files_.find(path);
    if (!node || !node->present || node->symbolicLink) return HostError::Missing;
    if (!node->readable) return HostError::Refused;
    file = std::make_unique<FakeWritableHandle>(files_, node, path);
    return HostError::None;
  }

  HostError createNew(const std::string& path,
                      std::unique_ptr<WritableHandle>& file) {
    files_.logStep("createNew " + path);
    // A limit of 0 means none. Only the last part of the path is measured, not the directories
    // before it.
    if (files_.longestName() > 0 && baseOf(path).size() > files_.longestName()) {
      return HostError::Other;
    }
    const FakeDirectory* directory = files_.directory(parentOf(path));
    if (!directory) return HostError::Missing;
    if (!directory->takesNewFiles) return HostError::Refused;
    if (files_.directory(path)) return HostError::Exists;
    if (const std::shared_ptr<FakeNode> node = files_.find(path);
        node && node->present) {
      return HostError::Exists;
    }
    // Reached once the name is free and the directory takes files, so an attempt refused above
    // uses up none of the listed results.
    if (const HostError error = nextResult(files_, files_.faultsOfTarget(path).creations);
        error != HostError::None) {
      return error;
    }
    // A new file starts with permissions for its owner alone and keeps them until giveLooks sets
    // others. Its own faults stay unset, because writes look up those of the target.
    auto node = std::make_shared<FakeNode>();
    node->permissions = 0600;
    files_.put(path, node);
    file = std::make_unique<FakeWritableHandle>(files_, node, path);
    return HostError::None;
  }

  HostError openOrCreate(const std::string& path, std::unique_ptr<WritableHandle>& file) {
    files_.logStep("openOrCreate " + path);
    if (!files_.directory(parentOf(path))) return HostError::Missing;
    if (files_.directory(path)) return HostError::Other;
    std::shared_ptr<FakeNode> node = files_.find(path);
    if (node && node->faults.refuseOpen) return fired(files_, HostError::Other);
    if (node && node->present) {
      if (node->symbolicLink || node->device) return HostError::Other;
      if (!node->writable) return HostError::Refused;
    } else {
      // An absent node left by setting faults is taken over and not replaced, so the faults set
      // before the file existed apply to it once it is created.
      if (!node) {
        node = std::make_shared<FakeNode>();
        files_.put(path, node);
      }
      node->present = true;
    }
    file = std::make_unique<FakeWritableHandle>(files_, node, path);
    return HostError::None;
  }

  HostError move(const std::string& from, const std::string& to) {
    files_.logStep("move " + from + " " + to);
    if (const HostError error = nextResult(files_, files_.faultsOfTarget(to).moves);
        error != HostError::None) {
      return error;
    }
    const std::shared_ptr<FakeNode> node = files_.find(from);
    if (!node) return HostError::Missing;
    // The name takes the new file; the faults set for the name stay with it.
    node->faults = files_.faultsOfTarget(to);
    // The node itself changes its name, so a handle open on it goes on working. A handle on the
    // file replaced keeps the old node, for which stillAt then answers false.
    files_.remove(from);
    files_.put(to, node);
    return HostError::None;
  }

  HostError syncDirectoryOf(const std::string& path) {
    files_.logStep("syncDirectoryOf " + path);
    return fired(files_, files_.faultsOfTarget(path).syncDirectory);
  }

  std::string errorText() override { return files_.hostErrorText; }

  HostError remove(const std::string& path) {
    files_.logStep("remove " + path);
    return files_.remove(path) ? HostError::None : HostError::Missing;
  }

  std::vector<std::string> namesBeside(const std::string& path) {
    return files_.namesIn(parentOf(path));
  }

  // Does not wait: the time is added up, so retries that pause between attempts run at once.
  void pause(int milliseconds) override {
    files_.logStep("pause " + std::to_string(milliseconds));
    files_.addPause(milliseconds);
  }

  std::uint64_t randomNumber() override {
    // Raised before use, so a base of 0 gives 1 first and a base of 100 gives 101.
    ++drawn_;
    return files_.randomBase() + drawn_;
  }
  std::uint64_t processNumber() override { return kProcessNumber; }
  // Keeps the slash, so that this part and a name put together make a path again: "A/B.TXT" gives
  // "A/", and "B.TXT" gives an empty part.
  std::string directoryPartOf(const std::string& path) override {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  }
  std::size_t longestName() override { return files_.longestName(); }

 private:
  FakeFileSystem& files_;
  std::uint64_t drawn_ = 0;
  int looks_ = 0;
};

// A directory held open: it finds its directory by number at each step,
// wherever that has been moved since, and takes the step by path there.
class FakeHeldDirectory final : public HeldDirectory {
 public:
  // `number` 0: the current or the root directory, which stay where they are.
  FakeHeldDirectory(FakeFileSystem& files, FakeSteps& steps,
                    std::uint64_t number, std::string part)
      : files_(files), steps_(steps), number_(number), part_(std::move(part)) {}

  HostError look(DirectoryLook& look) override {
    const FakeStep step(files_);
    // The step looks at the directory that holds a path, so some name is needed to make one;
    // "entry" is cut off again and never looked up.
    const std::optional<std::string> path = pathIn("entry");
    return path ? steps_.lookAtDirectoryOf(*path, look) : HostError::Missing;
  }
  HostError lookAt(const std::string& name, NameLook& look) override {
    const FakeStep step(files_);
    const std::optional<std::string> path = pathOf(name);
    if (!path) return HostError::Missing;
    return steps_.look(*path, look);
  }
  HostError openDirectory(const std::string& name,
                          std::unique_ptr<HeldDirectory>& directory) override {
    const FakeStep step(files_);
    // The maps hold no ".." entries, so the way up is worked out from the path.
    const std::optional<std::string> path =
        name == ".." ? parentPath() : pathOf(name);
    if (!path) return HostError::Missing;
    if (const std::shared_ptr<FakeNode> node = files_.find(*path);
        node && node->present) {
      return HostError::Missing;  // a file or a link, never followed
    }
    return steps_.openDirectory(*path, directory);
  }
  std::string pathOf(const std::string& name) override {
    return pathIn(name).value_or(name);
  }
  HostError mayWrite(const std::string& name) override {
    const FakeStep step(files_);
    const std::optional<std::string> path = pathIn(name);
    return path ? steps_.mayWrite(*path) : HostError::Missing;
  }
  HostError openInPlace(const std::string& name,
                        std::unique_ptr<WritableHandle>& file) override {
    const FakeStep step(files_);
    const std::optional<std::string> path = pathIn(name);
    return path ? steps_.openInPlace(*path, file) : HostError::Missing;
  }
  HostError openForReading(const std::string& name,
                           std::unique_ptr<WritableHandle>& file) override {
    const FakeStep step(files_);
    const std::optional<std::string> path = pathIn(name);
    return path ? steps_.openForReading(*path, file) : HostError::Missing;
  }
  HostError openOrCreate(const std::string& name,
                         std::unique_ptr<WritableHandle>& file) override {
    const FakeStep step(files_);
    const std::optional<std::string> path = pathIn(name);
    return path ? steps_.openOrCreate(*path, file) : HostError::Missing;
  }
  HostError identify(const std::string& name, FileIdentity& identity) override {
    const FakeStep step(files_);
    const std::optional<std::string> path = pathIn(name);
    return path ? steps_.identify(*path, false, identity) : HostError::Missing;
  }
  HostError createNew(const std::string& name,
                      std::unique_ptr<WritableHandle>& file) override {
    const FakeStep step(files_);
    const std::optional<std::string> path = pathIn(name);
    return path ? steps_.createNew(*path, file) : HostError::Missing;
  }
  // Every handle of the fake host's steps is one of its own.
  bool stillHolds(const std::string& name, WritableHandle& file) override {
    const FakeStep step(files_);
    const std::optional<std::string> path = pathIn(name);
    return path && static_cast<FakeWritableHandle&>(file).stillAt(*path);
  }
  HostError move(WritableHandle&, const std::string& from, const std::string& to) override {
    const FakeStep step(files_);
    const std::optional<std::string> source = pathIn(from);
    const std::optional<std::string> target = pathIn(to);
    // Kept for sync, which has only the directory but needs a file's path to log and to find the
    // syncDirectory fault set for that file.
    moved_ = to;
    return source && target ? steps_.move(*source, *target) : HostError::Missing;
  }
  // Logged with the name last moved to, as the path-based step is.
  HostError sync() override {
    const FakeStep step(files_);
    const std::optional<std::string> path = pathIn(moved_);
    return path ? steps_.syncDirectoryOf(*path) : HostError::Missing;
  }
  HostError remove(const std::string& name) override {
    const FakeStep step(files_);
    const std::optional<std::string> path = pathIn(name);
    return path ? steps_.remove(*path) : HostError::Missing;
  }
  std::vector<std::string> names() override {
    const FakeStep step(files_);
    const std::optional<std::string> path = pathIn("entry");
    return path ? steps_.namesBeside(*path) : std::vector<std::string>{};
  }
  // A file that another run holds opens; its lock shows that it is held.
  HostError openToRemove(const std::string& name,
                         std::unique_ptr<WritableHandle>& file) override {
    const FakeStep step(files_);
    const std::optional<std::string> path = pathIn(name);
    if (!path) return HostError::Missing;
    files_.logStep("openToRemove " + *path);
    const std::shared_ptr<FakeNode> node = files_.find(*path);
    if (!node || !node->present) return HostError::Missing;
    // A link is refused with an error of its own here, where the other ways of opening call it
    // missing.
    if (node->symbolicLink) return HostError::Other;
    if (!node->readable) return HostError::Refused;
    file = std::make_unique<FakeWritableHandle>(files_, node, *path);
    return HostError::None;
  }

 private:
  // The path of `name` here: none when the directory is gone.
  std::optional<std::string> pathIn(const std::string& name) const {
    // Only a numbered directory can move. One numbered 3 at "BBS" gives "BBS/X" for "X", and
    // "OLD/X" after it was moved to "OLD"; the current directory gives "X" itself.
    if (number_ == 0) return part_ + name;
    const std::optional<std::string> directory = files_.directoryPathOf(number_);
    if (!directory) return std::nullopt;
    return *directory + "/" + name;
  }
  // The directory that holds this one: ".." for the current one.
  std::optional<std::string> parentPath() const {
    std::string own;
    if (number_ == 0) {
      own = part_.empty() ? "." : "/";
    } else if (const std::optional<std::string> path = files_.directoryPathOf(number_)) {
      own = *path;
    } else {
      return std::nullopt;
    }
    if (own == ".") return std::string("..");
    if (own == "/") return own;
    // Cutting off the last part would lead down again here: the parent of ".." is "../..", not
    // ".". Ordinary paths are cut, so "A/B" gives "A" and "A" gives ".".
    if (own == ".." || own.ends_with("/..")) return own + "/..";
    return parentOf(own);
  }

  FakeFileSystem& files_;
  FakeSteps& steps_;
  std::uint64_t number_;
  std::string part_;  // of the path it was opened for
  std::string moved_;
};

HostError FakeSteps::openDirectoryOf(const std::string& path,
                                     std::unique_ptr<HeldDirectory>& directory) {
  const std::string parent = parentOf(path);
  const FakeDirectory* held = files_.directory(parent);
  if (!held) return HostError::Missing;
  // These two exist without having been added, so the map may hold no number by which
  // directoryPathOf could find them again; 0 makes the held directory use its text part.
  const bool fixed = parent == "." || parent == "/";
  directory = std::make_unique<FakeHeldDirectory>(
      files_, *this, fixed ? 0 : held->number, directoryPartOf(path));
  return HostError::None;
}

HostError FakeSteps::openDirectory(const std::string& given,
                                   std::unique_ptr<HeldDirectory>& directory) {
  files_.logStep("openDirectory " + given);
  // Directories are kept without a slash at the end, so "A/" must become "A" to be found; a lone
  // "/" stays, as it is the root.
  std::string path = given;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const FakeDirectory* held = files_.directory(path);
  if (!held) return HostError::Missing;
  const bool fixed = path == "." || path == "/";
  // The part must end so that a name can follow it directly: nothing for ".", "/" for the root and
  // "A/B/" for "A/B".
  directory = std::make_unique<FakeHeldDirectory>(
      files_, *this, fixed ? 0 : held->number,
      path == "." ? std::string() : path == "/" ? path : path + "/");
  return HostError::None;
}

}  // namespace

// The steps keep a reference to this very object, so it must stay where it was built for as long
// as they are used.
FakeFileSystem::FakeFileSystem()
    : replacementSteps_(std::make_unique<FakeSteps>(*this)) {}

FakeFileSystem::~FakeFileSystem() = default;

// Null for an unknown name, but an absent node for one that has only had faults or properties set,
// so callers test both.
std::shared_ptr<FakeNode> FakeFileSystem::find(const std::string& path) const {
  auto it = nodes_.find(path);
  return it == nodes_.end() ? nullptr : it->second;
}

// The current and the root directory always exist, with default properties unless a test adds
// them; any other must have been added. The pointer leads into the map and must not be kept across
// moveDirectory, which builds the map anew.
const FakeDirectory* FakeFileSystem::directory(const std::string& path) const {
  static const FakeDirectory kRoot;
  if (path == "." || path == "/") {
    auto it = directories_.find(path);
    return it == directories_.end() ? &kRoot : &it->second;
  }
  auto it = directories_.find(path);
  return it == directories_.end() ? nullptr : &it->second;
}

std::vector<std::string> FakeFileSystem::namesIn(const std::string& directory) const {
  std::vector<std::string> names;
  for (const auto& [path, node] : nodes_) {
    if (node->present && parentOf(path) == directory) names.push_back(baseOf(path));
  }
  for (const auto& [path, properties] : directories_) {
    // By the text of their paths these two are their own parents, so without this test each would
    // be listed inside itself.
    if (path != "." && path != "/" && parentOf(path) == directory) {
      names.push_back(baseOf(path));
    }
  }
  return names;
}

// Leads from a temporary name to the file it is written for: "X.ASC.brimlow-1" gives the node of
// "X.ASC", and a name without the infix its own. Never null: an unknown target gets an absent
// node, so faults can be kept for a file that does not exist yet.
std::shared_ptr<FakeNode> FakeFileSystem::targetNode(const std::string& path) {
  const std::size_t infix = path.find(".brimlow-");
  const std::string target = infix == std::string::npos ? path : path.substr(0, infix);
  auto& node = nodes_[target];
  if (!node) {
    node = std::make_shared<FakeNode>();
    node->present = false;
  }
  return node;
}

FileFaults& FakeFileSystem::faultsOfTarget(const std::string& path) {
  return targetNode(path)->faults;
}

// Puts a fresh node in place of the one the path had, so faults and properties set earlier are
// dropped and have to be set after the file is added.
void FakeFileSystem::addFile(const std::string& path, Bytes bytes) {
  auto node = std::make_shared<FakeNode>();
  node->bytes = std::move(bytes);
  nodes_[path] = node;
}

void FakeFileSystem::addDirectory(const std::string& path,
                                  FakeDirectory directory) {
  // 0 stands for the directories that cannot move, so an added one without a number gets the next
  // free count; a number chosen by the test is kept.
  if (directory.number == 0) directory.number = ++directoriesMade_;
  directories_[path] = directory;
}

namespace {

// `path` with the directory `from` at its start changed to `to`; none when
// `path` is not in `from`.
std::optional<std::string> movedPath(const std::string& path, const std::string& from,
                                     const std::string& to) {
  if (path == from) return to;
  // Compared with the slash added, so that moving "A" to "C" turns "A/X" into "C/X" but leaves
  // "AB/X" alone.
  if (path.starts_with(from + "/")) return to + path.substr(from.size());
  return std::nullopt;
}

template <typename Value>
void moveEntries(std::map<std::string, Value>& entries, const std::string& from,
                 const std::string& to) {
  // The keys of a map cannot be changed in place, so the entries are moved into a new one under
  // their new names.
  std::map<std::string, Value> kept;
  for (auto& [path, value] : entries) {
    kept[movedPath(path, from, to).value_or(path)] = std::move(value);
  }
  entries = std::move(kept);
}

}  // namespace

// The numbers and nodes go along unchanged, which is how held directories find their new path and
// open files go on. Both maps have to be changed, or the files would be left in a directory that
// is gone.
void FakeFileSystem::moveDirectory(const std::string& from, const std::string& to) {
  moveEntries(directories_, from, to);
  moveEntries(nodes_, from, to);
}

FileIdentity FakeFileSystem::identityOf(const FakeNode& node) const {
  if (node.deviceAndInode) return {node.deviceAndInode->first, node.deviceAndInode->second};
  // The address tells live nodes apart, and two names of one node share it, as hard links do. A
  // test that needs given numbers sets deviceAndInode.
  return {1, reinterpret_cast<std::uintptr_t>(&node)};
}

std::optional<std::string> FakeFileSystem::directoryPathOf(std::uint64_t number) const {
  for (const auto& [path, properties] : directories_) {
    if (properties.number == number) return path;
  }
  return std::nullopt;
}

void FakeFileSystem::addSymbolicLink(const std::string& path,
                                     const std::string& text,
                                     std::uint64_t owner) {
  auto node = std::make_shared<FakeNode>();
  node->symbolicLink = true;
  node->linkText = text;
  node->owner = owner;
  nodes_[path] = node;
}

void FakeFileSystem::addDevice(const std::string& path, std::uint64_t owner) {
  auto node = std::make_shared<FakeNode>();
  node->device = true;
  node->owner = owner;
  nodes_[path] = node;
}

// Both names share one node, so contents, faults and permissions are the same under either, and
// removing one leaves the other. Throws std::out_of_range when there is no node for the file.
void FakeFileSystem::addHardLink(const std::string& path, const std::string& file) {
  nodes_[path] = nodes_.at(file);
}

std::uint64_t FakeFileSystem::namesOf(const FakeNode& node) const {
  std::uint64_t names = 0;
  for (const auto& [path, held] : nodes_) {
    if (held.get() == &node) ++names;
  }
  // A node kept alive by a handle after its last name went still answers 1.
  return names == 0 ? 1 : names;
}

// Makes an absent node for an unknown path, so a test can set properties before a run creates the
// file; exists and paths do not show it until then.
FakeNode& FakeFileSystem::node(const std::string& path) {
  auto& node = nodes_[path];
  if (!node) {
    node = std::make_shared<FakeNode>();
    node->present = false;
  }
  return *node;
}

// Takes the path as it stands, unlike faultsOfTarget, which leads a temporary name to its target.
FileFaults& FakeFileSystem::faults(const std::string& path) {
  auto& node = nodes_[path];
  if (!node) {
    node = std::make_shared<FakeNode>();
    node->present = false;
  }
  return node->faults;
}

bool FakeFileSystem::exists(const std::string& path) const {
  auto it = nodes_.find(path);
  return it != nodes_.end() && it->second->present;
}

// Throws for an unknown path, so a test fails plainly and does not compare with empty contents.
// The reference is good only while the node lives.
const Bytes& FakeFileSystem::contents(const std::string& path) const {
  auto it = nodes_.find(path);
  if (it == nodes_.end()) throw std::out_of_range("no fake file " + path);
  return it->second->bytes;
}

std::vector<std::string> FakeFileSystem::paths() const {
  std::vector<std::string> result;
  for (const auto& [path, node] : nodes_) {
    if (node->present) result.push_back(path);
  }
  return result;
}

int FakeFileSystem::openHandles() const {
  int handles = 0;
  for (const auto& [path, node] : nodes_) handles += node->openHandles;
  return handles;
}

// The fake's files are opened by the same walk as the host's, and judged
// as they were opened the same way; the file handed out counts its reads
// and writes per call, as the fake's other files do.
std::unique_ptr<File> FakeFileSystem::openToRead(std::string_view dosName, Input input) {
  // The rule depends on the owner noted when a records file was last opened, so the order in which
  // a run opens its inputs matters.
  const NameRule rule = ruleOf(input, companionOwner_);
  WalkedName name = walkName(*replacementSteps_, dosName, rule);
  notePassedOver(dosName, name.passedOver);
  // A walk that found no directory leaves the path empty; the reason for its failure then comes
  // from openWalkedInput.
  const std::string path = name.directory ? name.directory->pathOf(name.entry) : "";
  if (const std::shared_ptr<FakeNode> node = find(path);
      node && node->present && node->faults.refuseOpen) {
    countFault();
    return failedBecause(node->faults.refusal);
  }
  OpenedInput opened = openWalkedInput(*replacementSteps_, name, rule);
  if (!opened.file) return failedBecause(std::move(opened.why));
  // This handle served to judge the file and is given up. The one handed out is opened anew on the
  // same node: through blocks, where the faults of host reads apply, or as a file whose calls are
  // counted one by one.
  opened.file->abandon();
  if (input == Input::Records) companionOwner_ = opened.facts.owner;
  if (blockSize_ > 0) {
    return makeBlockFile(std::make_unique<FakeWritableHandle>(*this, find(path), path),
                         blockSize_);
  }
  return std::make_unique<FakeFile>(find(path), path, *this, true, Writing::None);
}

// Opened by the same policy as on the hosts.
std::unique_ptr<File> FakeFileSystem::openScratch(std::string_view dosName) {
  WalkedName name = walkName(*replacementSteps_, dosName, {NameUse::Scratch});
  notePassedOver(dosName, name.passedOver);
  // Worked out now, because the walked name is moved into openScratchFile below.
  const std::string path = name.directory ? name.directory->pathOf(name.entry) : "";
  OpenFailure why;
  std::unique_ptr<HostHandle> opened =
      openScratchFile(*replacementSteps_, std::move(name), &why);
  if (!opened) {
    const std::shared_ptr<FakeNode> node = find(path);
    // A refusal set by the test is reported in place of the reason the policy found. It is not
    // counted here, as openOrCreate has already done so.
    return failedBecause(node && node->faults.refuseOpen ? node->faults.refusal
                                                         : std::move(why));
  }
  opened->abandon();
  if (blockSize_ > 0) {
    return makeBlockFile(
        std::make_unique<FakeWritableHandle>(*this, find(path), path),
        blockSize_);
  }
  return std::make_unique<FakeFile>(find(path), path, *this, true,
                                    Writing::InPlace);
}

std::unique_ptr<File> FakeFileSystem::createApartFrom(std::string_view dosName,
                                                      std::span<const std::string> others,
                                                      CreateFailure& failure) {
  // Set first, so that the refusal below returns with a failure filled in; a failed replacement
  // puts its own in its place.
  failure = CreateFailure::CannotOpen;
  const std::vector<KeptApartFile> kept = keptApartFiles(*replacementSteps_, others);
  WalkedName name = walkName(*replacementSteps_, dosName, {NameUse::WrittenWhole});
  notePassedOver(dosName, name.passedOver);
  if (name.directory) {
    // Looked up before the walked name is moved into openReplacement, and refused before any
    // temporary file is made.
    if (const std::shared_ptr<FakeNode> node = find(name.directory->pathOf(name.entry));
        node && node->faults.refuseOpen) {
      countFault();
      return failedBecause(node->faults.refusal);
    }
  }
  Replacement replacement = openReplacement(*replacementSteps_, std::move(name), kept);
  if (!replacement.file) {
    failure = replacement.failure;
    return failedBecause(std::move(replacement.why));
  }
  return makeBlockFile(std::move(replacement.file), 1);
}

std::shared_ptr<FakeNode> FakeFileSystem::reachedFrom(const std::string& start) const {
  std::optional<std::string> path = start;
  // Follows up to 40 links, so links that lead to each other end in null and do not hang the test;
  // a chain of 41 is given up as well.
  for (int links = 0; path && links <= 40; ++links) {
    const std::shared_ptr<FakeNode> node = find(*path);
    if (!node || !node->present) return nullptr;
    if (!node->symbolicLink) return node;
    const std::string& text = node->linkText;
    // A text that starts with a slash is a full path, any other counts from the link's directory:
    // "A/L" with the text "B.TXT" leads to "A/B.TXT".
    path = text.rfind('/', 0) == 0 ? text : parentOf(*path) + "/" + text;
    // Files of the current directory are kept without "./", so "./B.TXT" has to become "B.TXT" to
    // be found.
    if (path->rfind("./", 0) == 0) path = path->substr(2);
  }
  return nullptr;
}

bool FakeFileSystem::sameFile(std::string_view dosName, std::string_view otherDosName) {
  return reachSameFile(*replacementSteps_, dosName, otherDosName);
}

// Takes away the name with its faults, while open handles keep the node. An absent node is left
// where it is and answered as not there, so faults set for a file yet to come survive an early
// removal.
bool FakeFileSystem::remove(const std::string& path) {
  auto it = nodes_.find(path);
  if (it == nodes_.end() || !it->second->present) return false;
  nodes_.erase(it);
  return true;
}

// A node made here is not marked absent, unlike those of node and faults, so the name counts as
// taken and its lock is refused.
void FakeFileSystem::holdForAnotherRun(const std::string& path) {
  auto& node = nodes_[path];
  if (!node) node = std::make_shared<FakeNode>();
  node->heldByAnotherRun = true;
}

std::unique_ptr<std::byte[]> FakeMemory::reserve(std::size_t size) {
  // Counted before the test, so with calls starting at 0 a failCall of 1 fails the first request,
  // with null as the sign of exhausted memory.
  if (++calls == failCall) {
    ++faultsInjected;
    return nullptr;
  }
  // The parentheses at the end fill the block with zeros, so a test's result does not depend on
  // what the memory held before.
  return std::unique_ptr<std::byte[]>(new std::byte[size]());
}

int FakeHost::run(const std::vector<std::string>& arguments) {
  return runBrimlow(arguments, host);
}

}  // namespace brimlow::testing
