// The third writer: the web page, one piece at a time through one buffer.
#include <algorithm>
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

class HtmlPageWriter {
 public:
  HtmlPageWriter(const RunSettings& settings, IndexFiles& index, Host& host,
                 WorkingStorage& storage)
      : settings_(settings),
        index_(index),
        host_(host),
        storage_(storage),
        columns_(bulletinColumns(settings.columns)),
        file_(storage.bulletinFileName, host) {}

  BulletinResult write() {
    nameFile(settings_, BulletinKind::Page, storage_);
    file_.keepApartFrom(filesKeptApartFrom(settings_, BulletinKind::Page, storage_));
    return file_.writeWhole([this] { return writeHead() && writeRows() && writeFoot(); });
  }

 private:
  bool writeHead() {
    return put(appendHtmlPageHead(
        settings_.title, settings_.escapes,
        std::span<char, kHtmlPageHeadMaxSize>(piece_, kHtmlPageHeadMaxSize), columns_));
  }

  bool writeRows() {
    // A repeated row is the piece just written, still in the buffer.
    std::size_t rowSize = 0;
    TableRows rows(columns_, index_, host_.output);
    return rows.walk(
        settings_.rows,
        [this, &rowSize](const TableRow& row) {
          rowSize = appendHtmlPageRow(
              row, std::span<char, kHtmlPageRowMaxSize>(piece_, kHtmlPageRowMaxSize),
              columns_);
          return put(rowSize);
        },
        [this, &rowSize](std::uint16_t times) {
          return file_.writeRepeated(piece_, rowSize, times);
        });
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
  const BulletinColumns columns_;
  BulletinFile file_;
  char piece_[kPieceSize];
};

}  // namespace

BulletinResult writeHtmlPage(const RunSettings& settings, IndexFiles& index, Host& host,
                             WorkingStorage& storage) {
  return HtmlPageWriter(settings, index, host, storage).write();
}

}  // namespace brimlow
