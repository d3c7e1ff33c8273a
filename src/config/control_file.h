// The control file: the SysOp's settings for the bulletins and the ranking.
//
// A DOS text file of keyword lines, read in pieces of at most 79 characters
// (a longer line counts as several lines). Within a piece everything from
// the first ";" is a comment, tabs and the line end count as blanks, and a
// piece must begin, after blanks, with a keyword and its trailing blank in
// any letter case:
//
//   PATH        bulletin base path ("/" becomes "\", one trailing "\" goes)
//   TITLE       bulletin title, cut to 70 characters
//   TITLE1      title colour               alone: 15
//   TITLE2      column heading colour      alone: 15
//   USERS       table entry colour         alone: 14
//   FRAME       frame colour               alone: 3
//   BACKGROUND  background colour          alone: 0
//   SECURITYLVL minimum security level, 0 to 32000; otherwise and alone: 5
//   SECFLAGS    four 8-character flag patterns; missing or malformed words
//               and a keyword alone give "--------"
//   HTML        also write the web page, to this file name (PATH's rules);
//               alone: the base path with ".HTM", after the whole file
//   EXCLUDE     a user name to leave out of every ranking, one per line;
//               a name already given or an empty value changes nothing,
//               and lines beyond the first 100 names are counted and
//               otherwise ignored
//   FORMAT      the user file's layout: QUICKBBS, RA1, RA2, PROBOARD (RA2's
//               records with USERSPB.BBS required); without a usable line
//               the user file decides it
//   USERFILE    the user file's name (PATH's rules); default USERS.BBS
//   HIDDEN      SHOW: users marked hidden are ranked (RA1 and RA2 only)
//   NAMES       ALIAS: handles instead of names (RA2 only)
//   COLUMNS     the three columns' rankings, three different words of
//               CALLS, DOWNLOADS, UPLOADS, POSTS, FILESDOWN, FILESUP
//   AVATAR      also write the Avatar bulletin, to this file name (PATH's
//               rules); alone: the base path with ".AVT", after the file
//
// Numbers are the first word of the value (words end at blanks and "@"),
// read as a signed decimal and stored as its low 16 bits; the words of the
// other values are compared in any letter case. The last line of a keyword
// wins. A value a word does not know, a word the final FORMAT does not
// serve, a COLUMNS line that is not used, a number whose word does not
// begin with a digit (0 is used), a line's first word that is one edit from
// a keyword, and a line longer than 79 characters are console notes, in the
// order of the file; but for the long line, whose pieces are read as
// always, and the number, such a line changes nothing. Anything else is
// ignored without a word.
//
// A file that is UTF-8 throughout and holds characters beyond ASCII has
// them taken as code page 437 bytes in TITLE and EXCLUDE values (and the
// pieces of those lines are counted in those bytes): each character of the
// code page's upper half as its byte, quotes, dashes, the ellipsis and
// narrow blanks as their nearest ASCII, any other as "?", each stand-in with
// a note. File names keep the bytes as written. A leading byte-order mark
// of a UTF-8 file is dropped. Any other file is read as it stands.
#ifndef BRIMLOW_CONFIG_CONTROL_FILE_H
#define BRIMLOW_CONFIG_CONTROL_FILE_H

#include <string>
#include <string_view>
#include <vector>

#include "config/run_settings.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace brimlow {

// Handles one piece of a control-file line, as read, LF included. A NUL
// byte ends the piece, as it ends any text. An HTML or AVATAR line alone
// leaves its name empty, and NAMES ALIAS and HIDDEN SHOW are set whatever
// the format; readControlFile settles them at the end, or leaves them to
// the user file's format. A piece handed over alone makes no note.
void applyControlLine(std::string_view piece, RunSettings& settings);

// Reads the control file named in `settings` into `settings`, its notes
// into `settings.controlNotes` (the UTF-8 note, the lines' notes in file
// order, the EXCLUDE limit), then builds the colour escapes. Without a
// usable FORMAT line the HIDDEN SHOW and NAMES ALIAS lines are left in
// `settings.formatWordLines`, their switches set, for settleFormatWord. The whole
// text is read before any line is applied. False when the file cannot be
// opened ("Error Opening Control File - %s.\n", nothing changed) or a read
// fails before its end ("Read Error on %s.\n", nothing applied); the
// message is on `output`, and the reason of an open failure follows it on
// `console`. `line` is the working storage the file is read through.
bool readControlFile(RunSettings& settings, FileSystem& files, Output& output,
                     Console& console, char (&line)[80]);

// A HIDDEN SHOW or NAMES ALIAS line against `settings.format`: true when
// it applies (HIDDEN SHOW to all but QUICKBBS, NAMES ALIAS to the 1016-byte
// records); otherwise its switch is cleared and `note` is the line's note.
bool settleFormatWord(const FormatWordLine& word, RunSettings& settings,
                      std::string& note);

// The keywords, without their blank, in the order lines are compared with
// them.
std::vector<std::string_view> controlFileKeywords();

// A user name in the form in which EXCLUDE compares names: control bytes
// (0x00 to 0x1F and 0x7F) as blanks, the blanks at either end removed and
// the ASCII letters and the code page 437 letters that have a capital
// (config/cp437.h) in upper case; every other byte stands. Written into `out`, which holds at least name.size()
// bytes; the result is a view of it.
std::string_view comparableName(std::string_view name, char* out);

// Sets the bits of the four flag masks from the four flag patterns. The
// masks must be clear before.
void deriveFlagMasks(RunSettings& settings);

}  // namespace brimlow

#endif
