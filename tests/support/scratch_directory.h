// A temporary directory for tests of the real host, removed with the object.
#ifndef BRIMLOW_TESTS_SUPPORT_SCRATCH_DIRECTORY_H
#define BRIMLOW_TESTS_SUPPORT_SCRATCH_DIRECTORY_H

#include <filesystem>
#include <string>

namespace brimlow::testing {

class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of `name` inside the directory, as a string.
  std::string operator/(const std::string& name) const {
    return (path_ / name).string();
  }

 private:
  std::filesystem::path path_;
};

// Makes a symbolic link at `link` to `target`. False where the host or its
// standard library makes none (the Windows build under wine), so that a
// test of links can skip itself there.
bool makeSymbolicLink(const std::filesystem::path& target,
                      const std::filesystem::path& link);

}  // namespace brimlow::testing

#endif
