// The input of the whole-run fuzzer: one byte string that carries the
// command line, the control file, USERS.BBS and at most one host fault.
//
//   byte 0        options: bit 0 "-S"; bit 1 "-U" with the rows text;
//                 bit 2 no control file at all; bit 3 a storage
//                 reservation is refused, bit 4 choosing which (the
//                 working storage when clear, the rank table when set)
//   byte 1        file fault: high nibble the kind (FaultKind, anything
//                 above Close means none), low nibble the file (kFaultFiles,
//                 taken modulo their number)
//   byte 2        fault parameter: the failing call (1 to 256) or the
//                 capacity in units of 13 bytes
//   byte 3        length of the rows text, modulo 9
//   ...           the rows text
//   2 bytes       length of the control file, little-endian, cut to what
//                 is left
//   ...           the control file
//   the rest      USERS.BBS
//
// A short input leaves the missing parts empty. The seed generator writes
// inputs with encodeRunInput; the fuzzer reads them with decodeRunInput.
#ifndef BRIMLOW_FUZZ_RUN_INPUT_H
#define BRIMLOW_FUZZ_RUN_INPUT_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brimlow::fuzz {

enum class FaultKind : std::uint8_t {
  None = 0,
  RefuseOpen = 1,
  FailRead = 2,
  FailWrite = 3,
  Capacity = 4,
  Close = 5,
};

// The files a fault can be put on, by their host names. The bulletins are
// those of the default base path.
inline constexpr std::array<const char*, 7> kFaultFiles = {
    "USERS.BBS", "BRIMLOW.CTL",  "CALLS.BLW",   "DNLDS.BLW",
    "UPLDS.BLW", "BULLET01.ASC", "BULLET01.ANS"};

struct RunInput {
  bool includeSysOp = false;
  bool rowsGiven = false;
  std::string rowsText;
  bool controlFilePresent = true;
  std::string controlFile;
  std::vector<std::uint8_t> userFile;
  int refusedReservation = 0;  // 0 none, 1 working storage, 2 rank table
  FaultKind fault = FaultKind::None;
  std::size_t faultFile = 0;  // index into kFaultFiles
  int faultParameter = 0;     // 0 to 255

  std::vector<std::string> arguments() const {
    std::vector<std::string> words;
    if (includeSysOp) words.push_back("-S");
    if (rowsGiven) {
      words.push_back("-U");
      words.push_back(rowsText);
    }
    return words;
  }
};

inline RunInput decodeRunInput(const std::uint8_t* data, std::size_t size) {
  RunInput input;
  std::size_t at = 0;
  const auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  const auto take = [&](std::size_t wanted) {
    const std::size_t n = std::min(wanted, size - at);
    const std::size_t from = at;
    at += n;
    return std::string(reinterpret_cast<const char*>(data) + from, n);
  };

  const std::uint8_t options = next();
  input.includeSysOp = (options & 0x01) != 0;
  input.rowsGiven = (options & 0x02) != 0;
  input.controlFilePresent = (options & 0x04) == 0;
  if (options & 0x08) input.refusedReservation = (options & 0x10) ? 2 : 1;

  const std::uint8_t fault = next();
  const int kind = fault >> 4;
  input.fault = kind <= static_cast<int>(FaultKind::Close)
                    ? static_cast<FaultKind>(kind)
                    : FaultKind::None;
  input.faultFile = (fault & 0x0F) % kFaultFiles.size();
  input.faultParameter = next();

  input.rowsText = take(next() % 9);
  const std::size_t controlLength = next() | (std::size_t{next()} << 8);
  input.controlFile = take(controlLength);
  input.userFile.assign(data + at, data + size);
  return input;
}

inline std::vector<std::uint8_t> encodeRunInput(const RunInput& input) {
  std::vector<std::uint8_t> bytes;
  std::uint8_t options = 0;
  if (input.includeSysOp) options |= 0x01;
  if (input.rowsGiven) options |= 0x02;
  if (!input.controlFilePresent) options |= 0x04;
  if (input.refusedReservation != 0) options |= 0x08;
  if (input.refusedReservation == 2) options |= 0x10;
  bytes.push_back(options);
  bytes.push_back(static_cast<std::uint8_t>(
      (static_cast<unsigned>(input.fault) << 4) | (input.faultFile & 0x0F)));
  bytes.push_back(static_cast<std::uint8_t>(input.faultParameter));
  const std::string rows = input.rowsText.substr(0, 8);
  bytes.push_back(static_cast<std::uint8_t>(rows.size()));
  bytes.insert(bytes.end(), rows.begin(), rows.end());
  const std::size_t control = std::min<std::size_t>(input.controlFile.size(), 0xFFFF);
  bytes.push_back(static_cast<std::uint8_t>(control & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(control >> 8));
  bytes.insert(bytes.end(), input.controlFile.begin(),
               input.controlFile.begin() + static_cast<std::ptrdiff_t>(control));
  bytes.insert(bytes.end(), input.userFile.begin(), input.userFile.end());
  return bytes;
}

}  // namespace brimlow::fuzz

#endif
