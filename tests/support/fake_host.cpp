#include "support/fake_host.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "app/run.h"
#include "platform/dos_name.h"

namespace brimlow::testing {

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string textOf(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

namespace {

// How a fake file is written: in place, or aside with the new contents
// taking the name's place only when the file is closed without a failure.
enum class Writing { None, InPlace, Aside };

class FakeFile final : public File {
 public:
  FakeFile(std::shared_ptr<FakeNode> node, std::string path,
           FakeFileSystem& owner, bool readable, Writing writing)
      : node_(std::move(node)),
        path_(std::move(path)),
        owner_(owner),
        readable_(readable),
        writing_(writing) {
    ++node_->openHandles;
  }
  // Abandoned: a file written aside leaves its name as it was.
  ~FakeFile() override {
    if (!open_) return;
    open_ = false;
    --node_->openHandles;
  }

  bool read(void* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    if (!open_ || !readable_ || !countRead()) return false;
    got = copyOut(position_, buffer, size);
    position_ += got;
    return true;
  }

  bool readAt(std::uint64_t offset, void* buffer, std::size_t size,
              std::size_t& got) override {
    got = 0;
    if (!open_ || !readable_ || !countRead()) return false;
    got = copyOut(offset, buffer, size);
    return true;
  }

  bool write(const void* data, std::size_t size) override {
    if (!open_ || writing_ == Writing::None || failed_) return false;
    const int call = ++node_->writes;
    if (call == node_->faults.failWriteCall) return fault();
    Bytes& bytes = writing_ == Writing::Aside ? staged_ : node_->bytes;
    const std::size_t capacity = node_->faults.capacity;
    std::size_t fits = size;
    if (position_ >= capacity) {
      fits = 0;
    } else if (size > capacity - position_) {
      fits = static_cast<std::size_t>(capacity - position_);
    }
    // A fake file lives in memory, so its positions fit size_t.
    const auto at = static_cast<std::size_t>(position_);
    if (bytes.size() < at + fits) bytes.resize(at + fits);
    // An empty vector's data() may be null, which memcpy must never get.
    if (fits > 0) std::memcpy(bytes.data() + at, data, fits);
    position_ += fits;
    if (fits < size) return fault();
    return true;
  }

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

  bool atEnd() override { return !open_ || position_ >= node_->bytes.size(); }

  bool flush() override { return open_ && !failed_; }

  bool close() override {
    if (!open_) return false;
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
    open_ = false;
    --node_->openHandles;
    return owner_.remove(path_) && !failed_;
  }

 private:
  bool countRead() {
    const int call = ++node_->reads;
    if (node_->faults.beforeRead) node_->faults.beforeRead(call, node_->bytes);
    if (call == node_->faults.failReadCall) {
      owner_.countFault();
      return false;
    }
    return true;
  }

  bool fault() {
    failed_ = true;
    owner_.countFault();
    return false;
  }

  std::size_t copyOut(std::uint64_t offset, void* buffer, std::size_t size) {
    const Bytes& bytes = node_->bytes;
    if (offset >= bytes.size()) return 0;
    const std::size_t n =
        std::min<std::size_t>(size, bytes.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, bytes.data() + offset, n);
    return n;
  }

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

std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void FakeFileSystem::addFile(const std::string& path, Bytes bytes) {
  auto node = std::make_shared<FakeNode>();
  node->bytes = std::move(bytes);
  nodes_[path] = node;
}

void FakeFileSystem::addDirectory(const std::string& path) {
  directories_[path] = true;
}

void FakeFileSystem::addSymbolicLink(const std::string& path) {
  auto node = std::make_shared<FakeNode>();
  node->symbolicLink = true;
  nodes_[path] = node;
}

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

std::string FakeFileSystem::hostPath(std::string_view dosName) const {
  DirectoryView view;
  view.exists = [this](const std::string& path) {
    return exists(path) || directories_.count(path) != 0;
  };
  view.list = [this](const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& [path, node] : nodes_) {
      if (node->present && parentOf(path) == directory) {
        names.push_back(baseOf(path));
      }
    }
    for (const auto& [path, present] : directories_) {
      if (parentOf(path) == directory) names.push_back(baseOf(path));
    }
    return names;
  };
  return mapDosName(dosName, view);
}

bool FakeFileSystem::parentExists(const std::string& path) const {
  const std::string parent = parentOf(path);
  return parent == "." || parent == "/" || directories_.count(parent) != 0;
}

std::unique_ptr<File> FakeFileSystem::openReadOnly(std::string_view dosName) {
  const std::string path = hostPath(dosName);
  auto it = nodes_.find(path);
  if (it == nodes_.end() || !it->second->present || it->second->symbolicLink) {
    return nullptr;
  }
  if (it->second->faults.refuseOpen) {
    countFault();
    return nullptr;
  }
  return std::make_unique<FakeFile>(it->second, path, *this, true,
                                    Writing::None);
}

std::unique_ptr<File> FakeFileSystem::openScratch(std::string_view dosName) {
  const std::string path = hostPath(dosName);
  if (!parentExists(path)) return nullptr;
  auto& node = nodes_[path];
  if (!node) node = std::make_shared<FakeNode>();
  if (node->symbolicLink) return nullptr;
  if (node->heldByAnotherRun || node->faults.refuseOpen) {
    countFault();
    return nullptr;
  }
  node->present = true;
  node->bytes.clear();
  return std::make_unique<FakeFile>(node, path, *this, true,
                                    Writing::InPlace);
}

std::unique_ptr<File> FakeFileSystem::createForWriting(std::string_view dosName) {
  const std::string path = hostPath(dosName);
  if (!parentExists(path)) return nullptr;
  auto& node = nodes_[path];
  if (!node) {
    node = std::make_shared<FakeNode>();
    node->present = false;  // until the new contents take the name
  }
  if (node->faults.refuseOpen) {
    countFault();
    return nullptr;
  }
  return std::make_unique<FakeFile>(node, path, *this, false, Writing::Aside);
}

bool FakeFileSystem::remove(const std::string& path) {
  auto it = nodes_.find(path);
  if (it == nodes_.end() || !it->second->present) return false;
  nodes_.erase(it);
  return true;
}

void FakeFileSystem::holdForAnotherRun(const std::string& path) {
  auto& node = nodes_[path];
  if (!node) node = std::make_shared<FakeNode>();
  node->heldByAnotherRun = true;
}

std::unique_ptr<std::byte[]> FakeMemory::reserve(std::size_t size) {
  if (++calls == failCall) {
    ++faultsInjected;
    return nullptr;
  }
  return std::unique_ptr<std::byte[]>(new std::byte[size]());
}

int FakeHost::run(const std::vector<std::string>& arguments) {
  return runBrimlow(arguments, host);
}

}  // namespace brimlow::testing
