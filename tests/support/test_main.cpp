// The main of every test program: GoogleTest's and GoogleMock's own, after
// the tests that this host cannot run have been left out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>
#include <string_view>

#include "support/host_only.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  std::string_view program = argc > 0 ? argv[0] : "test program";
  const std::size_t slash = program.find_last_of("/\\");
  if (slash != std::string_view::npos) program.remove_prefix(slash + 1);
  brimlow::testing::leaveOutWhatThisHostCannotRun(program, std::cerr);
  return RUN_ALL_TESTS();
}
