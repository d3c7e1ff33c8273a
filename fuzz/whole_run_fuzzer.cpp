// Fuzzes a whole run on the in-memory host: an arbitrary USERS.BBS, control
// file and rows argument, and at most one host fault (run_input.h says how
// the input carries them), run through runBrimlow on the fake file system.
//
// Checked after each input:
// - the status is 0 or 1, and the messages on standard output are exactly
//   those that the input and the fault call for;
// - USERS.BBS holds the bytes it held before, and no file is left open;
// - on status 0 both bulletins exist (or the one that could not be created
//   was reported), each with exactly N + 7 lines, every line but the credit
//   line 79 visible characters between frame characters, no byte below
//   0x20 inside a cell, the coloured file starting with ESC[2J and ending
//   with ESC[0m; no index file is left;
// - every bulletin left behind, after success or failure, is byte for byte
//   the whole bulletin that the layout rules build from the users ranked
//   here independently of the program: a failure never leaves a part of one;
// - a web page asked for by an HTML line is, when written, the page of those
//   rankings, and when not, reported for a name that cannot be written or
//   that reaches one of the run's other files.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "bulletin/outputs.h"
#include "config/control_file.h"
#include "fuzz/run_input.h"
#include "support/expected.h"
#include "support/expected_bulletin.h"
#include "support/expected_page.h"
#include "support/fake_host.h"

namespace {

using namespace brimlow::testing;
using brimlow::RunSettings;
using brimlow::fuzz::FaultKind;
using brimlow::fuzz::kFaultFiles;
using brimlow::fuzz::RunInput;

const char* const kIndexFiles[] = {"CALLS.BLW", "DNLDS.BLW", "UPLDS.BLW"};

// What the failing check was looking at, for the report.
struct Scene {
  int status = -1;
  const std::string* output = nullptr;
  const std::string* console = nullptr;
};
Scene scene;

void printBytes(const char* label, std::string_view bytes) {
  std::fprintf(stderr, "  %s: \"", label);
  for (const char c : bytes.substr(0, 600)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) {
      std::fprintf(stderr, "\\x%02X", byte);
    } else {
      std::fputc(byte, stderr);
    }
  }
  std::fprintf(stderr, "%s\"\n", bytes.size() > 600 ? "..." : "");
}

void check(bool holds, const char* what, std::string_view detail = {}) {
  if (holds) return;
  std::fprintf(stderr, "whole-run fuzzer: %s\n  status: %d\n", what,
               scene.status);
  if (!detail.empty()) printBytes("detail", detail);
  if (scene.output) printBytes("output", *scene.output);
  if (scene.console) printBytes("console", *scene.console);
  std::abort();
}

// ---------------------------------------------------------------------------
// The ranking, worked out from the record layout alone.

unsigned little16(const std::uint8_t* bytes) {
  return static_cast<unsigned>(bytes[0] | (bytes[1] << 8));
}

// Where a layout keeps what the ranking reads (0: not in this layout).
struct Layout {
  std::size_t size;
  std::size_t maxRecords;
  std::size_t attributes, flags, security, calls, downloadK, uploadK;
  std::size_t counterWidth;
  std::size_t hidden;  // the byte whose bit 3 hides the user
  std::size_t handle;
};

constexpr Layout kShortLayout{158, 10922, 119, 120, 132, 134, 142, 140, 2, 0, 0};
constexpr Layout kRa1Layout{158, 10922, 119, 120, 132, 134, 142, 140, 2, 151, 0};
constexpr Layout kLongLayout{1016, 65535, 434, 436, 450, 456, 472, 468, 4, 435, 266};

unsigned counterAt(const std::uint8_t* record, std::size_t at, std::size_t width) {
  unsigned value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | record[at + i];
  return value;
}

bool longFormat(brimlow::UserFileFormat f) {
  return f == brimlow::UserFileFormat::Ra2 || f == brimlow::UserFileFormat::ProBoard;
}

