// The filter arithmetic that leaves out the tests a host cannot run.
#include <gtest/gtest.h>

#include "support/host_only.h"

namespace brimlow::testing {
namespace {

struct PatternCase {
  const char* name;
  const char* pattern;
  const char* test;
  bool matches;
};

// GoogleTest finds this by the type's namespace and prints the name for a failing case instead of
// the struct's raw bytes.
void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }

// The names become parts of test names, so they must be unique and made of letters, digits or
// underscores. In StarRetriesLaterPlaces the first "Test" stands at offset 6 and leaves four
// characters over; the match succeeds only when the star is stretched to offset 10.
const PatternCase kPatterns[] = {
    {"Exact", "Suite.Test", "Suite.Test", true},
    {"ExactIsWhole", "Suite.Test", "Suite.Tests", false},
    {"ExactIsWholeAtTheStart", "Suite.Test", "MySuite.Test", false},
    {"StarMatchesNothing", "Suite.Test*", "Suite.Test", true},
    {"StarAtTheEnd", "Suite.*", "Suite.Anything", true},
    {"StarAtTheStart", "*/Suite.Test/*", "Runs/Suite.Test/Usage", true},
    {"StarsNeedTheirSlashes", "*/Suite.Test/*", "Suite.Test", false},
    {"StarRetriesLaterPlaces", "*Test", "Suite.TestTest", true},
    {"StarRetriesAndFails", "*Test", "Suite.TestTesx", false},
    {"QuestionMarkIsOneCharacter", "Suite.Tes?", "Suite.Test", true},
    {"QuestionMarkNeedsACharacter", "Suite.Test?", "Suite.Test", false},
    {"OnlyAStar", "*", "", true},
    {"EmptyMatchesEmptyOnly", "", "Suite.Test", false},
    {"DotIsNoWildcard", "Suite.Test", "SuiteXTest", false},
};

class TestPattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(TestPattern, MatchesLikeGoogleTest) {
  const PatternCase& c = GetParam();
  EXPECT_EQ(matchesTestPattern(c.pattern, c.test), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, TestPattern, ::testing::ValuesIn(kPatterns),
    [](const auto& param) { return std::string(param.param.name); });

struct FilterCase {
  const char* name;
  const char* filter;
  const char* leftOut;
  const char* result;
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

// The first "-" opens the negative part and later patterns join it with ":", so "X.*-B.*" and
// "A.*" give "X.*-B.*:A.*". An empty positive part is written out as "*", as in "-B.*". With
// nothing to leave out, no "-" is added.
const FilterCase kFilters[] = {
    {"EveryTest", "*", "A.*", "*-A.*"},
    {"EmptyFilter", "", "A.*", "*-A.*"},
    {"SeveralLeftOut", "*", "A.*:B.b", "*-A.*:B.b"},
    {"ChosenTests", "X.*:Y.y", "A.*", "X.*:Y.y-A.*"},
    {"NegativeKept", "X.*-B.*", "A.*", "X.*-B.*:A.*"},
    {"OnlyNegative", "-B.*", "A.*", "*-B.*:A.*"},
    {"NothingLeftOut", "X.*-B.*", "", "X.*-B.*"},
    {"NothingAtAll", "*", "", "*"},
};

class TestFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(TestFilter, AddsToTheNegativePart) {
  const FilterCase& c = GetParam();
  EXPECT_EQ(filterLeavingOut(c.filter, c.leftOut), c.result);
}

// Each row becomes a test of its own, named by its first field, so a failure points to the row.
INSTANTIATE_TEST_SUITE_P(
    Filters, TestFilter, ::testing::ValuesIn(kFilters),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace brimlow::testing
