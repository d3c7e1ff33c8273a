// The outputs of a run as one table: a row per kind of output with the
// control word that asks for it, its default name, how its lines are
// read, which of the run's files it is kept apart from, and its writer.
//
// The control file reads the words of the rows (a line of a word of one
// name: its name, the last line counting; a word of two names: a source
// and a target per line, each line an output up to the row's limit); the
// settings then make the run's list of outputs (outputsOf): the rows in
// the order of the table, each row's outputs in the order of its lines.
// The run walks that list and nothing else: a new kind of output is a row
// here and its writer.
//
// Every output is kept apart from the user file, ProBoard's USERSPB.BBS
// and the control file (the default or -F's: "-F CTL.ANS" with PATH CTL),
// and one that the SysOp names freely also from every index file and every
// output before it in the list; none is
// written where its name reaches a template's source (checked before the
// first output is written, keepApartFromSources).
#ifndef BRIMLOW_BULLETIN_OUTPUTS_H
#define BRIMLOW_BULLETIN_OUTPUTS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/run_settings.h"

namespace brimlow {

struct Host;
struct IndexFiles;
class FileSystem;
struct RunTemplates;

enum class BulletinResult {
  Written,    // the whole file is in place
  NotOpened,  // its open error (or its source's) is written; the run goes on
  RunEnds,    // the failure's message is written; the run ends at once
};

// The kinds of output, each the index of its row in kOutputTable.
enum class OutputKind : std::uint8_t { Plain, Ansi, Avatar, Page, Template };

struct OutputTurn;
using OutputWriter = BulletinResult (*)(OutputTurn& turn);

struct OutputRow {
  OutputKind kind;
  std::string_view word;       // the control word; empty: every run writes it
  std::string_view extension;  // the default name: the base path with this
  std::uint8_t names;          // on a line of the word: 1 (or none: the default
                               // name), or 2 (a source and a target)
  std::uint8_t mostLines;      // 1: the last line counts; more: one output for
                               // each of the first this many lines
  bool namedFreely;            // kept apart from the run's other files too
  OutputWriter writer;
};

// The writers (bulletin.cpp, html_writer.cpp, template_run.cpp).
BulletinResult writePlainOutput(OutputTurn& turn);
BulletinResult writeAnsiOutput(OutputTurn& turn);
BulletinResult writeAvatarOutput(OutputTurn& turn);
BulletinResult writePageOutput(OutputTurn& turn);
BulletinResult writeTemplateOutput(OutputTurn& turn);

inline constexpr std::size_t kMaxTemplateLines = 32;

inline constexpr std::array<OutputRow, 5> kOutputTable = {{
    {OutputKind::Plain, "", ".ASC", 1, 1, false, writePlainOutput},
    {OutputKind::Ansi, "", ".ANS", 1, 1, false, writeAnsiOutput},
    {OutputKind::Avatar, "AVATAR", ".AVT", 1, 1, true, writeAvatarOutput},
    {OutputKind::Page, "HTML", ".HTM", 1, 1, true, writePageOutput},
    {OutputKind::Template, "TEMPLATE", "", 2, kMaxTemplateLines, true, writeTemplateOutput},
}};

constexpr bool outputRowsInOrder() {
  for (std::size_t i = 0; i < kOutputTable.size(); ++i) {
    if (static_cast<std::size_t>(kOutputTable[i].kind) != i) return false;
  }
  return true;
}
static_assert(outputRowsInOrder());

constexpr const OutputRow& rowOf(OutputKind kind) {
  return kOutputTable[static_cast<std::size_t>(kind)];
}

// The row's default name in the settings: the base path with its
// extension.
std::string defaultOutputName(const OutputRow& row, const RunSettings& settings);

// Asks for an output of the row's kind as a line of its word does, with
// `name` (empty: the default name, as the list of outputs makes it) and,
// for two names, `source`.
void askForOutput(RunSettings& settings, OutputKind kind, std::string name = {},
                  std::string source = {});

// The first output line of the kind in the settings; null for none.
const OutputLine* outputLineOf(const RunSettings& settings, OutputKind kind);

// One output of the run.
struct RunOutput {
  const OutputRow* row;
  std::string name;    // as the control file gives it, or the default name
  std::size_t line;    // its place among the row's lines (a template's source)
  std::string source;  // a template's source, as the TEMPLATE line gives it
  // The source of a template that its name reaches; empty for none.
  std::string reachedSource;
};

// The outputs the settings make, in the order they are written.
std::vector<RunOutput> outputsOf(const RunSettings& settings);

// Marks each output whose name reaches the source of a template in
// `sources` (the names of those read) with that source's name.
void keepApartFromSources(std::vector<RunOutput>& outputs,
                          const std::vector<std::string>& sources, FileSystem& files);

// One output's turn: what its writer is handed.
struct OutputTurn {
  const RunSettings& settings;
  IndexFiles& index;
  Host& host;
  WorkingStorage& storage;
  const std::vector<RunOutput>& outputs;
  std::size_t at;
  RunTemplates* templates = nullptr;  // null when the run has none

  const RunOutput& output() const { return outputs[at]; }
  // The names of the files the output must not reach: the user files and
  // the control file, and for an output named freely every earlier output
  // and every index file.
  std::vector<std::string> keptApartFrom() const;
};

// Writes the output of the turn: its refusal when its name reaches a
// template's source ("Open error on %s.\n" and the note "the same file as
// SOURCE"), else its row's writer.
BulletinResult writeOutput(OutputTurn& turn);

// Writes the first output of `kind` that the settings make (one of the
// default name when they make none) alone, as the run writes it.
BulletinResult writeOneOutput(OutputKind kind, const RunSettings& settings,
                              IndexFiles& index, Host& host, WorkingStorage& storage);

}  // namespace brimlow

#endif
