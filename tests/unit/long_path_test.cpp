// Windows paths in long form: which paths take it and how, as plain text
// on every host.
#include <gtest/gtest.h>

#include <string>

#include "platform/long_path.h"
#include "platform/replacement.h"

namespace brimlow {
namespace {

// A drive path of exactly `length` characters.
std::string drivePath(std::size_t length) {
  std::string path = "C:\\BBS\\";
  path.append(length - path.size() - 4, 'd');
  return path + "\\TOP";
}

// A network path of exactly `length` characters.
std::string networkPath(std::size_t length) {
  std::string path = "\\\\server\\share\\";
  path.append(length - path.size() - 4, 'd');
  return path + "\\TOP";
}

struct FormCase {
  const char* name;
  std::string path;
  std::string longForm;
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

// The last path that stays plain leaves room for a temporary name within
// the plain limit, its NUL included.
const std::size_t kLongestPlain = kLongestPlainPath - kTemporaryNameRoom - 1;

const FormCase kForms[] = {
    {"ShortDrivePath", "C:\\BBS\\BULLET01.ASC", "C:\\BBS\\BULLET01.ASC"},
    {"LongestPlainDrivePath", drivePath(kLongestPlain), drivePath(kLongestPlain)},
    {"DrivePathOneLonger", drivePath(kLongestPlain + 1),
     "\\\\?\\" + drivePath(kLongestPlain + 1)},
    {"DrivePathOf240", drivePath(240), "\\\\?\\" + drivePath(240)},
    {"DrivePathBeyondThePlainLimit", drivePath(300), "\\\\?\\" + drivePath(300)},
    {"LowerCaseDrive", "z:" + drivePath(240).substr(2),
     "\\\\?\\z:" + drivePath(240).substr(2)},
    {"LongestPlainNetworkPath", networkPath(kLongestPlain), networkPath(kLongestPlain)},
    {"LongNetworkPath", networkPath(240),
     "\\\\?\\UNC\\" + networkPath(240).substr(2)},
    {"ADevice", "\\\\.\\" + std::string(240, 'd'), "\\\\.\\" + std::string(240, 'd')},
    {"NoDriveNorServer", std::string(240, 'r'), std::string(240, 'r')},
    {"DriveWithoutItsBackslash", "C:" + std::string(240, 'r'),
     "C:" + std::string(240, 'r')},
};

class LongPathForm : public ::testing::TestWithParam<FormCase> {};

TEST_P(LongPathForm, IsTakenWhereAPathOrItsTemporaryFileWouldNotFit) {
  EXPECT_EQ(longPathForm(GetParam().path), GetParam().longForm);
}

TEST_P(LongPathForm, GivesThePlainPathBack) {
  EXPECT_EQ(plainPathForm(longPathForm(GetParam().path)), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(Paths, LongPathForm, ::testing::ValuesIn(kForms),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(LongPathForm, AlreadyTakenStaysAsItIs) {
  EXPECT_EQ(longPathForm("\\\\?\\" + drivePath(240)), "\\\\?\\" + drivePath(240));
  EXPECT_EQ(longPathForm("\\\\?\\UNC\\" + networkPath(240).substr(2)),
            "\\\\?\\UNC\\" + networkPath(240).substr(2));
}

// A temporary name is never longer than the room it is given.
TEST(LongPathForm, TheRoomHoldsTheLongestTemporaryName) {
  const std::string longest = ".brimlow-" + std::to_string(~std::uint64_t{0}) + "-" +
                              std::string(16, 'f') + ".tmp";
  EXPECT_LE(longest.size(), kTemporaryNameRoom);
}

}  // namespace
}  // namespace brimlow
