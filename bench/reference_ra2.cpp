// The bare reference of the benchmark's board of 1016-byte records
// (bench/reference.h): USERSPB.BBS read once in 64 KiB blocks first, for
// the "No Tops" flags; users left out when deleted (bit 0 of the
// attributes), hidden (bit 3 of the next byte) or "No Tops"; 32-bit
// statistics, 40-byte index records.
//
//   brimlow_bench_reference_ra2   (in the board's directory)
#include <vector>

#include "reference.h"

int main() {
  constexpr reference::Layout kLayout = {1016, 4, 450, {456, 472, 468}};
  constexpr std::size_t kProBoardRecord = 711;
  const int users = open("USERS.BBS", O_RDONLY);
  const int proBoard = open("USERSPB.BBS", O_RDONLY);
  std::size_t records = 0;
  if (proBoard < 0 || !reference::countRecords(users, kLayout.record, records)) return 1;
  std::vector<bool> noTops(records);
  if (!reference::sweep(proBoard, kProBoardRecord, records,
                        [&](std::size_t n, const unsigned char* r) {
                          noTops[n] = (reference::number(r + 172, 4) & 2) != 0;
                        })) {
    return 1;
  }
  return reference::rankBoard<kLayout>(users, records,
                              [&](std::size_t n, const unsigned char* r) {
                                return (r[434] & 1) != 0 || (r[435] & 8) != 0 || noTops[n];
                              });
}
