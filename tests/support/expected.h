// Texts that the tests expect byte for byte, written out by hand.
#ifndef BRIMLOW_TESTS_SUPPORT_EXPECTED_H
#define BRIMLOW_TESTS_SUPPORT_EXPECTED_H

#include <string>

namespace brimlow::testing {

// The banner and the two lines of the credit notice, as the console shows
// them at the start of every run.
inline const std::string kBanner =
    "\r\n          Brimlow 3.1 - QuickBBS Top Users Bulletin Generator\n\r\n\r"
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

// The last line of both bulletins, without its line end.
inline const std::string kCreditLine =
    " Created by Brimlow 3.1  "
    "Free software for the SysOps who keep the boards alive";

inline std::string readingLine(const std::string& controlFile) {
  return "\r\nReading Control File " + controlFile + ".\r\n\r\n";
}

}  // namespace brimlow::testing

#endif
