// The rankings, as one table: a row per ranking with every fact of it that
// the run uses. The control file reads its word (COLUMNS), the ranking its
// console label and the field of the user record it ranks by, the index
// files their names, the bulletins, the page and the templates its
// headings and the form of its numbers. A ranking's facts stand nowhere
// else.
#ifndef BRIMLOW_CONFIG_RANKINGS_H
#define BRIMLOW_CONFIG_RANKINGS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brimlow {

// The rankings, in the order of the table below. Callers, Downloaders and
// Uploaders are the three that a run without a COLUMNS line shows, in
// this order.
enum class RankCategory {
  Callers,      // calls
  Downloaders,  // kilobytes downloaded
  Uploaders,    // kilobytes uploaded
  Posters,      // messages posted
  FilesDown,    // files downloaded
  FilesUp,      // files uploaded
};

// The statistics of a user that the rankings rank by, as the user record
// decodes them (rank/user_record.h); 32 bits for every format.
struct UserStatistics {
  std::uint32_t messagesPosted = 0;
  std::uint32_t calls = 0;
  std::uint32_t filesUploaded = 0;
  std::uint32_t filesDownloaded = 0;
  std::uint32_t uploadK = 0;
  std::uint32_t downloadK = 0;
};

// How a ranking's figures are shown: a count ("%4u " in a bulletin's
// cell, the number in a template) or kilobytes ("%5uK ", the number and
// "K").
enum class NumberForm : std::uint8_t { Count, Kilobytes };

struct RankingFacts {
  RankCategory ranking;
  std::string_view word;          // COLUMNS's and the templates' word
  const char* consoleLabel;       // the pass's console line, before its step
  std::string_view heading;       // the bulletins' column heading
  std::string_view pageHeading;   // the web page's column heading
  const char* indexFileName;      // in the current directory
  std::uint32_t UserStatistics::* field;  // what it ranks by
  NumberForm form;
};

inline constexpr std::array<RankingFacts, 6> kRankings = {{
    {RankCategory::Callers, "CALLS", "Processing Callers      ", "C A L L E R S", "Callers",
     "CALLS.BLW", &UserStatistics::calls, NumberForm::Count},
    {RankCategory::Downloaders, "DOWNLOADS", "Processing Downloaders  ",
     "D O W N L O A D E R S", "Downloaders", "DNLDS.BLW", &UserStatistics::downloadK,
     NumberForm::Kilobytes},
    {RankCategory::Uploaders, "UPLOADS", "Processing Uploaders    ", "U P L O A D E R S",
     "Uploaders", "UPLDS.BLW", &UserStatistics::uploadK, NumberForm::Kilobytes},
    {RankCategory::Posters, "POSTS", "Processing Posters      ", "P O S T E R S", "Posters",
     "POSTS.BLW", &UserStatistics::messagesPosted, NumberForm::Count},
    {RankCategory::FilesDown, "FILESDOWN", "Processing Files down   ", "F I L E S   D O W N",
     "Files down", "FDNLD.BLW", &UserStatistics::filesDownloaded, NumberForm::Count},
    {RankCategory::FilesUp, "FILESUP", "Processing Files up     ", "F I L E S   U P",
     "Files up", "FUPLD.BLW", &UserStatistics::filesUploaded, NumberForm::Count},
}};

inline constexpr std::size_t kRankingCount = kRankings.size();

// Every row stands at its ranking's place.
constexpr bool rankingsInOrder() {
  for (std::size_t i = 0; i < kRankings.size(); ++i) {
    if (static_cast<std::size_t>(kRankings[i].ranking) != i) return false;
  }
  return static_cast<std::size_t>(RankCategory::FilesUp) + 1 == kRankings.size();
}
static_assert(rankingsInOrder());

constexpr const RankingFacts& factsOf(RankCategory ranking) {
  return kRankings[static_cast<std::size_t>(ranking)];
}

// The ranking whose word is `word` in any letter case; null for none.
const RankingFacts* rankingOfWord(std::string_view word);

}  // namespace brimlow

#endif
