// Files by handle, as the program uses them.
//
// Every file the program touches is reached through FileSystem and File, so
// that tests can put an in-memory file system in their place and make any
// single operation fail. Names are given in DOS form (backslashes, any
// letter case); each implementation maps them onto its host.
//
// All operations report failure by their result and never throw. After a
// failed write the file stays failed: later writes, flushes and the close
// fail too, so a short file is never taken for a complete one.
#ifndef BRIMLOW_PLATFORM_FILE_SYSTEM_H
#define BRIMLOW_PLATFORM_FILE_SYSTEM_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/console.h"

namespace brimlow {

class File {
 public:
  virtual ~File() = default;

  // Reads up to `size` bytes at the current position into `buffer` and moves
  // the position past them. `got` is the number of bytes read: fewer than
  // `size` only at the end of the file. False when the host reports an error.
  virtual bool read(void* buffer, std::size_t size, std::size_t& got) = 0;

  // Reads whole records of `size` bytes at the current position, as read()
  // reads them, up to `most` of them (at least 1), and moves the position
  // past them. `records` points at the first and `count` tells how many
  // were read: 0 at the end of the file and before a partial last record
  // (whose bytes are then read). Where whole records lie in the file's own
  // buffer they are handed out there, valid until the next call on the
  // file; else one record is read into `spare`, which has room for `size`
  // bytes. False when the host reports an error.
  virtual bool readRecords(std::size_t size, std::size_t most, std::uint8_t* spare,
                           const std::uint8_t*& records, std::size_t& count) {
    static_cast<void>(most);
    records = spare;
    count = 0;
    if (atEnd()) return true;
    std::size_t got = 0;
    if (!read(spare, size, got)) return false;
    count = got == size ? 1 : 0;
    return true;
  }

  // Reads up to `size` bytes from byte `offset` without moving the current
  // position and without disturbing data already buffered for read().
  virtual bool readAt(std::uint64_t offset, void* buffer, std::size_t size,
                      std::size_t& got) = 0;

  // Writes all `size` bytes at the current position. The data may be held
  // back and written later in larger blocks; a failure of such a later write
  // is reported by the write, flush or close that triggers it. Writing fewer
  // bytes than asked is a failure.
  virtual bool write(const void* data, std::size_t size) = 0;

  // Writes the `size` bytes at `data` `times` times one after the other, as
  // that many writes of them would, and fails as the first of those that
  // fails.
  virtual bool writeRepeated(const void* data, std::size_t size, std::size_t times) {
    for (; times > 0; --times) {
      if (!write(data, size)) return false;
    }
    return true;
  }

  // Room for the next `size` bytes at the current position in the file's
  // own buffer, which the caller fills before its next call on the file:
  // from now on they count as written, as write() would have them. Null
  // where the file has no buffer with room for them: the caller then writes
  // them with write().
  virtual std::uint8_t* writeInPlace(std::size_t size) {
    static_cast<void>(size);
    return nullptr;
  }

  // Moves the current position to byte `offset` from the start, writing out
  // anything held back first. False when that write or the move fails.
  virtual bool seek(std::uint64_t offset) = 0;

  // The file's length in bytes, as the host sees it now (anything held back
  // counts as written).
  virtual bool length(std::uint64_t& bytes) = 0;

  // True when no byte is left to read at the current position.
  virtual bool atEnd() = 0;

  // Writes out anything held back. A file that holds nothing read ahead
  // then lets go of its buffer until it is used again.
  virtual bool flush() = 0;

  // Writes out anything held back and closes the handle; every operation
  // after it fails. For a file from createForWriting this is also the moment
  // its new contents take the place of the old (see there). False when
  // anything of it fails.
  virtual bool close() = 0;

  // Deletes the file's name while the file is still open, then closes it:
  // an index file stays locked until its name is gone, so another run never
  // opens a file that is about to disappear. False when either fails.
  virtual bool closeAndRemove() = 0;

