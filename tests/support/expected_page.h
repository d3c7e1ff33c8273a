// The web page that a run is expected to write: the page's head, one row
// per bulletin row from the ranked users the test expects, and its foot.
//
// The text of each piece is pinned byte for byte by the page builder's own
// tests (tests/unit/html_page_test.cpp); what a run's test checks with this
// is that the run writes those pieces, in that order, from the rankings it
// made, and nothing else.
#ifndef BRIMLOW_TESTS_SUPPORT_EXPECTED_PAGE_H
#define BRIMLOW_TESTS_SUPPORT_EXPECTED_PAGE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/run_settings.h"

namespace brimlow::testing {

// A ranked user as a column shows it: the statistic and the name as its
// record holds it (code page 437, the characters its length gives).
struct PageEntry {
  std::uint32_t statistic;
  std::string name;
};

struct ExpectedPage {
  std::string title;
  ColourEscapes escapes;  // the defaults' when left empty
  std::size_t rows = 20;
  std::vector<PageEntry> callers;
  std::vector<PageEntry> downloaders;
  std::vector<PageEntry> uploaders;
};

std::string expectedPage(const ExpectedPage& page);

}  // namespace brimlow::testing

#endif