// The user file's layout: a usable FORMAT line's; without one 1016-byte
// records where only they fit the length, or where both sizes or neither
// fit, every whole 1016-byte record's name length is at most 35 and some
// whole 158-byte record's is more.
const Layout& layoutOf(const std::vector<std::uint8_t>& users, const RunSettings& s) {
  if (s.formatGiven) {
    if (longFormat(s.format)) return kLongLayout;
    return s.format == brimlow::UserFileFormat::Ra1 ? kRa1Layout : kShortLayout;
  }
  const bool fitsShort = users.size() % 158 == 0;
  const bool fitsLong = users.size() % 1016 == 0;
  if (fitsShort != fitsLong) return fitsLong ? kLongLayout : kShortLayout;
  for (std::size_t at = 0; at + 1016 <= users.size(); at += 1016) {
    if (users[at] > 35) return kShortLayout;
  }
  for (std::size_t at = 0; at + 158 <= users.size(); at += 158) {
    if (users[at] > 35) return kLongLayout;
  }
  return kShortLayout;
}

struct Ranked {
  unsigned statistic;
  std::string shownName;  // control bytes as blanks
};

// The name or handle at `at` as the bulletins show it: at most 35
// characters of the field, whatever the length byte says, control bytes as
// blanks.
std::string shownText(const std::uint8_t* record, std::size_t at) {
  const std::size_t length = std::min<std::size_t>(record[at], 35);
  std::string name;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t c = record[at + 1 + i];
    name += (c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c);
  }
  return name;
}

// The handle where NAMES ALIAS shows it: one with a character that is no
// blank and no control byte.
bool handleShown(const std::uint8_t* record, const Layout& layout, const RunSettings& s) {
  if (!s.showAliases || layout.handle == 0) return false;
  const std::size_t length = std::min<std::size_t>(record[layout.handle], 35);
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t c = record[layout.handle + 1 + i];
    if (c > 0x20 && c != 0x7F) return true;
  }
  return false;
}

// True when an EXCLUDE name, as the control file's reader keeps it, names
// the user: the shown name without blanks at either end, ASCII letters and
// code page 437's eight letter pairs compared in upper case.
bool excluded(const RunSettings& s, const std::string& shown) {
  const std::size_t first = shown.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  std::string name = shown.substr(first, shown.find_last_not_of(' ') + 1 - first);
  static constexpr unsigned char kPairs[][2] = {
      {0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},
      {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const auto& pair : kPairs) {
      if (static_cast<unsigned char>(c) == pair[0]) c = static_cast<char>(pair[1]);
    }
  }
  return std::find(s.excludedNames.begin(), s.excludedNames.end(), name) !=
         s.excludedNames.end();
}

// Each category's eligible users, largest statistic first, equal ones in
// file order. Only whole records are read. `statisticAt` is the
// statistic's field in the layout.
std::vector<Ranked> rankingOf(const std::vector<std::uint8_t>& users,
                              const RunSettings& s,
                              std::size_t Layout::*statisticAt) {
  std::vector<Ranked> ranked;
  const Layout& layout = layoutOf(users, s);
  // The format the file decides settles HIDDEN SHOW as FORMAT would.
  const bool showHidden = s.showHidden && (s.formatGiven || layout.hidden != 0);
  const std::size_t records = users.size() / layout.size;
  for (std::size_t r = 0; r < records; ++r) {
    const std::uint8_t* record = users.data() + r * layout.size;
    if (r == 0 && !s.includeSysOp) continue;
    if (record[layout.attributes] & 1) continue;
    if (little16(record + layout.security) < s.minimumSecurity) continue;
    bool flagsPresent = true;
    for (std::size_t k = 0; k < 4; ++k) {
      const unsigned mask = s.flagMasks[k];
      if ((record[layout.flags + k] & mask) != mask) flagsPresent = false;
    }
    if (!flagsPresent) continue;
    if (layout.hidden != 0 && (record[layout.hidden] & 0x08) && !showHidden) continue;
    const unsigned statistic =
        counterAt(record, layout.*statisticAt, layout.counterWidth);
    if (statistic == 0) continue;
    const bool withHandle = handleShown(record, layout, s);
    if (excluded(s, shownText(record, 0)) ||
        (withHandle && excluded(s, shownText(record, layout.handle)))) {
      continue;
    }
    ranked.push_back({statistic, shownText(record, withHandle ? layout.handle : 0)});
  }
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Ranked& a, const Ranked& b) {
                     return a.statistic > b.statistic;
                   });
  return ranked;
}

