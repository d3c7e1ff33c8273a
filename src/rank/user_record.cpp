/*
 * Decodes user records into UserRecord copies and answers who is left out of the rankings and
 * which name is shown. DecodedFields gives such a copy the accessors that UserRecordBytes has, so
 * leftOutByRules applies the same rules in the same order to both forms. The overloads taking a
 * UserRecord extract its name and handle and pass them to the string_view overloads, which hold
 * the logic. No state is kept between calls; marks gather only in the caller's vector.
 */
#include "rank/user_record.h"

#include <algorithm>
#include <string_view>

#include "config/control_file.h"

namespace brimlow {

namespace {

// A stored length above 35 is cut here, so 200 yields 35 characters. The view points into `text`,
// which must outlive it.
std::string_view textOf(const std::array<std::uint8_t, kMaxNameLength>& text,
                        std::uint8_t length) {
  return {reinterpret_cast<const char*>(text.data()),
          std::min<std::size_t>(length, kMaxNameLength)};
}

// A length byte and up to 35 characters, as the name and the handle are
// stored; nothing beyond the field is ever read.
void copyCountedText(const std::uint8_t* record, UserField field,
                     std::uint8_t& length,
                     std::array<std::uint8_t, kMaxNameLength>& text) {
  // Without the field, length and text keep their zero defaults, which read as an empty handle.
  if (!field.present()) return;
  length = record[field.offset];
  // All 35 characters are copied whatever the length says, so bytes past the length may be
  // leftovers; read the text through textOf.
  std::copy_n(record + field.offset + 1, kMaxNameLength, text.begin());
}

// A decoded record's fields as UserRecordBytes reads them, for the rules
// of leftOutByRules.
class DecodedFields {
 public:
  explicit DecodedFields(const UserRecord& user) : user_(user) {}

  std::uint8_t attributes() const { return user_.attributes; }
  bool hidden() const { return user_.hidden; }
  std::uint32_t flags() const {
    std::uint32_t flags = 0;
    // Set 4 goes in first so that set 1 ends in the lowest byte: sets 01, 02, 00, 00 (hex) give
    // 0x00000201, the order flagMask uses.
    for (std::size_t k = user_.flags.size(); k-- > 0;) flags = (flags << 8) | user_.flags[k];
    return flags;
  }
  std::uint16_t securityLevel() const { return user_.securityLevel; }
  std::string_view name() const { return textOf(user_.name, user_.nameLength); }
  std::string_view handle() const { return textOf(user_.handle, user_.handleLength); }

