// brimlow_sample_users TABLE USERS.BBS
//
// Writes the user file described by a user table (see user_table.h), with
// the same record writer that the tests use. Ends with status 0 when the
// file is written, 1 after a message on standard error.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "support/user_file.h"
#include "user_table.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: brimlow_sample_users TABLE USERS.BBS\n";
    return 1;
  }
  const std::string tableName = argv[1];
  const std::string userFileName = argv[2];

  std::ifstream table(tableName, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(table)),
                         std::istreambuf_iterator<char>());
  if (!table.good() && !table.eof()) {
    std::cerr << tableName << ": cannot be read\n";
    return 1;
  }

  std::vector<brimlow::testing::TestUser> users;
  brimlow::sample::TableError error;
  if (!brimlow::sample::readUserTable(text, users, error)) {
    std::cerr << tableName << ":" << error.line << ": " << error.message
              << "\n";
    return 1;
  }

  const std::vector<std::uint8_t> bytes = brimlow::testing::buildUserFile(users);
  std::ofstream out(userFileName, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::cerr << userFileName << ": cannot be written\n";
    return 1;
  }
  std::cout << userFileName << ": " << users.size() << " users\n";
  return 0;
}
