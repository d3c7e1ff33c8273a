// The bare reference of the benchmark's board of 158-byte records
// (bench/reference.h): users left out when deleted (bit 0 of the
// attributes), 16-bit statistics, 38-byte index records.
//
//   brimlow_bench_reference_quickbbs   (in the board's directory)
#include "reference.h"

int main() {
  constexpr reference::Layout kLayout = {158, 2, 132, {134, 142, 140}};
  const int users = open("USERS.BBS", O_RDONLY);
  std::size_t records = 0;
  if (!reference::countRecords(users, kLayout.record, records)) return 1;
  return reference::rankBoard<kLayout>(users, records,
                              [](std::size_t, const unsigned char* r) { return (r[119] & 1) != 0; });
}
