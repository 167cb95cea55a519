#pragma once
// The shared test ROMs and games live outside the source tree, in the folder the CMake variable
// MARVELO_SHARED_DIR names (by default ../shared beside it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace test_support {

// Under CI=true missing shared files are an error, so a CI run cannot pass by skipping.
inline bool shared_files_required() {
  const char* ci = std::getenv("CI");
  return ci && std::strcmp(ci, "true") == 0;
}

}  // namespace test_support

// Skips the running test when a file or folder of the shared set is missing, saying where it was
// looked for; fails it instead under CI=true.
#define MARVELO_NEED_SHARED(path)                                           \
  do {                                                                      \
    const std::string marvelo_needed_ = (path);                             \
    if (!std::filesystem::exists(marvelo_needed_)) {                        \
      if (::test_support::shared_files_required())                          \
        FAIL() << "shared test file missing under CI: " << marvelo_needed_; \
      GTEST_SKIP() << "shared test file missing: " << marvelo_needed_       \
                   << " (set MARVELO_SHARED_DIR when configuring)";         \
    }                                                                       \
  } while (0)
