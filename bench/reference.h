// The bare reference of the benchmark's boards: the program's design and
// nothing else, for either record layout. For each of calls, kilobytes
// downloaded and kilobytes uploaded it reads USERS.BBS once in 64 KiB
// blocks, keeps an 8-byte entry (statistic, offset) per eligible user in
// one table reserved once, sorts it stable, largest first, fetches each
// ranked user's record by one positioned read and writes the index records
// (the statistic in the layout's width, the name's 35 characters in blanks
// and a NUL) in 64 KiB blocks. No console, no checks beyond what the
// ranking needs, no bulletins. bench/reference_quickbbs.cpp and
// bench/reference_ra2.cpp are its two boards.
#ifndef BRIMLOW_BENCH_REFERENCE_H
#define BRIMLOW_BENCH_REFERENCE_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace reference {

constexpr std::size_t kBlock = 65536;
constexpr std::size_t kLongestRecord = 1016;
constexpr std::size_t kNameCharacters = 35;

struct Entry {
  std::uint32_t statistic;
  std::uint32_t offset;
};

// The unsigned little-endian number of `width` bytes (2 or 4) at `p`.
inline std::uint32_t number(const unsigned char* p, std::size_t width) {
  std::uint32_t value = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
  if (width == 4) {
    value |= static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  }
  return value;
}

// Reads the whole file at `fd` from its start in blocks, handing each
// whole record of `size` bytes (at most kLongestRecord) to `each` with its
// number from 0; false on a failed read.
template <typename Each>
bool sweep(int fd, std::size_t size, std::size_t records, Each each) {
  if (lseek(fd, 0, SEEK_SET) != 0) return false;
  static unsigned char block[kBlock];
  static unsigned char record[kLongestRecord];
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

// Where a layout keeps what the ranking reads.
struct Layout {
  std::size_t record;           // bytes of a user record
  std::size_t statisticWidth;   // bytes of each statistic, in both files
  std::size_t security;         // offset of the 16-bit security level
  std::array<std::size_t, 3> statistics;  // calls, kilobytes down, kilobytes up
};

// Ranks the board of `records` records in USERS.BBS at `users` in the three
// passes, with the layout's offsets and widths as constants. `excluded(n, record)` leaves out what the layout's flags leave
// out; the SysOp (record 0), users below security level 5 and a statistic
// of 0 are left out on every board. Returns the exit status.
template <Layout layout, typename Excluded>
int rankBoard(int users, std::size_t records, Excluded excluded) {
  const std::unique_ptr<Entry[]> table(new Entry[records]);
  const char* const names[] = {"CALLS.BLW", "DNLDS.BLW", "UPLDS.BLW"};
  const std::size_t indexRecord = layout.statisticWidth + kNameCharacters + 1;
  static unsigned char out[kBlock];
  for (std::size_t pass = 0; pass < 3; ++pass) {
    std::size_t entries = 0;
    if (!sweep(users, layout.record, records, [&](std::size_t n, const unsigned char* r) {
          if (n == 0 || excluded(n, r) || number(r + layout.security, 2) < 5) return;
          const std::uint32_t statistic =
              number(r + layout.statistics[pass], layout.statisticWidth);
          if (statistic == 0) return;
          table[entries++] = {statistic, static_cast<std::uint32_t>(n * layout.record)};
        })) {
      return 1;
    }
    std::stable_sort(table.get(), table.get() + entries,
                     [](const Entry& a, const Entry& b) { return a.statistic > b.statistic; });
    const int index = open(names[pass], O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (index < 0) return 1;
    std::size_t used = 0;
    unsigned char record[kLongestRecord];
    for (std::size_t i = 0; i < entries; ++i) {
      if (pread(users, record, layout.record, table[i].offset) !=
          static_cast<ssize_t>(layout.record)) {
        return 1;
      }
      if (used + indexRecord > sizeof out) {
        if (write(index, out, used) != static_cast<ssize_t>(used)) return 1;
        used = 0;
      }
      unsigned char* p = out + used;
      for (std::size_t k = 0; k < layout.statisticWidth; ++k) {
        p[k] = static_cast<unsigned char>(table[i].statistic >> (8 * k));
      }
      unsigned char* name = p + layout.statisticWidth;
      std::memset(name, ' ', kNameCharacters);
      std::memcpy(name, record + 1, std::min<std::size_t>(record[0], kNameCharacters));
      name[kNameCharacters] = 0;
      used += indexRecord;
    }
    if (used > 0 && write(index, out, used) != static_cast<ssize_t>(used)) return 1;
    close(index);
    unlink(names[pass]);
  }
  return 0;
}

// The number of whole records of `size` bytes in the file at `fd`; false
// when its status cannot be had.
inline bool countRecords(int fd, std::size_t size, std::size_t& records) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return false;
  records = static_cast<std::size_t>(st.st_size) / size;
  return true;
}

}  // namespace reference

#endif
