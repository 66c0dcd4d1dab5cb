// The language of the programs' messages, and a text in both of them; how the
// locale's variables and codeset choose the language and the encoding.
#pragma once

#include <string>
#include <string_view>

#include "cp866.h"

namespace console {

enum class Language { kEnglish, kRussian };

// A text in both languages, UTF-8.
struct Bilingual {
  std::string_view en;
  std::string_view ru;
  constexpr std::string_view In(Language language) const { return language == Language::kRussian ? ru : en; }
};

// The text in the language.
inline std::string Say(Language language, std::string_view english, std::string_view russian) {
  return std::string(Bilingual{english, russian}.In(language));
}

// The language of messages from the locale variables, as the C library's message
// catalogues choose it: the first set of LC_ALL, LC_MESSAGES and LANG names the
// locale; in a locale other than C or POSIX the first entry of LANGUAGE wins.
Language LanguageOf(const char* language, const char* lc_all, const char* lc_messages, const char* lang);

// The encoding of the locale's codeset, as the dialogue chooses it.
Encoding EncodingOf(std::string_view codeset);

// A UTF-8 text in the encoding.
std::string Encode(std::string_view utf8, Encoding encoding);

}  // namespace console
