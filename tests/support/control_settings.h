// The settings a control file gives, read as a run reads it.
#ifndef BRIMLOW_TESTS_SUPPORT_CONTROL_SETTINGS_H
#define BRIMLOW_TESTS_SUPPORT_CONTROL_SETTINGS_H

#include <gtest/gtest.h>

#include <string>

#include "config/control_file.h"
#include "config/run_settings.h"
#include "support/fake_host.h"

namespace brimlow::testing {

// Reads `text` as BRIMLOW.CTL into default settings and derives the masks,
// as a run does. The read must succeed without a message and close the
// file; `name` tells the case in a failure.
inline RunSettings settingsFrom(const std::string& text, const std::string& name) {
  FakeFileSystem files;
  files.addFile("BRIMLOW.CTL", text);
  CollectingOutput output;
  CollectingConsole console;
  RunSettings settings;
  char line[80];
  EXPECT_TRUE(readControlFile(settings, files, output, console, line)) << name;
  EXPECT_EQ(output.text, "") << name;
  EXPECT_EQ(files.openHandles(), 0) << name << ": the file is closed";
  deriveFlagMasks(settings);
  return settings;
}

}  // namespace brimlow::testing

#endif
