/*
 * Turns test users into the bytes of user files, in a 158-byte, a 1016-byte and a 711-byte record.
 * Each encoder starts from a wholly filled array and puts fields at fixed offsets through small
 * helpers that store text and little-endian numbers. The file builders append those records with
 * no header or gap, so record n, counted from 0, starts at n times the record size.
 */
#include "support/user_file.h"

#include <algorithm>

namespace brimlow::testing {

namespace {

// Takes capacity + 1 bytes from offset. Longer text is cut: 40 characters with capacity 35 store
// length 35 and the first 35. Bytes after shorter text keep what the record was filled with.
template <std::size_t N>
void putPascalString(std::array<std::uint8_t, N>& record, std::size_t offset,
                     std::size_t capacity, const std::string& text) {
  const std::size_t length = std::min(capacity, text.size());
  record[offset] = static_cast<std::uint8_t>(length);
  std::copy_n(text.begin(), length, record.begin() + offset + 1);
}

// Low byte first: 300 (0x012C) is stored as 2C 01.
template <std::size_t N>
void put16(std::array<std::uint8_t, N>& record, std::size_t offset,
           std::uint16_t value) {
  record[offset] = static_cast<std::uint8_t>(value & 0xFF);
  record[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Low byte first, as in put16: 70000 (0x00011170) becomes 70 11 01 00.
template <std::size_t N>
void put32(std::array<std::uint8_t, N>& record, std::size_t offset,
           std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    record[offset + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
  }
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
  // Must follow the name, whose own length byte it replaces; the characters stay as they were
  // written.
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
  // Uploads precede downloads here, the reverse of the parameter order of user().
  put16(record, 140, u.uploadK);
  put16(record, 142, u.downloadK);
  put16(record, 148, 24);
  record[151] = u.attributes2;
  return record;
}

LongTestUser longUser(std::string name, std::uint32_t calls,
                      std::uint32_t downloadK, std::uint32_t uploadK) {
  LongTestUser u;
  u.name = std::move(name);
  u.calls = calls;
  u.downloadK = downloadK;
  u.uploadK = uploadK;
  return u;
}

// The counts only widen, so none is lost. The city, password, phones and last call are not carried
// over; proBoardName stays empty, so buildProBoardFile uses the name.
LongTestUser longUserOf(const TestUser& u) {
  LongTestUser l;
  l.name = u.name;
  l.handle = u.handle;
  l.nameLengthByte = u.nameLengthByte;
  l.attributes = u.attributes;
  l.attributes2 = u.attributes2;
  l.flags = u.flags;
  l.messages = u.messages;
  l.security = u.security;
  l.calls = u.calls;
  l.uploads = u.uploads;
  l.downloads = u.downloads;
  l.uploadK = u.uploadK;
  l.downloadK = u.downloadK;
  l.noTops = u.noTops;
  return l;
}

std::array<std::uint8_t, 1016> encodeLongUserRecord(const LongTestUser& u) {
  std::array<std::uint8_t, 1016> record;
  // Comes before the fields, which it would otherwise overwrite.
  record.fill(0xA5);
  // The name and handle fields are whole Pascal strings: blanks after the
  // characters would be the BBS's, noise shows a reader that reads too far.
  putPascalString(record, 0, 35, u.name);
  if (u.nameLengthByte) record[0] = *u.nameLengthByte;
  putPascalString(record, 36, 25, "Springfield");
  // An empty handle stores length 0 with noise behind it.
  putPascalString(record, 266, 35, u.handle);
  if (u.handleLengthByte) record[266] = *u.handleLengthByte;
  record[434] = u.attributes;
  record[435] = u.attributes2;
  std::copy(u.flags.begin(), u.flags.end(), record.begin() + 436);
  put16(record, 448, u.messages);
  put16(record, 450, u.security);
  put32(record, 456, u.calls);
  put32(record, 460, u.uploads);
  put32(record, 464, u.downloads);
  put32(record, 468, u.uploadK);
  put32(record, 472, u.downloadK);
  return record;
}

std::vector<std::uint8_t> buildLongUserFile(const std::vector<LongTestUser>& users) {
  std::vector<std::uint8_t> file;
  for (const LongTestUser& u : users) {
    const auto record = encodeLongUserRecord(u);
    file.insert(file.end(), record.begin(), record.end());
  }
  return file;
}

std::vector<std::uint8_t> buildProBoardFile(const std::vector<LongTestUser>& users) {
  std::vector<std::uint8_t> file;
  for (const LongTestUser& u : users) {
    std::array<std::uint8_t, 711> record{};
    // An empty proBoardName means "same as name", so it cannot ask for a blank name.
    const std::string& name = u.proBoardName.empty() ? u.name : u.proBoardName;
    // At most 35 characters are copied into a zeroed record, so byte 35 stays zero and ends even
    // the longest name.
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 35), record.begin());
    // Bit 0x100 is set for every user, so without "No Tops" the word is still not zero: 0x100
    // against 0x102.
    put32(record, 172, u.noTops ? 0x02u | 0x100u : 0x100u);
    file.insert(file.end(), record.begin(), record.end());
  }
  return file;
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
