#include "rank/user_record.h"

#include <algorithm>
#include <string_view>

#include "config/control_file.h"

namespace brimlow {

std::uint32_t readUserField(const std::uint8_t* record, UserField field) {
  std::uint32_t value = 0;
  for (std::size_t i = field.width; i-- > 0;) {
    value = (value << 8) | record[field.offset + i];
  }
  return value;
}

namespace {

// A length byte and up to 35 characters, as the name and the handle are
// stored; nothing beyond the field is ever read.
void copyCountedText(const std::uint8_t* record, UserField field,
                     std::uint8_t& length,
                     std::array<std::uint8_t, kMaxNameLength>& text) {
  if (!field.present()) return;
  length = record[field.offset];
  std::copy_n(record + field.offset + 1, kMaxNameLength, text.begin());
}

std::string_view textOf(const std::array<std::uint8_t, kMaxNameLength>& text,
                        std::uint8_t length) {
  return {reinterpret_cast<const char*>(text.data()),
          std::min<std::size_t>(length, kMaxNameLength)};
}

}  // namespace

UserRecord decodeUserRecord(const std::uint8_t* bytes, const UserLayout& layout) {
  UserRecord user;
  copyCountedText(bytes, layout.name, user.nameLength, user.name);
  copyCountedText(bytes, layout.handle, user.handleLength, user.handle);
  user.attributes = static_cast<std::uint8_t>(readUserField(bytes, layout.attributes));
  user.hidden = (readUserField(bytes, layout.hidden) & kHiddenBit) != 0;
  std::copy_n(bytes + layout.flags.offset, user.flags.size(), user.flags.begin());
  user.securityLevel =
      static_cast<std::uint16_t>(readUserField(bytes, layout.securityLevel));
  user.messagesPosted = readUserField(bytes, layout.messagesPosted);
  user.calls = readUserField(bytes, layout.calls);
  user.filesUploaded = readUserField(bytes, layout.filesUploaded);
  user.filesDownloaded = readUserField(bytes, layout.filesDownloaded);
  user.uploadK = readUserField(bytes, layout.uploadK);
  user.downloadK = readUserField(bytes, layout.downloadK);
  return user;
}

UserRecord decodeUserRecord(const std::uint8_t (&bytes)[kUserRecordSize]) {
  return decodeUserRecord(bytes, kQuickBbsLayout);
}

bool showsHandle(const UserRecord& user, const RunSettings& settings) {
  if (!settings.showAliases) return false;
  const std::string_view handle = textOf(user.handle, user.handleLength);
  return std::any_of(handle.begin(), handle.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != 0x7F;
  });
}

std::string_view shownName(const UserRecord& user, const RunSettings& settings) {
  return showsHandle(user, settings) ? textOf(user.handle, user.handleLength)
                                     : textOf(user.name, user.nameLength);
}

LeftOut leftOutBy(const UserRecord& user, std::uint16_t recordNumber,
                  const RunSettings& settings) {
  if (!settings.includeSysOp && recordNumber == 1) return LeftOut::ByRules;
  if (user.attributes & kDeletedBit) return LeftOut::ByRules;
  if (user.securityLevel < settings.minimumSecurity) return LeftOut::ByRules;
  for (std::size_t k = 0; k < user.flags.size(); ++k) {
    const std::uint8_t mask = settings.flagMasks[k];
    if (mask != 0 && (user.flags[k] & mask) != mask) return LeftOut::ByRules;
  }
  if (user.hidden && !settings.showHidden) return LeftOut::Hidden;
  if (user.noTops) return LeftOut::NoTops;
  if (isExcluded(user, settings)) return LeftOut::Excluded;
  return LeftOut::No;
}

bool isEligible(const UserRecord& user, std::uint16_t recordNumber,
                RankCategory category, const RunSettings& settings) {
  return statisticOf(user, category) != 0 &&
         leftOutBy(user, recordNumber, settings) == LeftOut::No;
}

bool isExcluded(const UserRecord& user, const RunSettings& settings) {
  if (settings.excludedNames.empty()) return false;
  const auto named = [&](std::string_view text) {
    char shown[kMaxNameLength];
    const std::string_view name = comparableName(text, shown);
    return std::find(settings.excludedNames.begin(),
                     settings.excludedNames.end(),
                     name) != settings.excludedNames.end();
  };
  return named(textOf(user.name, user.nameLength)) ||
         (showsHandle(user, settings) &&
          named(textOf(user.handle, user.handleLength)));
}

void markExcludedNames(const UserRecord& user, const RunSettings& settings,
                       std::vector<bool>& found) {
  char nameBuffer[kMaxNameLength];
  char handleBuffer[kMaxNameLength];
  const std::string_view name =
      comparableName(textOf(user.name, user.nameLength), nameBuffer);
  const bool withHandle = showsHandle(user, settings);
  const std::string_view handle =
      withHandle ? comparableName(textOf(user.handle, user.handleLength), handleBuffer)
                 : std::string_view();
  for (std::size_t i = 0; i < settings.excludedNames.size(); ++i) {
    const std::string& excluded = settings.excludedNames[i];
    if (excluded == name || (withHandle && excluded == handle)) found[i] = true;
  }
}

}  // namespace brimlow
