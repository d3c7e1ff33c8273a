#include "support/user_file.h"

#include <algorithm>

namespace brimlow::testing {

namespace {

void putPascalString(std::array<std::uint8_t, 158>& record, std::size_t offset,
                     std::size_t capacity, const std::string& text) {
  const std::size_t length = std::min(capacity, text.size());
  record[offset] = static_cast<std::uint8_t>(length);
  std::copy_n(text.begin(), length, record.begin() + offset + 1);
}

void put16(std::array<std::uint8_t, 158>& record, std::size_t offset,
           std::uint16_t value) {
  record[offset] = static_cast<std::uint8_t>(value & 0xFF);
  record[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

TestUser user(std::string name, std::uint16_t calls, std::uint16_t downloadK,
              std::uint16_t uploadK) {
  TestUser u;
  u.name = std::move(name);
  u.calls = calls;
  u.downloadK = downloadK;
  u.uploadK = uploadK;
  return u;
}

std::array<std::uint8_t, 158> encodeUserRecord(const TestUser& u) {
  std::array<std::uint8_t, 158> record{};
  putPascalString(record, 0, 35, u.name);
  if (u.nameLengthByte) record[0] = *u.nameLengthByte;
  putPascalString(record, 36, 25, u.city);
  putPascalString(record, 62, 15, u.password);
  putPascalString(record, 78, 12, u.dataPhone);
  putPascalString(record, 91, 12, u.homePhone);
  putPascalString(record, 104, 5, u.lastTime);
  putPascalString(record, 110, 8, u.lastDate);
  record[119] = u.attributes;
  std::copy(u.flags.begin(), u.flags.end(), record.begin() + 120);
  put16(record, 128, u.messages);
  put16(record, 132, u.security);
  put16(record, 134, u.calls);
  put16(record, 136, u.uploads);
  put16(record, 138, u.downloads);
  put16(record, 140, u.uploadK);
  put16(record, 142, u.downloadK);
  put16(record, 148, 24);
  return record;
}

std::vector<std::uint8_t> buildUserFile(const std::vector<TestUser>& users) {
  std::vector<std::uint8_t> file;
  file.reserve(users.size() * 158);
  for (const TestUser& u : users) {
    const auto record = encodeUserRecord(u);
    file.insert(file.end(), record.begin(), record.end());
  }
  return file;
}

}  // namespace brimlow::testing
