// What a run does with the history, alone, for the benchmark of the
// history on the largest board of 1016-byte records:
//
//   brimlow_bench_history none|history|week USERS.BBS BRIMLOW.HIS NEW.HIS
//
// reads the user file three times in blocks of 64 KiB, as the three
// rankings do, decoding every record; with "history" it also reads the
// history before and writes it with the run's snapshot into NEW.HIS after
// (a run with HISTORY alone), with "week" it also ranks the week's growth
// (PERIOD WEEK): every record's statistics are those of applyGrowth. The
// history is reached through the host's file layer and clock, as in the
// program. On standard output: the snapshots read, and the users with a
// week's calls and the most calls of one user. Exit status 1 when a file
// cannot be read or written.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "rank/history.h"
#include "rank/user_record.h"

namespace {

using namespace brimlow;

int failed(const char* what, const char* name) {
  std::fprintf(stderr, "brimlow_bench_history: %s %s\n", what, name);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: brimlow_bench_history none|history|week USERS.BBS "
                 "BRIMLOW.HIS NEW.HIS\n");
    return 2;
  }
  const std::string_view mode = argv[1];
  const bool withHistory = mode != "none";
  const bool withPeriod = mode == "week";
  const std::unique_ptr<FileSystem> files = makeHostFileSystem();
  const std::unique_ptr<Clock> clock = makeHostClock();

  HistoryPlan plan;
  plan.recordSize = kLongRecordSize;
  plan.now = clock->now();
  plan.ranksPeriod = withPeriod;
  if (withPeriod && !periodStart({Period::Kind::Week, 0}, plan.now, *clock, plan.start)) {
    return failed("no local time for", "the week");
  }
  History history(plan);
  std::unique_ptr<File> old;
  if (withHistory) {
    old = files->openReadOnly(argv[3]);
    if (!old) return failed("cannot open", argv[3]);
    if (!history.read(*old)) {
      std::fprintf(stderr, "brimlow_bench_history: %s: %s\n", argv[3],
                   describeHistoryFailure(history.failure(), plan.recordSize).c_str());
      return 1;
    }
  }

  const std::unique_ptr<File> users = files->openReadOnly(argv[2]);
  std::uint64_t length = 0;
  if (!users || !users->length(length)) return failed("cannot open", argv[2]);
  const auto records = static_cast<std::uint32_t>(length / kLongRecordSize);
  if (withHistory) history.beginToday(records);
  std::uint8_t record[kLongRecordSize];
  std::uint32_t withCalls = 0;
  std::uint32_t mostCalls = 0;
  for (int pass = 0; pass < 3; ++pass) {
    if (!users->seek(0)) return failed("cannot read", argv[2]);
    for (std::uint32_t i = 0; i < records; ++i) {
      std::size_t got = 0;
      if (!users->read(record, sizeof record, got) || got != sizeof record) {
        return failed("cannot read", argv[2]);
      }
      if (pass == 0 && withHistory) history.takeTodaysRecord(record);
      UserRecord user = decodeUserRecord(record, kRa2Layout);
      history.applyGrowth(i, user);
      if (pass == 0 && user.calls != 0) ++withCalls;
      if (user.calls > mostCalls) mostCalls = user.calls;
    }
  }

  if (withHistory) {
    CreateFailure failure{};
    const std::unique_ptr<File> out = files->createForWriting(argv[4], failure);
    if (!out) return failed("cannot open", argv[4]);
    if (history.write(old.get(), *out) != History::WriteOutcome::Written || !out->close()) {
      return failed("cannot write", argv[4]);
    }
  }
  std::printf("snapshots %zu\nwith-calls %u\nmost-calls %u\n", history.snapshotCount(),
              withCalls, mostCalls);
  return 0;
}
