// Makes a history file (BRIMLOW.HIS) for the tests and the benchmark, in
// the program's own format, from snapshots of user files.
//
//   brimlow_make_history [--records 158|1016] OUTPUT DATE USERFILE...
//
// writes one snapshot per DATE USERFILE pair, oldest first: the whole
// records of USERFILE, dated DATE. A date is seconds since 1970-01-01
// 00:00 UTC (a sign allowed) or YYYY-MM-DDTHH:MM:SSZ (UTC). The records
// are 158 bytes unless --records says 1016.
//
//   brimlow_make_history --nightly NIGHTS [--records 158|1016]
//       [--changed PER-MILLE] [--new COUNT] [--seed SEED] OUTPUT DATE USERFILE
//
// writes NIGHTS nightly snapshots, the newest dated DATE and each one a
// day (86400 seconds) before the next, as if USERFILE were read the night
// after the newest: on each night before, PER-MILLE users in a thousand
// (default 10, that is 1%) chosen at random had made fewer calls, moved
// fewer kilobytes and files and posted fewer messages (never below 0), and
// the last COUNT records (default 0) were not there yet. The choices come
// from std::mt19937 seeded with SEED (default 20270104) through integer
// arithmetic only, so every host writes the same file.
//
// Exit status 0 when the file is written, 1 on any error (its message on
// standard error), 2 for a wrong command line.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "history_builder.h"
#include "rank/history_key.h"
#include "rank/period.h"

namespace {

using brimlow::HistoryBuilder;
using brimlow::SnapshotRecord;
using brimlow::Statistics;

constexpr char kUsage[] =
    "usage: brimlow_make_history [--records 158|1016] OUTPUT DATE USERFILE...\n"
    "       brimlow_make_history --nightly NIGHTS [--records 158|1016]\n"
    "           [--changed PER-MILLE] [--new COUNT] [--seed SEED] OUTPUT DATE USERFILE\n";

int usage(const char* problem) {
  std::fprintf(stderr, "brimlow_make_history: %s\n%s", problem, kUsage);
  return 2;
}

bool parseNumber(std::string_view text, std::int64_t& value) {
  if (text.empty()) return false;
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const long long parsed = std::strtoll(copy.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  value = parsed;
  return true;
}

// Seconds since the epoch, or YYYY-MM-DDTHH:MM:SSZ.
bool parseDate(std::string_view text, std::int64_t& date) {
  if (parseNumber(text, date)) return true;
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
      text[13] != ':' || text[16] != ':' || text[19] != 'Z') {
    return false;
  }
  std::int64_t year = 0;
  std::int64_t month = 0;
  std::int64_t day = 0;
  std::int64_t hour = 0;
  std::int64_t minute = 0;
  std::int64_t second = 0;
  if (!parseNumber(text.substr(0, 4), year) || !parseNumber(text.substr(5, 2), month) ||
      !parseNumber(text.substr(8, 2), day) || !parseNumber(text.substr(11, 2), hour) ||
      !parseNumber(text.substr(14, 2), minute) || !parseNumber(text.substr(17, 2), second) ||
      !brimlow::isValidDate(static_cast<std::int32_t>(year), static_cast<unsigned>(month),
                            static_cast<unsigned>(day)) ||
      hour > 23 || minute > 59 || second > 59 || hour < 0 || minute < 0 || second < 0) {
    return false;
  }
  date = brimlow::daysFromCivil(static_cast<std::int32_t>(year),
                                static_cast<unsigned>(month), static_cast<unsigned>(day)) *
             86400 +
         hour * 3600 + minute * 60 + second;
  return true;
}

bool readRecords(const char* name, std::size_t recordSize,
                 std::vector<SnapshotRecord>& records) {
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "brimlow_make_history: cannot open %s\n", name);
    return false;
  }
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  if (in.bad()) {
    std::fprintf(stderr, "brimlow_make_history: cannot read %s\n", name);
    return false;
  }
  const std::size_t count = bytes.size() / recordSize;
  if (count > brimlow::kMaxSnapshotRecords) {
    std::fprintf(stderr, "brimlow_make_history: %s holds more than 65535 records\n", name);
    return false;
  }
  records.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* record = bytes.data() + i * recordSize;
    records[i] = {brimlow::historyKeyOf(record, recordSize),
                  brimlow::statisticsOf(record, recordSize)};
  }
  return true;
}

bool writeFile(const char* name, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "brimlow_make_history: cannot write %s\n", name);
    return false;
  }
  return true;
}

class Dice {
 public:
  explicit Dice(std::uint32_t seed) : engine_(seed) {}
  // A number from `low` to `high`, both included.
  std::uint32_t between(std::uint32_t low, std::uint32_t high) {
    return low + static_cast<std::uint32_t>(engine_() % (high - low + 1));
  }

 private:
  std::mt19937 engine_;
};

// What one night changed: the statistics it added to some records, and the
// records it appended.
struct Night {
  std::vector<std::pair<std::uint32_t, Statistics>> added;
  std::vector<SnapshotRecord> appended;
};

