#include "bulletin/bulletin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "bulletin/bulletin_grid.h"
#include "rank/ranking.h"
#include "version.h"

namespace brimlow {

namespace {

// The colour sequences of one rendering; all empty for the plain file.
struct Rendering {
  const char* extension;
  std::string_view clearScreen;
  std::string_view frame;
  std::string_view title1;
  std::string_view title2;
  std::string_view users;
  std::string_view reset;
};

// Code page 437 frame characters.
constexpr char kVertical = '\xB3';
constexpr char kRuleRight = '\xB4';
constexpr char kSeparatorRight = '\xB5';
constexpr char kTopRight = '\xB8';
constexpr char kBottomRight = '\xBE';
constexpr char kRuleLeft = '\xC3';
constexpr char kRuleRun = '\xC4';
constexpr char kRuleCross = '\xC5';
constexpr char kSeparatorLeft = '\xC6';
constexpr char kDoubleRun = '\xCD';
constexpr char kBottomJoin = '\xCF';
constexpr char kSeparatorJoin = '\xD1';
constexpr char kBottomLeft = '\xD4';
constexpr char kTopLeft = '\xD5';

constexpr std::string_view kLineEnd = "\r\n";

// The top line is 79 columns like every other: the left corner, one double
// rule, the program's name and version, double rules up to the right
// corner.
static_assert(kNameAndVersion.size() <= 76, "the name fits the top line");
constexpr std::size_t kTopLineFill = 79 - 3 - kNameAndVersion.size();

// Appends to one of the fixed line buffers; never writes past its end.
// Each piece is one copy, cut to the room that is left.
class LineBuffer {
 public:
  explicit LineBuffer(char (&buffer)[WorkingStorage::kLineSize])
      : data_(buffer) {}

  LineBuffer& add(std::string_view text) {
    const std::size_t size = std::min(text.size(), room());
    if (size > 0) std::memcpy(data_ + used_, text.data(), size);
    used_ += size;
    return *this;
  }
  LineBuffer& add(char c) {
    if (used_ < WorkingStorage::kLineSize) data_[used_++] = c;
    return *this;
  }
  LineBuffer& add(char c, std::size_t times) {
    const std::size_t size = std::min(times, room());
    std::memset(data_ + used_, c, size);
    used_ += size;
    return *this;
  }
  std::string_view text() const { return {data_, used_}; }
  void clear() { used_ = 0; }

 private:
  std::size_t room() const { return WorkingStorage::kLineSize - used_; }

  char* data_;
  std::size_t used_ = 0;
};

// One bulletin file being written.
class BulletinWriter {
 public:
  BulletinWriter(const Rendering& rendering, const RunSettings& settings,
                 IndexFiles& index, Host& host, WorkingStorage& storage)
      : r_(rendering),
        settings_(settings),
        index_(index),
        host_(host),
        storage_(storage),
        line_(storage.row),
        file_(storage.bulletinFileName, host) {}

  BulletinResult write() {
    std::snprintf(storage_.bulletinFileName, sizeof storage_.bulletinFileName,
                  "%s%s", settings_.bulletinBasePath.c_str(), r_.extension);
    if (reachesTheUserFiles(host_.files, storage_.bulletinFileName, storage_)) {
      return file_.refuse();
    }
    return file_.writeWhole([this] { return writeHead() && writeRows() && writeFoot(); });
  }

