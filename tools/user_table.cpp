/*
 * Turns the text of a user table into user records, stopping at the first bad line. readUserTable
 * cuts the text into lines and hands each one that is neither blank nor a "#" line to readUser,
 * which splits it at "|" and checks the field count before a LineReader converts the fields in
 * order. Text fields go through toCodePage437, which decodes UTF-8 one character at a time. A
 * failure travels back as false, with the message kept in the LineReader until readUser copies it
 * out and readUserTable adds the line number. The fields are views into the caller's text until
 * they are converted.
 */
#include "user_table.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

namespace brimlow::sample {

namespace {

// The characters of code page 437 from 0x80 to 0xFF, as Unicode code points.
constexpr std::array<char32_t, 128> kUpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

constexpr std::size_t kFieldCount = 15;
constexpr std::uint8_t kHiddenBit = 0x08;  // of the second attribute byte

// Decodes one UTF-8 sequence at `at`, moving `at` past it.
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& at) {
  // The caller must ensure that `at` is inside the text. On failure `at` stays where it was.
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t extra = 0;
  char32_t point = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    point = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    point = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    point = lead & 0x07u;
  } else {
    return std::nullopt;
  }
  // The lead byte counts as well, so the bytes left must exceed `extra`: a three-byte form has
  // extra = 2 and is refused when only 2 bytes remain. This check keeps the loop below inside the
  // text.
  if (text.size() - at <= extra) return std::nullopt;
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    point = (point << 6) | (next & 0x3Fu);
  }
  // Overlong forms would let two spellings stand for one character.
  constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  // Indexed by the number of continuation bytes. The bytes C0 AF, for example, decode to 0x2F,
  // which is below 0x80 and so is refused.
  if (point < kLeast[extra]) return std::nullopt;
  at += extra + 1;
  return point;
}

// Dropping "\r" as well lets tables with CRLF line ends read the same as those with LF.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Yields one field more than there are separators, so "a||b" gives three fields and a trailing
// separator gives an empty last one. There is no escape, so a field cannot contain the separator.
std::vector<std::string_view> split(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  for (;;) {
    const auto end = line.find(separator);
    fields.push_back(trim(line.substr(0, end)));
    if (end == std::string_view::npos) return fields;
    line.remove_prefix(end + 1);
  }
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> found;
  std::size_t at = 0;
  while ((at = text.find_first_not_of(' ', at)) != std::string_view::npos) {
    const auto end = text.find(' ', at);
    // For the last word `end` is npos; the oversized count is then cut by substr to what is left.
    found.push_back(text.substr(at, end - at));
    if (end == std::string_view::npos) break;
    at = end;
  }
  return found;
}

// Reads the fields of one table line; every failure names the field.
class LineReader {
 public:
  // Field indexes are not checked in the methods below, so the number of fields must be verified
  // before a reader is built.
  explicit LineReader(std::vector<std::string_view> fields)
      : fields_(std::move(fields)) {}

  const std::string& problem() const { return problem_; }

  bool text(std::size_t field, const char* what, std::size_t capacity,
            std::string& into) {
    if (!toCodePage437(fields_[field], into)) {
      return fail(std::string(what) +
                  " is not UTF-8 text of code page 437 characters");
    }
    // Measured after conversion, when each character is one byte: "é" takes two bytes in UTF-8 but
    // counts once here.
    if (into.size() > capacity) {
      return fail(std::string(what) + " has more than " +
                  std::to_string(capacity) + " characters");
    }
    return true;
  }

  bool number(std::size_t field, const char* what, std::uint16_t& into) {
    const std::string_view value = fields_[field];
    unsigned long parsed = 0;
    const auto [end, status] =
        std::from_chars(value.data(), value.data() + value.size(), parsed);
    // from_chars stops at the first character it cannot use, so comparing `end` refuses "12x". It
    // skips no blanks and takes no sign for an unsigned type. The upper limit must be tested
    // before the cast below, which would turn 65536 into 0.
    if (value.empty() || status != std::errc() ||
        end != value.data() + value.size() || parsed > 0xFFFF) {
      return fail(std::string(what) + " is not a number from 0 to 65535");
    }
    into = static_cast<std::uint16_t>(parsed);
    return true;
  }

  bool lastCall(std::size_t field, std::string& date, std::string& time) {
    const std::string_view value = fields_[field];
    constexpr std::string_view kShape = "nn-nn-nn nn:nn";
    // The length is compared first so that the loop can index `value` safely. Only the shape is
    // checked, not whether the month, day or hour exists.
    bool fits = value.size() == kShape.size();
    for (std::size_t i = 0; fits && i < kShape.size(); ++i) {
      fits = kShape[i] == 'n' ? value[i] >= '0' && value[i] <= '9'
                              : value[i] == kShape[i];
    }
    if (!fits) return fail("last call is not \"mm-dd-yy hh:mm\"");
    date = value.substr(0, 8);
    time = value.substr(9, 5);
    return true;
  }

