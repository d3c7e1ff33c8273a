// Memory that runs out at any allocation of a run, in turn: the run ends
// with status 1 and the memory message of that moment on standard output
// ("Not enough memory for buffers available." before the banner, "Can't
// allocate enough memory." after it), and nothing else there: no abort, no
// read or write error in its place. The program's operator new is replaced
// here by one that fails at a chosen allocation as the free store does
// when it has nothing left (its handler called, else bad_alloc or null);
// each case runs in a child process, as the handler ends the process. A
// test program of its own, so that no other test runs with the
// replacement.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "app/run.h"
#include "platform/interruption.h"
#include "platform/memory.h"
#include "support/fake_clock.h"
#include "support/fake_host.h"
#include "support/small_boards.h"
#include "support/user_file.h"

namespace {

// Counted only while a run is watched; the allocation numbered gFailAt
// fails (0: none).
bool gCounting = false;
long gAllocations = 0;
long gFailAt = 0;
// Whether the console has shown anything (the banner comes first), and
// the first allocation made after that: 0 while none.
bool gBannerShown = false;
long gFirstAfterBanner = 0;

void* allocate(std::size_t size, bool mayThrow) {
  if (gCounting) {
    ++gAllocations;
    if (gFirstAfterBanner == 0 && gBannerShown) {
      gFirstAfterBanner = gAllocations;
    }
    if (gAllocations == gFailAt) {
      gCounting = false;
      if (const std::new_handler handler = std::get_new_handler()) handler();
      if (mayThrow) throw std::bad_alloc();
      return nullptr;
    }
  }
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p && mayThrow) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size, true); }
void* operator new[](std::size_t size) { return allocate(size, true); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size, false);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size, false);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace brimlow::testing {
namespace {

constexpr const char* kNoBuffers = "Not enough memory for buffers available.\n";
constexpr const char* kNoMemory = "Can't allocate enough memory.\n";

// The program's messages go to the process's standard output, as on the
// hosts, so that one written in place of the memory message shows.
class StandardOutput final : public Output {
 public:
  void write(std::string_view part) override { writeStandardOutput(part); }
};

// The console, which tells once a text of its has been shown: once the
// call that wrote it has returned.
class WatchedConsole final : public Console {
 public:
  void clearScreen() override { console_.clearScreen(); }
  void setTextColour(int colour) override { console_.setTextColour(colour); }
  void write(std::string_view part) override {
    console_.write(part);
    gBannerShown = true;
  }
  void restore() override { console_.restore(); }

 private:
  CollectingConsole console_;
};

// A run over every file it writes: the three index files, both bulletins
// and the web page. Counts its allocations; the one numbered `failAt`
// fails. Its status.
int watchedRun(long failAt) {
  FakeFileSystem files;
  files.addFile("BRIMLOW.CTL", "TITLE Tonight\r\nHTML\r\n");
  files.addFile("USERS.BBS", buildUserFile(sysOpAndThreeRankedUsers()));
  WatchedConsole console;
  StandardOutput output;
  FakeMemory memory;
  FakeClock clock{0};
  Host host{console, output, files, memory, clock};
  gBannerShown = false;
  gAllocations = 0;
  gFirstAfterBanner = 0;
  gFailAt = failAt;
  gCounting = true;
  const int status = runBrimlow({}, host);
  gCounting = false;
  return status;
}

struct Allocations {
  long count = 0;
  long firstAfterBanner = 0;
  int status = 0;  // of the run they were counted in
};

// Counted while the cases are made: a run that fails there makes no case,
// and ARunAllocatesBeforeAndAfterItsBanner says so.
const Allocations& allocationsOfARun() {
  static const Allocations allocations = [] {
    const int status = watchedRun(0);
    return Allocations{gAllocations, gFirstAfterBanner, status};
  }();
  return allocations;
}

std::vector<long> everyAllocation() {
  std::vector<long> numbers;
  if (allocationsOfARun().status != 0) return numbers;
  for (long n = 1; n <= allocationsOfARun().count; ++n) numbers.push_back(n);
  return numbers;
}

TEST(AllocationFailure, ARunAllocatesBeforeAndAfterItsBanner) {
  ASSERT_EQ(allocationsOfARun().status, 0) << "the run without a failure failed";
  EXPECT_GT(allocationsOfARun().firstAfterBanner, 1);
  EXPECT_LT(allocationsOfARun().firstAfterBanner, allocationsOfARun().count);
}

class AllocationFailure : public ::testing::TestWithParam<long> {};

TEST_P(AllocationFailure, EndsTheRunWithTheMemoryMessageAndStatus1) {
  const long failing = GetParam();
  const std::string message =
      failing < allocationsOfARun().firstAfterBanner ? kNoBuffers : kNoMemory;
  EXPECT_EXIT(
      {
        // Standard output joins standard error, which the test sees.
        dup2(2, 1);
        setUpProcess(kNoBuffers);
        watchedRun(failing);
        writeStandardOutput("the run went on after its allocation failed\n");
        std::exit(2);
      },
      ::testing::ExitedWithCode(1), ::testing::StrEq(message));
}

INSTANTIATE_TEST_SUITE_P(EveryAllocation, AllocationFailure,
                         ::testing::ValuesIn(everyAllocation()));
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AllocationFailure);

// The run's reservations from the free store say that the storage cannot
// be had by an empty result, which the run turns into its memory message:
// they never throw, and never call the handler that would end the process
// first.
TEST(HeapMemory, AReservationThatCannotBeHadIsEmpty) {
  const std::new_handler before = std::set_new_handler(nullptr);
  HeapMemory memory;
  gAllocations = 0;
  gFailAt = 1;
  gCounting = true;
  std::unique_ptr<std::byte[]> reserved;
  EXPECT_NO_THROW(reserved = memory.reserve(64));
  gCounting = false;
  std::set_new_handler(before);
  EXPECT_EQ(reserved, nullptr);
  EXPECT_EQ(gAllocations, 1) << "the reservation was one allocation";
  const std::unique_ptr<std::byte[]> had = memory.reserve(64);
  ASSERT_NE(had, nullptr);
  EXPECT_EQ(had[63], std::byte{0}) << "zero-filled";
}

}  // namespace
}  // namespace brimlow::testing
