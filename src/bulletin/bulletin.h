// The bulletin files: the base path with ".ASC" for plain text and with
// ".ANS" for the same table in ANSI colours; when the control file asks for
// it, the same table in Avatar/0 codes (".AVT") and the web page.
//
// The plain and ANSI files hold the lines top, title, separator, heading, rule, N rows, bottom
// and credit, each ended by CR LF. The coloured file puts the FRAME escape
// before every run of frame characters, TITLE1 before the title, TITLE2
// before each heading label and USERS before every cell, starts with the
// erase-display sequence and ends with the attribute reset and no line end.
// Leaving its escapes out, each of its lines is the plain file's line.
//
// Each file is written whole (FileSystem::createForWriting): a failure
// leaves last night's bulletin as it was and no part of tonight's. A
// bulletin that cannot be opened is reported ("Open error on %s.\n") and
// the run goes on, to end with status 1. A failure to make, write or close
// its new contents ("Write Error on %s.\n") and a failed index read ("Read
// Error on %s.\n") end the run at once.
#ifndef BRIMLOW_BULLETIN_BULLETIN_H
#define BRIMLOW_BULLETIN_BULLETIN_H

#include <cstdint>
#include <string>
#include <string_view>

#include "bulletin/outputs.h"
#include "config/run_settings.h"
#include "platform/host.h"
#include "rank/index_file.h"

namespace brimlow {

// The one-line credit notice at the foot of both bulletins.
inline constexpr std::string_view kBulletinCreditNotice =
    "Free software for the SysOps who keep the boards alive";

// Each writes the first output of its kind that the settings make (or one
// of the default name when they make none) as the run writes it, through
// the output table (bulletin/outputs.h), whose writers the run calls.
BulletinResult writePlainBulletin(const RunSettings& settings, IndexFiles& index,
                                  Host& host, WorkingStorage& storage);
BulletinResult writeAnsiBulletin(const RunSettings& settings, IndexFiles& index,
                                 Host& host, WorkingStorage& storage);

// The Avatar/0 bulletin at the AVATAR line's name (the base path with
// ".AVT" when it gives none): the ANSI bulletin's screen, each escape's colours as a PC
// attribute set by ^V ^A attr where it changes, runs of four or more equal
// characters as ^Y char count, ^L where the ANSI file clears the screen and
// ^V ^A 7 where it resets, CR LF line ends. Written whole, with the same
// messages, and refused like the page when its name reaches another file of
// the run.
BulletinResult writeAvatarBulletin(const RunSettings& settings, IndexFiles& index,
                                   Host& host, WorkingStorage& storage);

// The Avatar codes of one line of the Avatar bulletin: `text` (at most a
// line's characters of it) drawn in `attribute` on a screen whose
// attribute is not known, then CR LF; as writeAvatarBulletin encodes its
// lines.
std::string avatarLine(std::string_view text, std::uint8_t attribute);

// The web page (bulletin/html_page.h) at the HTML line's name, from the
// same index files and rows as the bulletins, written whole as they are
// and with the same messages. A name that reaches the user file, the
// control file, an index file or any bulletin is refused with "Open
// error on %s.\n" before anything is written, and so is one that reaches
// the Avatar bulletin.
BulletinResult writeHtmlPage(const RunSettings& settings, IndexFiles& index,
                             Host& host, WorkingStorage& storage);

}  // namespace brimlow

#endif
