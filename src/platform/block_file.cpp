#include "platform/block_file.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace brimlow {

namespace {

// The calls made once per record (read, write, atEnd) take the data from
// the block or put it there at once; what reaches beyond the block is a
// function of its own, kept out of line where the compiler allows it, so
// that the common case needs no more than a copy.
#if defined(__GNUC__)
#define BRIMLOW_BEYOND_BLOCK [[gnu::noinline]]
#else
#define BRIMLOW_BEYOND_BLOCK
#endif

class BlockFile final : public File {
 public:
  BlockFile(std::unique_ptr<HostHandle> handle, std::size_t blockSize)
      : handle_(std::move(handle)), blockSize_(blockSize) {}
  ~BlockFile() override {
    if (!handle_) return;
    flushPending();
    handle_->abandon();
  }
  BlockFile(const BlockFile&) = delete;
  BlockFile& operator=(const BlockFile&) = delete;

  bool read(void* buffer, std::size_t size, std::size_t& got) override {
    // Most reads are records that lie in the block read already.
    if (size <= end_ - begin_ && pending_ == 0 && usable()) {
      std::memcpy(buffer, buffer_.get() + begin_, size);
      begin_ += size;
      got = size;
      return true;
    }
    return readBeyondBlock(buffer, size, got);
  }

  BRIMLOW_BEYOND_BLOCK bool readBeyondBlock(void* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    if (!usable() || !flushPending()) return false;
    auto* out = static_cast<unsigned char*>(buffer);
    while (got < size) {
      if (begin_ == end_) {
        if (hostEnded_) return true;  // end of file
        if (size - got >= blockSize_) {
          if (readFailed_) return false;
          std::size_t direct = 0;
          const bool complete = readFully(out + got, size - got, direct);
          got += direct;
          if (!complete) return failRead();
          hostEnded_ = got < size;
          return true;
        }
        if (!fillBuffer()) return false;
        if (begin_ == end_) return true;  // end of file
      }
      const std::size_t take = std::min(size - got, end_ - begin_);
      std::memcpy(out + got, buffer_.get() + begin_, take);
      begin_ += take;
      got += take;
    }
    return true;
  }

  bool readRecords(std::size_t size, std::size_t most, std::uint8_t* spare,
                   const std::uint8_t*& records, std::size_t& count) override {
    // Most calls find whole records in the block read already, and hand
    // out as many as are asked for.
    const std::size_t held = (end_ - begin_) / size;
    if (held > 0 && pending_ == 0 && usable()) {
      count = std::min(held, most);
      records = buffer_.get() + begin_;
      begin_ += count * size;
      return true;
    }
    return readRecordsBeyondBlock(size, most, spare, records, count);
  }

  // At the block's end the next block is read, and a record that goes on
  // into it is copied into `spare`, as read() copies one.
  BRIMLOW_BEYOND_BLOCK bool readRecordsBeyondBlock(std::size_t size, std::size_t most,
                                                   std::uint8_t* spare,
                                                   const std::uint8_t*& records,
                                                   std::size_t& count) {
    records = spare;
    count = 0;
    if (!usable() || !flushPending()) return false;
    // A failed read of the block that brought some bytes hands them out
    // first, and fails when they are used up. Records as large as a block
    // are read as read() reads them, straight from the host.
    if (begin_ == end_ && size < blockSize_) {
      if (!fillBuffer()) return false;
      if (begin_ == end_) return true;  // end of file
      if ((end_ - begin_) / size > 0) return readRecords(size, most, spare, records, count);
    }
    std::size_t got = 0;
    if (!readBeyondBlock(spare, size, got)) return false;
    count = got == size ? 1 : 0;
    return true;
  }

  bool readAt(std::uint64_t offset, void* buffer, std::size_t size,
              std::size_t& got) override {
    // Most positioned reads are a record that one host read brings whole,
    // with nothing held back for writing.
    if (pending_ != 0 || !usable()) return readAtBeyondBlock(offset, buffer, size, got);
    if (!handle_->readSome(offset, buffer, size, got)) {
      got = 0;
      return false;
    }
    return got == size || got == 0 || readAtRest(offset, buffer, size, got);
  }

  BRIMLOW_BEYOND_BLOCK bool readAtBeyondBlock(std::uint64_t offset, void* buffer,
                                              std::size_t size, std::size_t& got) {
    got = 0;
    if (!usable() || !flushPending()) return false;
    return readAtRest(offset, buffer, size, got);
  }

  // A positioned read from where `got` bytes of it were read.
  BRIMLOW_BEYOND_BLOCK bool readAtRest(std::uint64_t offset, void* buffer, std::size_t size,
                                       std::size_t& got) {
    auto* out = static_cast<unsigned char*>(buffer);
    while (got < size) {
      std::size_t n = 0;
      if (!handle_->readSome(offset + got, out + got, size - got, n)) {
        return false;
      }
      if (n == 0) break;
      got += n;
    }
    return true;
  }

