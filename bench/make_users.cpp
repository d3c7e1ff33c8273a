// Writes the largest user file the program accepts: 10922 records, with
// statistics spread the way a real board's are (most users call a few
// times and download a little, a few regulars reach five-digit counts,
// many users never upload), so that the ranking meets many ties and a long
// tail.
//
//   brimlow_bench_make_users USERS.BBS
//
// The random numbers come from std::mt19937 with a fixed seed and are
// turned into values with integer arithmetic only, so every build on every
// host writes the same file. On standard output it prints the record count
// and, for a run without -S and with the default minimum security level of
// 5 and no required flags, the number of users each category ranks:
//
//   records 10922
//   callers <n>
//   downloaders <n>
//   uploaders <n>
//
//   brimlow_bench_make_users --ra2 USERS.BBS USERSPB.BBS
//
// writes the largest board of 1016-byte records instead, 65535 of them
// (RemoteAccess 2, EleBBS, ProBoard 2), from the same users with the
// counters of some regulars beyond 16 bits, some handles, some hidden
// users and some "No Tops" users, and ProBoard's USERSPB.BBS beside it.
// The counts it prints are those of a run with FORMAT RA2 (hidden and No
// Tops users left out).
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/user_file.h"

namespace {

using brimlow::testing::TestUser;

constexpr std::size_t kRecords = 10922;
constexpr std::size_t kLongRecords = 65535;
constexpr std::uint32_t kSeed = 19940101;
constexpr std::uint16_t kMinimumSecurity = 5;  // the program's default

class Dice {
 public:
  // A number from `low` to `high`, both included.
  std::uint32_t between(std::uint32_t low, std::uint32_t high) {
    return low + static_cast<std::uint32_t>(engine_() % (high - low + 1));
  }
  // True `perMille` times in a thousand.
  bool chance(std::uint32_t perMille) { return between(0, 999) < perMille; }

