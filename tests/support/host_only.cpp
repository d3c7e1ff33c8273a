/*
 * Keeps a process-wide list of host requirements and narrows GoogleTest's filter by those whose
 * condition is false. HostRequirement constructors fill the list; leaveOutWhatThisHostCannotRun
 * then calls the conditions, adds the failing patterns to the filter's negative part and logs the
 * tests this removes. GoogleTest matches against the new filter itself, while the log relies on
 * the matcher here, so both must read patterns alike.
 */
#include "support/host_only.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "support/scratch_directory.h"

namespace brimlow::testing {

namespace {

struct Requirement {
  const char* pattern;
  HostCondition condition;
  const char* reason;
};

// Filled while the test program's statics are constructed, in whatever
// order their files come; so it is made on first use.
std::vector<Requirement>& requirements() {
  static std::vector<Requirement> all;
  return all;
}

// The parts are views into the caller's text, which must outlive them. Empty parts are dropped:
// "A::B" gives "A" and "B", and an empty text gives no patterns, so it matches no name.
std::vector<std::string_view> splitPatterns(std::string_view patterns) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = patterns.find(':', start);
    const std::string_view part = patterns.substr(
        start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!part.empty()) parts.push_back(part);
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool matchesAny(const std::vector<std::string_view>& patterns,
                std::string_view name) {
  for (std::string_view pattern : patterns) {
    if (matchesTestPattern(pattern, name)) return true;
  }
  return false;
}

std::string currentFilter() {
#ifdef GTEST_FLAG_GET
  return GTEST_FLAG_GET(filter);
#else
  return ::testing::GTEST_FLAG(filter);
#endif
}

void setFilter(const std::string& filter) {
#ifdef GTEST_FLAG_SET
  GTEST_FLAG_SET(filter, filter);
#else
  ::testing::GTEST_FLAG(filter) = filter;
#endif
}

// A filter is "positive[-negative]", each part a list of patterns; an
// empty positive part selects every test.
struct FilterParts {
  std::string positive;
  std::string negative;
};

// The first '-' divides the filter. "A.*-A.b" gives "A.*" and "A.b"; "-A.b" gives "*" and "A.b";
// without a dash the negative part is empty.
FilterParts splitFilter(std::string_view filter) {
  const std::size_t dash = filter.find('-');
  const std::string_view positive = filter.substr(0, dash);
  const std::string_view negative =
      dash == std::string_view::npos ? std::string_view() : filter.substr(dash + 1);
  return {std::string(positive.empty() ? std::string_view("*") : positive),
          std::string(negative)};
}

}  // namespace

// Joins with ':' only when both sides have text: "A.*-A.b" with "C.*" becomes "A.*-A.b:C.*", and
// an empty filter becomes "*-C.*".
std::string filterLeavingOut(std::string_view filter, std::string_view patterns) {
  FilterParts parts = splitFilter(filter);
  if (!parts.negative.empty() && !patterns.empty()) parts.negative += ':';
  parts.negative += patterns;
  if (parts.negative.empty()) return parts.positive;
  return parts.positive + "-" + parts.negative;
}

HostRequirement::HostRequirement(const char* pattern, HostCondition condition,
                                 const char* reason) {
  requirements().push_back({pattern, condition, reason});
}

bool matchesTestPattern(std::string_view pattern, std::string_view name) {
  // Greedy matching with one point to go back to: the text after the last
  // '*' seen is tried at each later place in the name in turn.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last '*' takes in one more character. For "*ab" against "aab", the 'b'
      // fails at the second 'a', so matching restarts there and succeeds.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern text left over means no match: "ab" against "a" ends with p at 1 of 2.
  return p == pattern.size();
}

void leaveOutWhatThisHostCannotRun(std::string_view program, std::ostream& log) {
  std::vector<const Requirement*> unmet;
  for (const Requirement& requirement : requirements()) {
    if (!requirement.condition()) unmet.push_back(&requirement);
  }
  if (unmet.empty()) return;

  const std::string filter = currentFilter();
  // Split from the filter as it was before setFilter, so the log can tell which tests would have
  // run. The lists below hold views into parts.
  const FilterParts parts = splitFilter(filter);
  const std::vector<std::string_view> selected = splitPatterns(parts.positive);
  const std::vector<std::string_view> excluded = splitPatterns(parts.negative);

  std::string leftOut;
  for (const Requirement* requirement : unmet) {
    if (!leftOut.empty()) leftOut += ':';
    leftOut += requirement->pattern;
  }
  setFilter(filterLeavingOut(filter, leftOut));

  const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
  bool heading = false;
  for (int s = 0; s < tests.total_test_suite_count(); ++s) {
    const ::testing::TestSuite& suite = *tests.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const std::string name = std::string(suite.name()) + "." +
                               suite.GetTestInfo(t)->name();
      // A test that the given filter already dropped isn't reported as left out.
      if (!matchesAny(selected, name) || matchesAny(excluded, name)) continue;
      std::string reasons;
      for (const Requirement* requirement : unmet) {
        if (!matchesAny(splitPatterns(requirement->pattern), name)) continue;
        if (!reasons.empty()) reasons += "; ";
        reasons += requirement->reason;
      }
      if (reasons.empty()) continue;
      // The heading waits for the first test to report, so unmet requirements that remove nothing
      // write nothing.
      if (!heading) {
        log << program << ": tests left out on this host:\n";
        heading = true;
      }
      log << "  " << name << ": " << reasons << "\n";
    }
  }
}

bool hostHasDevFull() {
  std::error_code error;
  // With the error code argument, a missing path yields false instead of an exception.
  return std::filesystem::is_character_file("/dev/full", error);
}

bool hostMakesSymbolicLinks() {
  const ScratchDirectory scratch;
  // The temporary stream closes at the end of this statement, so the target exists before the link
  // is tried.
  std::ofstream(scratch.path() / "target") << "target";
  return makeSymbolicLink(scratch.path() / "target", scratch.path() / "link");
}

}  // namespace brimlow::testing