  bool write(const void* data, std::size_t size) override {
    // Most writes are lines or records that the block still has room for.
    if (size < blockSize_ - pending_ && begin_ == end_ && buffer_ && usable()) {
      std::memcpy(buffer_.get() + pending_, data, size);
      pending_ += size;
      hostEnded_ = false;
      begin_ = end_ = 0;
      return true;
    }
    return writeBeyondBlock(data, size);
  }

  // Each copy after the first is taken from the copies already in the
  // block, as many at a time as are there, so that the block fills in a
  // few copies however short the bytes are. Once a copy has gone out with
  // a block, what follows is the same bytes over and over: the blocks that
  // it fills whole go to the host straight from one stretch of them
  // (writeWholeBlocksOf).
  bool writeRepeated(const void* data, std::size_t size, std::size_t times) override {
    while (times > 0) {
      if (!write(data, size)) return false;
      --times;
      if (size == 0) return true;
      // The copy just written lies whole at the end of the block unless it
      // went out with the block, or straight to the host.
      if (pending_ < size) {
        if (size <= kMostRepeated && size <= blockSize_ &&
            pending_ + times * size >= 2 * blockSize_) {
          return writeWholeBlocksOf(data, size, times);
        }
        continue;
      }
      const unsigned char* const copies = buffer_.get() + pending_ - size;
      std::size_t held = size;  // bytes of whole copies from `copies` on
      while (times > 0) {
        const std::size_t fit = std::min({times, std::max<std::size_t>(1, kMostCopied / size),
                                          held / size, (blockSize_ - pending_) / size});
        if (fit == 0) break;
        std::memcpy(buffer_.get() + pending_, copies, fit * size);
        pending_ += fit * size;
        held += fit * size;
        times -= fit;
      }
    }
    return true;
  }

  std::uint8_t* writeInPlace(std::size_t size) override {
    if (size < blockSize_ - pending_ && begin_ == end_ && buffer_ && usable()) {
      std::uint8_t* room = buffer_.get() + pending_;
      pending_ += size;
      hostEnded_ = false;
      begin_ = end_ = 0;
      return room;
    }
    return nullptr;
  }

  BRIMLOW_BEYOND_BLOCK bool writeBeyondBlock(const void* data, std::size_t size) {
    if (!usable()) return fail();
    dropReadAhead();
    const auto* in = static_cast<const unsigned char*>(data);
    if (pending_ == 0 && size >= blockSize_) {
      return writeFully(in, size) || fail();
    }
    if (!ensureBuffer()) return fail();
    // The buffer is filled to the last byte before it goes out, so every
    // block but a file's last is a whole 64 KiB.
    while (size > 0) {
      const std::size_t take = std::min(size, blockSize_ - pending_);
      std::memcpy(buffer_.get() + pending_, in, take);
      pending_ += take;
      in += take;
      size -= take;
      if (pending_ == blockSize_ && !flushPending()) return false;
    }
    return true;
  }

  bool seek(std::uint64_t offset) override {
    if (!usable() || !flushPending()) return false;
    begin_ = end_ = 0;
    hostEnded_ = false;
    position_ = offset;
    return true;
  }

  bool length(std::uint64_t& bytes) override {
    return usable() && flushPending() && handle_->length(bytes);
  }

  bool atEnd() override {
    // Most questions come with data read ahead.
    if (begin_ != end_ && pending_ == 0 && usable()) return false;
    return atEndOfBlock();
  }

  BRIMLOW_BEYOND_BLOCK bool atEndOfBlock() {
    if (!usable() || !flushPending()) return false;
    if (begin_ != end_) return false;
    // A failing read here is not taken for the end: the read that follows
    // reports the failure, which the file keeps.
    if (!fillBuffer()) return false;
    return begin_ == end_;
  }

  // An index file is written whole and read only once every ranking is
  // done: meanwhile its block is free for the next ranking's.
  bool flush() override {
    if (!usable() || !flushPending()) return false;
    if (begin_ == end_) buffer_.reset();
    return true;
  }

  bool close() override {
    if (!handle_) return false;
    const bool complete = flushPending() && !failed_;
    bool closed = false;
    if (complete) {
      closed = handle_->close();
    } else {
      handle_->abandon();
    }
    release();
    return complete && closed;
  }

  bool closeAndRemove() override {
    if (!handle_) return false;
    const bool flushed = flushPending();
    const bool removed = handle_->removeAndClose();
    release();
    return flushed && removed;
  }

 private:
  bool usable() const { return handle_ && !failed_; }

  void release() {
    handle_.reset();
    buffer_.reset();
  }

  bool fail() {
    failed_ = true;
    return false;
  }

  // A block and room beyond it for the bytes that writeWholeBlocksOf
  // repeats; the room is touched only when they are.
  bool ensureBuffer() {
    if (!buffer_) buffer_.reset(new (std::nothrow) unsigned char[blockSize_ + kMostRepeated]);
    return buffer_ != nullptr;
  }

