// Writes the seed corpora of the two fuzzers: control files like those of
// the tests, and whole runs on boards built with the tests' record writer.
//
//   brimlow_fuzz_seeds DIRECTORY
//
// makes DIRECTORY/control_file and DIRECTORY/whole_run, one file per seed.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/run_input.h"
#include "support/user_file.h"

namespace {

namespace fs = std::filesystem;
using brimlow::fuzz::FaultKind;
using brimlow::fuzz::RunInput;
using brimlow::testing::TestUser;
using brimlow::testing::buildUserFile;
using brimlow::testing::user;

// A text of the literal's every byte, NULs included.
template <std::size_t N>
std::string withNuls(const char (&literal)[N]) {
  // The array length N counts the NUL that the compiler appends, so N - 1 bytes are kept: "A\0B"
  // has N = 4 and gives 3 bytes. Building the string from the pointer alone would stop at the
  // first NUL and give just "A".
  return std::string(literal, N - 1);
}

// The name becomes a file name below control_file, so it must be unique and valid as one; the text
// is written there byte for byte.
struct ControlSeed {
  const char* name;
  std::string text;
};

// Order matters at the front: runSeeds() takes entry 1, "every-keyword", by its index, so a seed
// inserted before it would change the whole-run seed "basic-every-keyword". In "ctrl-z" the
// literal is split after \x1A because a hex escape takes every hex digit that follows, and the F
// of FRAME is one.
const ControlSeed kControlSeeds[] = {
    {"empty", ""},
    {"every-keyword",
     "; Brimlow control file\r\n"
     "PATH C:\\BBS\\TXT\\TOPUSERS\r\n"
     "TITLE The Top Users of the Board\r\n"
     "TITLE1 14\r\nTITLE2 11\r\nUSERS 10\r\nFRAME 9\r\nBACKGROUND 1\r\n"
     "SECURITYLVL 20\r\n"
     "SECFLAGS X------- --X----- -------- XXXXXXXX\r\n"},
    {"keywords-alone", "TITLE1\nTITLE2\nUSERS\nFRAME\nBACKGROUND\nSECURITYLVL\n"
                       "SECFLAGS\nPATH\nTITLE\n"},
    {"comments-and-case",
     "frame 12 ; light red\r\n;FRAME 3\r\n  ; FRAME 4\r\nFrame\t5\r\n"
     "FRAMES 6\r\nusers 3;\r\n"},
    {"numbers", "BACKGROUND @1\nTITLE1 12abc\nTITLE2 7 8\nUSERS -1\n"
                "FRAME 65536\nSECURITYLVL 32001\nBACKGROUND +44\n"},
    {"secflags", "SECFLAGS x------- --X----- abcdefghi @@XX------\n"
                 "SECFLAGS\tx-x-x-x-\n"},
    {"long-lines",
     "TITLE " + std::string(90, 'T') + "\r\n" + std::string(79, ' ') +
         "FRAME 2\r\nPATH " + std::string(100, 'p') + "\r\n"},
    {"slashes", "PATH C:/BBS/\nPATH out\\\\\nPATH /abs/top\n"},
    {"ctrl-z", "FRAME 1\r\n\x1A" "FRAME 2\r\n"},
    {"nul-and-control", withNuls("TITLE A\0B\nPATH x\x01y\nTITLE \x1b[2J\n")},
    {"last-line-without-end", "SECFLAGS XX------ -X------\nUSERS"},
    {"page-and-excluded", "HTML\nPATH top\nHTML web/Top.htm  \nEXCLUDE  guest \n"
                          "exclude GUEST\nEXCLUDE\nEXCLUDE Co\tSysop\n"},
};

// Bo and Cy tie on the first statistic with 75, and each has a zero in one of the other two. Di's
// 65535 is the largest value 16 bits hold.
std::vector<TestUser> basicBoard() {
  return {user("Sysop Sam", 9000, 9000, 9000), user("Ann Example", 120, 300, 5),
          user("Bo Sample", 75, 0, 44),        user("Cy Caller", 75, 12, 0),
          user("Di Downloader", 3, 65535, 1),  user("Ed Uploader", 1, 2, 40000)};
}

// Names with escape sequences, NULs, line ends, DEL and bytes above 0x7F. The overlong record's
// length byte claims 255 although its name has 8 characters.
std::vector<TestUser> hostileBoard() {
  std::vector<TestUser> users{user("Sysop", 10, 10, 10)};
  users.push_back(user("Evil\x1b[2JClear", 50, 50, 50));
  users.push_back(user("\x1b[0;68;\"DEL *.*\";13p", 40, 40, 40));
  users.push_back(user(withNuls("Nul\0In\0Name"), 30, 30, 30));
  users.push_back(user("Line\r\nBreak\x7F", 20, 20, 20));
  TestUser overlong = user("Overlong", 10, 10, 10);
  overlong.nameLengthByte = 255;
  overlong.password = "HUNTER2";
  users.push_back(overlong);
  users.push_back(user("Jos\x82 \xB3\xCD", 5, 5, 5));
  return users;
}

// Made to go with the control text of the "eligibility" seed. Level 4 lies one below its
// SECURITYLVL 5. Its pattern X-X----- has X at positions 0 and 2, which gives the mask 1 + 4 =
// 0x05, and --X----- gives 0x04: just the flags set here, so a change on one side needs the other
// changed too.
std::vector<TestUser> eligibilityBoard() {
  std::vector<TestUser> users{user("Sysop", 500, 500, 500)};
  users.push_back(user("Deleted", 90, 90, 90).deleted());
  users.push_back(user("Low Level", 80, 80, 80).withSecurity(4));
  users.push_back(user("Has Flags", 70, 70, 70).withFlags(0x05, 0x04));
  users.push_back(user("No Flags", 60, 60, 60));
  users.push_back(user("Level Twenty", 50, 50, 50).withSecurity(20));
  return users;
}

// The count includes the Sysop, so the loop starts at 1, and a count of 0 still gives one record.
// User 20 gets 140 % 100 = 40, 260 % 50 = 10 and 20 % 5 = 0. With 40 records the first two
// statistics do not repeat among the numbered users, while the third takes just five values and so
// gives many ties and some zeros.
std::vector<TestUser> manyUsers(unsigned count) {
  std::vector<TestUser> users{user("Sysop", 1, 1, 1)};
  for (unsigned i = 1; i < count; ++i) {
    users.push_back(user("User " + std::to_string(i),
                         static_cast<std::uint16_t>(i * 7 % 100),
                         static_cast<std::uint16_t>(i * 13 % 50),
                         static_cast<std::uint16_t>(i % 5)));
  }
  return users;
}

// Fields not set here keep the defaults of RunInput. Both arguments are taken by value, so a
// caller's `basic` is copied and can be used again.
RunInput run(std::vector<std::uint8_t> userFile, std::string control = {}) {
  RunInput input;
  input.userFile = std::move(userFile);
  input.controlFile = std::move(control);
  return input;
}

// Changes its own copy and returns it. An input has room for one fault, so a second call around
// the first would replace it.
RunInput withFault(RunInput input, FaultKind kind, std::size_t file,
                   int parameter) {
  input.fault = kind;
  input.faultFile = file;
  input.faultParameter = parameter;
  return input;
}

// The first of each pair becomes a file name below whole_run. A repeated name would overwrite the
// earlier seed, since writeFile() truncates.
std::vector<std::pair<std::string, RunInput>> runSeeds() {
  const auto basic = buildUserFile(basicBoard());
  std::vector<std::pair<std::string, RunInput>> seeds;
  seeds.emplace_back("basic", run(basic));
  seeds.emplace_back("basic-every-keyword", run(basic, kControlSeeds[1].text));
  seeds.emplace_back("hostile", run(buildUserFile(hostileBoard()),
                                    "TITLE Hostile \x1b[5m names\r\n"));
  seeds.emplace_back("eligibility",
                     run(buildUserFile(eligibilityBoard()),
                         "SECURITYLVL 5\r\nSECFLAGS X-X----- --X-----\r\n"));
  seeds.emplace_back("many-users", run(buildUserFile(manyUsers(40))));
  seeds.emplace_back("empty-user-file", run({}));
  seeds.emplace_back("one-record", run(buildUserFile({user("Sysop", 5, 5, 5)})));
  // Shortens a copy, because the seeds below still need `basic` whole.
  auto partial = basic;
  partial.resize(partial.size() - 100);
  seeds.emplace_back("partial-record", run(partial));
  seeds.emplace_back("missing-directory", run(basic, "PATH NOWHERE\\TOP\r\n"));
  seeds.emplace_back("web-page", run(basic, "TITLE A <page> & more\r\nHTML\r\n"));
  // The page's name is that of the user file in lower case.
  seeds.emplace_back("web-page-on-the-user-file", run(basic, "HTML users.bbs\r\n"));
  // The excluded names differ from those on the board in case and, for the second, in surrounding
  // blanks.
  seeds.emplace_back("excluded-users",
                     run(basic, "HTML TOP.HTM\r\nEXCLUDE sysop sam\r\nEXCLUDE  ann example \r\n"));

  // One input is altered step by step. Each emplace_back stores a copy, so a new rowsText leaves
  // earlier seeds alone, while includeSysOp and rowsGiven carry over to all three.
  RunInput options = run(basic, "TITLE Options\r\n");
  options.includeSysOp = true;
  options.rowsGiven = true;
  options.rowsText = "10";
  seeds.emplace_back("sysop-ten-rows", options);
  options.rowsText = " +25abc";
  seeds.emplace_back("rows-with-sign", options);
  options.rowsText = "9";
  seeds.emplace_back("rows-invalid", options);

  RunInput noControl = run(basic);
  noControl.controlFilePresent = false;
  seeds.emplace_back("no-control-file", noControl);
  RunInput storage = run(basic);
  storage.refusedReservation = 1;
  seeds.emplace_back("storage-refused", storage);
  storage.refusedReservation = 2;
  seeds.emplace_back("table-refused", storage);

  // One fault on each file: 0 USERS.BBS, 1 BRIMLOW.CTL, 2 to 4 the index
  // files, 5 and 6 the bulletins.
  seeds.emplace_back("users-refused", withFault(run(basic), FaultKind::RefuseOpen, 0, 0));
  seeds.emplace_back("users-scan-read", withFault(run(basic), FaultKind::FailRead, 0, 2));
  seeds.emplace_back("users-reread", withFault(run(basic), FaultKind::FailRead, 0, 7));
  // Given a control text, unlike the other fault seeds, so that the file whose read fails is not
  // empty.
  seeds.emplace_back("control-read", withFault(run(basic, "FRAME 1\r\n"), FaultKind::FailRead, 1, 0));
  seeds.emplace_back("calls-refused", withFault(run(basic), FaultKind::RefuseOpen, 2, 0));
  seeds.emplace_back("dnlds-write", withFault(run(basic), FaultKind::FailWrite, 3, 1));
  seeds.emplace_back("uplds-short-write", withFault(run(basic), FaultKind::Capacity, 4, 5));
  seeds.emplace_back("calls-read", withFault(run(basic), FaultKind::FailRead, 2, 3));
  seeds.emplace_back("plain-write", withFault(run(basic), FaultKind::FailWrite, 5, 4));
  seeds.emplace_back("plain-capacity", withFault(run(basic), FaultKind::Capacity, 5, 40));
  seeds.emplace_back("coloured-close", withFault(run(basic), FaultKind::Close, 6, 0));
  seeds.emplace_back("coloured-refused", withFault(run(basic), FaultKind::RefuseOpen, 6, 0));
  return seeds;
}

// Binary mode keeps line ends, NULs and \x1A as they are on hosts that translate text. A failed
// open leaves the stream in a failed state, which write() does not clear, so the one test at the
// end covers it too.
bool writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: brimlow_fuzz_seeds DIRECTORY\n");
    return 1;
  }
  const fs::path root = argv[1];
  // Passed so that create_directories() reports through it instead of throwing. It is not read: a
  // directory that could not be made shows when writeFile() cannot open a file in it.
  std::error_code error;
  fs::create_directories(root / "control_file", error);
  fs::create_directories(root / "whole_run", error);
  bool written = true;
  for (const ControlSeed& seed : kControlSeeds) {
    // The call stands on the right of &=, so it runs even after an earlier failure and the
    // remaining seeds are still tried.
    written &= writeFile(root / "control_file" / seed.name, seed.text);
  }
  for (const auto& [name, input] : runSeeds()) {
    // The whole input, user file, control text, options and fault, goes into one byte sequence.
    // Copying it by iterators keeps zero bytes.
    const std::vector<std::uint8_t> bytes = brimlow::fuzz::encodeRunInput(input);
    written &= writeFile(root / "whole_run" / name,
                         std::string(bytes.begin(), bytes.end()));
  }
  if (!written) {
    std::fprintf(stderr, "brimlow_fuzz_seeds: cannot write to %s\n", argv[1]);
    return 1;
  }
  return 0;
}
