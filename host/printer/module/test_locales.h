// The print module tests' helpers for locales: an environment variable set
// for a scope, and locales made with localedef in a folder of the test's own.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "disk_folder.h"

namespace qvd {

// Sets an environment variable for its lifetime.
class EnvSet {
 public:
  EnvSet(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvSet() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  EnvSet(const EnvSet&) = delete;
  EnvSet& operator=(const EnvSet&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// de_DE.UTF-8 (A4) and en_US.UTF-8 (Letter), found with LOCPATH=path();
// their paper is all they are for.
class Locales {
 public:
  Locales() {
    for (const char* name : {"de_DE", "en_US"}) {
      ok_ = ok_ && std::system(("localedef -i " + std::string(name) + " -f UTF-8 '" +
                                (folder_.path() / (std::string(name) + ".UTF-8")).string() +
                                "' >/dev/null 2>&1")
                                   .c_str()) <= 256;
    }
  }
  bool ok() const { return ok_; }
  std::string path() const { return folder_.path().string(); }

 private:
  DiskFolder folder_;
  bool ok_ = true;
};

}  // namespace qvd
