// Letter case and white space of 8-bit text: the 26 ASCII letters and the C
// locale's six blanks, nothing else.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

#include "platform/ascii.h"

namespace brimlow {
namespace {

constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

TEST(UpperAscii, RaisesEachLowerCaseLetter) {
  for (std::size_t i = 0; i < kLower.size(); ++i) {
    EXPECT_EQ(upperAscii(kLower[i]), kUpper[i]) << "letter " << kLower[i];
  }
  EXPECT_EQ(upperAscii(std::string(kLower)), kUpper);
}

TEST(UpperAscii, LeavesEveryOtherByte) {
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    if (kLower.find(c) != std::string_view::npos) continue;
    EXPECT_EQ(upperAscii(c), c) << "byte " << byte;
  }
  // The neighbours of the two alphabets, and code page 437 letters.
  EXPECT_EQ(upperAscii(std::string("`{@[\x81\x9A\xE1")), "`{@[\x81\x9A\xE1");
}

// The program never sets a locale: its white space is the C locale's, byte
// for byte, code page 437's bytes above 127 none of it.
TEST(AsciiSpace, IsTheWhiteSpaceOfTheCLocale) {
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(isAsciiSpace(static_cast<char>(byte)), std::isspace(byte) != 0)
        << "byte " << byte;
  }
}

struct FoldingCase {
  const char* name;
  std::string_view a;
  std::string_view b;
  bool equal;
};

void PrintTo(const FoldingCase& c, std::ostream* os) { *os << c.name; }

const FoldingCase kFoldings[] = {
    {"WholeAlphabet", kLower, kUpper, true},
    {"FirstLetter", "a.ctl", "A.CTL", true},
    {"LastLetter", "z.ctl", "Z.CTL", true},
    {"MixedCase", "BrImLoW.cTl", "bRiMlOw.CtL", true},
    {"Empty", "", "", true},
    {"OtherLetter", "y", "Z", false},
    {"LengthDiffers", "users.bbs", "USERS.BBSX", false},
    {"BacktickIsNoLetter", "`", "@", false},
    {"BraceIsNoLetter", "{", "[", false},
    {"CodePage437HasNoCase", "\x81", "\x9A", false},
};

class EqualsFoldingAscii : public ::testing::TestWithParam<FoldingCase> {};

TEST_P(EqualsFoldingAscii, ComparesWithLettersFolded) {
  const FoldingCase& c = GetParam();
  EXPECT_EQ(equalsFoldingAscii(c.a, c.b), c.equal);
  EXPECT_EQ(equalsFoldingAscii(c.b, c.a), c.equal);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EqualsFoldingAscii, ::testing::ValuesIn(kFoldings),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace brimlow
