// The templates of one run: each TEMPLATE line's source read once, after
// the control file's notes and before the sizing line, the rankings they
// name beyond the columns, and each target written at its turn among the
// outputs (bulletin/outputs.h), after the built-in ones.
//
// A source is the SysOp's file of any bytes, at most kMaxTemplateSize of
// them; its notes (bulletin/template.h) are shown as one block with the
// other sources' and one empty line after it. A source that cannot be
// opened, or read (a larger one is not read), skips its target: at the
// target's turn "Open error on SOURCE.\n" with the reason's note, or
// "Read Error on SOURCE.\n", and the run goes on to end with status 1.
// The places the templates show are read from the index files once, at the
// first target's turn; a target is written whole as every bulletin is.
#ifndef BRIMLOW_BULLETIN_TEMPLATE_RUN_H
#define BRIMLOW_BULLETIN_TEMPLATE_RUN_H

#include <cstdint>
#include <string>
#include <vector>

#include "bulletin/outputs.h"
#include "bulletin/template.h"
#include "config/run_settings.h"
#include "platform/file_system.h"
#include "platform/host.h"

namespace brimlow {

// One TEMPLATE line's source as the run read it.
struct TemplateSource {
  enum class State : std::uint8_t {
    Read,       // `parsed` holds it
    NotOpened,  // `failure` tells why
    NotRead,    // a read failed, or it is larger than kMaxTemplateSize
  };
  std::string name;  // as the TEMPLATE line gives it
  State state = State::NotRead;
  bool tooLarge = false;  // NotRead: larger than kMaxTemplateSize
  OpenFailure failure;
  Template parsed;
};

struct RunTemplates {
  std::vector<TemplateSource> sources;  // one per TEMPLATE line, in order
  TemplateRecords records;              // every place of the sources read
  bool recordsRead = false;
  TemplateTime start;  // the run's start, local time
};

// Reads the source of every TEMPLATE line of `settings`, in the order of
// the lines, each once (a name that an earlier line gives as it stands is
// that line's source, with its notes once), and shows their notes on the
// console as one block followed by an empty line. `start` is the run's
// start (seconds since the epoch), taken as local time by the host's
// clock.
void readTemplateSourcesOf(const RunSettings& settings, Host& host, std::int64_t start,
                           RunTemplates& templates);

// The rankings that the templates read name and the columns do not, in
// the order of the rankings' table.
std::vector<RankCategory> rankingsNamedBy(const RunTemplates& templates,
                                          const RunSettings& settings);

// The names of the sources that were read.
std::vector<std::string> namesOfSourcesRead(const RunTemplates& templates);

// The same, asked of every run: a run without TEMPLATE lines does none of
// the templates' work, nor touches its code.
inline void readTemplateSources(const RunSettings& settings, Host& host, std::int64_t start,
                                RunTemplates& templates) {
  for (const OutputLine& line : settings.outputLines) {
    if (line.row == static_cast<std::uint8_t>(OutputKind::Template)) {
      readTemplateSourcesOf(settings, host, start, templates);
      return;
    }
  }
}
inline std::vector<RankCategory> templateRankings(const RunTemplates& templates,
                                                  const RunSettings& settings) {
  if (templates.sources.empty()) return {};
  return rankingsNamedBy(templates, settings);
}
inline std::vector<std::string> sourcesRead(const RunTemplates& templates) {
  if (templates.sources.empty()) return {};
  return namesOfSourcesRead(templates);
}

}  // namespace brimlow

#endif
