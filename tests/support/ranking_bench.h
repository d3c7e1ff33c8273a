// The fake host with one run's settings and storage, and the verbs of the
// ranking tests: rank, and look at the index files the ranking left.
#ifndef BRIMLOW_TESTS_SUPPORT_RANKING_BENCH_H
#define BRIMLOW_TESTS_SUPPORT_RANKING_BENCH_H

#include <cstdio>
#include <string>

#include "config/run_settings.h"
#include "platform/host.h"
#include "rank/ranking.h"
#include "support/fake_clock.h"
#include "support/fake_host.h"

namespace brimlow::testing {

struct RankingBench {
  RankingBench() { nameUserFile(settings.userFilePath); }

  // The user file the settings and the storage name.
  void nameUserFile(const std::string& dosName) {
    settings.userFilePath = dosName;
    std::snprintf(storage.userFileName, sizeof storage.userFileName, "%s",
                  dosName.c_str());
  }
  bool rank() { return runRanking(ranking, settings, host, storage); }
  std::string index(const std::string& name) const { return files.text(name); }

  FakeFileSystem files;
  CollectingConsole console;
  CollectingOutput output;
  FakeMemory memory;
  FakeClock clock{0};
  Host host{console, output, files, memory, clock};
  RunSettings settings;
  WorkingStorage storage{};
  Ranking ranking;
};

}  // namespace brimlow::testing

#endif  // BRIMLOW_TESTS_SUPPORT_RANKING_BENCH_H
