#pragma once
// Runs marvelo-headless as a child process with an empty standard input (the diagnostics wait for
// a key) and collects its standard output.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace test_support {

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
#ifdef MARVELO_TEST_EMULATOR
      // A cross build runs the program under the target's emulator, as it runs the tests.
      for (const char* word : {MARVELO_TEST_EMULATOR}) argv.push_back(const_cast<char*>(word));
#endif
      argv.push_back(const_cast<char*>(MARVELO_HEADLESS));
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(pipe_ends[1]);
    if (pid_ < 0) {
      close(pipe_ends[0]);
      return;
    }
    output_fd_ = pipe_ends[0];
  }
  ~headless_run() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (output_fd_ >= 0) close(output_fd_);
  }
  headless_run(const headless_run&) = delete;
  headless_run& operator=(const headless_run&) = delete;

  // Reads output until it holds the text; false on end of output or after 120 s.
  bool wait_for(const std::string& text) {
    if (output_fd_ < 0) return false;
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
    if (pid_ <= 0 || reaped_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    reaped_ = true;
  }
  // Reads the rest of the output and returns the exit status; -1 if the program did not start or
  // did not exit normally.
  int wait_exit() {
    if (pid_ <= 0 || reaped_) return -1;
    char chunk[4096];
    for (ssize_t n; (n = read(output_fd_, chunk, sizeof chunk)) > 0;)
      output_.append(chunk, static_cast<size_t>(n));
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int output_fd_ = -1;
  bool reaped_ = false;
  std::string output_;
};

struct headless_result {
  int status;  // exit status, -1 if the program did not start or did not exit normally
  std::string output;
};

// Runs the program to its end.
inline headless_result run_headless(const std::vector<std::string>& arguments) {
  headless_run run(arguments);
  const int status = run.wait_exit();
  return {status, run.output()};
}

// The arguments as one line, for failure messages.
inline std::string command_line(const std::vector<std::string>& arguments) {
  std::string line = MARVELO_HEADLESS;
  for (const std::string& a : arguments) line += " " + a;
  return line;
}

}  // namespace test_support
