#include "rank/user_record.h"

#include <algorithm>
#include <string_view>

#include "config/control_file.h"

namespace brimlow {

namespace {

std::uint16_t little16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

UserRecord decodeUserRecord(const std::uint8_t (&bytes)[kUserRecordSize]) {
  using namespace user_field;
  UserRecord user;
  user.nameLength = bytes[kNameLength];
  std::copy_n(bytes + kName, kMaxNameLength, user.name.begin());
  user.attributes = bytes[kAttributes];
  std::copy_n(bytes + kFlags, user.flags.size(), user.flags.begin());
  user.securityLevel = little16(bytes + kSecurityLevel);
  user.messagesPosted = little16(bytes + kMessagesPosted);
  user.calls = little16(bytes + kCalls);
  user.filesUploaded = little16(bytes + kFilesUploaded);
  user.filesDownloaded = little16(bytes + kFilesDownloaded);
  user.uploadK = little16(bytes + kUploadK);
  user.downloadK = little16(bytes + kDownloadK);
  return user;
}

std::uint16_t statisticOf(const UserRecord& user, RankCategory category) {
  switch (category) {
    case RankCategory::Callers:
      return user.calls;
    case RankCategory::Downloaders:
      return user.downloadK;
    case RankCategory::Uploaders:
      return user.uploadK;
    case RankCategory::Posters:
      return user.messagesPosted;
    case RankCategory::FilesDown:
      return user.filesDownloaded;
    case RankCategory::FilesUp:
      return user.filesUploaded;
  }
  return 0;
}

bool isEligible(const UserRecord& user, std::uint16_t recordNumber,
                RankCategory category, const RunSettings& settings) {
  if (!settings.includeSysOp && recordNumber == 1) return false;
  if (user.attributes & 0x01) return false;
  if (user.securityLevel < settings.minimumSecurity) return false;
  for (std::size_t k = 0; k < user.flags.size(); ++k) {
    const std::uint8_t mask = settings.flagMasks[k];
    if (mask != 0 && (user.flags[k] & mask) != mask) return false;
  }
  return statisticOf(user, category) != 0 && !isExcluded(user, settings);
}

bool isExcluded(const UserRecord& user, const RunSettings& settings) {
  if (settings.excludedNames.empty()) return false;
  const std::size_t length = std::min<std::size_t>(user.nameLength, kMaxNameLength);
  char shown[kMaxNameLength];
  const std::string_view name = comparableName(
      {reinterpret_cast<const char*>(user.name.data()), length}, shown);
  return std::find(settings.excludedNames.begin(), settings.excludedNames.end(),
                   name) != settings.excludedNames.end();
}

}  // namespace brimlow
