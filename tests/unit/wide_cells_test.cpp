// Cells of the 1016-byte records' 32-bit statistics in every column: the
// bulletins' cells (the same for the .ASC and the .ANS) print the whole
// number and are cut to the column's width, so a wide number leaves fewer
// characters of the name; the page's cells print the whole number too.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "bulletin/bulletin_grid.h"
#include "bulletin/html_page.h"
#include "support/expected.h"
#include "support/expected_bulletin.h"
#include "support/fake_host.h"

namespace brimlow::testing {
namespace {

struct WideCellCase {
  const char* name;
  std::size_t position;
  std::uint32_t statistic;
  std::string expected;
};

const std::string kName = "Annabel Longname-Smith";

const WideCellCase kWideCells[] = {
    {"Callers65536", 0, 65536, callersCell(65536, kName)},
    {"CallersLargest", 0, 4294967295u, callersCell(4294967295u, kName)},
    {"Downloaders100000", 1, 100000, kilobytesCell(100000, kName)},
    {"DownloadersLargest", 1, 4294967295u, kilobytesCell(4294967295u, kName)},
    {"UploadersLargest", 2, 4294967295u, kilobytesCell(4294967295u, kName)},
    {"UploadersNineDigits", 2, 123456789, kilobytesCell(123456789, kName)},
};

class Ra2IndexCell : public ::testing::TestWithParam<WideCellCase> {};

TEST_P(Ra2IndexCell, ShowsTheWholeNumberAndFewerLettersOfTheName) {
  const WideCellCase& c = GetParam();
  FakeFileSystem files;
  CollectingOutput output;
  IndexFiles index;
  index.format = UserFileFormat::Ra2;
  for (std::size_t p = 0; p < 3; ++p) {
    const char* name = indexFileName(index.columns[p]);
    files.addFile(name, bytesOf(wideIndexBytes(c.statistic, kName)));
    index.files[p] = files.openReadOnly(name);
  }
  const BulletinColumn& column = kBulletinColumns[c.position];
  char cell[256];
  ASSERT_EQ(nextCell(column, index, cell, output), IndexRead::Record);
  EXPECT_EQ(std::string(cell), c.expected);
  EXPECT_EQ(nextCell(column, index, cell, output), IndexRead::End);
}

INSTANTIATE_TEST_SUITE_P(Ra2, Ra2IndexCell, ::testing::ValuesIn(kWideCells),
                         [](const auto& param) { return std::string(param.param.name); });

// A 40-byte index record cut short (a damaged file) is the file's end,
// and a write of a record goes out whole, 40 bytes.
TEST(WideIndexRecord, APartialRecordIsTheEndAndARecordIs40Bytes) {
  FakeFileSystem files;
  CollectingOutput output;
  const std::string whole = wideIndexBytes(70000, "Ann");
  files.addFile("CALLS.BLW", bytesOf(whole + whole.substr(0, 39)));
  const std::unique_ptr<File> file = files.openReadOnly("CALLS.BLW");
  IndexRecord record;
  ASSERT_EQ(readNextIndexRecord(*file, RankCategory::Callers, record, output,
                                UserFileFormat::Ra2),
            IndexRead::Record);
  EXPECT_EQ(record.statistic, 70000u);
  EXPECT_EQ(readNextIndexRecord(*file, RankCategory::Callers, record, output,
                                UserFileFormat::Ra2),
            IndexRead::End);
  EXPECT_EQ(output.text, "");

  const std::unique_ptr<File> written = files.openScratch("DNLDS.BLW");
  IndexRecord wide = makeIndexRecord(4294967295u);
  wide.name[0] = 'Z';
  ASSERT_TRUE(writeIndexRecord(*written, RankCategory::Downloaders, wide, output,
                               UserFileFormat::Ra2));
  ASSERT_TRUE(written->flush());
  EXPECT_EQ(files.text("DNLDS.BLW"), wideIndexBytes(4294967295u, "Z"));
}

TEST(WidePageCell, TheLargestNumberInEveryColumnOfThePage) {
  const std::string name(35, 'N');
  const HtmlPageRow row{HtmlPageCell{false, 4294967295u, name},
                        HtmlPageCell{false, 4294967295u, name},
                        HtmlPageCell{false, 65536, name}};
  std::array<char, kHtmlPageRowMaxSize> buffer{};
  const std::size_t size = appendHtmlPageRow(
      row, std::span<char, kHtmlPageRowMaxSize>(buffer.data(), buffer.size()));
  const auto cell = [&](const std::string& count) {
    return "<td><span class=\"n\">" + count + "</span> " + name + "</td>";
  };
  EXPECT_EQ(std::string(buffer.data(), size),
            "<tr>" + cell("4294967295") + cell("4294967295K") + cell("65536K") + "</tr>\n");
}

// A bulletin column shows the ranking the settings put at its position,
// with the width of the position and the count form of the ranking.
TEST(ChosenColumn, TakesItsRankingFromTheSettingsAndItsWidthFromItsPosition) {
  RunSettings settings;
  settings.columns = {RankCategory::Uploaders, RankCategory::Posters, RankCategory::Callers};
  const BulletinColumns columns = bulletinColumns(settings.columns);
  const BulletinColumn& first = columns[0];
  const BulletinColumn& second = columns[1];
  const BulletinColumn& third = columns[2];
  EXPECT_EQ(first.category, RankCategory::Uploaders);
  EXPECT_EQ(first.width, 23u);
  EXPECT_TRUE(first.kilobytes);
  EXPECT_EQ(second.category, RankCategory::Posters);
  EXPECT_EQ(second.width, 26u);
  EXPECT_FALSE(second.kilobytes);
  EXPECT_EQ(third.category, RankCategory::Callers);
  EXPECT_EQ(third.width, 26u);
  EXPECT_FALSE(third.kilobytes);
}

}  // namespace
}  // namespace brimlow::testing
