// The settings of one run and the working storage that the run reserves at
// its start.
//
// RunSettings is filled once, in this order: the defaults, the command line
// (control file name, include-SysOp flag, number of rows), the control file
// (everything else), the flag masks derived from the control file's flag
// patterns, and, when no FORMAT line gives it, the user file's format as
// the ranking finds it. From then on every step of the run only reads it.
#ifndef BRIMLOW_CONFIG_RUN_SETTINGS_H
#define BRIMLOW_CONFIG_RUN_SETTINGS_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "config/rankings.h"

namespace brimlow {

// The four ANSI select-graphic-rendition sequences of the coloured
// bulletin, each of the form ESC "[" intensity ";" foreground ";"
// background "m" and at most 18 characters long.
struct ColourEscapes {
  std::string frame;
  std::string title1;
  std::string title2;
  std::string users;
};

// The layouts of the user file that the program reads.
enum class UserFileFormat {
  QuickBbs,  // 158-byte records (QuickBBS 2.x, RemoteAccess 1.x, SuperBBS)
  Ra1,       // the same records with RemoteAccess 1.x's hidden bit
  Ra2,       // 1016-byte records (RemoteAccess 2.x, EleBBS, ProBoard 2.x)
  ProBoard,  // the same records, ProBoard's USERSPB.BBS required beside them
};

// The formats of the 1016-byte records.
constexpr bool hasLongRecords(UserFileFormat format) {
  return format == UserFileFormat::Ra2 || format == UserFileFormat::ProBoard;
}

// A HIDDEN SHOW or NAMES ALIAS line whose use waits for the user file's
// format, when no FORMAT line gives it.
struct FormatWordLine {
  unsigned line;
  bool hidden;  // HIDDEN SHOW, else NAMES ALIAS
};

// An output that a control-file line asks for: the index of its row in
// the output table (bulletin/outputs.h) and its names as PATH takes them.
struct OutputLine {
  std::uint8_t row = 0;
  std::string name;    // the output's, or the target's
  std::string source;  // a template's source; empty for a word of one name
};

struct RunSettings {
  // From the command line.
  std::string controlFileName = "BRIMLOW.CTL";  // as shown; upper-cased by -F
  bool includeSysOp = false;
  std::uint16_t rows = 20;  // N, 10 to 32000

  // From the control file. The colours are PC text colours (0 to 15), larger
  // numbers pass through to the escapes as ANSI codes.
  std::string bulletinBasePath = "BULLET01";  // DOS form, at most 79 chars
  std::string title;                          // at most 70 chars
  std::uint16_t title1Colour = 7;
  std::uint16_t title2Colour = 7;
  std::uint16_t usersColour = 6;
  std::uint16_t frameColour = 3;
  std::uint16_t backgroundColour = 0;
  std::uint16_t minimumSecurity = 5;  // 0 to 32000
  // Empty until a SECFLAGS line is read, then exactly 8 characters each:
  // "X" at position i requires flag i of the user's flag set.
  std::array<std::string, 4> flagPatterns;

  // Derived from the flag patterns: bit i-1 of mask k is set when position
  // i of pattern k is "X". A mask of 0 requires nothing.
  std::array<std::uint8_t, 4> flagMasks = {0, 0, 0, 0};

  // The users that EXCLUDE lines leave out of every ranking, each name in
  // the form of comparableName, at most kMaxExcludedUsers of them, and the
  // number of further EXCLUDE lines that were ignored. Beside each, the
  // name as the console's notes show it (shownExcludedName).
  std::vector<std::string> excludedNames;
  std::vector<std::string> excludedShownNames;
  std::uint16_t excludeLinesIgnored = 0;

  // The user file: its layout and its name in DOS form (PATH's rules).
  // Without a usable FORMAT line (formatGiven false) the ranking settles
  // the layout by the file itself once it is measured, and with it
  // showHidden and showAliases, whose lines wait in formatWordLines; from
  // then on they are only read.
  UserFileFormat format = UserFileFormat::QuickBbs;
  bool formatGiven = false;
  std::string userFilePath = "USERS.BBS";
  bool showHidden = false;   // HIDDEN SHOW: hidden users are ranked
  bool showAliases = false;  // NAMES ALIAS: handles instead of names
  std::vector<FormatWordLine> formatWordLines;

  // The rankings of the bulletin's three columns, left to right.
  std::array<RankCategory, 3> columns = {
      RankCategory::Callers, RankCategory::Downloaders, RankCategory::Uploaders};

  // The outputs that control-file lines ask for beyond the two bulletins
  // (the Avatar bulletin, the web page, the templates' targets), in the
  // order of their lines: for a word of one name its last line, for a
  // word of two names each of its first lines up to the row's limit; and
  // the lines beyond that limit, counted by row. Once the whole control
  // file is read, a name left out is the row's default name.
  std::vector<OutputLine> outputLines;
  std::vector<std::uint16_t> outputLinesIgnored;

  // Console notes about the control file, one text each without its line
  // end, in the order the run shows them after "Reading Control File".
  std::vector<std::string> controlNotes;

  // Built from the five colours once the control file is read.
  ColourEscapes escapes;
};

inline constexpr std::size_t kMaxExcludedUsers = 100;


// The fixed text storage of a run, reserved once before anything is shown
// and kept to the end. Each buffer holds a NUL-terminated text.
struct WorkingStorage {
  static constexpr std::size_t kLineSize = 256;

  char controlLine[80];        // one piece of a control-file line
  char bulletinFileName[128];  // base path and extension of the bulletin
  char userFileName[128];      // the user file, USERFILE's or USERS.BBS
  char proBoardFileName[128];  // USERSPB.BBS beside it; empty if none
  char progressLine[kLineSize];
  char closingLine[kLineSize];
  char row[kLineSize];

  // Puts `text` into one of the buffers: up to its first NUL, cut to what
  // the buffer holds.
  template <std::size_t N>
  static void put(char (&buffer)[N], std::string_view text) {
    const std::size_t length = std::min({text.find('\0'), text.size(), N - 1});
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
  }
};

}  // namespace brimlow

#endif
