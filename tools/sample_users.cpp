// brimlow_sample_users [--format quickbbs|ra2] TABLE USERS.BBS [USERSPB.BBS]
//
// Writes the user file described by a user table (see user_table.h), with
// the same record writers that the tests use: 158-byte records (QuickBBS
// 2.x, RemoteAccess 1.x; the default), or with --format ra2 the 1016-byte
// records of RemoteAccess 2.x, EleBBS and ProBoard 2.x and, when a third
// name is given, ProBoard's USERSPB.BBS beside them. Ends with status 0
// when the files are written, 1 after a message on standard error.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "support/user_file.h"
#include "user_table.h"

namespace {

bool writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::cerr << name << ": cannot be written\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  bool longRecords = false;
  if (arguments.size() >= 2 && arguments[0] == "--format") {
    if (arguments[1] != "quickbbs" && arguments[1] != "ra2") {
      std::cerr << "brimlow_sample_users: the format is quickbbs or ra2\n";
      return 1;
    }
    longRecords = arguments[1] == "ra2";
    arguments.erase(arguments.begin(), arguments.begin() + 2);
  }
  if (arguments.size() != 2 && !(longRecords && arguments.size() == 3)) {
    std::cerr << "usage: brimlow_sample_users [--format quickbbs|ra2] TABLE "
                 "USERS.BBS [USERSPB.BBS]\n";
    return 1;
  }
  const std::string& tableName = arguments[0];
  const std::string& userFileName = arguments[1];

  std::ifstream table(tableName, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(table)),
                         std::istreambuf_iterator<char>());
  if (!table.good() && !table.eof()) {
    std::cerr << tableName << ": cannot be read\n";
    return 1;
  }

  std::vector<brimlow::testing::TestUser> users;
  brimlow::sample::TableError error;
  if (!brimlow::sample::readUserTable(text, users, error, longRecords)) {
    std::cerr << tableName << ":" << error.line << ": " << error.message
              << "\n";
    return 1;
  }

  if (longRecords) {
    std::vector<brimlow::testing::LongTestUser> longUsers;
    for (const auto& u : users) longUsers.push_back(brimlow::testing::longUserOf(u));
    if (!writeFile(userFileName, brimlow::testing::buildLongUserFile(longUsers))) return 1;
    if (arguments.size() == 3 &&
        !writeFile(arguments[2], brimlow::testing::buildProBoardFile(longUsers))) {
      return 1;
    }
  } else if (!writeFile(userFileName, brimlow::testing::buildUserFile(users))) {
    return 1;
  }
  std::cout << userFileName << ": " << users.size() << " users\n";
  return 0;
}
