/*
 * Builds two boards of users and, for the second, the table expected from ranking it. That board
 * and its table state the same call counts and kilobyte formula separately, so a change to one
 * must be made in the other.
 */
#include "support/small_boards.h"

#include <cstdint>
#include <utility>

namespace brimlow::testing {

std::vector<TestUser> sysOpAndThreeRankedUsers() {
  return {user("The SysOp", 900, 800, 700), user("A", 30, 20, 10),
          user("B", 20, 10, 30), user("C", 10, 30, 20)};
}

std::vector<TestUser> threeCallersTwentyFiveDownloaders() {
  std::vector<TestUser> users{user("Sysop Sam", 9000, 9000, 9000)};
  for (unsigned k = 1; k <= 25; ++k) {
    const std::uint16_t calls = k == 3 ? 57 : k == 10 ? 12345 : k == 17 ? 300 : 0;
    // Kilobytes fall from 2900 at k = 1 to 500 at k = 25, so record order is already download
    // order.
    users.push_back(user("Downloader " + rightAligned(k, 2),
                         calls, static_cast<std::uint16_t>(3000 - 100 * k), 0));
  }
  return users;
}

ExpectedTable threeCallersTwentyFiveDownloadersTable(std::string title) {
  ExpectedTable table;
  table.title = std::move(title);
  table.callers = {callersCell(12345, "Downloader 10"),
                   callersCell(300, "Downloader 17"),
                   callersCell(57, "Downloader  3")};
  for (unsigned k = 1; k <= 20; ++k) {
    table.downloaders.push_back(
        kilobytesCell(3000 - 100 * k, "Downloader " + rightAligned(k, 2)));
  }
  return table;
}

}  // namespace brimlow::testing
