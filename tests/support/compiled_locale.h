// A locale compiled into a private directory, for the tests of a language or a
// codeset that the machine need not have installed: the programs find it through
// LOCPATH.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

namespace testsupport {

class CompiledLocale {
 public:
  // `name` such as "ru_RU.UTF-8", from the sources `input` ("ru_RU") and `charmap`
  // ("UTF-8"). made() tells whether localedef could do it.
  CompiledLocale(const std::string& name, const std::string& input, const std::string& charmap)
      : dir_(::testing::TempDir() + "locale_" + name + "_" + std::to_string(::getpid())) {
    std::filesystem::create_directories(dir_);
    const std::string command =
        "localedef -f " + charmap + " -i " + input + " '" + dir_ + "/" + name + "' >/dev/null 2>&1";
    made_ = std::system(command.c_str()) == 0 && std::filesystem::exists(dir_ + "/" + name);
  }
  ~CompiledLocale() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  CompiledLocale(const CompiledLocale&) = delete;
  CompiledLocale& operator=(const CompiledLocale&) = delete;

  bool made() const { return made_; }
  // The value of LOCPATH.
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  bool made_ = false;
};

}  // namespace testsupport
