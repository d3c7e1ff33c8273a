#include "app/run.h"

#include <cstring>
#include <new>
#include <vector>

#include "app/command_line.h"
#include "bulletin/outputs.h"
#include "bulletin/template_run.h"
#include "config/control_file.h"
#include "config/run_settings.h"
#include "platform/interruption.h"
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

constexpr const char* kNoBuffers = "Not enough memory for buffers available.\n";
constexpr const char* kNoMemory = "Can't allocate enough memory.\n";

// What a step tells the sequence: go on, or end the run with a status.
struct StepResult {
  bool goesOn;
  int status;
};
constexpr StepResult kGoOn{true, 0};
constexpr StepResult endWith(int status) { return {false, status}; }

// The screen cleared and the banner shown, in its colour; the console is
// left in the run's colour. From here on memory that runs out is the rank
// table's message.
void showBanner(Host& host, bool& bannerShown) {
  host.console.clearScreen();
  host.console.setTextColour(kBannerColour);
  host.console.write(kBanner);
  bannerShown = true;
  setOutOfMemoryMessage(kNoMemory);
  for (std::string_view line : kCreditNotice) host.console.write(line);
  host.console.setTextColour(kRunColour);
}

// The command line, then the control file and its notes: the settings that
// every later step only reads. Ends the run after the usage screen or a
// message.
StepResult readSettings(const std::vector<std::string>& arguments, RunSettings& settings,
                        Host& host, WorkingStorage& storage) {
  switch (readCommandLine(arguments, settings, host.console, host.output)) {
    case CommandLineResult::Run:
      break;
    case CommandLineResult::ShowedUsage:
      return endWith(0);
    case CommandLineResult::Failed:
      return endWith(1);
  }

  host.console.write("\r\nReading Control File " + settings.controlFileName +
                     ".\r\n\r\n");
  if (!readControlFile(settings, host.files, host.output, host.console,
                       storage.controlLine)) {
    return endWith(1);
  }
  deriveFlagMasks(settings);
  // The control file's notes, one block closed by an empty line.
  for (const std::string& note : settings.controlNotes) {
    host.console.write(note + "\r\n");
  }
  if (!settings.controlNotes.empty()) host.console.write("\r\n");

  WorkingStorage::put(storage.userFileName, settings.userFilePath);
  return kGoOn;
}

// The outputs the settings make (bulletin/outputs.h), in their order. One
// that cannot be opened, or whose template's source cannot be read, does
// not stop the others, but the night's event must see that it was not
// written: the status is 1 then.
StepResult writeOutputs(const RunSettings& settings, IndexFiles& index, Host& host,
                        WorkingStorage& storage, RunTemplates& templates) {
  host.console.write("Building Bulletin Files...");
  std::vector<RunOutput> outputs = outputsOf(settings);
  keepApartFromSources(outputs, sourcesRead(templates), host.files);
  int status = 0;
  for (std::size_t at = 0; at < outputs.size(); ++at) {
    OutputTurn turn{settings, index, host, storage, outputs, at, &templates};
    switch (writeOutput(turn)) {
      case BulletinResult::Written:
        break;
      case BulletinResult::NotOpened:
        status = 1;
        break;
      case BulletinResult::RunEnds:
        return endWith(1);
    }
  }
  return {true, status};
}

// The one run: storage, banner, settings, ranking, bulletins, the index
// files removed. Every step that fails has written its message.
int runSequence(const std::vector<std::string>& arguments, Host& host,
                bool& bannerShown) {
  const std::unique_ptr<std::byte[]> reserved =
      host.memory.reserve(sizeof(WorkingStorage));
  if (!reserved) {
    host.output.write(kNoBuffers);
    return 1;
  }
  WorkingStorage& storage = *new (reserved.get()) WorkingStorage{};

  RunSettings settings;
  const std::int64_t start = host.clock.now();
  showBanner(host, bannerShown);
  if (const StepResult read = readSettings(arguments, settings, host, storage);
      !read.goesOn) {
    return read.status;
  }

  RunTemplates templates;
  readTemplateSources(settings, host, start, templates);

  Ranking ranking;
  ranking.index.extra = templateRankings(templates, settings);
  if (!runRanking(ranking, settings, host, storage)) return 1;
  // The bulletins read only the index files: the user file's block and the
  // rank table make room for theirs.
  ranking.userFile->close();
  ranking.tableStorage.reset();

  const StepResult written =
      writeOutputs(settings, ranking.index, host, storage, templates);
  if (!written.goesOn) {
    letGoOfTheBoard(ranking.index);
    return written.status;
  }

  closeAndDeleteIndexFiles(ranking.index);
  host.console.write("Done.\r\n");
  return written.status;
}

}  // namespace

int runBrimlow(const std::vector<std::string>& arguments, Host& host) {
  int status = 1;
  bool bannerShown = false;
  setOutOfMemoryMessage(kNoBuffers);
  // The entries passed over on the way to a name are told as it is opened.
  host.files.showNotesOn(&host.console);
  try {
    // Asked before anything else, so the console stays untouched; the
    // console's restore below writes nothing when no colour was set.
    if (answerInformationRequest(arguments, host.output)) {
      status = 0;
    } else {
      status = runSequence(arguments, host, bannerShown);
    }
  } catch (const std::bad_alloc&) {
    // Settings and messages hold strings from the free store; a run that
    // cannot have them ends like a failed reservation of its storage
    // before the banner, or of its rank table after it. The message is
    // written from storage the program holds already.
    host.output.write(bannerShown ? kNoMemory : kNoBuffers);
  } catch (...) {
    status = 1;
  }
  host.files.showNotesOn(nullptr);
  host.console.restore();
  return status;
}

}  // namespace brimlow
