#pragma once
// Environment and locale-data helpers for the bridge's language tests.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/common/env.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace mirelo::testing_support {

// Sets or unsets variables for one scope and puts the old values back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::initializer_list<std::pair<const char*, std::optional<std::string>>> vars) {
    for (const auto& [name, value] : vars) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    // Newest first, so a variable named twice ends at its value from before the scope.
    std::reverse(saved_.begin(), saved_.end());
    for (const auto& [name, before] : saved_) {
      if (before) {
        ::setenv(name, before->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

inline platform::EnvLookup table_env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto found = vars.find(name);
    if (found == vars.end() || found->second.empty()) {
      return std::nullopt;
    }
    return found->second;
  };
}

// glibc's newlocale leaks its copy of LOCPATH at every call while LOCPATH is set; the tests set it
// to load their own locale data, so allocations made in this scope are not leak reports.
class AllowGlibcLocpathLeak {
#if defined(__SANITIZE_ADDRESS__)
  __lsan::ScopedDisabler disabler_;
#endif
};

// Compiles glibc locale data for en_US.UTF-8 and de_DE.UTF-8 into a private folder for LOCPATH,
// so the tests do not depend on which locales the machine has generated. nullopt when the
// locale sources or localedef are missing. The folder goes when the test process ends.
class GeneratedLocales {
 public:
  GeneratedLocales() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mirelo-locales-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      return;
    }
    dir_ = pattern;
    for (const char* name : {"en_US", "de_DE"}) {
      const std::string command = "localedef -i " + std::string(name) + " -f UTF-8 '" + pattern + "/" + name +
                                  ".UTF-8' >/dev/null 2>&1";
      if (std::system(command.c_str()) != 0) {
        return;
      }
    }
    ready_ = true;
  }
  GeneratedLocales(const GeneratedLocales&) = delete;
  GeneratedLocales& operator=(const GeneratedLocales&) = delete;
  ~GeneratedLocales() {
    std::error_code ignored;
    if (!dir_.empty()) {
      std::filesystem::remove_all(dir_, ignored);
    }
  }
  std::optional<std::filesystem::path> dir() const {
    return ready_ ? std::optional<std::filesystem::path>(dir_) : std::nullopt;
  }

 private:
  std::filesystem::path dir_;
  bool ready_ = false;
};

inline std::optional<std::filesystem::path> generated_locales() {
  static const GeneratedLocales kLocales;
  return kLocales.dir();
}

}  // namespace mirelo::testing_support
