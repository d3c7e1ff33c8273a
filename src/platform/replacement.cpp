#include "platform/replacement.h"
#include "platform/ascii.h"
#include "platform/name_walk.h"
#include "platform/temporary_slot.h"

#include <atomic>
#include <cstring>

namespace brimlow {

namespace {

// The slot the interruption handler reads: a path that is complete
// whenever the flag says so. A fence keeps the writes of the path on their
// side of each change of the flag, for a signal handler on this thread as
// for a console handler on another.
char temporaryPath[kLongestTemporaryPath];
std::atomic<bool> temporaryPathSet{false};
static_assert(std::atomic<bool>::is_always_lock_free,
              "the interruption handler reads the flag without a lock");

void forgetTemporary() {
  temporaryPathSet.store(false);
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

// False when the path is too long to be remembered, and so too long to be
// made: an interruption could not remove it.
bool rememberTemporary(const std::string& path) {
  forgetTemporary();
  if (path.size() >= sizeof temporaryPath) return false;
  std::memcpy(temporaryPath, path.c_str(), path.size() + 1);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  temporaryPathSet.store(true);
  return true;
}

constexpr std::string_view kTemporaryInfix = ".brimlow-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kRandomDigits = 16;

// "<name>.brimlow-<process>-<16 hex digits>.tmp", <name> cut as far as
// the host's longest name needs.
std::string temporaryName(ReplacementSteps& host, const std::string& entry) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::uint64_t random = host.randomNumber();
  std::string suffix(kTemporaryInfix);
  suffix.append(std::to_string(host.processNumber()));
  suffix.push_back('-');
  for (std::size_t i = kRandomDigits; i-- > 0;) {
    suffix.push_back(kHex[(random >> (4 * i)) & 0xF]);
  }
  suffix.append(kTemporarySuffix);
  std::string name = entry;
  const std::size_t longest = host.longestName();
  if (longest > suffix.size() && name.size() + suffix.size() > longest) {
    name.resize(longest - suffix.size());
  }
  return name + suffix;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLowerHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }

// The length of the run of characters at the start of `text` that pass.
template <typename Test>
std::size_t runOf(std::string_view text, Test test) {
  std::size_t n = 0;
  while (n < text.size() && test(text[n])) ++n;
  return n;
}

using Reason = OpenFailure::Reason;

OpenFailure because(Reason reason, std::string detail = {}) {
  return {reason, std::move(detail)};
}

bool refused(const OpenFailure& why) { return why.reason != Reason::None; }

Replacement cannotOpen(OpenFailure why) {
  return {nullptr, CreateFailure::CannotOpen, std::move(why)};
}
Replacement cannotWrite() { return {nullptr, CreateFailure::CannotWrite, {}}; }


// In a shared directory only what the running user, root or the
// directory's owner put there is trusted (the kernel's protected-symlinks,
// -FIFOs and -regular rules, whatever they are set to), and a regular file
// only with one name: a second one there may be another user's hard link
// to a file of the running user's. No reason where it may be trusted, else
// why not.
OpenFailure distrust(ReplacementSteps& host, const DirectoryLook& directory,
                     NameLook::Kind kind, std::uint64_t owner, std::uint64_t links) {
  if (!directory.shared) return {};
  if (!trustedOwner(host, directory, owner)) return because(Reason::SharedUntrusted);
  if (kind == NameLook::Kind::Regular && links > 1) {
    return because(Reason::SharedManyNames);
  }
  return {};
}

// `error` the failure to look at the directory that holds the name.
OpenFailure distrustOfName(ReplacementSteps& host, HostError error,
                           const DirectoryLook& directory, const NameLook& look) {
  if (error != HostError::None) return failureOf(host, error, Reason::NoDirectory);
  return distrust(host, directory, look.kind, look.owner, look.links);
}

OpenFailure distrustOfName(ReplacementSteps& host, const std::string& path,
                           const NameLook& look) {
  DirectoryLook directory;
  return distrustOfName(host, host.lookAtDirectoryOf(path, directory), directory, look);
}

// The open file itself, judged as the name was: what was opened may not be
// what the name showed a moment before.
OpenFailure distrustOfOpened(ReplacementSteps& host, HeldDirectory& directory,
                             WritableHandle& file, FileFacts& facts) {
  if (!file.facts(facts)) return because(Reason::Host, host.errorText());
  if (facts.kind == NameLook::Kind::Directory) return because(Reason::Directory);
  // Trusted wherever it is: the directory need not be asked.
  if ((facts.owner == host.runningUser() || facts.owner == 0) && facts.links <= 1) {
    return {};
  }
  DirectoryLook holder;
  const HostError error = directory.look(holder);
  if (error != HostError::None) return failureOf(host, error, Reason::NoDirectory);
  return distrust(host, holder, facts.kind, facts.owner, facts.links);
}

// A device or a FIFO, or a regular file in a directory that takes no new
// file: written where it stands. A regular file is emptied first.
Replacement writeInPlace(ReplacementSteps& host, HeldDirectory& directory,
                         const std::string& entry, bool regular) {
  std::unique_ptr<WritableHandle> file;
  const HostError opened = directory.openInPlace(entry, file);
  if (opened != HostError::None) return cannotOpen(failureOf(host, opened, Reason::NoFile));
  FileFacts facts;
  OpenFailure why = distrustOfOpened(host, directory, *file, facts);
  if (!refused(why) && regular && !file->empty()) {
    why = because(Reason::Host, host.errorText());
  }
  if (refused(why)) {
    file->abandon();
    return cannotOpen(std::move(why));
  }
  return {std::move(file), CreateFailure::CannotOpen, {}};
}

// The part of `path` after its directory.
std::string baseOf(ReplacementSteps& host, const std::string& path) {
  return path.substr(host.directoryPartOf(path).size());
}

// Whom a file that a run left behind may be removed for.
enum class Leftover {
  // A temporary file: only the running user's own. On a file system
  // without locks there is no telling whether a live run still writes it,
  // so it stays.
  OwnTemporary,
  // A scratch file that the running user may not write (one that a run as
  // root left): any, except another user's in a shared directory, which
  // that user may be holding to stop every run.
  Scratch,
};

// Whether `kind`'s rule lets the leftover opened as `file` go: a regular
// file, whose lock no live process holds.
bool mayRemove(ReplacementSteps& host, HeldDirectory& directory, WritableHandle& file,
               Leftover kind) {
  FileFacts facts;
  if (!file.facts(facts) || facts.kind != NameLook::Kind::Regular) return false;
  const bool own = facts.owner == host.runningUser();
  const HostError locked = file.lock();
  if (kind == Leftover::OwnTemporary) return own && locked == HostError::None;
  DirectoryLook holder;
  return (locked == HostError::None || locked == HostError::NoLocks) &&
         directory.look(holder) == HostError::None && (own || !holder.shared);
}

// Removes the file at `name` where `kind`'s rule lets it go and it is still
// the file at its name, while the handle that was judged holds it. True
// when it is gone.
bool removeIfLeftover(ReplacementSteps& host, HeldDirectory& directory,
                      const std::string& name, Leftover kind) {
  std::unique_ptr<WritableHandle> file;
  if (directory.openToRemove(name, file) != HostError::None) return false;
  const bool removed = mayRemove(host, directory, *file, kind) &&
                       directory.stillHolds(name, *file) &&
                       directory.remove(name) == HostError::None;
  file->abandon();
  return removed;
}

void removeLeftovers(ReplacementSteps& host, HeldDirectory& directory,
                     const std::string& base) {
  for (const std::string& name : directory.names()) {
    if (isTemporaryNameFor(name, base, host.longestName())) {
      removeIfLeftover(host, directory, name, Leftover::OwnTemporary);
    }
  }
}


bool copyAll(HostHandle& from, HostHandle& to) {
  unsigned char block[kFileBlockSize];
  std::uint64_t at = 0;
  for (;;) {
    std::size_t got = 0;
    if (!from.readSome(at, block, sizeof block, got)) return false;
    if (got == 0) return true;
    for (std::size_t done = 0; done < got;) {
      std::size_t written = 0;
      if (!to.writeSome(at + done, block + done, got - done, written) ||
          written == 0) {
        return false;
      }
      done += written;
    }
    at += got;
  }
}

// The new contents, written to the temporary file until close() puts them
// in the name's place.
class ReplacingHandle final : public HostHandle {
 public:
  ReplacingHandle(ReplacementSteps& host, std::unique_ptr<HeldDirectory> directory,
                  std::unique_ptr<WritableHandle> file, std::string temporary,
                  std::string target, const FileLooks* looks)
      : host_(host),
        directory_(std::move(directory)),
        file_(std::move(file)),
        temporary_(std::move(temporary)),
        target_(std::move(target)),
        hasLooks_(looks != nullptr) {
    if (looks) looks_ = *looks;
  }
  ~ReplacingHandle() override {
    if (pending_) discard();
  }
  ReplacingHandle(const ReplacingHandle&) = delete;
  ReplacingHandle& operator=(const ReplacingHandle&) = delete;

