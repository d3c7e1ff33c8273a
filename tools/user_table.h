// The readable form of a USERS.BBS: one line per user, in file order.
//
// The sample board's user file is made from such a table, so that its users
// can be read and changed in a text editor. A line holds fifteen fields
// separated by "|"; blanks around a field are dropped. Empty lines and lines
// whose first non-blank character is "#" are skipped.
//
//    1  name          UTF-8, at most 35 characters of code page 437
//    2  city          UTF-8, at most 25 characters of code page 437
//    3  password      at most 15 characters
//    4  data phone    at most 12 characters
//    5  home phone    at most 12 characters
//    6  last call     "mm-dd-yy hh:mm"
//    7  security      security level, 0 to 65535
//    8  attributes    "-" or letters, one per attribute bit:
//                     D deleted (bit 0), C clear screen (bit 1),
//                     M more prompt (bit 2), A ANSI colour (bit 3);
//                     H hidden from the user list (RemoteAccess: bit 3
//                     of the second attribute byte), N "No Tops"
//                     (ProBoard's USERSPB.BBS)
//    9  flags         "-" or flags separated by blanks, a set letter A to D
//                     and a flag number 1 to 8: "A1 B3" sets bit 0 of the
//                     first flag set and bit 2 of the second
//   10  calls         number of calls
//   11  uploads       files uploaded
//   12  upload K      kilobytes uploaded
//   13  downloads     files downloaded
//   14  download K    kilobytes downloaded
//   15  messages      messages posted
//   16  handle        only in a table of handles (the 1016-byte records'
//                     tables): UTF-8, at most 35 characters, "-" for none
//
// Numbers are decimal, 0 to 65535.
#ifndef BRIMLOW_TOOLS_USER_TABLE_H
#define BRIMLOW_TOOLS_USER_TABLE_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/user_file.h"

namespace brimlow::sample {

// Why a table was refused: the 1-based line and what is wrong there.
struct TableError {
  std::size_t line = 0;
  std::string message;
};

// Turns UTF-8 text into code page 437 bytes. False when the text is not
// UTF-8 or holds a character that code page 437 lacks; `cp437` is then
// unspecified. Control characters are refused too: a user table has none.
bool toCodePage437(std::string_view utf8, std::string& cp437);

// Reads the whole table into `users`, one user per table line, in order.
// False on the first line that breaks the rules above, with `error` saying
// where and why; `users` is then unspecified.
// With `withHandles` every line has a sixteenth field, the handle.
bool readUserTable(std::string_view text,
                   std::vector<testing::TestUser>& users, TableError& error,
                   bool withHandles = false);

}  // namespace brimlow::sample

#endif
