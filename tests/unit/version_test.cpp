// The version the program's texts show, written by CMake from project():
// its major and minor numbers only, so that "3.1.2" still shows "3.1".
#include <gtest/gtest.h>

#include <string>

#include "version.h"

namespace brimlow {
namespace {

// The first two numbers of a version such as "3.1" or "3.1.2".
std::string majorAndMinor(const std::string& version) {
  const std::size_t firstDot = version.find('.');
  const std::size_t secondDot = version.find('.', firstDot + 1);
  return version.substr(0, secondDot);
}

TEST(Version, IsTheProjectsMajorAndMinorNumber) {
  const std::string project = BRIMLOW_PROJECT_VERSION;
  ASSERT_NE(project.find('.'), std::string::npos) << project;
  EXPECT_EQ(kVersionText, majorAndMinor(project));
  EXPECT_EQ(kNameAndVersion, "Brimlow " + majorAndMinor(project));
  EXPECT_EQ(std::string(BRIMLOW_NAME_AND_VERSION), kNameAndVersion);
}

TEST(Version, TextIsTwoNumbersAndADot) {
  const std::string text(kVersionText);
  const std::size_t dot = text.find('.');
  ASSERT_NE(dot, std::string::npos) << text;
  EXPECT_GT(dot, 0u) << text;
  EXPECT_LT(dot + 1, text.size()) << text;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == dot) continue;
    EXPECT_TRUE(text[i] >= '0' && text[i] <= '9') << text;
  }
}

}  // namespace
}  // namespace brimlow