  // Copies of at most this many bytes each: longer ones are no cheaper.
  static constexpr std::size_t kMostCopied = 2048;
  // The longest bytes that writeRepeated sends out in whole blocks.
  static constexpr std::size_t kMostRepeated = 1024;

  // Fills the buffer from `have` bytes on up to `want` with the bytes
  // before them, which repeat every `period` bytes: each copy from as far
  // back as whole periods reach, at most kMostCopied bytes of it.
  void extendPeriodically(std::size_t have, std::size_t want, std::size_t period) {
    unsigned char* const bytes = buffer_.get();
    while (have < want) {
      const std::size_t back = have - have % period;  // whole periods before `have`
      const std::size_t take = std::min({want - have, back, kMostCopied});
      std::memcpy(bytes + have, bytes + have - back, take);
      have += take;
    }
  }

  // The rest of writeRepeated once a copy of the `size` bytes has gone out
  // with a block: the block holds the rest of that copy, and `times`
  // copies follow it. That is a stretch whose bytes repeat every `size`
  // bytes; it is made in the buffer one block and one copy long, and every
  // block it fills whole is written from the place in it where that block
  // starts in the repetition, one host write per block as ever. What is
  // left over is made at the buffer's start to be held back as usual.
  BRIMLOW_BEYOND_BLOCK bool writeWholeBlocksOf(const void* data, std::size_t size,
                                               std::size_t times) {
    unsigned char* const bytes = buffer_.get();
    std::memcpy(bytes + pending_, data, size);
    const std::size_t stretch = blockSize_ + size;
    extendPeriodically(pending_ + size, stretch, size);
    std::size_t left = pending_ + times * size;  // bytes of the stretch to write
    std::size_t phase = 0;  // where the next block starts in the repetition
    pending_ = 0;
    for (; left >= blockSize_; left -= blockSize_) {
      if (!writeFully(bytes + phase, blockSize_)) return fail();
      phase = (phase + blockSize_) % size;
    }
    std::memmove(bytes, bytes + phase, size);
    extendPeriodically(size, std::max(left, size), size);
    pending_ = left;
    return true;
  }

  // Reads the next block. The bytes that came before a failure are kept
  // and handed out; the failure is reported when they are used up, and by
  // every read after it, so that a failing disk never reads as a shorter
  // file, nor as one with a piece missing.
  bool fillBuffer() {
    begin_ = end_ = 0;
    if (hostEnded_) return true;
    if (readFailed_) return false;
    if (!ensureBuffer()) return false;
    std::size_t got = 0;
    const bool complete = readFully(buffer_.get(), blockSize_, got);
    end_ = got;
    if (!complete) return failRead() || got > 0;
    hostEnded_ = got < blockSize_;
    return true;
  }

  bool failRead() {
    readFailed_ = true;
    return false;
  }

  // Reads at the file's position and moves it past the bytes read.
  bool readFully(unsigned char* out, std::size_t size, std::size_t& got) {
    got = 0;
    while (got < size) {
      std::size_t n = 0;
      if (!handle_->readSome(position_, out + got, size - got, n)) return false;
      if (n == 0) break;
      got += n;
      position_ += n;
    }
    return true;
  }

  bool writeFully(const unsigned char* in, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
      std::size_t n = 0;
      if (!handle_->writeSome(position_, in + done, size - done, n) || n == 0) {
        return false;
      }
      done += n;
      position_ += n;
    }
    return true;
  }

  bool flushPending() {
    if (failed_) return false;
    if (pending_ == 0) return true;
    const bool written = writeFully(buffer_.get(), pending_);
    pending_ = 0;
    return written || fail();
  }

  // Before writing after reading, the position goes back to where the
  // reader stands and the data read ahead is dropped.
  void dropReadAhead() {
    hostEnded_ = false;
    position_ -= end_ - begin_;
    begin_ = end_ = 0;
  }

  std::unique_ptr<HostHandle> handle_;
  std::size_t blockSize_;
  std::unique_ptr<unsigned char[]> buffer_;
  std::uint64_t position_ = 0;  // where the next host read or write goes
  std::size_t begin_ = 0;       // read-ahead data lies in [begin_, end_)
  std::size_t end_ = 0;
  std::size_t pending_ = 0;  // bytes held back for writing
  bool hostEnded_ = false;   // the host's end of file lies at end_
  bool failed_ = false;
  bool readFailed_ = false;  // a host read failed: every read now fails
};

}  // namespace

#undef BRIMLOW_BEYOND_BLOCK

std::unique_ptr<File> makeBlockFile(std::unique_ptr<HostHandle> handle,
                                    std::size_t blockSize) {
  return std::make_unique<BlockFile>(std::move(handle),
                                     blockSize == 0 ? 1 : blockSize);
}

}  // namespace brimlow
