/*
 * Loads a system locale for a table's language id and derives from it the order of the 256 byte
 * values and the formats for literals. Each byte is read as a Windows-1252 character, converted to
 * UTF-8 and sorted with the locale's string comparison. The formats start from the fixed set, and
 * only what the locale supplies in usable form replaces it. The object owns the locale handle and
 * frees it when it is replaced or destroyed.
 */
#include "engine/format/table_locale.h"

#include <langinfo.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>

#include "base/text_encoding.h"

namespace kestrel::engine {

namespace {

struct TLanguageName {
  uint16_t language_id;
  const char* name;
};

// The Windows language ids of the common western and a few other locales.
constexpr TLanguageName kLanguageNames[] = {
    {0x0405, "cs_CZ"}, {0x0406, "da_DK"}, {0x0407, "de_DE"}, {0x0409, "en_US"}, {0x0809, "en_GB"},
    {0x040A, "es_ES"}, {0x0C0A, "es_ES"}, {0x040B, "fi_FI"}, {0x040C, "fr_FR"}, {0x0410, "it_IT"},
    {0x0413, "nl_NL"}, {0x0414, "nb_NO"}, {0x0415, "pl_PL"}, {0x0416, "pt_BR"}, {0x0816, "pt_PT"},
    {0x0419, "ru_RU"}, {0x041D, "sv_SE"}, {0x041F, "tr_TR"}, {0x0C07, "de_AT"}, {0x0807, "de_CH"},
    {0x0411, "ja_JP"},
};

// Windows-1252 bytes 0x80..0x9F as Unicode; 0 where the code page has none
// (unlike text conversion, which reads those as C1 controls: the collation of
// stored keys depends on this table, so it stays as tables were built with).
constexpr uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::string Utf8ForCp1252(uint8_t byte) {
  uint32_t code = byte;
  // Bytes without a character get code 0 and thus the same text as byte 0, so the collation cannot
  // tell them apart.
  if (byte >= 0x80 && byte < 0xA0) code = kCp1252High[byte - 0x80];
  std::string out;
  base::AppendUtf8(out, static_cast<char32_t>(code));
  return out;
}

locale_t OpenLocale(uint16_t language_id) {
  for (const TLanguageName& entry : kLanguageNames) {
    if (entry.language_id != language_id) continue;
    // Systems spell the UTF-8 suffix differently, so each spelling is tried in turn, with the bare
    // name last.
    for (const char* suffix : {".UTF-8", ".utf8", ""}) {
      const std::string name = std::string(entry.name) + suffix;
      locale_t locale = newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(0));
      if (locale != static_cast<locale_t>(0)) return locale;
    }
  }
  return static_cast<locale_t>(0);
}

char FirstChar(const char* text, char fallback) {
  // Multi-byte separators (a narrow no-break space) fall back to the fixed one.
  return text != nullptr && text[0] != 0 && static_cast<unsigned char>(text[0]) < 0x80 && text[1] == 0
             ? text[0]
             : fallback;
}

// The order of day, month and year and the separator of a strftime date format.
void TakeDateFormat(const char* d_fmt, TLiteralFormat* formats) {
  std::string pattern;
  char separator = 0;
  for (const char* p = d_fmt; p != nullptr && *p != 0; ++p) {
    if (*p == '%' && p[1] != 0) {
      ++p;
      if (*p == 'd' || *p == 'e') pattern += "d";
      if (*p == 'm') pattern += "M";
      if (*p == 'Y' || *p == 'y') pattern += "yyyy";
    } else if (separator == 0 && !pattern.empty()) {
      // The first literal character after the first field becomes the separator; later ones are
      // ignored.
      separator = *p;
    }
  }
  // One day, one month and one four-letter year make exactly 6 characters.
  if (pattern.size() != 6 || separator == 0) return;
  std::string short_date;
  for (char c : pattern) {
    // A change of letter marks the border between two fields, so "yyyy" stays in one piece.
    if (!short_date.empty() && short_date.back() != c) short_date += separator;
    short_date += c;
  }
  formats->short_date = short_date;
  formats->date_separator = separator;
}

}  // namespace

TTableLocale::TTableLocale() : formats_(TLiteralFormat::Fixed()) {
  std::iota(collation_.begin(), collation_.end(), 0);
}

TTableLocale::~TTableLocale() {
  if (locale_ != static_cast<locale_t>(0)) freelocale(locale_);
}

// The new locale is opened before the old one is freed, so a failed call changes nothing. For
// language id 0 the sort id is not looked at.
bool TTableLocale::Load(uint16_t language_id, uint16_t sort_id) {
  if (language_id == 0) {
    if (locale_ != static_cast<locale_t>(0)) freelocale(locale_);
    locale_ = static_cast<locale_t>(0);
    formats_ = TLiteralFormat::Fixed();
    std::iota(collation_.begin(), collation_.end(), 0);
    return true;
  }
  if (sort_id != 0) return false;
  const locale_t locale = OpenLocale(language_id);
  if (locale == static_cast<locale_t>(0)) return false;
  if (locale_ != static_cast<locale_t>(0)) freelocale(locale_);
  // Must be set before the sort and the nl_langinfo_l calls below, which all read locale_.
  locale_ = locale;

  std::array<std::string, 256> texts;
  for (int b = 0; b < 256; ++b) texts[b] = Utf8ForCp1252(static_cast<uint8_t>(b));
  std::iota(collation_.begin(), collation_.end(), 0);
  // Characters the locale ranks as equal keep their byte order, so the result does not depend on
  // the sort's inner workings. It stays a permutation of all 256 bytes, which the rank lookup in
  // key comparison needs.
  std::stable_sort(collation_.begin(), collation_.end(), [&](uint8_t a, uint8_t b) {
    return strcoll_l(texts[a].c_str(), texts[b].c_str(), locale_) < 0;
  });

  // Starting afresh keeps values of a previously loaded locale from lingering. Currency, long date
  // and the time patterns stay as in the fixed set.
  formats_ = TLiteralFormat::Fixed();
  formats_.decimal_separator = FirstChar(nl_langinfo_l(RADIXCHAR, locale_), '.');
  formats_.thousands_separator = FirstChar(nl_langinfo_l(THOUSEP, locale_), ',');
  TakeDateFormat(nl_langinfo_l(D_FMT, locale_), &formats_);
  // A locale may have empty AM and PM texts. The fixed ones then stay, because the fixed 12-hour
  // time pattern needs them to tell morning from evening.
  if (const char* am = nl_langinfo_l(AM_STR, locale_); am != nullptr && am[0] != 0) formats_.am = am;
  if (const char* pm = nl_langinfo_l(PM_STR, locale_); pm != nullptr && pm[0] != 0) formats_.pm = pm;
  // The strings belong to the locale and are copied here, so they outlive a later freelocale.
  // DAY_1 is Sunday, which matches the order of day_names.
  for (int m = 0; m < 12; ++m) formats_.month_names[m] = nl_langinfo_l(MON_1 + m, locale_);
  for (int d = 0; d < 7; ++d) formats_.day_names[d] = nl_langinfo_l(DAY_1 + d, locale_);
  return true;
}

}  // namespace kestrel::engine
