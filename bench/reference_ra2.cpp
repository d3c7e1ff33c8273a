// The bare reference of the benchmark's board of 1016-byte records: the
// program's design and nothing else. It reads USERSPB.BBS once in 64 KiB
// blocks for the "No Tops" flags, then for each of calls, kilobytes
// downloaded and kilobytes uploaded reads USERS.BBS once in 64 KiB blocks,
// keeps an 8-byte entry (statistic, offset) per eligible user in one table
// reserved once, sorts it stable, largest first, fetches each ranked
// user's record by one positioned read and writes the 40-byte index
// records in 64 KiB blocks. No console, no checks beyond what the
// ranking needs, no bulletins.
//
//   brimlow_bench_reference_ra2   (in the board's directory)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t kRecord = 1016;
constexpr std::size_t kProBoardRecord = 711;
constexpr std::size_t kBlock = 65536;

struct Entry {
  std::uint32_t statistic;
  std::uint32_t offset;
};

std::uint32_t u32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Reads the whole file at `fd` from its start in blocks, handing each
// whole record of `size` bytes to `each`; false on a failed read.
template <typename Each>
bool sweep(int fd, std::size_t size, std::size_t records, Each each) {
  if (lseek(fd, 0, SEEK_SET) != 0) return false;
  static unsigned char block[kBlock];
  static unsigned char record[kRecord];
  std::size_t have = 0, number = 0;
  while (number < records) {
    const ssize_t got = read(fd, block, sizeof block);
    if (got <= 0) return false;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got) && number < records;) {
      const std::size_t take = std::min(size - have, static_cast<std::size_t>(got) - at);
      std::memcpy(record + have, block + at, take);
      have += take;
      at += take;
      if (have == size) {
        each(number++, record);
        have = 0;
      }
    }
  }
  return true;
}

}  // namespace

int main() {
  const int users = open("USERS.BBS", O_RDONLY);
  const int proBoard = open("USERSPB.BBS", O_RDONLY);
  struct stat st {};
  if (users < 0 || proBoard < 0 || fstat(users, &st) != 0) return 1;
  const auto records = static_cast<std::size_t>(st.st_size) / kRecord;
  std::vector<bool> noTops(records);
  if (!sweep(proBoard, kProBoardRecord, records, [&](std::size_t n, const unsigned char* r) {
        noTops[n] = (u32(r + 172) & 2) != 0;
      })) {
    return 1;
  }
  const std::unique_ptr<Entry[]> table(new Entry[records]);
  const char* const names[] = {"CALLS.BLW", "DNLDS.BLW", "UPLDS.BLW"};
  const std::size_t fields[] = {456, 472, 468};
  static unsigned char out[kBlock];
  for (int pass = 0; pass < 3; ++pass) {
    std::size_t entries = 0;
    if (!sweep(users, kRecord, records, [&](std::size_t n, const unsigned char* r) {
          const std::uint32_t statistic = u32(r + fields[pass]);
          const unsigned security = static_cast<unsigned>(r[450] | r[451] << 8);
          if (n == 0 || (r[434] & 1) != 0 || (r[435] & 8) != 0 || noTops[n] ||
              security < 5 || statistic == 0) {
            return;
          }
          table[entries++] = {statistic, static_cast<std::uint32_t>(n * kRecord)};
        })) {
      return 1;
    }
    std::stable_sort(table.get(), table.get() + entries,
                     [](const Entry& a, const Entry& b) { return a.statistic > b.statistic; });
    const int index = open(names[pass], O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (index < 0) return 1;
    std::size_t used = 0;
    unsigned char record[kRecord];
    for (std::size_t i = 0; i < entries; ++i) {
      if (pread(users, record, kRecord, table[i].offset) != static_cast<ssize_t>(kRecord)) {
        return 1;
      }
      if (used + 40 > sizeof out) {
        if (write(index, out, used) != static_cast<ssize_t>(used)) return 1;
        used = 0;
      }
      unsigned char* p = out + used;
      for (int k = 0; k < 4; ++k) p[k] = static_cast<unsigned char>(table[i].statistic >> (8 * k));
      std::memset(p + 4, ' ', 35);
      std::memcpy(p + 4, record + 1, std::min<std::size_t>(record[0], 35));
      p[39] = 0;
      used += 40;
    }
    if (used > 0 && write(index, out, used) != static_cast<ssize_t>(used)) return 1;
    close(index);
    unlink(names[pass]);
  }
  return 0;
}