 private:
  const UserRecord& user_;
};

}  // namespace

// `noTops` stays false, since the flag is not in the record; it must be set before leftOutBy can
// honour it.
UserRecord decodeUserRecord(const std::uint8_t* bytes, const UserLayout& layout) {
  const UserRecordBytes<> record(bytes, layout);
  UserRecord user;
  copyCountedText(bytes, layout.name, user.nameLength, user.name);
  copyCountedText(bytes, layout.handle, user.handleLength, user.handle);
  user.attributes = record.attributes();
  user.hidden = record.hidden();
  const std::uint32_t flags = record.flags();
  for (std::size_t k = 0; k < user.flags.size(); ++k) {
    user.flags[k] = static_cast<std::uint8_t>(flags >> (8 * k));
  }
  user.securityLevel = record.securityLevel();
  user.messagesPosted = record.statistic(RankCategory::Posters);
  user.calls = record.statistic(RankCategory::Callers);
  user.filesUploaded = record.statistic(RankCategory::FilesUp);
  user.filesDownloaded = record.statistic(RankCategory::FilesDown);
  user.uploadK = record.statistic(RankCategory::Uploaders);
  user.downloadK = record.statistic(RankCategory::Downloaders);
  return user;
}

UserRecord decodeUserRecord(const std::uint8_t (&bytes)[kUserRecordSize]) {
  return decodeUserRecord(bytes, kQuickBbsLayout);
}

bool showsHandle(std::string_view handle, const RunSettings& settings) {
  if (!settings.showAliases) return false;
  return std::any_of(handle.begin(), handle.end(), [](char c) {
    // Code page 437 letters from 0x80 up would be negative in a signed char and be taken for
    // control bytes.
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != 0x7F;
  });
}

bool showsHandle(const UserRecord& user, const RunSettings& settings) {
  return showsHandle(DecodedFields(user).handle(), settings);
}

// The result points into `user`, not into the local `fields`, so it is valid as long as the record
// is.
std::string_view shownName(const UserRecord& user, const RunSettings& settings) {
  const DecodedFields fields(user);
  return shownName(fields.name(), fields.handle(), settings);
}

// Keeps a reference to the settings, which must outlive the rules. A mask of 0 demands no flags
// and lets everyone pass that test.
EligibilityRules::EligibilityRules(const RunSettings& runSettings)
    : settings(runSettings),
      includeSysOp(runSettings.includeSysOp),
      minimumSecurity(runSettings.minimumSecurity),
      flagMask(0),
      showHidden(runSettings.showHidden),
      excludes(!runSettings.excludedNames.empty()) {
  for (std::size_t k = settings.flagMasks.size(); k-- > 0;) {
    flagMask = (flagMask << 8) | settings.flagMasks[k];
  }
}

// Builds the rules anew on each call; a loop over many records should build them once and call
// leftOutByRules.
LeftOut leftOutBy(const UserRecord& user, std::uint16_t recordNumber,
                  const RunSettings& settings) {
  return leftOutByRules(DecodedFields(user), recordNumber, user.noTops,
                        EligibilityRules(settings));
}

bool isEligible(const UserRecord& user, std::uint16_t recordNumber,
                RankCategory category, const RunSettings& settings) {
  return statisticOf(user, category) != 0 &&
         leftOutBy(user, recordNumber, settings) == LeftOut::No;
}

bool isExcluded(std::string_view name, std::string_view handle,
                const RunSettings& settings) {
  if (settings.excludedNames.empty()) return false;
  const auto named = [&](std::string_view text) {
    char shown[kMaxNameLength];
    const std::string_view comparable = comparableName(text, shown);
    return std::find(settings.excludedNames.begin(), settings.excludedNames.end(),
                     comparable) != settings.excludedNames.end();
  };
  // The name counts even where the handle is shown, so an alias does not get a user round an
  // EXCLUDE of the name.
  return named(name) || (showsHandle(handle, settings) && named(handle));
}

bool isExcluded(const UserRecord& user, const RunSettings& settings) {
  const DecodedFields fields(user);
  return isExcluded(fields.name(), fields.handle(), settings);
}

void markExcludedNames(std::string_view name, std::string_view handle,
                       const RunSettings& settings, std::vector<bool>& found) {
  // Two buffers, because both comparable forms are needed throughout the loop.
  char nameBuffer[kMaxNameLength];
  char handleBuffer[kMaxNameLength];
  const std::string_view comparable = comparableName(name, nameBuffer);
  const bool withHandle = showsHandle(handle, settings);
  const std::string_view comparableHandle =
      withHandle ? comparableName(handle, handleBuffer) : std::string_view();
  for (std::size_t i = 0; i < settings.excludedNames.size(); ++i) {
    const std::string& excluded = settings.excludedNames[i];
    if (excluded == comparable || (withHandle && excluded == comparableHandle)) {
      // Marks are only ever set, so they add up over the records, and the loop runs on because
      // name and handle may match different entries.
      found[i] = true;
    }
  }
}

void markExcludedNames(const UserRecord& user, const RunSettings& settings,
                       std::vector<bool>& found) {
  const DecodedFields fields(user);
  markExcludedNames(fields.name(), fields.handle(), settings, found);
}

}  // namespace brimlow
