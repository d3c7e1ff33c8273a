// The third writer: the web page, one piece at a time through one buffer.
#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "bulletin/bulletin.h"
#include "bulletin/bulletin_grid.h"
#include "bulletin/html_page.h"

namespace brimlow {

namespace {

constexpr std::size_t kPieceSize =
    std::max({kHtmlPageHeadMaxSize, kHtmlPageRowMaxSize, kHtmlPageFootMaxSize});

// The files that the run reads or writes, which the page may not reach:
// it would destroy the user file, or be destroyed in turn.
std::vector<std::string> otherFilesOfTheRun(const RunSettings& settings,
                                            const WorkingStorage& storage) {
  std::vector<std::string> names = {storage.userFileName, settings.controlFileName,
                                    settings.bulletinBasePath + ".ASC",
                                    settings.bulletinBasePath + ".ANS"};
  for (RankCategory category : kRankCategories) {
    names.emplace_back(indexFileName(category));
  }
  return names;
}

class HtmlPageWriter {
 public:
  HtmlPageWriter(const RunSettings& settings, IndexFiles& index, Host& host,
                 WorkingStorage& storage)
      : settings_(settings),
        index_(index),
        host_(host),
        storage_(storage),
        file_(storage.bulletinFileName, host) {}

  BulletinResult write() {
    std::snprintf(storage_.bulletinFileName, sizeof storage_.bulletinFileName, "%s",
                  settings_.htmlPagePath.c_str());
    file_.keepApartFrom(otherFilesOfTheRun(settings_, storage_));
    return file_.writeWhole([this] { return writeHead() && writeRows() && writeFoot(); });
  }

 private:
  bool writeHead() {
    return put(appendHtmlPageHead(settings_.title, settings_.escapes,
                                  std::span<char, kHtmlPageHeadMaxSize>(piece_,
                                                                        kHtmlPageHeadMaxSize)));
  }

  bool writeRows() {
    rewindIndexFiles(index_);
    IndexRecord records[kBulletinColumns.size()];
    HtmlPageRow row;
    // A column whose index file has ended shows its filler from then on;
    // once all three have, every later row is the one just written.
    std::size_t rowSize = 0;
    for (std::uint16_t i = 0; i < settings_.rows; ++i) {
      const bool allEnded = i > 0 && row[0].exhausted && row[1].exhausted &&
                            row[2].exhausted;
      if (allEnded) {
        if (!put(rowSize)) return false;
        continue;
      }
      for (std::size_t c = 0; c < row.size(); ++c) {
        HtmlPageCell& cell = row[c];
        if (i > 0 && cell.exhausted) continue;
        const RankCategory category = kBulletinColumns[c].category;
        switch (readNextIndexRecord(index_.of(category), category, records[c],
                                    host_.output)) {
          case IndexRead::Record:
            cell.exhausted = false;
            cell.statistic = records[c].statistic;
            cell.name = std::string_view(records[c].name.data(), kMaxNameLength);
            break;
          case IndexRead::End:
            cell.exhausted = true;
            break;
          case IndexRead::Failed:
            return false;
        }
      }
      rowSize =
          appendHtmlPageRow(row, std::span<char, kHtmlPageRowMaxSize>(piece_, kHtmlPageRowMaxSize));
      if (!put(rowSize)) return false;
    }
    return true;
  }

  bool writeFoot() {
    return put(appendHtmlPageFoot(
        std::span<char, kHtmlPageFootMaxSize>(piece_, kHtmlPageFootMaxSize)));
  }

  bool put(std::size_t size) { return file_.write(piece_, size); }

  const RunSettings& settings_;
  IndexFiles& index_;
  Host& host_;
  WorkingStorage& storage_;
  BulletinFile file_;
  char piece_[kPieceSize];
};

}  // namespace

BulletinResult writeHtmlPage(const RunSettings& settings, IndexFiles& index, Host& host,
                             WorkingStorage& storage) {
  return HtmlPageWriter(settings, index, host, storage).write();
}

}  // namespace brimlow