  bool readSome(std::uint64_t offset, void* buffer, std::size_t size,
                std::size_t& got) override {
    got = 0;
    return file_ && file_->readSome(offset, buffer, size, got);
  }
  bool writeSome(std::uint64_t offset, const void* data, std::size_t size,
                 std::size_t& written) override {
    written = 0;
    return file_ && file_->writeSome(offset, data, size, written);
  }
  bool length(std::uint64_t& bytes) override {
    return file_ && file_->length(bytes);
  }

  bool close() override {
    if (!pending_) return false;
    if (!file_->flushToDisk() || !file_->giveLooks(hasLooks_ ? &looks_ : nullptr) ||
        !file_->closeButKeepLock()) {
      return discard();
    }
    // Moved while it is still open and locked: until it has the name, no
    // other run may take it for a leftover of a killed one.
    HostError moved = directory_->move(*file_, temporary_, target_);
    for (int retry = 0; moved == HostError::Busy && retry < kMoveRetries; ++retry) {
      host_.pause(kMoveRetryMilliseconds);
      moved = directory_->move(*file_, temporary_, target_);
    }
    if (moved == HostError::Busy) return copyIntoTheOldFile();
    if (moved != HostError::None) return discard();
    pending_ = false;
    forgetTemporary();
    // In its place: the file and its lock can go.
    file_->abandon();
    file_.reset();
    const HostError synced = directory_->sync();
    return synced == HostError::None || synced == HostError::Unsupported;
  }

