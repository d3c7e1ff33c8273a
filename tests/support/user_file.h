// Builds USERS.BBS records the way the BBS writes them, for the tests and
// for the sample board's generator.
//
// Besides the fields the program reads, each record carries the BBS's own
// fields (Pascal strings: a length byte, then the characters) so that a
// built file looks like a real one:
//
//   offset  width  field
//        0     36  name           (length byte, 35 characters)
//       36     26  city           (length byte, 25 characters)
//       62     16  password       (length byte, 15 characters)
//       78     13  data phone     (length byte, 12 characters)
//       91     13  home phone     (length byte, 12 characters)
//      104      6  last call time "hh:mm"
//      110      9  last call date "mm-dd-yy"
//      119      1  attributes (bit 0 deleted)
//      120      4  flag sets 1 to 4
//      124      2  credit          126  2  pending        128  2  messages
//      130      2  last read msg   132  2  security       134  2  calls
//      136      2  uploads         138  2  downloads      140  2  upload K
//      142      2  download K      144  2  today's K      146  2  minutes
//      148      2  screen length   150  8  unused (zero), but byte 151:
//                  RemoteAccess 1.x's second attribute byte (bit 3 hidden)
#ifndef BRIMLOW_TESTS_SUPPORT_USER_FILE_H
#define BRIMLOW_TESTS_SUPPORT_USER_FILE_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brimlow::testing {

struct TestUser {
  std::string name;  // code page 437 bytes
  std::uint16_t calls = 0;
  std::uint16_t downloadK = 0;
  std::uint16_t uploadK = 0;
  std::uint16_t security = 10;
  std::uint8_t attributes = 0;
  std::uint8_t attributes2 = 0;  // byte 151; RemoteAccess 1.x only
  std::array<std::uint8_t, 4> flags{};
  // The stored length byte when it should differ from the name's length;
  // the name's bytes then still fill at most the 35 name characters.
  std::optional<std::uint8_t> nameLengthByte;

  std::string city = "Springfield";
  std::string password = "SECRET";
  std::string dataPhone = "555-0100";
  std::string homePhone = "555-0199";
  std::string lastTime = "21:30";
  std::string lastDate = "12-20-26";
  std::uint16_t uploads = 0;
  std::uint16_t downloads = 0;
  std::uint16_t messages = 0;
  // Only in the 1016-byte records and in ProBoard's USERSPB.BBS.
  std::string handle;
  bool noTops = false;

  TestUser& withCalls(std::uint16_t v) { calls = v; return *this; }
  TestUser& withDownloadK(std::uint16_t v) { downloadK = v; return *this; }
  TestUser& withUploadK(std::uint16_t v) { uploadK = v; return *this; }
  TestUser& withSecurity(std::uint16_t v) { security = v; return *this; }
  TestUser& deleted() { attributes |= 1; return *this; }
  TestUser& withFlags(std::uint8_t a, std::uint8_t b = 0, std::uint8_t c = 0,
                      std::uint8_t d = 0) {
    flags = {a, b, c, d};
    return *this;
  }
};

// A user of the 1016-byte record of RemoteAccess 2.x, EleBBS and
// ProBoard 2.x, written from the published layout; every byte the program
// ignores is filled with noise (0xA5) unless it is one of these:
//
//   offset  width  field
//        0     36  name           (length byte, 35 characters)
//       36     26  city           (length byte, 25 characters)
//      266     36  handle         (length byte, 35 characters)
//      434      1  attributes (bit 0 deleted)
//      435      1  attributes 2 (bit 3 hidden)
//      436      4  flag sets 1 to 4
//      448      2  messages posted          450  2  security level
//      456      4  calls                    460  4  files uploaded
//      464      4  files downloaded         468  4  KB uploaded
//      472      4  KB downloaded
//
// and ProBoard's USERSPB.BBS record of 711 bytes: the name zero-ended from
// offset 0, the flag word at 172 (bit 1 "No Tops").
struct LongTestUser {
  std::string name;
  std::string handle;
  std::optional<std::uint8_t> nameLengthByte;
  std::optional<std::uint8_t> handleLengthByte;
  std::uint8_t attributes = 0;
  std::uint8_t attributes2 = 0;
  std::array<std::uint8_t, 4> flags{};
  std::uint16_t messages = 0;
  std::uint16_t security = 10;
  std::uint32_t calls = 0;
  std::uint32_t uploads = 0;
  std::uint32_t downloads = 0;
  std::uint32_t uploadK = 0;
  std::uint32_t downloadK = 0;
  bool noTops = false;             // in USERSPB.BBS
  std::string proBoardName;        // when it should differ from the name

  LongTestUser& withHandle(std::string h) { handle = std::move(h); return *this; }
  LongTestUser& hidden() { attributes2 |= 0x08; return *this; }
  LongTestUser& withNoTops() { noTops = true; return *this; }
  LongTestUser& deleted() { attributes |= 1; return *this; }
  LongTestUser& withSecurity(std::uint16_t v) { security = v; return *this; }
};

// A long-record user with calls and the two kilobyte counts.
LongTestUser longUser(std::string name, std::uint32_t calls,
                      std::uint32_t downloadK, std::uint32_t uploadK);

std::array<std::uint8_t, 1016> encodeLongUserRecord(const LongTestUser& user);
std::vector<std::uint8_t> buildLongUserFile(const std::vector<LongTestUser>& users);
// The same user in the 1016-byte record: every field the short record has,
// its second attribute byte, handle and "No Tops".
LongTestUser longUserOf(const TestUser& user);
// USERSPB.BBS: one 711-byte record per user, in the same order.
std::vector<std::uint8_t> buildProBoardFile(const std::vector<LongTestUser>& users);

// A user with the three statistics.
TestUser user(std::string name, std::uint16_t calls, std::uint16_t downloadK,
              std::uint16_t uploadK);

std::array<std::uint8_t, 158> encodeUserRecord(const TestUser& user);

// The records one after the other, as USERS.BBS holds them.
std::vector<std::uint8_t> buildUserFile(const std::vector<TestUser>& users);

}  // namespace brimlow::testing

#endif
