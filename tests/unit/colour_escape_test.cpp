// The four ANSI colour sequences of the coloured bulletin, built from the
// five colour numbers: every PC colour, the background codes, numbers that
// pass through as ANSI codes, and the intensity that the four conversions
// share.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "config/colour_escape.h"
#include "config/run_settings.h"

namespace brimlow {
namespace {

// ESC [ intensity ; foreground ; background m, written out by hand.
std::string sgr(const std::string& intensity, const std::string& foreground,
                const std::string& background) {
  return "\x1b[" + intensity + ";" + foreground + ";" + background + "m";
}

struct PcColourCase {
  const char* name;
  std::uint16_t colour;
  std::string escape;  // as foreground on background 0
};

void PrintTo(const PcColourCase& c, std::ostream* os) { *os << c.name; }

// The sixteen PC colours: blue and red bits exchanged, 8 to 15 bold.
const PcColourCase kPcColours[] = {
    {"Black", 0, sgr("0", "30", "40")},
    {"Blue", 1, sgr("0", "34", "40")},
    {"Green", 2, sgr("0", "32", "40")},
    {"Cyan", 3, sgr("0", "36", "40")},
    {"Red", 4, sgr("0", "31", "40")},
    {"Magenta", 5, sgr("0", "35", "40")},
    {"Brown", 6, sgr("0", "33", "40")},
    {"LightGrey", 7, sgr("0", "37", "40")},
    {"DarkGrey", 8, sgr("1", "30", "40")},
    {"LightBlue", 9, sgr("1", "34", "40")},
    {"LightGreen", 10, sgr("1", "32", "40")},
    {"LightCyan", 11, sgr("1", "36", "40")},
    {"LightRed", 12, sgr("1", "31", "40")},
    {"LightMagenta", 13, sgr("1", "35", "40")},
    {"Yellow", 14, sgr("1", "33", "40")},
    {"White", 15, sgr("1", "37", "40")},
};

class PcColourEscape : public ::testing::TestWithParam<PcColourCase> {};

// Each of the four escapes converts its colour the same way.
TEST_P(PcColourEscape, AsForegroundOfEveryEscape) {
  const PcColourCase& c = GetParam();
  RunSettings settings;
  settings.frameColour = c.colour;
  settings.title1Colour = c.colour;
  settings.title2Colour = c.colour;
  settings.usersColour = c.colour;
  settings.backgroundColour = 0;
  buildColourEscapes(settings);
  EXPECT_EQ(settings.escapes.frame, c.escape) << c.name;
  EXPECT_EQ(settings.escapes.title1, c.escape) << c.name;
  EXPECT_EQ(settings.escapes.title2, c.escape) << c.name;
  EXPECT_EQ(settings.escapes.users, c.escape) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PcColourEscape, ::testing::ValuesIn(kPcColours),
    [](const auto& param) { return std::string(param.param.name); });

struct BackgroundCase {
  const char* name;
  std::uint16_t colour;
  const char* code;
};

void PrintTo(const BackgroundCase& c, std::ostream* os) { *os << c.name; }

// Below 8 the code is 40 plus the mapped colour; from 8 on the number
// itself, written as a signed 16-bit decimal.
const BackgroundCase kBackgrounds[] = {
    {"Black", 0, "40"},         {"Blue", 1, "44"},
    {"Green", 2, "42"},         {"Cyan", 3, "46"},
    {"Red", 4, "41"},           {"Magenta", 5, "45"},
    {"Brown", 6, "43"},         {"LightGrey", 7, "47"},
    {"DarkGreyUnchanged", 8, "8"}, {"LightBlueUnchanged", 9, "9"},
    {"WhiteUnchanged", 15, "15"},  {"Sixteen", 16, "16"},
    {"AnsiBlueGiven", 44, "44"},   {"AnsiWhiteGiven", 47, "47"},
    {"LargestPositive", 32767, "32767"},
    {"WrittenNegative", 32768, "-32768"},
    {"MinusOne", 65535, "-1"},
};

class BackgroundCode : public ::testing::TestWithParam<BackgroundCase> {};

TEST_P(BackgroundCode, EndsAllFourEscapes) {
  const BackgroundCase& c = GetParam();
  RunSettings settings;  // frame 3, title-1 7, title-2 7, users 6
  settings.backgroundColour = c.colour;
  buildColourEscapes(settings);
  EXPECT_EQ(settings.escapes.frame, sgr("0", "36", c.code)) << c.name;
  EXPECT_EQ(settings.escapes.title1, sgr("0", "37", c.code)) << c.name;
  EXPECT_EQ(settings.escapes.title2, sgr("0", "37", c.code)) << c.name;
  EXPECT_EQ(settings.escapes.users, sgr("0", "33", c.code)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BackgroundCode, ::testing::ValuesIn(kBackgrounds),
    [](const auto& param) { return std::string(param.param.name); });

struct ColourSet {
  const char* name;
  std::uint16_t frame;
  std::uint16_t title1;
  std::uint16_t title2;
  std::uint16_t users;
  std::uint16_t background;
  std::string frameEscape;
  std::string title1Escape;
  std::string title2Escape;
  std::string usersEscape;
};

void PrintTo(const ColourSet& c, std::ostream* os) { *os << c.name; }

const ColourSet kColourSets[] = {
    {"Defaults", 3, 7, 7, 6, 0, sgr("0", "36", "40"), sgr("0", "37", "40"),
     sgr("0", "37", "40"), sgr("0", "33", "40")},
    {"KeywordsWithoutValues", 3, 15, 15, 14, 0, sgr("0", "36", "40"),
     sgr("1", "37", "40"), sgr("1", "37", "40"), sgr("1", "33", "40")},
    // The intensity starts at 1, so an ANSI code as frame colour is bold.
    {"FrameAnsiCodeKeepsStartingIntensity", 35, 7, 7, 6, 0,
     sgr("1", "35", "40"), sgr("0", "37", "40"), sgr("0", "37", "40"),
     sgr("0", "33", "40")},
    {"AnsiCodeAfterNormalFrame", 3, 36, 7, 6, 0, sgr("0", "36", "40"),
     sgr("0", "36", "40"), sgr("0", "37", "40"), sgr("0", "33", "40")},
    {"AnsiCodeAfterBrightFrame", 11, 36, 7, 6, 0, sgr("1", "36", "40"),
     sgr("1", "36", "40"), sgr("0", "37", "40"), sgr("0", "33", "40")},
    // Each ANSI code takes the intensity the colour before it left.
    {"IntensityCarriedDownTheOrder", 12, 40, 2, 99, 0, sgr("1", "31", "40"),
     sgr("1", "40", "40"), sgr("0", "32", "40"), sgr("0", "99", "40")},
    {"AllAnsiCodesStayBold", 16, 31, 32, 33, 1, sgr("1", "16", "44"),
     sgr("1", "31", "44"), sgr("1", "32", "44"), sgr("1", "33", "44")},
    {"DarkGreyFrame", 8, 7, 7, 6, 0, sgr("1", "30", "40"),
     sgr("0", "37", "40"), sgr("0", "37", "40"), sgr("0", "33", "40")},
    {"FrameMinusOne", 65535, 7, 7, 6, 0, sgr("1", "-1", "40"),
     sgr("0", "37", "40"), sgr("0", "37", "40"), sgr("0", "33", "40")},
    {"BrightOnBlue", 14, 9, 10, 13, 1, sgr("1", "33", "44"),
     sgr("1", "34", "44"), sgr("1", "32", "44"), sgr("1", "35", "44")},
};

class ColourEscapeSet : public ::testing::TestWithParam<ColourSet> {};

TEST_P(ColourEscapeSet, GivesTheFourEscapes) {
  const ColourSet& c = GetParam();
  RunSettings settings;
  settings.frameColour = c.frame;
  settings.title1Colour = c.title1;
  settings.title2Colour = c.title2;
  settings.usersColour = c.users;
  settings.backgroundColour = c.background;
  buildColourEscapes(settings);
  EXPECT_EQ(settings.escapes.frame, c.frameEscape) << c.name;
  EXPECT_EQ(settings.escapes.title1, c.title1Escape) << c.name;
  EXPECT_EQ(settings.escapes.title2, c.title2Escape) << c.name;
  EXPECT_EQ(settings.escapes.users, c.usersEscape) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ColourEscapeSet, ::testing::ValuesIn(kColourSets),
    [](const auto& param) { return std::string(param.param.name); });

// The widest numbers are -32768 in both places: 18 characters, the whole
// escape kept.
TEST(ColourEscapeBuild, LongestEscapeIsEighteenCharacters) {
  RunSettings settings;
  settings.frameColour = 32768;
  settings.title1Colour = 32768;
  settings.title2Colour = 32768;
  settings.usersColour = 32768;
  settings.backgroundColour = 32768;
  buildColourEscapes(settings);
  const std::string longest = "\x1b[1;-32768;-32768m";
  ASSERT_EQ(longest.size(), 18u);
  EXPECT_EQ(settings.escapes.frame, longest);
  EXPECT_EQ(settings.escapes.title1, longest);
  EXPECT_EQ(settings.escapes.title2, longest);
  EXPECT_EQ(settings.escapes.users, longest);
}

// Building twice from the same colours gives the same escapes: the shared
// intensity starts afresh at 1 each time.
TEST(ColourEscapeBuild, IntensityStartsAfreshOnEachBuild) {
  RunSettings settings;
  settings.frameColour = 3;
  buildColourEscapes(settings);
  settings.frameColour = 35;
  buildColourEscapes(settings);
  EXPECT_EQ(settings.escapes.frame, sgr("1", "35", "40"));
}

}  // namespace
}  // namespace brimlow
