// Texts that the tests expect byte for byte, written out by hand.
#ifndef BRIMLOW_TESTS_SUPPORT_EXPECTED_H
#define BRIMLOW_TESTS_SUPPORT_EXPECTED_H

#include <cstdint>
#include <string>

#include "version.h"

namespace brimlow::testing {

// The banner and the two lines of the credit notice, as the console shows
// them at the start of every run; the version is the build's ("3.1").
inline const std::string kBanner =
    "\r\n          Brimlow " + std::string(kVersionText) +
    " - QuickBBS Top Users Bulletin Generator\n\r\n\r"
    "          Free software for the SysOps who keep the boards alive.\n\r"
    "          Ranks your callers, downloaders and uploaders.\n\r";

inline const std::string kUsageScreen =
    "\r\nUsage:  Brimlow [-?] [-S] [{-U n}] [{-F CtlFile}]\n\r\n\r"
    "        Where:\n\r\n\r"
    "        -S         - Include the SysOp in the list.\r\n"
    "                     Default is no SysOp.\n\r\n\r"
    "        -U n       - Include n users in the list.  A\r\n"
    "                     value from 10 - 32000 may be used.\r\n"
    "                     Default is 20 users.\r\n\r\n"
    "        -F CtlFile - Use an alternate control file.\r\n"
    "                     Default file is BRIMLOW.CTL.\n\r";

// What --help writes to standard output: the usage screen with "\n" line
// ends, without the gap the banner leaves, and the two long options.
inline const std::string kHelpText =
    "Usage:  Brimlow [-?] [-S] [{-U n}] [{-F CtlFile}]\n"
    "\n"
    "        Where:\n"
    "\n"
    "        -S         - Include the SysOp in the list.\n"
    "                     Default is no SysOp.\n"
    "\n"
    "        -U n       - Include n users in the list.  A\n"
    "                     value from 10 - 32000 may be used.\n"
    "                     Default is 20 users.\n"
    "\n"
    "        -F CtlFile - Use an alternate control file.\n"
    "                     Default file is BRIMLOW.CTL.\n"
    "\n"
    "        --help     - Show this text on standard output.\n"
    "        --version  - Show the release number and the licence.\n";

// What --version writes: the name and the whole release number ("3.1.2"),
// the copyright line and the licence's name of LICENSE.
inline const std::string kVersionAnswer =
    "Brimlow " + std::string(kReleaseText) +
    "\nCopyright (c) 2026 The Brimlow developers\nMIT License\n";

// The last line of both bulletins, without its line end.
inline const std::string kCreditLine =
    " Created by Brimlow " + std::string(kVersionText) +
    "  Free software for the SysOps who keep the boards alive";

inline std::string readingLine(const std::string& controlFile) {
  return "\r\nReading Control File " + controlFile + ".\r\n\r\n";
}

// The console note that follows a message saying that `name` could not be
// opened, for `reason`.
inline std::string openFailureNote(const std::string& name, const std::string& reason) {
  return "\r\n" + name + ": " + reason + ".\r\n";
}

// The console lines of the ranking: the sizing line for `records` users
// "with" or "without" the SysOp, the memory figure, and each pass moving
// through its states to the number of users it ranked.
inline std::string rankingConsole(unsigned records, const std::string& sysOp,
                                  unsigned allocatedK, unsigned callers,
                                  unsigned downloaders, unsigned uploaders) {
  const auto pass = [](const std::string& label, unsigned ranked) {
    std::string count = std::to_string(ranked);
    count.insert(0, 5 - count.size(), ' ');
    return label + "(Reading)\r" + label + "(Sorting)\r" + label +
           "(Writing Index)\r" + label + count + " Users Processed.\r\n";
  };
  return "Allocating Space for " + std::to_string(records) + " users " +
         sysOp + " SysOp.\n\r" + "Allocated " + std::to_string(allocatedK) +
         "K bytes for buffers and sort.\n\r\n\r" +
         pass("Processing Callers      ", callers) +
         pass("Processing Downloaders  ", downloaders) +
         pass("Processing Uploaders    ", uploaders) + "\r\n";
}

// One 38-byte index record from its layout: the statistic low byte first,
// the name, blanks up to 35 characters, one NUL.
inline std::string indexBytes(std::uint16_t statistic, const std::string& name) {
  std::string bytes;
  bytes += static_cast<char>(statistic & 0xFF);
  bytes += static_cast<char>(statistic >> 8);
  bytes += name;
  bytes.append(35 - name.size(), ' ');
  bytes += '\0';
  return bytes;
}

// One 40-byte index record of a board of 1016-byte records: the 32-bit
// statistic low byte first, the name, blanks up to 35 characters, one NUL.
inline std::string wideIndexBytes(std::uint32_t statistic, const std::string& name) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((statistic >> (8 * i)) & 0xFF);
  bytes += name;
  bytes.append(35 - name.size(), ' ');
  bytes += '\0';
  return bytes;
}

}  // namespace brimlow::testing

#endif
