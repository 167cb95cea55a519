#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "save_fixture.hpp"

namespace {

using save_test::exists;
using save_test::read_file;
using save_test::scratch_folder;
using save_test::write_file;

const std::string battery_rom = MARVELO_BINARY_DIR "/roms/sram_writer_battery.gb";
const std::string game_2048 = MARVELO_SHARED_DIR "/games/2048-wyattferguson/2048.gb";

// A marvelo-headless process whose standard output the test reads.
class headless_run {
 public:
  explicit headless_run(const std::vector<std::string>& arguments) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(pipe_ends[1], STDOUT_FILENO);
      const int null_input = open("/dev/null", O_RDONLY);
      dup2(null_input, STDIN_FILENO);
      close(pipe_ends[0]);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(MARVELO_HEADLESS));
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(MARVELO_HEADLESS, argv.data());
      _exit(127);
    }
    close(pipe_ends[1]);
    output_fd_ = pipe_ends[0];
  }
  ~headless_run() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (output_fd_ >= 0) close(output_fd_);
  }
  // Reads output until a line holds the text; false on end of output or after 120 s.
  bool wait_for(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (output_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{output_fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      const ssize_t n = read(output_fd_, chunk, sizeof chunk);
      if (n <= 0) return false;
      output_.append(chunk, static_cast<size_t>(n));
    }
    return true;
  }
  void kill_hard() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    reaped_ = true;
  }
  int wait_exit() {
    char chunk[4096];
    while (read(output_fd_, chunk, sizeof chunk) > 0) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int output_fd_ = -1;
  bool reaped_ = false;
  std::string output_;
};

std::vector<uint8_t> expected_battery_ram() {
  std::vector<uint8_t> ram(8192, 0);
  for (int i = 0; i < 256; ++i) ram[i] = static_cast<uint8_t>(i ^ 0x5A);
  ram[8191] = 0xC3;
  return ram;
}

TEST(BatteryEndToEnd, RunKilledLongAfterTheLastRamWriteLeavesThatRamInTheFile) {
  scratch_folder folder;
  write_file(folder.file("game.gb"), read_file(battery_rom));
  ASSERT_FALSE(read_file(folder.file("game.gb")).empty());
  headless_run run({folder.file("game.gb"), "--frames", "120", "--hold", "--hash"});
  ASSERT_TRUE(run.wait_for("video_hash="));
  run.kill_hard();
  EXPECT_EQ(read_file(folder.file("game.sav")), expected_battery_ram());
  EXPECT_FALSE(exists(folder.file("game.sav.tmp")));
}

TEST(BatteryEndToEnd, RunKilledWithin60FramesOfTheWriteHasNoFileYet) {
  scratch_folder folder;
  write_file(folder.file("game.gb"), read_file(battery_rom));
  headless_run run({folder.file("game.gb"), "--frames", "40", "--hold", "--hash"});
  ASSERT_TRUE(run.wait_for("video_hash="));
  run.kill_hard();
  EXPECT_FALSE(exists(folder.file("game.sav")));
}

TEST(BatteryEndToEnd, OrderlyEndWritesTheBatteryFileAndTheNextRunLoadsIt) {
  scratch_folder folder;
  write_file(folder.file("game.gb"), read_file(battery_rom));
  headless_run first({folder.file("game.gb"), "--frames", "5"});
  ASSERT_EQ(first.wait_exit(), 0);
  ASSERT_EQ(read_file(folder.file("game.sav")), expected_battery_ram());
  // A second run starts from that file; the game rewrites the same bytes, so nothing changes.
  headless_run second({folder.file("game.gb"), "--frames", "5"});
  ASSERT_EQ(second.wait_exit(), 0);
  EXPECT_EQ(read_file(folder.file("game.sav")), expected_battery_ram());
}

std::string frame_picture(const scratch_folder& folder, const std::string& prefix, long frame) {
  char name[32];
  std::snprintf(name, sizeof name, "-%06ld.png", frame);
  return folder.file(prefix + name);
}

TEST(StateEndToEnd, TwoRunsLoadingOneStateWithTheSameInputShowTheSameFrames) {
  if (!exists(game_2048)) GTEST_SKIP() << "no " << game_2048;
  scratch_folder folder;
  write_file(folder.file("game.gb"), read_file(game_2048));
  headless_run saver({folder.file("game.gb"), "--frames", "160", "--input",
                      "60:start,65:-start,100:a,105:-a,120:right,125:-right", "--save-state-at",
                      "150"});
  ASSERT_EQ(saver.wait_exit(), 0);
  ASSERT_EQ(read_file(folder.file("game.st0")).size(), 16858u);

  // Different histories before the load, the same input after it.
  const std::string after = "8:left,13:-left,30:down,35:-down,45:up,50:-up";
  auto shifted = [&](long load_frame) {
    std::string spec;
    size_t start = 0;
    while (start < after.size()) {
      const size_t comma = after.find(',', start);
      const std::string item = after.substr(start, comma - start);
      const size_t colon = item.find(':');
      spec += (spec.empty() ? "" : ",") + std::to_string(load_frame + std::stol(item)) +
              item.substr(colon);
      start = comma == std::string::npos ? after.size() : comma + 1;
    }
    return spec;
  };
  headless_run b({folder.file("game.gb"), "--frames", "260", "--input",
                  "20:right,25:-right,70:start,75:-start", "--load-state-at", "200", "--input",
                  shifted(200), "--png-every", "1", folder.file("b")});
  headless_run c({folder.file("game.gb"), "--frames", "240", "--input", "40:up,44:-up",
                  "--load-state-at", "180", "--input", shifted(180), "--png-every", "1",
                  folder.file("c")});
  ASSERT_EQ(b.wait_exit(), 0);
  ASSERT_EQ(c.wait_exit(), 0);

  int frames_unlike_the_first = 0;
  const std::vector<uint8_t> first = read_file(frame_picture(folder, "b", 201));
  for (long k = 1; k <= 60; ++k) {
    const std::vector<uint8_t> from_b = read_file(frame_picture(folder, "b", 200 + k));
    ASSERT_FALSE(from_b.empty()) << k;
    EXPECT_EQ(from_b, read_file(frame_picture(folder, "c", 180 + k))) << "frame " << k;
    frames_unlike_the_first += from_b != first;
  }
  EXPECT_GT(frames_unlike_the_first, 0) << "the input after the load changed nothing on screen";
}

}  // namespace