  void abandon() override {
    if (pending_) discard();
  }

  bool removeAndClose() override {
    abandon();
    return false;
  }

 private:
  bool discard() {
    if (file_) {
      file_->abandon();
      file_.reset();
    }
    directory_->remove(temporary_);
    forgetTemporary();
    pending_ = false;
    return false;
  }

  // Another process keeps the old file open and the name cannot be moved
  // over: the new contents go into the old file where the sharing lets
  // them. A failure here may leave a part of them.
  bool copyIntoTheOldFile() {
    std::unique_ptr<WritableHandle> old;
    bool copied = directory_->openInPlace(target_, old) == HostError::None &&
                  old->empty() && copyAll(*file_, *old) && old->flushToDisk();
    if (old && copied) {
      copied = old->close();
    } else if (old) {
      old->abandon();
    }
    discard();
    return copied;
  }

  ReplacementSteps& host_;
  std::unique_ptr<HeldDirectory> directory_;
  std::unique_ptr<WritableHandle> file_;
  std::string temporary_;  // names in the directory
  std::string target_;
  bool hasLooks_;
  FileLooks looks_;
  bool pending_ = true;
};

}  // namespace

namespace {

// True when `rest` is what a temporary name adds to its file's name:
// ".brimlow-<process>-<16 hex digits>.tmp", or with `older` also the
// forms of older releases.
bool isTemporarySuffix(std::string_view rest, bool older) {
  if (!rest.starts_with(kTemporaryInfix)) return false;
  rest.remove_prefix(kTemporaryInfix.size());
  const std::size_t process = runOf(rest, isDigit);
  if (process == 0) return false;
  rest.remove_prefix(process);
  if (rest.starts_with('-')) {
    rest.remove_prefix(1);
    const std::size_t digits = runOf(rest, isDigit);
    const std::size_t hex = runOf(rest, isLowerHex);
    // An older release counted 1 to 99; this one draws 16 hex digits.
    if (older && (digits == 1 || digits == 2) && digits == hex) {
      rest.remove_prefix(digits);
    } else if (hex == kRandomDigits) {
      rest.remove_prefix(hex);
    } else {
      return false;
    }
  } else if (!older) {
    return false;
  }
  return rest == kTemporarySuffix;
}

}  // namespace

bool isTemporaryNameFor(std::string_view name, std::string_view base,
                        std::size_t longestName) {
  if (name.starts_with(base) && isTemporarySuffix(name.substr(base.size()), true)) {
    return true;
  }
  // Cut to the longest name: a part of `base`, then this release's form.
  // The form holds no infix of its own, so the last one starts it.
  if (longestName == 0 || name.size() != longestName) return false;
  const std::size_t infix = name.rfind(kTemporaryInfix);
  return infix != std::string_view::npos && infix < base.size() &&
         base.starts_with(name.substr(0, infix)) &&
         isTemporarySuffix(name.substr(infix), false);
}

const char* pendingTemporaryFile() {
  if (!temporaryPathSet.load()) return nullptr;
  std::atomic_thread_fence(std::memory_order_seq_cst);
  return temporaryPath;
}

namespace {

// None when the file at `entry`, reached by this one resolution of its
// name and no link itself, is none of the files kept apart; else which one
// it is.
OpenFailure sameAsOneOf(ReplacementSteps& host, HeldDirectory& directory,
                        const std::string& entry,
                        std::span<const KeptApartFile> others) {
  if (others.empty()) return {};
  // A file that cannot be told apart from them is taken for one of them.
  FileIdentity target;
  if (directory.identify(entry, target) != HostError::None) {
    return because(Reason::Host, host.errorText());
  }
  for (const KeptApartFile& other : others) {
    if (other.identity == target) return because(Reason::SameFile, other.name);
  }
  return {};
}

// Follows the links that the host reports from `path` to what they reach,
// by rule 1; `look` is then what stands there. The reason when a link may
// not be followed.
OpenFailure followLinks(ReplacementSteps& host, std::string& path, NameLook& look) {
  for (int links = 0;; ++links) {
    look = NameLook{};
    if (const HostError error = host.look(path, look); error != HostError::None) {
      return failureOf(host, error, Reason::NoDirectory);
    }
    if (!look.reached.empty()) path = look.reached;
    if (look.kind != NameLook::Kind::Link) return {};
    if (links == kMostLinks) return because(Reason::TooManyLinks);
    if (look.linkText.empty()) return because(Reason::Host, host.errorText());
    if (OpenFailure why = distrustOfName(host, path, look); refused(why)) return why;
    // Links are only ever reported by POSIX hosts, whose absolute paths
    // start with "/".
    path = look.linkText.front() == '/' ? look.linkText
                                        : host.directoryPartOf(path) + look.linkText;
  }
}

// Rules 2 and 3 for what the name reached: None when it may be written.
OpenFailure whyNotWritten(ReplacementSteps& host, HeldDirectory& directory,
                          const std::string& entry, const NameLook& look,
                          std::span<const KeptApartFile> others) {
  if (look.kind == NameLook::Kind::Nothing) return {};
  if (look.kind == NameLook::Kind::Directory) return because(Reason::Directory);
  DirectoryLook holder;
  const HostError looked = directory.look(holder);
  if (OpenFailure why = distrustOfName(host, looked, holder, look); refused(why)) {
    return why;
  }
  // A link left at the name is one the walk would not follow.
  if (look.kind == NameLook::Kind::Link) return because(Reason::TooManyLinks);
  // A device is written in place and is none of the run's files, which are
  // all regular files; the host may not even tell what it is (Windows' NUL).
  if (look.kind == NameLook::Kind::Device) return {};
  if (OpenFailure why = sameAsOneOf(host, directory, entry, others); refused(why)) {
    return why;
  }
  const HostError writable = directory.mayWrite(entry);
  return writable == HostError::None ? OpenFailure{}
                                     : failureOf(host, writable, Reason::NoFile);
}

// Rules 5 and 7: the new contents go to a temporary file beside `entry`
// (`old` the looks of the file there, or null), or into the old file where
// the directory takes no new one.
Replacement writeAside(ReplacementSteps& host, std::unique_ptr<HeldDirectory> directory,
                       const std::string& entry, const FileLooks* old) {
  for (int tries = 0; tries < kTemporaryTries; ++tries) {
    const std::string name = temporaryName(host, entry);
    // Known to the interruption handler before it exists, so that no
    // moment leaves it behind.
    if (!rememberTemporary(directory->pathOf(name))) return cannotWrite();
    std::unique_ptr<WritableHandle> file;
    const HostError created = directory->createNew(name, file);
    if (created == HostError::None) {
      const HostError locked = file->lock();
      if ((locked == HostError::None || locked == HostError::NoLocks) &&
          directory->stillHolds(name, *file)) {
        return {std::make_unique<ReplacingHandle>(host, std::move(directory),
                                                  std::move(file), name, entry, old),
                CreateFailure::CannotOpen, {}};
      }
      // The temporary file's own steps failed (its lock, or the check that
      // it is the file at its name): it goes, and the bulletin is not
      // written.
      file->abandon();
      directory->remove(name);
      forgetTemporary();
      return cannotWrite();
    }
    forgetTemporary();
    switch (created) {
      case HostError::Exists:
        continue;
      case HostError::Refused:
        return old ? writeInPlace(host, *directory, entry, true)
                   : cannotOpen(because(Reason::Denied));
      case HostError::Missing:
        return cannotOpen(because(Reason::NoDirectory));
      default:
        return cannotWrite();
    }
  }
  return cannotWrite();
}

}  // namespace

Replacement openReplacement(ReplacementSteps& host, WalkedName name,
                            std::span<const KeptApartFile> others) {
  if (!name.directory) return cannotOpen(std::move(name.why));
  // From here on every step works in the directory that this one
  // resolution reached, whatever its path comes to lead to meanwhile.
  HeldDirectory& directory = *name.directory;
  const NameLook& look = name.look;
  if (OpenFailure why = whyNotWritten(host, directory, name.entry, look, others);
      refused(why)) {
    return cannotOpen(std::move(why));
  }
  if (look.kind == NameLook::Kind::Device) {
    return writeInPlace(host, directory, name.entry, false);
  }
  removeLeftovers(host, directory, name.entry);
  return writeAside(host, std::move(name.directory), name.entry,
                    look.kind == NameLook::Kind::Regular ? &look.looks : nullptr);
}

WalkedName nameAtHostPath(ReplacementSteps& host, const std::string& path,
                          bool follow) {
  WalkedName name;
  std::string reached = path;
  if (follow) {
    if (OpenFailure why = followLinks(host, reached, name.look); refused(why)) {
      name.why = std::move(why);
      return name;
    }
  }
  if (const HostError opened = host.openDirectoryOf(reached, name.directory);
      opened != HostError::None) {
    name.directory.reset();
    name.why = failureOf(host, opened, Reason::NoDirectory);
    return name;
  }
  name.entry = baseOf(host, reached);
  return name;
}

namespace {

// Why the scratch file at `entry` could not be opened (`error`): what
// stands at the name tells a link, a directory or a device from the
// host's other refusals.
OpenFailure scratchFailureOf(ReplacementSteps& host, HeldDirectory& directory,
                             const std::string& entry, HostError error) {
  // A host that creates only where nothing stands finds a link that leads
  // nowhere so: nothing to open, yet the name is taken.
  if (error == HostError::Exists) return because(Reason::LinkAtName);
  OpenFailure why = error == HostError::Busy ? because(Reason::HeldByAnotherRun)
                                             : failureOf(host, error, Reason::NoDirectory);
  if (error != HostError::Refused && error != HostError::Other) return why;
  NameLook look;
  if (directory.lookAt(entry, look) != HostError::None) return why;
  // A host that follows links itself shows one by the name it reached.
  const std::string reached = baseOf(host, look.reached);
  if (!reached.empty() && !equalsFoldingAscii(reached, entry)) {
    return because(Reason::LinkAtName);
  }
  switch (look.kind) {
    case NameLook::Kind::Link:
      return because(Reason::LinkAtName);
    case NameLook::Kind::Directory:
      return because(Reason::Directory);
    case NameLook::Kind::Device:
      return because(Reason::NotRegular);
    default:
      return why;
  }
}

std::unique_ptr<HostHandle> abandonScratch(std::unique_ptr<WritableHandle> file,
                                           OpenFailure why, OpenFailure* out) {
  if (file) file->abandon();
  if (out) *out = std::move(why);
  return nullptr;
}

}  // namespace

std::unique_ptr<HostHandle> openScratchFile(ReplacementSteps& host, WalkedName name,
                                            OpenFailure* why) {
  if (!name.directory) return abandonScratch(nullptr, std::move(name.why), why);
  HeldDirectory& directory = *name.directory;
  const std::string& entry = name.entry;
  for (int attempt = 0; attempt < kScratchAttempts; ++attempt) {
    std::unique_ptr<WritableHandle> file;
    const HostError opened = directory.openOrCreate(entry, file);
    // A leftover that another user (a run as root) made goes when it may.
    if (opened == HostError::Refused &&
        removeIfLeftover(host, directory, entry, Leftover::Scratch)) {
      continue;
    }
    if (opened != HostError::None) {
      return abandonScratch(nullptr, scratchFailureOf(host, directory, entry, opened),
                            why);
    }
    FileFacts facts;
    OpenFailure distrusted = distrustOfOpened(host, directory, *file, facts);
    // A second name anywhere may be another user's hard link to a file
    // elsewhere, which emptying this one would empty.
    if (!refused(distrusted) && facts.links > 1) distrusted = because(Reason::ManyNames);
    if (refused(distrusted)) {
      return abandonScratch(std::move(file), std::move(distrusted), why);
    }
    // The lock comes before the file is emptied, so that a run that finds
    // the file held changes nothing of it.
    const HostError locked = file->lock();
    if (locked != HostError::None && locked != HostError::NoLocks) {
      return abandonScratch(std::move(file),
                            locked == HostError::Busy
                                ? because(Reason::HeldByAnotherRun)
                                : failureOf(host, locked, Reason::NoFile),
                            why);
    }
    // Whoever held it may have removed it meanwhile: the file now locked is
    // then no longer the one at the name.
    if (!directory.stillHolds(entry, *file)) {
      file->abandon();
      continue;
    }
    if (!file->empty()) {
      return abandonScratch(std::move(file), because(Reason::Host, host.errorText()),
                            why);
    }
    return file;
  }
  // Another run removed it each time it was held.
  return abandonScratch(nullptr, because(Reason::HeldByAnotherRun), why);
}

std::unique_ptr<HostHandle> openScratchFile(ReplacementSteps& host,
                                            const std::string& path,
                                            OpenFailure* why) {
  return openScratchFile(host, nameAtHostPath(host, path, false), why);
}

}  // namespace brimlow
