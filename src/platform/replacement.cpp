#include "platform/replacement.h"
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

// "<path>.brimlow-<process>-<16 hex digits>.tmp", the part of <path> after
// its directory cut as far as the host's longest name needs.
std::string temporaryName(ReplacementSteps& host, const std::string& path) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::uint64_t random = host.randomNumber();
  std::string suffix(kTemporaryInfix);
  suffix.append(std::to_string(host.processNumber()));
  suffix.push_back('-');
  for (std::size_t i = kRandomDigits; i-- > 0;) {
    suffix.push_back(kHex[(random >> (4 * i)) & 0xF]);
  }
  suffix.append(kTemporarySuffix);
  std::string name = path;
  const std::size_t base = name.size() - host.directoryPartOf(path).size();
  const std::size_t longest = host.longestName();
  if (longest > suffix.size() && base + suffix.size() > longest) {
    name.resize(name.size() - (base + suffix.size() - longest));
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

Replacement cannotOpen() { return {nullptr, CreateFailure::CannotOpen}; }
Replacement cannotWrite() { return {nullptr, CreateFailure::CannotWrite}; }

// In a sticky directory that anyone may write, only what the running user
// or the directory's owner put there is trusted (the kernel's
// protected-symlinks, -FIFOs and -regular rules, whatever they are set
// to), and a regular file only with one name: a second one there may be
// another user's hard link to a file of the running user's.
bool mayTrust(ReplacementSteps& host, const DirectoryLook& directory,
              NameLook::Kind kind, std::uint64_t owner, std::uint64_t links) {
  if (!directory.shared) return true;
  if (owner != host.runningUser() && owner != directory.owner) return false;
  return kind != NameLook::Kind::Regular || links <= 1;
}

bool mayTrustName(ReplacementSteps& host, const std::string& path,
                  const NameLook& look) {
  DirectoryLook directory;
  return host.lookAtDirectoryOf(path, directory) == HostError::None &&
         mayTrust(host, directory, look.kind, look.owner, look.links);
}

// The open file itself, judged as the name was: what was opened may not be
// what the name showed a moment before.
bool mayTrustOpened(ReplacementSteps& host, const std::string& path,
                    WritableHandle& file) {
  FileFacts facts;
  DirectoryLook directory;
  return file.facts(facts) && facts.kind != NameLook::Kind::Directory &&
         host.lookAtDirectoryOf(path, directory) == HostError::None &&
         mayTrust(host, directory, facts.kind, facts.owner, facts.links);
}

// A device or a FIFO, or a regular file in a directory that takes no new
// file: written where it stands. A regular file is emptied first.
Replacement writeInPlace(ReplacementSteps& host, const std::string& path,
                         bool regular) {
  std::unique_ptr<WritableHandle> file;
  if (host.openInPlace(path, file) != HostError::None) return cannotOpen();
  if (!mayTrustOpened(host, path, *file) || (regular && !file->empty())) {
    file->abandon();
    return cannotOpen();
  }
  return {std::move(file), CreateFailure::CannotOpen};
}

void removeLeftovers(ReplacementSteps& host, const std::string& path) {
  const std::string directory = host.directoryPartOf(path);
  const std::string_view base = std::string_view(path).substr(directory.size());
  for (const std::string& name : host.namesBeside(path)) {
    if (isTemporaryNameFor(name, base, host.longestName())) {
      host.removeLeftover(directory + name);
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
  ReplacingHandle(ReplacementSteps& host, std::unique_ptr<WritableHandle> file,
                  std::string temporary, std::string target,
                  const FileLooks* looks)
      : host_(host),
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
    const bool ready =
        file_->flushToDisk() && file_->giveLooks(hasLooks_ ? &looks_ : nullptr);
    const bool closed = file_->close();
    file_.reset();
    if (!ready || !closed) return discard();

    HostError moved = host_.move(temporary_, target_);
    for (int retry = 0; moved == HostError::Busy && retry < kMoveRetries; ++retry) {
      host_.pause(kMoveRetryMilliseconds);
      moved = host_.move(temporary_, target_);
    }
    if (moved == HostError::Busy) return copyIntoTheOldFile();
    if (moved != HostError::None) return discard();
    pending_ = false;
    forgetTemporary();
    host_.syncDirectoryOf(target_);
    return true;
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
    host_.remove(temporary_);
    forgetTemporary();
    pending_ = false;
    return false;
  }

  // Another process keeps the old file open and the name cannot be moved
  // over: the new contents go into the old file where the sharing lets
  // them. A failure here may leave a part of them.
  bool copyIntoTheOldFile() {
    std::unique_ptr<WritableHandle> old;
    std::unique_ptr<HostHandle> source;
    bool copied = host_.openInPlace(target_, old) == HostError::None &&
                  host_.openForReading(temporary_, source) == HostError::None &&
                  old->empty() && copyAll(*source, *old) && old->flushToDisk();
    if (source) source->abandon();
    if (old && copied) {
      copied = old->close();
    } else if (old) {
      old->abandon();
    }
    discard();
    return copied;
  }

  ReplacementSteps& host_;
  std::unique_ptr<WritableHandle> file_;
  std::string temporary_;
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

// True when the file at `path`, reached by the policy's own resolution and
// no link itself, is one of the files at `others`.
bool isOneOf(ReplacementSteps& host, const std::string& path,
             std::span<const std::string> others) {
  if (others.empty()) return false;
  // A file that cannot be told apart from them is taken for one of them.
  FileIdentity target;
  if (host.identify(path, false, target) != HostError::None) return true;
  for (const std::string& other : others) {
    FileIdentity identity;
    if (host.identify(other, true, identity) == HostError::None && identity == target) {
      return true;
    }
  }
  return false;
}

namespace {

// Follows the links from `path` to what they reach, by rule 1; `look` is
// then what stands there. False when a link may not be followed.
bool followLinks(ReplacementSteps& host, std::string& path, NameLook& look) {
  for (int links = 0;; ++links) {
    look = NameLook{};
    if (host.look(path, look) != HostError::None) return false;
    if (!look.reached.empty()) path = look.reached;
    if (look.kind != NameLook::Kind::Link) return true;
    if (links == kMostLinks || look.linkText.empty() ||
        !mayTrustName(host, path, look)) {
      return false;
    }
    // Links are only ever reported by POSIX hosts, whose absolute paths
    // start with "/".
    path = look.linkText.front() == '/' ? look.linkText
                                        : host.directoryPartOf(path) + look.linkText;
  }
}

// Rules 2 and 3 for what the links reached: true when it may be written.
bool mayBeWritten(ReplacementSteps& host, const std::string& path,
                  const NameLook& look, std::span<const std::string> others) {
  switch (look.kind) {
    case NameLook::Kind::Nothing:
      return true;
    case NameLook::Kind::Directory:
    case NameLook::Kind::Link:
      return false;
    case NameLook::Kind::Device:
      return mayTrustName(host, path, look) && !isOneOf(host, path, others);
    case NameLook::Kind::Regular:
      return mayTrustName(host, path, look) && !isOneOf(host, path, others) &&
             host.mayWrite(path) == HostError::None;
  }
  return false;
}

// Rules 5 and 7: the new contents go to a temporary file beside `path`
// (`old` the looks of the file there, or null), or into the old file where
// the directory takes no new one.
Replacement writeAside(ReplacementSteps& host, const std::string& path,
                       const FileLooks* old) {
  for (int tries = 0; tries < kTemporaryTries; ++tries) {
    const std::string temporary = temporaryName(host, path);
    // Known to the interruption handler before it exists, so that no
    // moment leaves it behind.
    if (!rememberTemporary(temporary)) return cannotWrite();
    std::unique_ptr<WritableHandle> file;
    const HostError created = host.createNew(temporary, file);
    if (created == HostError::None) {
      const HostError locked = file->lock();
      if ((locked == HostError::None || locked == HostError::NoLocks) &&
          file->stillAt(temporary)) {
        return {std::make_unique<ReplacingHandle>(host, std::move(file), temporary,
                                                  path, old),
                CreateFailure::CannotOpen};
      }
      // The temporary file's own steps failed (its lock, or the check that
      // it is the file at its name): it goes, and the bulletin is not
      // written.
      file->abandon();
      host.remove(temporary);
      forgetTemporary();
      return cannotWrite();
    }
    forgetTemporary();
    switch (created) {
      case HostError::Exists:
        continue;
      case HostError::Refused:
        return old ? writeInPlace(host, path, true) : cannotOpen();
      case HostError::Missing:
        return cannotOpen();
      default:
        return cannotWrite();
    }
  }
  return cannotWrite();
}

}  // namespace

Replacement openReplacement(ReplacementSteps& host, const std::string& name,
                            std::span<const std::string> others) {
  std::string path = name;
  NameLook look;
  if (!followLinks(host, path, look) || !mayBeWritten(host, path, look, others)) {
    return cannotOpen();
  }
  if (look.kind == NameLook::Kind::Device) return writeInPlace(host, path, false);
  removeLeftovers(host, path);
  return writeAside(host, path,
                    look.kind == NameLook::Kind::Regular ? &look.looks : nullptr);
}

std::unique_ptr<HostHandle> openScratchFile(ReplacementSteps& host,
                                            const std::string& path) {
  for (int attempt = 0; attempt < kScratchAttempts; ++attempt) {
    std::unique_ptr<WritableHandle> file;
    const HostError opened = host.openOrCreate(path, file);
    // A leftover that another user (a run as root) made goes when it may.
    if (opened == HostError::Refused && host.removeUnwritable(path)) continue;
    if (opened != HostError::None) return nullptr;
    if (!mayTrustOpened(host, path, *file)) {
      file->abandon();
      return nullptr;
    }
    // The lock comes before the file is emptied, so that a run that finds
    // the file held changes nothing of it.
    const HostError locked = file->lock();
    if (locked != HostError::None && locked != HostError::NoLocks) {
      file->abandon();
      return nullptr;
    }
    // Whoever held it may have removed it meanwhile: the file now locked is
    // then no longer the one at the name.
    if (!file->stillAt(path)) {
      file->abandon();
      continue;
    }
    if (!file->empty()) {
      file->abandon();
      return nullptr;
    }
    return file;
  }
  return nullptr;
}

}  // namespace brimlow