 private:
  std::mt19937 engine_{kSeed};
};

// One band of a heavy-tailed spread: values from `low` to `high`, taken
// `perMille` times in a thousand.
struct Band {
  std::uint32_t perMille;
  std::uint32_t low;
  std::uint32_t high;
};

template <std::size_t N>
std::uint16_t draw(Dice& dice, const Band (&bands)[N]) {
  std::uint32_t roll = dice.between(0, 999);
  for (const Band& band : bands) {
    if (roll < band.perMille) {
      return static_cast<std::uint16_t>(dice.between(band.low, band.high));
    }
    roll -= band.perMille;
  }
  return 0;  // what the bands leave over
}

// Calls: nearly everyone has called at least once; the regulars of a busy
// board reach thousands, a handful tens of thousands.
constexpr Band kCalls[] = {
    {440, 1, 9},       {300, 10, 49},      {150, 50, 299},
    {80, 300, 1999},   {20, 2000, 9999},   {5, 10000, 65535},
    {4, 65535, 65535},  // the counter has run full
};

// Kilobytes downloaded: about one user in seven has never downloaded.
constexpr Band kDownloadK[] = {
    {400, 1, 99},        {300, 100, 999},     {120, 1000, 9999},
    {25, 10000, 39999},  {5, 40000, 65534},   {3, 65535, 65535},
};

// Kilobytes uploaded: most users never upload.
constexpr Band kUploadK[] = {
    {250, 1, 99},       {120, 100, 999},   {50, 1000, 9999},
    {8, 10000, 39999},  {2, 40000, 65534}, {1, 65535, 65535},
};

const char* const kFirstNames[] = {
    "John",   "Mary",    "Robert", "Linda",  "Michael", "Susan",  "David",
    "Karen",  "Richard", "Nancy",  "Joseph", "Lisa",    "Thomas", "Betty",
    "Charles", "Sandra", "Mark",   "Donna",  "Steven",  "Carol",  "Paul",
    "Ruth",   "Kevin",   "Sharon", "Brian",  "Michelle", "George", "Laura",
    "Edward", "Sarah",   "Ronald", "Kimberly", "Timothy", "Deborah", "Jason",
    "Jessica", "Jeffrey", "Shirley", "Gary", "Cynthia", "Ryan",  "Angela",
};

const char* const kLastNames[] = {
    "Smith",    "Johnson",  "Williams", "Brown",     "Jones",   "Garcia",
    "Miller",   "Davis",    "Rodriguez", "Martinez", "Hernandez", "Lopez",
    "Gonzalez", "Wilson",   "Anderson", "Thomas",    "Taylor",  "Moore",
    "Jackson",  "Martin",   "Lee",      "Perez",     "Thompson", "White",
    "Harris",   "Sanchez",  "Clark",    "Ramirez",   "Lewis",   "Robinson",
    "Walker",   "Young",    "Allen",    "King",      "Wright",  "Scott",
    "Torres",   "Nguyen",   "Hill",     "Flores",    "Green",   "Adams",
    "Nelson",   "Baker",    "Hall",     "Rivera",    "Campbell", "Mitchell",
    "Carter",   "Roberts",  "Featherstonehaugh-Cholmondeley",
};

template <typename T, std::size_t N>
const T& pick(Dice& dice, const T (&list)[N]) {
  return list[dice.between(0, static_cast<std::uint32_t>(N - 1))];
}

std::string makeName(Dice& dice) {
  std::string name = pick(dice, kFirstNames);
  if (dice.chance(150)) {
    name += ' ';
    name += static_cast<char>('A' + dice.between(0, 25));
    name += '.';
  }
  name += ' ';
  name += pick(dice, kLastNames);
  return name;  // the record writer keeps at most 35 characters
}

TestUser makeUser(Dice& dice, std::size_t number) {
  TestUser user;
  user.name = makeName(dice);
  user.calls = draw(dice, kCalls);
  user.downloadK = draw(dice, kDownloadK);
  user.uploadK = draw(dice, kUploadK);
  user.uploads = static_cast<std::uint16_t>(user.uploadK / 40);
  user.downloads = static_cast<std::uint16_t>(user.downloadK / 40);
  user.messages = static_cast<std::uint16_t>(dice.between(0, 200));
  if (number == 1) {
    user.name = "Sysop";
    user.security = 255;
    user.calls = 9999;
    return user;
  }
  if (dice.chance(30)) user.deleted();
  if (dice.chance(40)) {
    user.security = static_cast<std::uint16_t>(dice.between(0, 4));
  } else {
    static constexpr std::uint16_t kLevels[] = {10, 10, 10, 20, 50, 100};
    user.security = pick(dice, kLevels);
  }
  return user;
}

bool ranked(const TestUser& user, std::size_t number, std::uint32_t statistic) {
  return number != 1 && (user.attributes & 1) == 0 &&
         user.security >= kMinimumSecurity && statistic != 0;
}

using brimlow::testing::LongTestUser;

// The same user in the 1016-byte record, with what only that record holds.
LongTestUser makeLongUser(Dice& dice, std::size_t number) {
  LongTestUser user = brimlow::testing::longUserOf(makeUser(dice, number));
  if (number == 1) return user;
  if (dice.chance(20)) user.calls += dice.between(1, 400) * 65536u;
  if (dice.chance(20)) user.downloadK += dice.between(1, 60000) * 65536u;
  if (dice.chance(10)) user.uploadK += dice.between(1, 60000) * 65536u;
  if (dice.chance(200)) user.handle = pick(dice, kFirstNames) + std::string(" the Great");
  if (dice.chance(15)) user.hidden();
  if (dice.chance(15)) user.withNoTops();
  return user;
}

bool ranked(const LongTestUser& user, std::size_t number, std::uint32_t statistic) {
  return number != 1 && (user.attributes & 1) == 0 && (user.attributes2 & 0x08) == 0 &&
         !user.noTops && user.security >= kMinimumSecurity && statistic != 0;
}

bool writeFile(const char* name, const std::vector<std::uint8_t>& bytes) {
  std::FILE* out = std::fopen(name, "wb");
  if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
      std::fclose(out) != 0) {
    std::fprintf(stderr, "cannot write %s\n", name);
    return false;
  }
  return true;
}

// Makes `records` users with `make`, writes them with `write` and prints
// the record count and the users each category ranks.
template <typename Make, typename Write>
int makeBoard(std::size_t records, Make make, Write write) {
  Dice dice;
  std::vector<decltype(make(dice, std::size_t{1}))> users;
  users.reserve(records);
  std::size_t callers = 0, downloaders = 0, uploaders = 0;
  for (std::size_t number = 1; number <= records; ++number) {
    users.push_back(make(dice, number));
    const auto& user = users.back();
    callers += ranked(user, number, user.calls);
    downloaders += ranked(user, number, user.downloadK);
    uploaders += ranked(user, number, user.uploadK);
  }
  if (!write(users)) return 1;
  std::printf("records %zu\ncallers %zu\ndownloaders %zu\nuploaders %zu\n",
              users.size(), callers, downloaders, uploaders);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--ra2") {
    return makeBoard(kLongRecords, makeLongUser, [&](const std::vector<LongTestUser>& users) {
      return writeFile(argv[2], brimlow::testing::buildLongUserFile(users)) &&
             writeFile(argv[3], brimlow::testing::buildProBoardFile(users));
    });
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s USERS.BBS | --ra2 USERS.BBS USERSPB.BBS\n",
                 argc > 0 ? argv[0] : "");
    return 2;
  }
  return makeBoard(kRecords, makeUser, [&](const std::vector<TestUser>& users) {
    return writeFile(argv[1], brimlow::testing::buildUserFile(users));
  });
}
