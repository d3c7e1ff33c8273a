#include "app/run.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "app/command_line.h"
#include "bulletin/bulletin.h"
#include "config/control_file.h"
#include "config/run_settings.h"
#include "rank/ranking.h"
#include "version.h"

namespace brimlow {

namespace {

constexpr int kBannerColour = 14;  // yellow
constexpr int kRunColour = 11;     // light cyan

constexpr std::string_view kBanner =
    "\r\n          " BRIMLOW_NAME_AND_VERSION
    " - QuickBBS Top Users Bulletin Generator\n\r\n\r";
constexpr std::string_view kCreditNotice[] = {
    "          Free software for the SysOps who keep the boards alive.\n\r",
    "          Ranks your callers, downloaders and uploaders.\n\r",
};

int runSequence(const std::vector<std::string>& arguments, Host& host) {
  const std::unique_ptr<std::byte[]> reserved =
      host.memory.reserve(sizeof(WorkingStorage));
  if (!reserved) {
    host.output.write("Not enough memory for buffers available.\n");
    return 1;
  }
  WorkingStorage& storage = *new (reserved.get()) WorkingStorage{};

  host.console.clearScreen();

  RunSettings settings;
  std::snprintf(storage.userFileName, sizeof storage.userFileName, "%s",
                "USERS.BBS");

  host.console.setTextColour(kBannerColour);
  host.console.write(kBanner);
  for (std::string_view line : kCreditNotice) host.console.write(line);
  host.console.setTextColour(kRunColour);

  switch (readCommandLine(arguments, settings, host.console, host.output)) {
    case CommandLineResult::Run:
      break;
    case CommandLineResult::ShowedUsage:
      return 0;
    case CommandLineResult::Failed:
      return 1;
  }

  host.console.write("\r\nReading Control File " + settings.controlFileName +
                     ".\r\n\r\n");
  if (!readControlFile(settings, host.files, host.output,
                       storage.controlLine)) {
    return 1;
  }
  deriveFlagMasks(settings);

  Ranking ranking;
  if (!runRanking(ranking, settings, host, storage)) return 1;
  ranking.userFile->close();

  host.console.write("Building Bulletin Files...");
  if (!writePlainBulletin(settings, ranking.index, host, storage) ||
      !writeAnsiBulletin(settings, ranking.index, host, storage)) {
    return 1;
  }

  closeAndDeleteIndexFiles(ranking.index);
  host.console.write("Done.\r\n");
  return 0;
}

}  // namespace

int runBrimlow(const std::vector<std::string>& arguments, Host& host) {
  int status = 1;
  try {
    status = runSequence(arguments, host);
  } catch (const std::bad_alloc&) {
    // Settings and messages hold strings from the free store; a run that
    // cannot have them ends like any other failed reservation.
    host.output.write("Can't allocate enough memory.\n");
  }
  host.console.restore();
  return status;
}

}  // namespace brimlow