  // Only `attributes` is reset here; the hidden bit and `noTops` double as the record of letters
  // already seen, so `user` must arrive with both unset. readUserTable meets this with a new user
  // for each line.
  bool attributes(std::size_t field, testing::TestUser& user) {
    const std::string_view value = fields_[field];
    user.attributes = 0;
    if (value == "-") return true;
    if (value.empty()) return fail("attributes are empty; \"-\" means none");
    constexpr std::string_view kLetters = "DCMA";
    for (char letter : value) {
      const auto bit = kLetters.find(letter);
      if (letter == 'H' && (user.attributes2 & kHiddenBit) == 0) {
        user.attributes2 = static_cast<std::uint8_t>(user.attributes2 | kHiddenBit);
        continue;
      }
      if (letter == 'N' && !user.noTops) {
        user.noTops = true;
        continue;
      }
      // A letter's position in kLetters is its bit number: "DM" sets bits 0 and 2, giving 5. A
      // repeated letter is refused; a second H or N gets here too, because its branch above no
      // longer applies and it is not in kLetters. The npos test must come first, as it guards the
      // shift.
      if (bit == std::string_view::npos || (user.attributes >> bit & 1) != 0) {
        return fail("attributes are not \"-\" or the letters D, C, M, A, H, N");
      }
      user.attributes = static_cast<std::uint8_t>(user.attributes | 1u << bit);
    }
    return true;
  }

  bool flags(std::size_t field, std::array<std::uint8_t, 4>& into) {
    const std::string_view value = fields_[field];
    into = {};
    if (value == "-") return true;
    const auto flagWords = words(value);
    if (flagWords.empty()) return fail("flags are empty; \"-\" means none");
    for (std::string_view flag : flagWords) {
      if (flag.size() != 2 || flag[0] < 'A' || flag[0] > 'D' ||
          flag[1] < '1' || flag[1] > '8') {
        return fail("flag \"" + std::string(flag) +
                    "\" is not a set A to D and a number 1 to 8");
      }
      const auto set = static_cast<std::size_t>(flag[0] - 'A');
      // "A1 A8 D2" gives 0x81 in the first set and 0x02 in the fourth. Unlike attribute letters, a
      // repeated flag is accepted and changes nothing.
      into[set] = static_cast<std::uint8_t>(into[set] | 1u << (flag[1] - '1'));
    }
    return true;
  }

 private:
  // Returns false so that a check can record its message and leave in a single return statement.
  bool fail(std::string message) {
    problem_ = std::move(message);
    return false;
  }

  std::vector<std::string_view> fields_;
  std::string problem_;
};

bool readUser(std::string_view line, bool withHandles, testing::TestUser& user,
              std::string& problem) {
  auto fields = split(line, '|');
  const std::size_t expected = withHandles ? kFieldCount + 1 : kFieldCount;
  if (fields.size() != expected) {
    problem = "has " + std::to_string(fields.size()) + " fields, not " +
              std::to_string(expected);
    return false;
  }
  LineReader read(std::move(fields));
  // The && chain stops at the first failure, so the message is about the leftmost bad field, and
  // the fields after it stay unread in `user`.
  const bool ok = read.text(0, "name", 35, user.name) &&
                  read.text(1, "city", 25, user.city) &&
                  read.text(2, "password", 15, user.password) &&
                  read.text(3, "data phone", 12, user.dataPhone) &&
                  read.text(4, "home phone", 12, user.homePhone) &&
                  read.lastCall(5, user.lastDate, user.lastTime) &&
                  read.number(6, "security", user.security) &&
                  read.attributes(7, user) &&
                  read.flags(8, user.flags) &&
                  read.number(9, "calls", user.calls) &&
                  read.number(10, "uploads", user.uploads) &&
                  read.number(11, "upload K", user.uploadK) &&
                  read.number(12, "downloads", user.downloads) &&
                  read.number(13, "download K", user.downloadK) &&
                  read.number(14, "messages", user.messages) &&
                  (!withHandles || read.text(15, "handle", 35, user.handle));
  // The "-" passes the text check as an ordinary character and is turned into an empty handle only
  // here.
  if (ok && user.handle == "-") user.handle.clear();
  if (!ok) problem = read.problem();
  return ok;
}

}  // namespace

bool toCodePage437(std::string_view utf8, std::string& cp437) {
  cp437.clear();
  std::size_t at = 0;
  while (at < utf8.size()) {
    const auto point = decodeUtf8(utf8, at);
    if (!point) return false;
    // Printable ASCII has the same codes in both sets. Control characters and 0x7F fall through to
    // the search below, where they match nothing and are refused.
    if (*point >= 0x20 && *point < 0x7F) {
      cp437 += static_cast<char>(*point);
      continue;
    }
    std::size_t k = 0;
    while (k < kUpperHalf.size() && kUpperHalf[k] != *point) ++k;
    if (k == kUpperHalf.size()) return false;
    // The index gives the byte: "é" is 0x00E9, found at index 2, and becomes 0x82.
    cp437 += static_cast<char>(0x80 + k);
  }
  return true;
}

bool readUserTable(std::string_view text,
                   std::vector<testing::TestUser>& users, TableError& error,
                   bool withHandles) {
  users.clear();
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    // Counted before any line is skipped, so that the number in an error matches what a text
    // editor shows.
    ++lineNumber;
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // Without a final newline the rest of the text is the last line, and removing all of it ends
    // the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

    const std::string_view content = trim(line);
    // The test looks at the start of the whole line, so a user whose name begins with "#" would be
    // skipped as well.
    if (content.empty() || content.front() == '#') continue;
    testing::TestUser user;
    std::string problem;
    if (!readUser(content, withHandles, user, problem)) {
      error = {lineNumber, std::move(problem)};
      return false;
    }
    users.push_back(std::move(user));
  }
  return true;
}

}  // namespace brimlow::sample