  // A file destroyed without close() is closed by its destructor. A file
  // opened for reading or a scratch file keeps everything written to it (what
  // is held back is written out first); a file from createForWriting is
  // abandoned, and its name keeps what it held before.
};

// Why an open gave no file, as the console note after the open failure's
// message tells it (describeOpenFailure). The host's own refusals are
// turned into these where it makes them; the write policy's refusals carry
// their own. The same form carries the notes of the entries passed over on
// the way to a name (PassedOver, PassedOverFile), which refuse nothing.
// Where `detail` is a part of the name, it is the name as the run shows it
// up to and including that part.
struct OpenFailure {
  enum class Reason {
    None,
    NoFile,             // nothing at the name
    NoDirectory,        // `detail`: the first directory on the way that is missing
    Denied,             // no permission
    Directory,          // a directory stands where a file is needed
    NoDrive,            // `detail`: the drive letter that has no mapping
    SameFile,           // `detail`: the name of the run's other file reached
    SharedUntrusted,    // another user's link, FIFO or file in a shared directory
    SharedManyNames,    // a file with more than one name in a shared directory
    ManyNames,          // an index file with more than one name, anywhere
    UntrustedOnTheWay,  // `detail`: the part that only another user's entries stand at
    AnotherUsersFile,   // USERSPB.BBS of neither the user file's owner nor a trusted one
    PassedOver,         // `detail`: the part where another user's directory or link
                        // was passed over for a trusted entry
    PassedOverFile,     // `detail`: likewise another user's file
    TooManyLinks,       // a longer chain of links than is followed, or a loop
    NoReader,           // a FIFO that nobody reads
    HeldByAnotherRun,   // the board's lock, the index file's lock or sharing
    NotRegular,         // a FIFO, device or socket where a file is read
    LinkAtName,         // a link where the file may not be reached through one
    Host,               // `detail`: the host's own text of its error
  };
  Reason reason = Reason::None;
  std::string detail;
};

// The reason as the note shows it, without the full stop.
std::string describeOpenFailure(const OpenFailure& failure);

// What a file that the run reads is to the run. In a directory shared with
// other users (sticky, and writable by its group or by others) it decides
// whose file may be read there (platform/name_walk.h); elsewhere every
// kind is read alike.
enum class Input {
  // The user file: any owner's regular file (the board's account writes
  // it), a trusted owner's spelling of the name first.
  Records,
  // A file whose words steer the run (the control file, a history, a
  // template): a trusted owner's only.
  Steering,
  // A file that belongs with the Records file last opened (ProBoard's
  // USERSPB.BBS beside the user file): that file's owner's or a trusted
  // owner's only.
  Companion,
};

// Why createForWriting gave no file.
enum class CreateFailure {
  CannotOpen,   // the file cannot or may not be written where it is
  CannotWrite,  // it could, but its new contents could not be made
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Why the last open that gave no file gave none (openReadOnly,
  // openScratch, createApartFrom); what it was before is kept until then.
  const OpenFailure& lastOpenFailure() const { return lastOpenFailure_; }

  // Opens an existing regular file for reading only (a symbolic link to
  // one is followed), by the rules of `input`. Never creates or changes
  // it. Anything else at the name (a directory, a FIFO, a device, a
  // socket) is refused at once, without waiting for it.
  virtual std::unique_ptr<File> openToRead(std::string_view dosName, Input input) = 0;
  // The user file's kind of input.
  std::unique_ptr<File> openReadOnly(std::string_view dosName) {
    return openToRead(dosName, Input::Records);
  }

  // Opens a scratch file for reading and writing: created if missing,
  // emptied if present, and locked against other runs for as long as it is
  // open. Refused, with nothing changed, when the name holds a symbolic link
  // (its target is left untouched), anything but a regular file or a file
  // with a second name, or when another run holds the file. A file system
  // without locks is used unlocked.
  virtual std::unique_ptr<File> openScratch(std::string_view dosName) = 0;

  // Opens a file to be written from its start, by the rules of
  // platform/replacement.h; the names of the run's files, read or written,
  // are found by those of platform/name_walk.h (POSIX hosts) or as the host
  // finds them (Windows). A regular file (or a missing one) gets its new
  // contents all at once: they are written aside and take the name's place
  // only when close() succeeds, so the name holds either the old contents
  // or the whole new ones, never a part, and a failure leaves no stray
  // file. The name keeps its spelling and looks, and a symbolic link at the
  // name stays a link whose target gets the new contents. A device or a
  // FIFO is written in place and in sequence; a FIFO that nobody reads is
  // refused at once. Null, with `failure` set, when the file cannot be
  // written where it is (CannotOpen: a read-only file, a missing directory,
  // an unmapped drive) or its new contents cannot be made (CannotWrite: a
  // full disk, no free descriptor).
  std::unique_ptr<File> createForWriting(std::string_view dosName,
                                         CreateFailure& failure) {
    return createApartFrom(dosName, {}, failure);
  }

  // As createForWriting, but CannotOpen, with nothing made or changed, when
  // the file the name reaches is one of the files that `others` name (found
  // as sameFile finds them). The check is made on what the one resolution
  // of the name for the write reached, so that a link at the name changed
  // meanwhile cannot send the write to one of those files.
  virtual std::unique_ptr<File> createApartFrom(std::string_view dosName,
                                                std::span<const std::string> others,
                                                CreateFailure& failure) = 0;

  // True when both names reach one existing file, found as the opens above
  // find it (drive mapping, letter case, symbolic links followed, entries
  // passed over), so that two spellings of one file or a link to it are
  // told apart from two files; a name refused for another user's entry
  // reaches that entry. False when either name reaches nothing.
  virtual bool sameFile(std::string_view dosName, std::string_view otherDosName) = 0;

  // Where the notes of the entries passed over on the way to a name go,
  // each as the name is opened (null: nowhere). The run shows them on its
  // console.
  void showNotesOn(Console* console) { notes_ = console; }

 protected:
  // Records why an open gives no file; returns null for the caller.
  std::nullptr_t failedBecause(OpenFailure failure) {
    lastOpenFailure_ = std::move(failure);
    return nullptr;
  }

  // Shows the notes of the entries passed over on the way to `dosName`.
  void notePassedOver(std::string_view dosName, std::span<const OpenFailure> notes);

 private:
  OpenFailure lastOpenFailure_;
  Console* notes_ = nullptr;
};

// The file system of the host the program was built for.
std::unique_ptr<FileSystem> makeHostFileSystem();

}  // namespace brimlow

#endif
