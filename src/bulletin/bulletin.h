// The two bulletin files: the base path with ".ASC" for plain text and with
// ".ANS" for the same table in ANSI colours.
//
// Both hold the lines top, title, separator, heading, rule, N rows, bottom
// and credit, each ended by CR LF. The coloured file puts the FRAME escape
// before every run of frame characters, TITLE1 before the title, TITLE2
// before each heading label and USERS before every cell, starts with the
// erase-display sequence and ends with the attribute reset and no line end.
// Leaving its escapes out, each of its lines is the plain file's line.
//
// A bulletin that cannot be created is reported ("Open error on %s.\n") and
// the run goes on. A failed write or close ("Write Error on %s.\n") and a
// failed index read ("Read Error on %s.\n") end the run; the bulletin is
// written aside and takes its name only when complete, so last night's
// bulletin stays and no part of tonight's is left (the file layer says
// when a bulletin is written in place instead).
#ifndef BRIMLOW_BULLETIN_BULLETIN_H
#define BRIMLOW_BULLETIN_BULLETIN_H

#include <string_view>

#include "config/run_settings.h"
#include "platform/host.h"
#include "rank/index_file.h"

namespace brimlow {

// The one-line credit notice at the foot of both bulletins.
inline constexpr std::string_view kBulletinCreditNotice =
    "Free software for the SysOps who keep the boards alive";

// Both write the whole file and return true, or return true after the
// open message; false when the run must end with status 1.
bool writePlainBulletin(const RunSettings& settings, IndexFiles& index,
                        Host& host, WorkingStorage& storage);
bool writeAnsiBulletin(const RunSettings& settings, IndexFiles& index,
                       Host& host, WorkingStorage& storage);

}  // namespace brimlow

#endif
