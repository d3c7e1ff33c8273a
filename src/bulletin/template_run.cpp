/*
 * Loads the template sources named by the run's TEMPLATE lines and later renders each one into its
 * own output file. The loading pass fills a RunTemplates that the later calls share: one entry per
 * line, holding the parsed text or the reason there is none, plus one common set of records. From
 * these records the extra rankings are worked out, and the first target that gets past its source
 * check fills them from the index files. Loading therefore has to come first, and the entries must
 * keep the order of the lines, because a target finds its source by index.
 */
#include "bulletin/template_run.h"

#include <algorithm>
#include <memory>

#include "bulletin/bulletin_grid.h"
#include "bulletin/outputs.h"
#include "platform/clock.h"
#include "platform/open_failure.h"
#include "rank/index_file.h"

namespace brimlow {

namespace {

// The whole source, read through its file's block: false when a read
// fails or it holds more than kMaxTemplateSize bytes, which are not read
// beyond the first one too many.
bool readSource(File& file, std::string& bytes, bool& tooLarge) {
  std::uint64_t length = 0;
  // A length over the limit is refused before anything is read. The loop below counts again, so
  // the limit also holds when the length cannot be told or the file grows meanwhile.
  if (file.length(length) && length > kMaxTemplateSize) {
    tooLarge = true;
    return false;
  }
  bytes.reserve(static_cast<std::size_t>(length));
  char piece[4096];
  for (;;) {
    std::size_t got = 0;
    if (!file.read(piece, sizeof piece, got)) return false;
    // A successful read of no bytes is the end of the file, so an empty source counts as read.
    if (got == 0) return true;
    if (bytes.size() + got > kMaxTemplateSize) {
      tooLarge = true;
      return false;
    }
    bytes.append(piece, got);
  }
}

// When the clock cannot give a local time, the default TemplateTime is returned. The year is kept
// within four digits: 12024 becomes 2024, and a negative year becomes 0.
TemplateTime templateTimeOf(std::int64_t start, Clock& clock) {
  TemplateTime time;
  CivilTime local;
  if (!clock.localTime(start, local)) return time;
  time.year = static_cast<std::uint16_t>(local.year < 0 ? 0 : local.year % 10000);
  time.month = local.month;
  time.day = local.day;
  time.hour = local.hour;
  time.minute = local.minute;
  return time;
}

}  // namespace

void readTemplateSourcesOf(const RunSettings& settings, Host& host, std::int64_t start,
                           RunTemplates& templates) {
  std::vector<std::string> notes;
  for (const OutputLine& line : settings.outputLines) {
    if (line.row != static_cast<std::uint8_t>(OutputKind::Template)) continue;
    // A source that an earlier line names as well is that line's, read once.
    const auto earlier =
        std::find_if(templates.sources.begin(), templates.sources.end(),
                     [&](const TemplateSource& read) { return read.name == line.source; });
    if (earlier != templates.sources.end()) {
      const TemplateSource same = *earlier;
      // A repeated name still gets its own entry, with the same state and failure, so that indexes
      // into the sources stay in step with the TEMPLATE lines.
      templates.sources.push_back(same);
      continue;
    }
    TemplateSource& source = templates.sources.emplace_back();
    source.name = line.source;
    // The art steers what the run writes: read under the rules of a
    // control file.
    const std::unique_ptr<File> file = host.files.openToRead(source.name, Input::Steering);
    if (!file) {
      source.state = TemplateSource::State::NotOpened;
      source.failure = host.files.lastOpenFailure();
      continue;
    }
    std::string bytes;
    const bool read = readSource(*file, bytes, source.tooLarge);
    file->close();
    // The entry keeps its initial state, NotRead, which the target's turn reports.
    if (!read) continue;
    source.state = TemplateSource::State::Read;
    source.parsed = Template::parse(source.name, std::move(bytes), notes);
    templates.records.add(source.parsed);
  }
  if (templates.sources.empty()) return;
  templates.start = templateTimeOf(start, host.clock);
  for (const std::string& note : notes) host.console.write(note + "\r\n");
  if (!notes.empty()) host.console.write("\r\n");
}

std::vector<RankCategory> rankingsNamedBy(const RunTemplates& templates,
                                          const RunSettings& settings) {
  std::vector<RankCategory> rankings;
  for (const RankingFacts& facts : kRankings) {
    const bool column = std::find(settings.columns.begin(), settings.columns.end(),
                                  facts.ranking) != settings.columns.end();
    // A ranking that is already a column is left out, even if a template needs it.
    if (!column && templates.records.needs(facts.ranking)) rankings.push_back(facts.ranking);
  }
  return rankings;
}

// A source named by two lines appears twice, since each line has its own entry.
std::vector<std::string> namesOfSourcesRead(const RunTemplates& templates) {
  std::vector<std::string> names;
  for (const TemplateSource& source : templates.sources) {
    if (source.state == TemplateSource::State::Read) names.push_back(source.name);
  }
  return names;
}

BulletinResult writeTemplateOutput(OutputTurn& turn) {
  Host& host = turn.host;
  RunTemplates& templates = *turn.templates;
  const TemplateSource& source = templates.sources[turn.output().line];
  switch (source.state) {
    case TemplateSource::State::Read:
      break;
    case TemplateSource::State::NotOpened:
      host.output.write("Open error on " + source.name + ".\n");
      noteOpenFailure(host.console, source.name, source.failure);
      return BulletinResult::NotOpened;
    case TemplateSource::State::NotRead:
      host.output.write("Read Error on " + source.name + ".\n");
      if (source.tooLarge) {
        host.console.write("\r\n" + source.name + ": larger than " +
                           std::to_string(kMaxTemplateSize) + " bytes, not read.\r\n");
      }
      return BulletinResult::NotOpened;
  }

  // Every template's places, read at the first target that needs them.
  if (!templates.recordsRead) {
    // This covers the needs of all templates, not just this target's, so later targets skip it. A
    // failure here ends the run before this target is created.
    for (const RankingFacts& facts : kRankings) {
      if (!templates.records.needs(facts.ranking)) continue;
      File* file = turn.index.fileOf(facts.ranking);
      if (file == nullptr ||
          !templates.records.read(facts.ranking, *file, turn.index.format, host.output)) {
        return BulletinResult::RunEnds;
      }
    }
    templates.recordsRead = true;
  }

  nameFile(turn);
  BulletinFile target(turn.storage.bulletinFileName, host);
  target.keepApartFrom(turn.keptApartFrom());
  const TemplateFacts facts{turn.settings.title, templates.start, {}};
  // The rendered pieces go straight to the target, and the renderer's result is handed back to
  // writeWhole.
  return target.writeWhole([&] {
    char buffer[8192];
    return renderTemplate(source.parsed, templates.records, facts, buffer,
                          [&](std::string_view piece) {
                            return target.write(piece.data(), piece.size());
                          });
  });
}

}  // namespace brimlow
