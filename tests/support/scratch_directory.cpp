#include "support/scratch_directory.h"

#include <random>
#include <stdexcept>
#include <string>

namespace brimlow::testing {

namespace {

const char kNameLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";

}  // namespace

// A fresh name in the temporary directory, made with the standard library
// alone so that the tests build for every host the program runs on.
ScratchDirectory::ScratchDirectory() {
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<std::size_t> letter(0, sizeof kNameLetters - 2);
  const std::filesystem::path temporary = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "brimlow-unit-";
    for (int i = 0; i < 10; ++i) name += kNameLetters[letter(random)];
    if (std::filesystem::create_directory(temporary / name)) {
      path_ = temporary / name;
      return;
    }
  }
  throw std::runtime_error("cannot make a scratch directory");
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool makeSymbolicLink(const std::filesystem::path& target,
                      const std::filesystem::path& link) {
  std::error_code error;
  std::filesystem::create_symlink(target, link, error);
  return !error &&
         std::filesystem::is_symlink(std::filesystem::symlink_status(link, error));
}

}  // namespace brimlow::testing