 private:
  bool writeHead() {
    line_.clear();
    line_.add(r_.clearScreen).add(r_.frame).add(kTopLeft).add(kDoubleRun)
        .add(kNameAndVersion).add(kDoubleRun, kTopLineFill).add(kTopRight);
    if (!emit()) return false;

    const TitlePlacement place = placeTitle(settings_.title);
    LineBuffer title(storage_.titleLine);
    title.add(r_.frame).add(kVertical).add(' ', place.start - 1)
        .add(r_.title1).add(settings_.title)
        .add(' ', 78 - place.start - place.length)
        .add(r_.frame).add(kVertical).add(kLineEnd);
    if (!writeText(title.text())) return false;

    line_.add(r_.frame).add(kSeparatorLeft).add(kDoubleRun, 23)
        .add(kSeparatorJoin).add(kDoubleRun, 26).add(kSeparatorJoin)
        .add(kDoubleRun, 26).add(kSeparatorRight);
    if (!emit()) return false;

    line_.add(r_.frame).add(kVertical).add(' ', 5)
        .add(r_.title2).add("C A L L E R S").add(' ', 5)
        .add(r_.frame).add(kVertical).add(' ', 2)
        .add(r_.title2).add("D O W N L O A D E R S").add(' ', 3)
        .add(r_.frame).add(kVertical).add(' ', 4)
        .add(r_.title2).add("U P L O A D E R S").add(' ', 5)
        .add(r_.frame).add(kVertical);
    if (!emit()) return false;

    line_.add(r_.frame).add(kRuleLeft).add(kRuleRun, 23).add(kRuleCross)
        .add(kRuleRun, 26).add(kRuleCross).add(kRuleRun, 26).add(kRuleRight);
    return emit();
  }

  bool writeRows() {
    rewindIndexFiles(index_);
    // A column whose index file has ended keeps its filler in its cell
    // for every later row, without reading the file again; once all three
    // have ended, every later row is the one just written, written again.
    bool ended[kBulletinColumns.size()] = {};
    for (std::uint16_t i = 0; i < settings_.rows; ++i) {
      if (ended[0] && ended[1] && ended[2]) {
        if (!writeText(line_.text())) return false;
        continue;
      }
      for (std::size_t c = 0; c < kBulletinColumns.size(); ++c) {
        if (ended[c]) continue;
        const IndexRead read =
            nextCell(shownColumn(settings_, c), index_, storage_.cells[c], host_.output);
        if (read == IndexRead::Failed) return false;
        ended[c] = read == IndexRead::End;
      }
      line_.clear();
      for (std::size_t c = 0; c < kBulletinColumns.size(); ++c) {
        line_.add(r_.frame).add(kVertical).add(r_.users)
            .add(std::string_view(storage_.cells[c], kBulletinColumns[c].width));
      }
      line_.add(r_.frame).add(kVertical).add(kLineEnd);
      if (!writeText(line_.text())) return false;
    }
    line_.clear();
    return true;
  }

  bool writeFoot() {
    line_.add(r_.frame).add(kBottomLeft).add(kDoubleRun, 23).add(kBottomJoin)
        .add(kDoubleRun, 26).add(kBottomJoin).add(kDoubleRun, 26)
        .add(kBottomRight);
    if (!emit()) return false;
    line_.add(' ').add(r_.frame).add("Created by ").add(kNameAndVersion)
        .add("  ").add(kBulletinCreditNotice);
    if (!emit()) return false;
    return writeText(r_.reset);
  }

  // Writes the line being built with its line end and starts a new one.
  bool emit() {
    line_.add(kLineEnd);
    const bool written = writeText(line_.text());
    line_.clear();
    return written;
  }

  bool writeText(std::string_view text) {
    return file_.write(text.data(), text.size());
  }

  const Rendering& r_;
  const RunSettings& settings_;
  IndexFiles& index_;
  Host& host_;
  WorkingStorage& storage_;
  LineBuffer line_;
  BulletinFile file_;
};

}  // namespace

BulletinResult writePlainBulletin(const RunSettings& settings, IndexFiles& index,
                                  Host& host, WorkingStorage& storage) {
  const Rendering plain{".ASC", {}, {}, {}, {}, {}, {}};
  return BulletinWriter(plain, settings, index, host, storage).write();
}

BulletinResult writeAnsiBulletin(const RunSettings& settings, IndexFiles& index,
                                 Host& host, WorkingStorage& storage) {
  const Rendering ansi{".ANS",
                       "\x1b[2J",
                       settings.escapes.frame,
                       settings.escapes.title1,
                       settings.escapes.title2,
                       settings.escapes.users,
                       "\x1b[0m"};
  return BulletinWriter(ansi, settings, index, host, storage).write();
}

}  // namespace brimlow
