/*
 * Builds the ordered list of a run's outputs from its settings and hands each one to the writer of
 * its table row. Requests collect in settings.outputLines through askForOutput; outputsOf expands
 * them against kOutputTable, and keepApartFromSources then marks the outputs whose name reaches a
 * template's source. The mark has to be set before writeOutput, which refuses a marked output and
 * otherwise calls the writer.
 */
#include "bulletin/outputs.h"

#include <algorithm>
#include <string>

#include "platform/file_system.h"
#include "platform/host.h"
#include "platform/open_failure.h"
#include "rank/index_file.h"

namespace brimlow {

std::string defaultOutputName(const OutputRow& row, const RunSettings& settings) {
  return settings.bulletinBasePath + std::string(row.extension);
}

void askForOutput(RunSettings& settings, OutputKind kind, std::string name,
                  std::string source) {
  const OutputRow& row = rowOf(kind);
  const auto index = static_cast<std::uint8_t>(kind);
  // A row of one line is overwritten in place, so a repeated request adds no second entry and the
  // latest one wins.
  if (row.mostLines == 1) {
    for (OutputLine& line : settings.outputLines) {
      if (line.row == index) {
        line = {index, std::move(name), std::move(source)};
        return;
      }
    }
  }
  settings.outputLines.push_back({index, std::move(name), std::move(source)});
}

const OutputLine* outputLineOf(const RunSettings& settings, OutputKind kind) {
  for (const OutputLine& line : settings.outputLines) {
    if (line.row == static_cast<std::uint8_t>(kind)) return &line;
  }
  return nullptr;
}

std::vector<RunOutput> outputsOf(const RunSettings& settings) {
  std::vector<RunOutput> outputs;
  for (const OutputRow& row : kOutputTable) {
    if (row.word.empty()) {
      outputs.push_back({&row, defaultOutputName(row, settings), 0, {}, {}});
      continue;
    }
    // Counts this row's lines only: the second TEMPLATE line gets 1 even when an HTML line stands
    // between the two.
    std::size_t line = 0;
    for (const OutputLine& asked : settings.outputLines) {
      if (asked.row != static_cast<std::uint8_t>(row.kind)) continue;
      // An empty name falls back to the default only in a row of one name; a row of two names
      // keeps it empty.
      const std::string name = asked.name.empty() && row.names == 1
                                   ? defaultOutputName(row, settings)
                                   : asked.name;
      outputs.push_back({&row, name, line++, asked.source, {}});
    }
  }
  return outputs;
}

void keepApartFromSources(std::vector<RunOutput>& outputs,
                          const std::vector<std::string>& sources, FileSystem& files) {
  if (sources.empty()) return;
  for (RunOutput& output : outputs) {
    for (const std::string& source : sources) {
      if (files.sameFile(output.name, source)) {
        output.reachedSource = source;
        break;
      }
    }
  }
}

std::vector<std::string> OutputTurn::keptApartFrom() const {
  std::vector<std::string> names = {storage.userFileName};
  if (storage.proBoardFileName[0] != '\0') names.emplace_back(storage.proBoardFileName);
  names.push_back(settings.controlFileName);
  if (!output().row->namedFreely) return names;
  // Only outputs before this one count: with at = 3, those are outputs 0, 1 and 2.
  for (std::size_t earlier = 0; earlier < at; ++earlier) {
    names.push_back(outputs[earlier].name);
  }
  for (const RankCategory column : settings.columns) names.emplace_back(indexFileName(column));
  for (const RankCategory extra : index.extra) names.emplace_back(indexFileName(extra));
  return names;
}

BulletinResult writeOutput(OutputTurn& turn) {
  const RunOutput& output = turn.output();
  if (!output.reachedSource.empty()) {
    turn.host.output.write("Open error on " + output.name + ".\n");
    noteOpenFailure(turn.host.console, output.name,
                    {OpenFailure::Reason::SameFile, output.reachedSource});
    return BulletinResult::NotOpened;
  }
  return output.row->writer(turn);
}

BulletinResult writeOneOutput(OutputKind kind, const RunSettings& settings,
                              IndexFiles& index, Host& host, WorkingStorage& storage) {
  std::vector<RunOutput> outputs = outputsOf(settings);
  auto found = std::find_if(outputs.begin(), outputs.end(),
                            [&](const RunOutput& output) { return output.row->kind == kind; });
  if (found == outputs.end()) {
    const OutputRow& row = rowOf(kind);
    // push_back may move the vector's storage, so the iterator is taken afresh afterwards.
    outputs.push_back({&row, defaultOutputName(row, settings), 0, {}, {}});
    found = outputs.end() - 1;
  }
  // The turn holds references, so the local list must outlive the writer's call. `at` is the
  // position in the full list, so keptApartFrom still names the earlier outputs, though they are
  // not written here.
  OutputTurn turn{settings, index, host, storage, outputs,
                  static_cast<std::size_t>(found - outputs.begin())};
  return writeOutput(turn);
}

}  // namespace brimlow
