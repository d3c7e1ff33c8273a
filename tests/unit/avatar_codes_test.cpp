// The Avatar/0 codes of one line: runs of four or more equal characters
// become ^Y char count, at most 255 to a count, so that a run of any
// length, up to a whole line, is drawn as written and no count wraps.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bulletin/bulletin.h"
#include "config/run_settings.h"
#include "support/printable.h"

namespace brimlow {
namespace {

// What a terminal draws of the codes, and the counts of their repeats.
struct Drawn {
  std::string text;
  std::string counts;  // one byte per repeat
  bool ended = false;  // by CR LF
};

Drawn draw(const std::string& codes) {
  Drawn drawn;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const char c = codes[i];
    if (c == '\x16' && i + 2 < codes.size() && codes[i + 1] == '\x01') {
      i += 2;  // an attribute
    } else if (c == '\x19' && i + 2 < codes.size()) {
      const auto count = static_cast<unsigned char>(codes[i + 2]);
      drawn.text.append(count, codes[i + 1]);
      drawn.counts.push_back(codes[i + 2]);
      i += 2;
    } else if (c == '\r' && i + 2 == codes.size() && codes[i + 1] == '\n') {
      drawn.ended = true;
      break;
    } else {
      drawn.text.push_back(c);
    }
  }
  return drawn;
}

class AvatarRun : public ::testing::TestWithParam<std::size_t> {};

TEST_P(AvatarRun, IsDrawnAsWrittenWithEveryCountBetweenFourAnd255) {
  const std::size_t length = GetParam();
  // The framed line is built in place: GCC 12's optimiser takes a literal
  // put before a temporary string for an overlapping copy.
  std::string framed(length, '\xCD');
  framed.front() = '|';
  framed.back() = '|';
  for (const std::string& text : {std::string(length, '\xCD'), framed}) {
    const std::string codes = avatarLine(text, 0x1E);
    const Drawn drawn = draw(codes);
    EXPECT_EQ(drawn.text, text) << testing::printable(codes);
    EXPECT_TRUE(drawn.ended);
    for (char count : drawn.counts) {
      const auto n = static_cast<unsigned char>(count);
      EXPECT_GE(n, 4u);
      EXPECT_LE(n, 255u);
    }
    EXPECT_EQ(codes.substr(0, 3), "\x16\x01\x1E") << "the attribute first";
  }
}

// A line holds WorkingStorage::kLineSize characters (256), the longest run.
INSTANTIATE_TEST_SUITE_P(Lengths, AvatarRun,
                         ::testing::Values(6, 254, 255, WorkingStorage::kLineSize));

}  // namespace
}  // namespace brimlow