// The web page of the same rankings.
ExpectedPage expectedPageOf(const std::vector<std::uint8_t>& users, const RunSettings& s) {
  ExpectedPage page;
  page.title = s.title;
  page.escapes = s.escapes;
  page.rows = s.rows;
  const auto entries = [&](std::size_t Layout::*statisticAt) {
    std::vector<PageEntry> column;
    for (const Ranked& r : rankingOf(users, s, statisticAt)) {
      if (column.size() == page.rows) break;
      column.push_back({r.statistic, r.shownName});
    }
    return column;
  };
  page.callers = entries(&Layout::calls);
  page.downloaders = entries(&Layout::downloadK);
  page.uploaders = entries(&Layout::uploadK);
  return page;
}

bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto upper = [](char c) {
      return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    };
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

ExpectedTable expectedTable(const std::vector<std::uint8_t>& users,
                            const RunSettings& s) {
  ExpectedTable table;
  table.title = s.title;
  table.rows = s.rows;
  const auto cells = [&](std::size_t Layout::*statisticAt, bool kilobytes) {
    std::vector<std::string> column;
    for (const Ranked& r : rankingOf(users, s, statisticAt)) {
      if (column.size() == table.rows) break;
      column.push_back(kilobytes ? kilobytesCell(r.statistic, r.shownName)
                                 : callersCell(r.statistic, r.shownName));
    }
    return column;
  };
  table.callers = cells(&Layout::calls, false);
  table.downloaders = cells(&Layout::downloadK, true);
  table.uploaders = cells(&Layout::uploadK, true);
  return table;
}

// ---------------------------------------------------------------------------
// The frame, line by line, as the layout gives it.

bool isFrameByte(unsigned char c) {
  switch (c) {
    case 0xB3: case 0xB4: case 0xB5: case 0xB8: case 0xBE: case 0xC3:
    case 0xC6: case 0xD4: case 0xD5:
      return true;
    default:
      return false;
  }
}