// How much a user who called on a night added to each statistic.
Statistics nightsWork(Dice& dice) {
  return {dice.between(1, 3),                         // calls
          dice.between(0, 1) * dice.between(1, 2500),  // kilobytes down
          dice.between(0, 3) == 0 ? dice.between(1, 800) : 0,  // kilobytes up
          dice.between(0, 2) == 0 ? dice.between(1, 6) : 0,    // messages
          dice.between(0, 12),                        // files down
          dice.between(0, 5) == 0 ? dice.between(1, 3) : 0};   // files up
}

int makeNightly(std::size_t recordSize, std::int64_t nights, std::int64_t perMille,
                std::int64_t appendedPerNight, std::uint32_t seed, const char* output,
                std::int64_t newest, const char* userFile) {
  std::vector<SnapshotRecord> state;
  if (!readRecords(userFile, recordSize, state)) return 1;
  // Backwards from the user file's night: each night's work taken away.
  Dice dice(seed);
  std::vector<Night> history(static_cast<std::size_t>(nights));
  for (Night& night : history) {
    const std::size_t drop =
        std::min<std::size_t>(state.size(), static_cast<std::size_t>(appendedPerNight));
    night.appended.assign(state.end() - static_cast<std::ptrdiff_t>(drop), state.end());
    state.resize(state.size() - drop);
    if (state.empty()) continue;
    const auto users = static_cast<std::uint32_t>(state.size());
    const std::uint32_t changed = static_cast<std::uint32_t>(
        (static_cast<std::uint64_t>(users) * static_cast<std::uint64_t>(perMille) + 999) / 1000);
    for (std::uint32_t c = 0; c < changed; ++c) {
      const std::uint32_t who = dice.between(0, users - 1);
      const Statistics work = nightsWork(dice);
      Statistics taken{};
      Statistics& values = state[who].statistics;
      for (std::size_t i = 0; i < values.size(); ++i) {
        taken[i] = std::min(values[i], work[i]);
        values[i] -= taken[i];
      }
      night.added.emplace_back(who, taken);
    }
  }
  // Forwards again: the oldest snapshot first, each night's work put back.
  HistoryBuilder builder(recordSize);
  for (std::size_t k = history.size(); k-- > 0;) {
    builder.add(newest - static_cast<std::int64_t>(k) * 86400, state);
    if (k == 0) break;
    // history[k] took the night's work away from the next newer snapshot
    // to make this one.
    const Night& night = history[k];
    for (auto it = night.added.rbegin(); it != night.added.rend(); ++it) {
      for (std::size_t i = 0; i < it->second.size(); ++i) {
        state[it->first].statistics[i] += it->second[i];
      }
    }
    state.insert(state.end(), night.appended.begin(), night.appended.end());
  }
  return writeFile(output, builder.bytes()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  std::size_t recordSize = brimlow::kShortRecordSize;
  std::int64_t nights = 0;
  std::int64_t perMille = 10;
  std::int64_t appended = 0;
  std::int64_t seed = 20270104;
  std::size_t i = 0;
  for (; i < args.size() && args[i].starts_with("--"); i += 2) {
    if (i + 1 >= args.size()) return usage("an option without its value");
    std::int64_t value = 0;
    if (!parseNumber(args[i + 1], value)) return usage("an option's value is not a number");
    if (args[i] == "--records" && (value == 158 || value == 1016)) {
      recordSize = static_cast<std::size_t>(value);
    } else if (args[i] == "--nightly" && value >= 1 && value <= 100000) {
      nights = value;
    } else if (args[i] == "--changed" && value >= 0 && value <= 1000) {
      perMille = value;
    } else if (args[i] == "--new" && value >= 0 && value <= 65535) {
      appended = value;
    } else if (args[i] == "--seed" && value >= 0 && value <= 0xFFFFFFFFll) {
      seed = value;
    } else {
      return usage("an unknown option or a value out of its range");
    }
  }
  const std::vector<std::string_view> rest(args.begin() + static_cast<std::ptrdiff_t>(i),
                                           args.end());
  if (rest.size() < 3 || (rest.size() - 1) % 2 != 0 || (nights != 0 && rest.size() != 3)) {
    return usage("OUTPUT and DATE USERFILE pairs are needed");
  }
  const char* output = argv[1 + i];
  if (nights != 0) {
    std::int64_t newest = 0;
    if (!parseDate(rest[1], newest)) return usage("a date that cannot be read");
    return makeNightly(recordSize, nights, perMille, appended,
                       static_cast<std::uint32_t>(seed), output, newest, argv[3 + i]);
  }
  HistoryBuilder builder(recordSize);
  for (std::size_t k = 1; k < rest.size(); k += 2) {
    std::int64_t date = 0;
    if (!parseDate(rest[k], date)) return usage("a date that cannot be read");
    std::vector<SnapshotRecord> records;
    if (!readRecords(argv[1 + i + k + 1], recordSize, records)) return 1;
    builder.add(date, records);
  }
  return writeFile(output, builder.bytes()) ? 0 : 1;
}
