/*
 * Turns locale settings into a message language and a text encoding, falling back to English and
 * UTF-8 for values it does not recognise.
 */
#include "language.h"

#include <algorithm>

namespace console {

namespace {

bool IsCLocale(std::string_view name) { return name == "C" || name == "POSIX" || name.starts_with("C."); }

}  // namespace

Language LanguageOf(const char* language, const char* lc_all, const char* lc_messages, const char* lang) {
  std::string_view locale;
  for (const char* candidate : {lc_all, lc_messages, lang}) {
    if (candidate && *candidate) {
      locale = candidate;
      break;
    }
  }
  // Tested before LANGUAGE is read, so LC_ALL=C with LANGUAGE=ru still gives English.
  if (locale.empty() || IsCLocale(locale)) return Language::kEnglish;
  std::string_view name = locale;
  if (language) {
    std::string_view list = language;
    while (!list.empty()) {
      std::string_view first = list.substr(0, list.find(':'));
      if (!first.empty()) {
        name = first;
        break;
      }
      // Only an empty entry gets here, so one colon is dropped: ":ru" leaves "ru", while ":"
      // leaves nothing and the locale's own name stands.
      list.remove_prefix(std::min(list.size(), first.size() + 1));
    }
  }
  // "ru_RU.UTF-8" is cut to "ru"; a name without these separators is kept whole.
  std::string_view code = name.substr(0, name.find_first_of("_.@"));
  return code == "ru" ? Language::kRussian : Language::kEnglish;
}

// The comparison is case-sensitive: "cp866" gives UTF-8.
Encoding EncodingOf(std::string_view codeset) {
  return codeset == "CP866" || codeset == "IBM866" ? Encoding::Cp866 : Encoding::Utf8;
}

std::string Encode(std::string_view utf8, Encoding encoding) {
  return encoding == Encoding::Cp866 ? Utf8ToCp866(utf8) : std::string(utf8);
}

}  // namespace console