bool isCleanCell(std::string_view cell) {
  return std::none_of(cell.begin(), cell.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// The visible lines of a complete bulletin: N + 7 lines, every one but the
// credit line 79 characters between frame characters, and in each row the
// dividers in place and no control byte in a cell.
// The title is the SysOp's own text; one holding an escape of its own is
// left out of the coloured file's visible lines (`skipTitle`).
void checkFrame(const std::vector<std::string>& lines, std::size_t rows,
                bool skipTitle) {
  check(lines.size() == rows + 7, "bulletin without N + 7 lines");
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (i == 1 && skipTitle) continue;
    const std::string& line = lines[i];
    check(line.size() == 79, "bulletin line not 79 characters wide", line);
    check(isFrameByte(static_cast<unsigned char>(line.front())) &&
              isFrameByte(static_cast<unsigned char>(line.back())),
          "bulletin line not between frame characters", line);
    if (i >= 5 && i < 5 + rows) {
      check(line[24] == '\xB3' && line[51] == '\xB3', "row without dividers",
            line);
      check(isCleanCell(line.substr(1, 23)) && isCleanCell(line.substr(25, 26)) &&
                isCleanCell(line.substr(52, 26)),
            "control byte inside a cell", line);
    }
  }
  check(lines.back() == kCreditLine, "credit line", lines.back());
}

// ---------------------------------------------------------------------------
// The run's expected outcome.

// The fake host has no directory but the current one and maps no drive
// letter, so a name with either cannot be created.
bool hasDirectory(const std::string& basePath) {
  const bool driveLetter = basePath.size() >= 2 && basePath[1] == ':' &&
                           ((basePath[0] >= 'A' && basePath[0] <= 'Z') ||
                            (basePath[0] >= 'a' && basePath[0] <= 'z'));
  return driveLetter || basePath.find('\\') != std::string::npos;
}

// The -U value as the C library reads it; the run takes 10 to 32000.
bool rowsAccepted(const RunInput& in, long& rows) {
  rows = 20;
  if (!in.rowsGiven) return true;
  rows = std::strtol(in.rowsText.c_str(), nullptr, 10);
  return rows >= 10 && rows <= 32000;
}

std::string messageOfFault(FaultKind kind, const std::string& file) {
  const bool bulletin = file.starts_with("BULLET01.");
  switch (kind) {
    case FaultKind::RefuseOpen:
      if (file == "BRIMLOW.CTL") return "Error Opening Control File - BRIMLOW.CTL.\n";
      if (bulletin) return {};  // reported, and the run goes on
      return "Open failure on " + file + ".\n";
    case FaultKind::FailRead:
      return "Read Error on " + file + ".\n";
    case FaultKind::FailWrite:
    case FaultKind::Capacity:
      return "Write Error on " + file + ".\n";
    case FaultKind::Close:
      // Only a bulletin's close is a failure of the run.
      return bulletin ? "Write Error on " + file + ".\n" : std::string();
    case FaultKind::None:
      break;
  }
  return {};
}

void applyFault(const RunInput& in, FakeHost& fake) {
  if (in.refusedReservation != 0) fake.memory.failCall = in.refusedReservation;
  if (in.fault == FaultKind::None) return;
  FileFaults& faults = fake.files.faults(kFaultFiles[in.faultFile]);
  const int call = in.faultParameter + 1;
  switch (in.fault) {
    case FaultKind::RefuseOpen:
      faults.refuseOpen = true;
      break;
    case FaultKind::FailRead:
      faults.failReadCall = call;
      break;
    case FaultKind::FailWrite:
      faults.failWriteCall = call;
      break;
    case FaultKind::Capacity:
      faults.capacity = static_cast<std::size_t>(in.faultParameter) * 13;
      break;
    case FaultKind::Close:
      faults.failClose = true;
      break;
    case FaultKind::None:
      break;
  }
}

// The coloured file with the four escapes of the settings taken out.
std::string withoutColours(std::string_view text, const Escapes& e) {
  std::string visible;
  for (std::size_t i = 0; i < text.size();) {
    bool skipped = false;
    for (const std::string* escape : {&e.frame, &e.title1, &e.title2, &e.users}) {
      if (!escape->empty() && text.substr(i).starts_with(*escape)) {
        i += escape->size();
        skipped = true;
        break;
      }
    }
    if (!skipped) visible += text[i++];
  }
  return visible;
}

// A bulletin left behind, after success or failure: the whole expected
// file, its frame checked line by line.
void checkBulletin(const FakeFileSystem& files, const std::string& path,
                   const std::string& expected, const Escapes* colours,
                   const ExpectedTable& table) {
  const bool coloured = colours != nullptr;
  const std::string file = files.text(path);
  check(file.size() <= expected.size() &&
            expected.compare(0, file.size(), file) == 0,
        coloured ? "coloured bulletin differs from the layout"
                 : "plain bulletin differs from the layout",
        file);
  check(file.size() == expected.size(), "a part of a bulletin was left", file);
  if (coloured) {
    check(file.starts_with(kClearScreen), "coloured bulletin without ESC[2J");
    check(file.ends_with(kReset), "coloured bulletin without ESC[0m at its end");
    const std::string body = file.substr(
        kClearScreen.size(), file.size() - kClearScreen.size() - kReset.size());
    checkFrame(linesOf(withoutColours(body, *colours)), table.rows,
               table.title.find('\x1b') != std::string::npos);
  } else {
    check(file.ends_with("\r\n"), "plain bulletin without its last line end");
    checkFrame(linesOf(file), table.rows, false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const RunInput in = brimlow::fuzz::decodeRunInput(data, size);

  FakeHost fake;
  fake.files.addFile("USERS.BBS", in.userFile);
  if (in.controlFilePresent) {
    fake.files.addFile("BRIMLOW.CTL", bytesOf(in.controlFile));
  }
  applyFault(in, fake);

  const int status = fake.run(in.arguments());
  scene = {status, &fake.output.text, &fake.console.log};

  check(status == 0 || status == 1, "status neither 0 nor 1");
  check(fake.files.contents("USERS.BBS") == in.userFile, "USERS.BBS changed");
  check(fake.files.openHandles() == 0, "a file left open");
  check(fake.console.restored == 1, "console not restored exactly once");

  // The settings as the control file gives them; the reader has a fuzzer of
  // its own.
  RunSettings settings;
  settings.includeSysOp = in.includeSysOp;
  long rows = 20;
  const bool rowsValid = rowsAccepted(in, rows);
  settings.rows = static_cast<std::uint16_t>(rowsValid ? rows : 20);
  if (in.controlFilePresent) {
    FakeFileSystem controlOnly;
    controlOnly.addFile("BRIMLOW.CTL", bytesOf(in.controlFile));
    CollectingOutput ignored;
    CollectingConsole unread;
    char line[80];
    brimlow::readControlFile(settings, controlOnly, ignored, unread, line);
    brimlow::deriveFlagMasks(settings);
  }

  // The first failure on the run's way decides the message.
  const bool fileFault = fake.files.faultsInjected() >= 1;
  const bool memoryFault = fake.memory.faultsInjected >= 1;
  const std::string faultFile = kFaultFiles[in.faultFile];
  const Layout& layout = layoutOf(in.userFile, settings);
  const std::size_t records = in.userFile.size() / layout.size;
  const bool givenLong = settings.formatGiven && longFormat(settings.format);
  const bool fitsShort = in.userFile.size() % 158 == 0;
  const bool fitsLong = in.userFile.size() % 1016 == 0;
  std::string misfit;
  if (settings.formatGiven && givenLong && fitsShort && !fitsLong) {
    misfit = "USERS.BBS holds 158-byte records: FORMAT QUICKBBS reads it.\n";
  } else if (settings.formatGiven && !givenLong && fitsLong && !fitsShort) {
    misfit = "USERS.BBS holds 1016-byte records: FORMAT RA2 reads it.\n";
  }
  // A fault that fired without ending the run (a close that is not looked
  // at, a bulletin that is reported and skipped) gives no message here.
  const std::string faultMessage =
      fileFault ? messageOfFault(in.fault, faultFile) : std::string();
  std::string failure;
  if (memoryFault && in.refusedReservation == 1) {
    failure = "Not enough memory for buffers available.\n";
    check(fake.console.log == "<restore>", "console used before the storage");
  } else if (!rowsValid) {
    failure = "\n\aError:  Users Argument is Invalid!\n";
  } else if (!in.controlFilePresent) {
    failure = "Error Opening Control File - BRIMLOW.CTL.\n";
  } else if (!faultMessage.empty() && faultFile == "BRIMLOW.CTL") {
    failure = faultMessage;
  } else if (!faultMessage.empty() && faultFile == "CALLS.BLW" &&
             in.fault == FaultKind::RefuseOpen) {
    // CALLS.BLW is the board's lock, taken before the user file is opened.
    failure = faultMessage;
  } else if (!faultMessage.empty() && faultFile == "USERS.BBS" &&
             in.fault == FaultKind::RefuseOpen) {
    failure = faultMessage;
  } else if (!misfit.empty()) {
    failure = misfit;
  } else if (fileFault && faultFile == "USERS.BBS" && in.fault == FaultKind::FailRead) {
    // Where the file's own layout is looked for, its reading comes before
    // the table's reservation.
    failure = faultMessage;
  } else if (records == 0 || records > layout.maxRecords || memoryFault) {
    failure = "Can't allocate enough memory.\n";
  } else if (settings.formatGiven && settings.format == brimlow::UserFileFormat::ProBoard) {
    failure = "Open failure on USERSPB.BBS.\n";  // the fake host has none
  } else {
    failure = faultMessage;
  }

  // Bulletins that cannot be created are reported after the dots; they may
  // only fail for a missing directory or a refused open.
  const std::string asc = settings.bulletinBasePath + ".ASC";
  const std::string ans = settings.bulletinBasePath + ".ANS";
  std::vector<std::string> bulletins;
  for (const std::string& path : fake.files.paths()) {
    if (path == "USERS.BBS" || path == "BRIMLOW.CTL") continue;
    if (std::find(std::begin(kIndexFiles), std::end(kIndexFiles), path) !=
        std::end(kIndexFiles)) {
      continue;
    }
    bulletins.push_back(path);
  }
  const auto found = [&](std::string_view extension) {
    for (const std::string& path : bulletins) {
      if (path.ends_with(extension)) return path;
    }
    return std::string();
  };
  // The page is found under its own name (the fake host's lookup ignores
  // the letter case of ASCII letters); a page never has a directory here.
  const brimlow::OutputLine* pageLine =
      brimlow::outputLineOf(settings, brimlow::OutputKind::Page);
  const bool writesPage = pageLine != nullptr;
  const std::string page = writesPage ? pageLine->name : std::string();
  // The host's form of the page's name: a leading backslash names the root.
  std::string pageOnHost = page;
  std::replace(pageOnHost.begin(), pageOnHost.end(), '\\', '/');
  // A page that would reach another file of the run is never written: a
  // file at its name is that other file.
  bool pageReachesAnother = false;
  for (const std::string& other :
       {std::string("USERS.BBS"), std::string("BRIMLOW.CTL"), asc, ans,
        std::string(kIndexFiles[0]), std::string(kIndexFiles[1]),
        std::string(kIndexFiles[2])}) {
    pageReachesAnother = pageReachesAnother || sameLetters(page, other);
  }
  std::string pagePath;
  if (writesPage && !pageReachesAnother) {
    for (auto it = bulletins.begin(); it != bulletins.end(); ++it) {
      if (sameLetters(*it, pageOnHost)) {
        pagePath = *it;
        bulletins.erase(it);
        break;
      }
    }
  }
  const std::string ascPath = found(".ASC");
  const std::string ansPath = found(".ANS");
  check(bulletins.size() == static_cast<std::size_t>(!ascPath.empty()) +
                                static_cast<std::size_t>(!ansPath.empty()),
        "a file that is no bulletin was made");

  if (failure.empty()) {
    std::string expectedOutput;
    const bool refused = fileFault && in.fault == FaultKind::RefuseOpen;
    for (const auto& [name, path, hostName] :
         {std::tuple{asc, ascPath, "BULLET01.ASC"},
          std::tuple{ans, ansPath, "BULLET01.ANS"}}) {
      if (!path.empty()) continue;
      check(hasDirectory(settings.bulletinBasePath) ||
                (refused && faultFile == hostName),
            "a bulletin in the current directory was not made", name);
      expectedOutput += "Open error on " + name + ".\n";
    }
    if (writesPage && pagePath.empty()) {
      check(pageReachesAnother || hasDirectory(page),
            "a web page that could be written was not", page);
      expectedOutput += "Open error on " + page + ".\n";
    }
    check(status == (expectedOutput.empty() ? 0 : 1),
          "the status of a run that went to its end", expectedOutput);
    check(fake.files.text("BRIMLOW.CTL") == in.controlFile,
          "control file changed");
    check(fake.output.text == expectedOutput, "messages of a good run",
          expectedOutput);
    // Each bulletin that could not be opened has its reason on the console
    // between the dots and Done. The first dots are the run's own: a reason
    // names its file, and that name may hold the same words.
    const std::string& console = fake.console.text;
    const std::size_t building = console.find("Building Bulletin Files...");
    check(building != std::string::npos && console.ends_with("Done.\r\n"),
          "a good run that does not end with Done.");
    check(expectedOutput.empty() ==
              console.ends_with("Building Bulletin Files...Done.\r\n"),
          "reasons without open errors, or open errors without reasons");
    for (std::size_t at = 0; (at = expectedOutput.find("Open error on ", at)) !=
                             std::string::npos;) {
      at += std::string_view("Open error on ").size();
      const std::string name =
          expectedOutput.substr(at, expectedOutput.find(".\n", at) - at);
      check(console.find("\r\n" + name + ": ", building) != std::string::npos,
            "an open error without its reason", name);
    }
    for (const char* index : kIndexFiles) {
      check(!fake.files.exists(index), "index file left after a good run",
            index);
    }
  } else {
    check(status == 1, "status 0 after a failure", failure);
    check(fake.output.text == failure, "the failure's message", failure);
    check(!fake.console.text.ends_with("Done.\r\n"), "Done. after a failure");
  }

  if (!ascPath.empty() || !ansPath.empty()) {
    const ExpectedTable table = expectedTable(in.userFile, settings);
    const Escapes escapes{settings.escapes.frame, settings.escapes.title1,
                          settings.escapes.title2, settings.escapes.users};
    if (!ascPath.empty()) {
      checkBulletin(fake.files, ascPath, plainBulletin(table), nullptr, table);
    }
    if (!ansPath.empty()) {
      checkBulletin(fake.files, ansPath, ansiBulletin(table, escapes),
                    &escapes, table);
    }
  }
  if (!pagePath.empty()) {
    check(fake.files.text(pagePath) == expectedPage(expectedPageOf(in.userFile, settings)),
          "the web page differs from the page of the rankings", pagePath);
  }
  return 0;
}
