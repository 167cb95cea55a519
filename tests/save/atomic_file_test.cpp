// Replacing a file while other processes replace and read it.
#include "save/atomic_file.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "save_fixture.hpp"

namespace save_test {
namespace {

// The whole file as one open saw it; false when it could not be opened.
bool read_once(const std::string& path, std::vector<uint8_t>* bytes) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  bytes->clear();
  std::array<uint8_t, 4096> chunk;
  size_t count;
  while ((count = std::fread(chunk.data(), 1, chunk.size(), file)) > 0)
    bytes->insert(bytes->end(), chunk.begin(), chunk.begin() + count);
  std::fclose(file);
  return true;
}

// Two processes write files of 8 KiB and 16 KiB to one name while this one reads it: every
// read finds one whole file, and no temporary file is left behind.
TEST(AtomicFile, TwoWritersOnOneNameNeverShowAShortFile) {
  scratch_folder folder;
  const std::string path = folder.file("game.sav");
  constexpr int writes = 150;
  std::vector<pid_t> writers;
  for (uint32_t size : {8192u, 16384u}) {
    const pid_t pid = fork();
    if (pid == 0) {
      const std::vector<uint8_t> bytes(size, static_cast<uint8_t>(size >> 10));
      for (int i = 0; i < writes; ++i)
        if (!save_write_file_atomically(path.c_str(), bytes.data(), size, nullptr)) _exit(1);
      _exit(0);
    }
    writers.push_back(pid);
  }
  int reads = 0;
  int running = static_cast<int>(writers.size());
  std::vector<int> statuses;
  while (running > 0) {
    std::vector<uint8_t> seen;
    if (read_once(path, &seen)) {
      ++reads;
      EXPECT_TRUE(seen.size() == 8192 || seen.size() == 16384) << seen.size() << " bytes";
      if (seen.empty()) break;
      EXPECT_EQ(seen.front(), seen.size() >> 10);
      EXPECT_EQ(seen.back(), seen.size() >> 10);
    }
    int status = 0;
    if (waitpid(-1, &status, WNOHANG) > 0) {
      --running;
      statuses.push_back(status);
    }
  }
  for (int status : statuses) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(folder_entries(folder.path()), std::vector<std::string>{"game.sav"});
}

// A file that is not regular is never replaced, nor is the protected file behind a link.
TEST(AtomicFile, RefusesDevicesAndTheProtectedFile) {
  scratch_folder folder;
  const std::vector<uint8_t> bytes(16, 0xAB);
  const char* reason = nullptr;
  symlink("/dev/null", folder.file("device.sav").c_str());
  EXPECT_EQ(save_write_file_atomically(folder.file("device.sav").c_str(), bytes.data(), 16, nullptr,
                                       &reason),
            0);
  EXPECT_STREQ(reason, "not a regular file");
  write_file(folder.file("game.gb"), std::vector<uint8_t>(32, 1));
  symlink("game.gb", folder.file("game.sav").c_str());
  EXPECT_EQ(save_write_file_atomically(folder.file("game.sav").c_str(), bytes.data(), 16,
                                       folder.file("game.gb").c_str(), &reason),
            0);
  EXPECT_STREQ(reason, "it is the ROM file itself");
  EXPECT_EQ(read_file(folder.file("game.gb")), std::vector<uint8_t>(32, 1));
  EXPECT_EQ(folder_entries(folder.path()).size(), 3u);
}

}  // namespace
}  // namespace save_test
