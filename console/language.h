// The language of the programs' messages, and a text in both of them.
#pragma once

#include <string>
#include <string_view>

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

}  // namespace console
