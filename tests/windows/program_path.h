// The tests' helpers for Windows names: a built program's file as Windows names it,
// and the UTF-8 of a wide text.
#pragma once

#include <windows.h>

#include <string>

namespace calc_test {

// Under Wine the build's path is on Z:.
inline std::wstring ProgramPath(const char* built) {
  std::string path = built;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path)
    if (c == '/') c = '\\';
  return std::wstring(path.begin(), path.end());
}

inline std::string Utf8(const std::wstring& w) {
  if (w.empty()) return {};
  int n =
      ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace calc_test
