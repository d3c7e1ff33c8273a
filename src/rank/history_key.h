// What a snapshot of the history takes from each record of the user file:
// its key and its six statistics.
//
// The key is the name as EXCLUDE compares it (comparableName), and for the
// 1016-byte records also the first-call date:
//
//   offset  width  field (1016-byte record)
//      887      1  length of the first-call date; above 8 reads as 8
//      888      8  "MM-DD-YY"; a year below 80 is 20YY, else 19YY
//
// A date that cannot be read (shorter than 8 characters, a character out
// of place, no such day) is kept as kUnreadableDay, which no period holds.
#ifndef BRIMLOW_RANK_HISTORY_KEY_H
#define BRIMLOW_RANK_HISTORY_KEY_H

#include <cstddef>
#include <cstdint>

#include "rank/history_format.h"
#include "rank/user_layout.h"

namespace brimlow {

inline constexpr UserField kFirstCallDate = {887, 9};

// Day 0 of a key's first-call day, 1980-01-01, as period.h counts days
// (from 1970-01-01).
inline constexpr std::int64_t kFirstKeyDay = 3652;

// The first-call date of a 1016-byte record as days since 1980-01-01, or
// kUnreadableDay.
std::uint16_t firstCallDay(const std::uint8_t* record);

// The key of a record of `recordSize` bytes (158 or 1016).
HistoryKey historyKeyOf(const std::uint8_t* record, std::size_t recordSize);

// The six statistics of a record of `recordSize` bytes, in the format's
// order.
Statistics statisticsOf(const std::uint8_t* record, std::size_t recordSize);

// The layout that the history reads a record of `recordSize` bytes by.
const UserLayout& historyLayout(std::size_t recordSize);

}  // namespace brimlow

#endif
