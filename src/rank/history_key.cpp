/*
 * Turns one raw user-file record into what the history keeps of it: a compact key and six
 * statistics. The record size steers both, as it selects the layout the statistics are read by and
 * decides whether the key ends with a first-call day. No state is kept between calls, and an
 * unreadable date becomes a marker value, not an error.
 */
#include "rank/history_key.h"

#include <algorithm>
#include <string_view>

#include "config/control_file.h"
#include "rank/period.h"

namespace brimlow {

namespace {

bool digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

unsigned twoDigits(const std::uint8_t* text) {
  return static_cast<unsigned>((text[0] - '0') * 10 + (text[1] - '0'));
}

}  // namespace

const UserLayout& historyLayout(std::size_t recordSize) {
  return recordSize == kLongRecordSize ? kRa2Layout : kQuickBbsLayout;
}

std::uint16_t firstCallDay(const std::uint8_t* record) {
  const std::uint8_t* field = record + kFirstCallDate.offset;
  if (field[0] < 8) return kUnreadableDay;
  const std::uint8_t* text = field + 1;
  // Digits are checked before twoDigits runs, because its subtraction gives nonsense for other
  // characters.
  for (const std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u}) {
    if (!digit(text[i])) return kUnreadableDay;
  }
  if (text[2] != '-' || text[5] != '-') return kUnreadableDay;
  const unsigned month = twoDigits(text);
  const unsigned day = twoDigits(text + 3);
  const unsigned yy = twoDigits(text + 6);
  const auto year = static_cast<std::int32_t>(yy < 80 ? 2000 + yy : 1900 + yy);
  // daysFromCivil does not reject impossible days: 02-30-23 would count as March 2, so validity is
  // tested first.
  if (!isValidDate(year, month, day)) return kUnreadableDay;
  // 01-01-80 gives 3652 - 3652 = 0, and the latest year, 2079, still fits 16 bits.
  return static_cast<std::uint16_t>(daysFromCivil(year, month, day) - kFirstKeyDay);
}

HistoryKey historyKeyOf(const std::uint8_t* record, std::size_t recordSize) {
  HistoryKey key;
  const std::size_t length = std::min<std::size_t>(record[0], kMaxKeyNameLength);
  char comparable[kMaxKeyNameLength];
  const std::string_view name = comparableName(
      std::string_view(reinterpret_cast<const char*>(record + 1), length), comparable);
  key.bytes[0] = static_cast<std::uint8_t>(name.size());
  std::copy(name.begin(), name.end(), key.bytes.begin() + 1);
  // Counts the length byte too: a five-character name fills bytes 0 to 5, and the day starts at
  // byte 6.
  std::size_t size = 1 + name.size();
  if (keyDayBytes(recordSize) != 0) {
    putLittleEndian(key.bytes.data() + size, firstCallDay(record), kKeyDaySize);
    size += kKeyDaySize;
  }
  key.size = static_cast<std::uint8_t>(size);
  return key;
}

Statistics statisticsOf(const std::uint8_t* record, std::size_t recordSize) {
  const UserLayout& layout = historyLayout(recordSize);
  return {readUserField(record, layout.calls),
          readUserField(record, layout.downloadK),
          readUserField(record, layout.uploadK),
          readUserField(record, layout.messagesPosted),
          readUserField(record, layout.filesDownloaded),
          readUserField(record, layout.filesUploaded)};
}

}  // namespace brimlow
