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

// One buffer serves all three pieces in turn, so it takes the largest limit: a head may need 2756
// bytes, a row only 772.
constexpr std::size_t kPieceSize =
    std::max({kHtmlPageHeadMaxSize, kHtmlPageRowMaxSize, kHtmlPageFootMaxSize});

class HtmlPageWriter {
 public:
  explicit HtmlPageWriter(OutputTurn& turn)
      : turn_(turn),
        settings_(turn.settings),
        index_(turn.index),
        host_(turn.host),
        columns_(bulletinColumns(turn.settings.columns)),
        file_(turn.storage.bulletinFileName, turn.host) {}

  BulletinResult write() {
    nameFile(turn_);
    file_.keepApartFrom(turn_.keptApartFrom());
    // The && stops at the first piece that fails, so no row follows a failed head and no foot
    // follows failed rows.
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
          // The size is kept outside both callbacks because the repeat callback needs it after
          // this one has returned.
          rowSize = appendHtmlPageRow(
              row, std::span<char, kHtmlPageRowMaxSize>(piece_, kHtmlPageRowMaxSize),
              columns_);
          return put(rowSize);
        },
        [this, &rowSize](std::uint16_t times) {
          // This relies on nothing else filling piece_ during the walk; a piece built there
          // between the two callbacks would be repeated in place of the row.
          return file_.writeRepeated(piece_, rowSize, times);
        });
  }

  bool writeFoot() {
    return put(appendHtmlPageFoot(
        std::span<char, kHtmlPageFootMaxSize>(piece_, kHtmlPageFootMaxSize)));
  }

  bool put(std::size_t size) { return file_.write(piece_, size); }

  OutputTurn& turn_;
  const RunSettings& settings_;
  IndexFiles& index_;
  Host& host_;
  // The head and the rows both use this one set, so the headings match the cells under them.
  const BulletinColumns columns_;
  BulletinFile file_;
  // Left uninitialised: only the bytes counted by the last append call are written out.
  char piece_[kPieceSize];
};

}  // namespace

BulletinResult writePageOutput(OutputTurn& turn) { return HtmlPageWriter(turn).write(); }

BulletinResult writeHtmlPage(const RunSettings& settings, IndexFiles& index, Host& host,
                             WorkingStorage& storage) {
  return writeOneOutput(OutputKind::Page, settings, index, host, storage);
}

}  // namespace brimlow
