#include "about/version_info.h"

namespace kestrel::about {
namespace {

constexpr std::uint16_t kUsEnglish = 1033;
constexpr std::uint16_t kWesternCodePage = 1252;

// The masks keep a part wider than 16 bits out of its neighbour: Pack(1, 2) is 0x00010002, and
// Pack(0, 65536) wraps to 0.
std::uint32_t Pack(int high, int low) {
  return (static_cast<std::uint32_t>(high & 0xFFFF) << 16) | static_cast<std::uint32_t>(low & 0xFFFF);
}

}  // namespace

TVersionInfo CompiledVersionInfo() {
  TVersionInfo info;
  info.file_version_ms = Pack(KESTREL_VERSION_MAJOR, KESTREL_VERSION_MINOR);
  info.file_version_ls = Pack(KESTREL_VERSION_PATCH, KESTREL_VERSION_TWEAK);
  info.translations.emplace_back(kUsEnglish, kWesternCodePage);
  info.strings[StringKey(kUsEnglish, kWesternCodePage, QStringLiteral("LegalCopyright"))] =
      QString::fromUtf8(KESTREL_COPYRIGHT);
  return info;
}

QString FileVersionText(const std::optional<TVersionInfo>& info) {
  if (!info) return {};
  return QStringLiteral("%1.%2.%3.%4")
      .arg(info->file_version_ms >> 16)
      .arg(info->file_version_ms & 0xFFFF)
      .arg(info->file_version_ls >> 16)
      .arg(info->file_version_ls & 0xFFFF);
}

// 1033 is 0x0409 and 1252 is 0x04E4, so StringKey(0, 0, "X") ends in "040904e4\X", with lower-case
// digits.
QString StringKey(std::uint16_t language, std::uint16_t code_page, const QString& name) {
  if (language == 0) language = kUsEnglish;
  if (code_page == 0) code_page = kWesternCodePage;
  return QStringLiteral("\\StringFileInfo\\%1%2\\%3")
      .arg(language, 4, 16, QChar(u'0'))
      .arg(code_page, 4, 16, QChar(u'0'))
      .arg(name);
}

QString CopyrightText(const std::optional<TVersionInfo>& info) {
  if (!info) return {};
  const QString name = QStringLiteral("LegalCopyright");
  const QString key = info->translations.empty() ? QStringLiteral("\\StringFileInfo\\040904E4\\") + name
                                                 : StringKey(info->translations.front().first,
                                                             info->translations.front().second, name);
  // A scan instead of find(), because the map orders its keys case-sensitively and "040904e4" has
  // to match a stored "040904E4".
  for (const auto& [stored_key, value] : info->strings) {
    if (stored_key.compare(key, Qt::CaseInsensitive) == 0) return value;
  }
  return {};
}

}  // namespace kestrel::about
