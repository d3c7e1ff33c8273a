// The web page's pieces take no memory from the heap: the program's
// operator new and delete are replaced here by ones that count, and the
// count must not move while a head, rows and a foot are written. A test
// program of its own, so that no other test runs with the replacement.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "bulletin/html_page.h"
#include "config/run_settings.h"

namespace {

// Only the plain, array and nothrow forms are replaced, all of them, so
// that every allocation through them is freed by the matching replacement;
// the aligned forms keep the runtime's own pair.
long gAllocations = 0;

void* allocate(std::size_t size) {
  ++gAllocations;
  return std::malloc(size == 0 ? 1 : size);
}

void* allocateOrThrow(std::size_t size) {
  void* p = allocate(size);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace brimlow {
namespace {

// Held in a volatile pointer, so that the compiler cannot leave the
// allocation out.
std::string* volatile gText = nullptr;

TEST(HtmlPageMemory, CountingReplacementSeesAnAllocation) {
  const long before = gAllocations;
  gText = new std::string(100, 'x');
  const long after = gAllocations;
  delete gText;
  EXPECT_GT(after, before);
}

TEST(HtmlPageMemory, HeadRowsAndFootAllocateNothing) {
  const ColourEscapes escapes{"\x1b[0;36;40m", "\x1b[1;35;44m", "\x1b[1;-1;40m",
                              "\x1b[0;33;9m"};
  const std::string title(70, '"');
  const std::string name = "\x81<&>\"'\x1b\x94 Name of thirty-five chars!";
  static std::array<char, kHtmlPageHeadMaxSize> head;
  static std::array<char, kHtmlPageRowMaxSize> row;
  static std::array<char, kHtmlPageFootMaxSize> foot;
  std::size_t written = 0;

  const long before = gAllocations;
  written += appendHtmlPageHead(title, escapes, head);
  for (unsigned i = 0; i < 1000; ++i) {
    const auto statistic = static_cast<std::uint16_t>(i * 67);
    const HtmlPageCell user{false, statistic, name};
    const HtmlPageCell exhausted{};
    written += appendHtmlPageRow({user, i % 2 ? user : exhausted, user}, row);
  }
  written += appendHtmlPageFoot(foot);
  const long after = gAllocations;

  EXPECT_EQ(after, before);
  EXPECT_GT(written, 1000u * 100u);
}

}  // namespace
}  // namespace brimlow
