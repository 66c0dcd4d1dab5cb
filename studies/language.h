// The language of the studies' messages: English, or Russian in a Russian locale.
#pragma once

#include <string>
#include <string_view>

namespace studies {

enum class Language { English, Russian };

// The text in the language.
inline std::string Say(Language language, std::string_view english, std::string_view russian) {
  return std::string(language == Language::Russian ? russian : english);
}

}  // namespace studies
