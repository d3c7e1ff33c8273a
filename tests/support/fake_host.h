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
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"

namespace brimlow::testing {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text);
std::string textOf(const Bytes& bytes);

// What a fake file does wrong. Calls are counted per file from 1 over all
// its handles; reads count read() and readAt() together.
struct FileFaults {
  bool refuseOpen = false;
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
};

struct FakeNode {
  bool present = true;  // false while only its faults are set
  Bytes bytes;
  bool symbolicLink = false;
  bool heldByAnotherRun = false;  // a scratch file another run has locked
  FileFaults faults;
  int reads = 0;
  int writes = 0;
  int openHandles = 0;
};

class FakeFileSystem final : public FileSystem {
 public:
  // Host paths use "/" and exact spellings, like a POSIX directory tree.
  void addFile(const std::string& path, Bytes bytes);
  void addFile(const std::string& path, std::string_view text) {
    addFile(path, bytesOf(text));
  }
  void addDirectory(const std::string& path);
  void addSymbolicLink(const std::string& path);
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

  std::unique_ptr<File> openReadOnly(std::string_view dosName) override;
  std::unique_ptr<File> openScratch(std::string_view dosName) override;
  // Written aside, like the host's regular files: the new contents take the
  // name's place only when the file is closed without a failure.
  std::unique_ptr<File> createForWriting(std::string_view dosName) override;

  // Used by the fake files.
  void countFault() { ++faultsInjected_; }

 private:
  std::string hostPath(std::string_view dosName) const;
  bool parentExists(const std::string& path) const;

  std::map<std::string, std::shared_ptr<FakeNode>> nodes_;
  std::map<std::string, bool> directories_;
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
  Host host{console, output, files, memory};

  int run(const std::vector<std::string>& arguments);
};

}  // namespace brimlow::testing

#endif
