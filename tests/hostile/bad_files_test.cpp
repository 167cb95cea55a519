// Bad files given to the real programs: marvelo-headless, and marvelo under a private X server.
// Each run gets an empty standard input and must end with the expected message and exit status,
// never with a signal, a sanitizer report or a file changed that should have stayed as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;

namespace {

// ---- Running a program -------------------------------------------------------------------

struct run_result {
  bool exited = false;
  int status = -1;
  int signal = 0;
  bool timed_out = false;
  bool stopped_by_test = false;  // still running when the test sent SIGTERM
  std::string out, err;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs argv with stdin from /dev/null, or with input_held from a pipe that stays open and
// empty; with stop_after_s > 0 sends stop_signal after that long.
run_result run(const std::vector<std::string>& argv, const std::string& log_dir,
               const std::vector<std::string>& env, double stop_after_s, int stop_signal = SIGTERM,
               bool input_held = false) {
  const std::string out_path = log_dir + "/stdout.log", err_path = log_dir + "/stderr.log";
  int input[2] = {-1, -1};
  if (input_held && pipe(input) != 0) return {};
  const pid_t pid = fork();
  if (pid < 0) return {};  // kill() and waitpid() below would act on every process
  if (pid == 0) {
    const int in = input_held ? input[0] : open("/dev/null", O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  if (input_held) close(input[0]);
  run_result r;
  const auto start = std::chrono::steady_clock::now();
  constexpr double limit_s = 120;
  bool term_sent = false, kill_sent = false;
  int wstatus = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) break;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (stop_after_s > 0 && !term_sent && elapsed >= stop_after_s) {
      kill(pid, stop_signal);
      term_sent = r.stopped_by_test = true;
    }
    if (!kill_sent && elapsed >= limit_s) {
      kill(pid, SIGKILL);
      kill_sent = r.timed_out = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (input_held) close(input[1]);
  r.exited = WIFEXITED(wstatus);
  r.status = r.exited ? WEXITSTATUS(wstatus) : -1;
  r.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  return r;
}

// ---- A private X server for marvelo ------------------------------------------------------

#ifdef MARVELO_PROGRAM
class xvfb_server : public ::testing::Environment {
 public:
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = 0;
    }
  }
  // ":N" of the running server, started on first use; empty when it does not start.
  const std::string& display() {
    if (pid_ == 0) start();
    return display_;
  }

 private:
  void start() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      execl(MARVELO_XVFB, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x16",
            "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // Xvfb writes the number and the line end in two writes, and ends itself when the second
    // finds the pipe closed, so the pipe stays open until the line end is read. A server ended
    // that way frees its number for another test's server, which this test would then reach.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&p, 1, 20000) > 0) {
      char chunk[32];
      const ssize_t n = read(fds[0], chunk, sizeof chunk);
      if (n <= 0) break;
      number.append(chunk, static_cast<size_t>(n));
    }
    close(fds[0]);
    const size_t end = number.find('\n');
    if (end != std::string::npos && end > 0) display_ = ":" + number.substr(0, end);
  }
  pid_t pid_ = 0;
  std::string display_;
};
xvfb_server* const xvfb =
    static_cast<xvfb_server*>(::testing::AddGlobalTestEnvironment(new xvfb_server));
#endif

// ---- Cartridge images --------------------------------------------------------------------

constexpr size_t image_bytes = 0x8000;

bytes rom_with_program(const bytes& program, uint8_t type, uint8_t rom_code, uint8_t ram_code) {
  bytes rom(image_bytes, 0x00);
  const uint8_t entry[] = {0x00, 0xC3, 0x50, 0x01};  // nop; jp 0x150
  std::memcpy(&rom[0x100], entry, sizeof entry);
  std::memcpy(&rom[0x150], program.data(), program.size());
  rom[0x147] = type;
  rom[0x148] = rom_code;
  rom[0x149] = ram_code;
  return rom;
}

// Enables RAM, then forever: writes B to the bank registers of every mapper, reads the top of
// the banked ROM, writes and reads both ends of cartridge RAM, increments B.
bytes bank_walker_rom(uint8_t type, uint8_t rom_code, uint8_t ram_code) {
  return rom_with_program({0x3E, 0x0A, 0xEA, 0x00, 0x00,        // ld a,0x0A; ld (0x0000),a
                           0x78,                                // loop: ld a,b
                           0xEA, 0x00, 0x20, 0xEA, 0x00, 0x21,  // ld (0x2000),a; (0x2100)
                           0xEA, 0x00, 0x40, 0xEA, 0x00, 0x60,  // ld (0x4000),a; (0x6000)
                           0xFA, 0xFF, 0x7F,                    // ld a,(0x7FFF)
                           0xEA, 0x00, 0xA0, 0xEA, 0xFF, 0xBF,  // ld (0xA000),a; (0xBFFF)
                           0xFA, 0xFF, 0xBF,                    // ld a,(0xBFFF)
                           0x04, 0x18, 0xE4},                   // inc b; jr loop
                          type, rom_code, ram_code);
}

// MBC1 + RAM + battery with 8 KiB of RAM: adds 1 to the first RAM byte once, then spins.
bytes boot_counter_rom() {
  return rom_with_program({0x3E, 0x0A, 0xEA, 0x00, 0x00,  // RAM enable
                           0x21, 0x00, 0xA0, 0x34,        // ld hl,0xA000; inc (hl)
                           0x18, 0xFE},                   // jr -2
                          0x03, 0x00, 0x02);
}

void write_file(const std::string& path, const bytes& content) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(content.data()),
            static_cast<std::streamsize>(content.size()));
}
void write_file(const std::string& path, const std::string& content) {
  write_file(path, bytes(content.begin(), content.end()));
}

// What a folder holds: every entry's kind, size and content hash, by relative path.
using snapshot = std::map<std::string, std::string>;
snapshot take_snapshot(const std::string& dir) {
  snapshot s;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    if (name == "stdout.log" || name == "stderr.log") continue;
    if (entry.is_directory()) {
      s[name] = "folder";
    } else if (entry.is_regular_file()) {
      const std::string content = read_file(entry.path().string());
      s[name] =
          std::to_string(content.size()) + ":" + std::to_string(std::hash<std::string>{}(content));
    } else {
      s[name] = "other";
    }
  }
  return s;
}

// ---- Small file systems: a full disk and a read-only folder ----------------------------------

// Mount points made by the cases; each run and the test's end unmount them.
std::vector<std::string> mounted;

void unmount_all() {
  for (const std::string& point : mounted) umount2(point.c_str(), MNT_DETACH);
  mounted.clear();
}

// A tmpfs of the given size at dir/disk; false when this process may not mount.
bool mount_disk(const std::string& dir, const char* size) {
  const std::string point = dir + "/disk";
  fs::create_directory(point);
  const std::string options = std::string("size=") + size;
  if (mount("tmpfs", point.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
  mounted.push_back(point);
  return true;
}

// The ROM in dir/disk with a battery file of 0x41 bytes; the disk then filled up or made
// read-only. Empty when no file system can be mounted.
std::string rom_on_disk(const std::string& dir, bool full, const bytes& rom) {
  if (!mount_disk(dir, "128k")) return "";
  const std::string path = dir + "/disk/game.gb";
  write_file(path, rom);
  write_file(dir + "/disk/game.sav", bytes(8192, 0x41));
  if (full) {
    const int fd = open((dir + "/disk/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    const bytes chunk(512, 0xEE);
    while (write(fd, chunk.data(), chunk.size()) > 0) {
    }
    close(fd);
  } else {
    mount(nullptr, (dir + "/disk").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr);
  }
  return path;
}

// The identity block that closes a state written for a cartridge with this header title and
// global checksum.
bytes identity_block(const std::string& title, uint16_t checksum) {
  bytes b = {22, 0, 0, 0, 'M', 'V', 'I', 'D'};
  bytes name(16, 0);
  std::copy(title.begin(), title.end(), name.begin());
  b.insert(b.end(), name.begin(), name.end());
  b.push_back(static_cast<uint8_t>(checksum >> 8));
  b.push_back(static_cast<uint8_t>(checksum));
  return b;
}

// ---- The table -----------------------------------------------------------------------------

enum class outcome { loads, refused };

struct bad_file_case {
  const char* name;
  // Fills the folder and returns the ROM path to pass.
  std::function<std::string(const std::string& dir)> make;
  outcome result = outcome::loads;
  std::vector<std::string> out_has = {};     // lines expected on standard output (headless run)
  std::vector<std::string> err_has = {};     // and on standard error
  std::vector<std::string> may_change = {};  // entries a run may create or rewrite
  std::vector<std::string> headless_extra = {};
  // Further checks on the folder after each program's run.
  std::function<void(const std::string& dir)> check_after = {};
  // marvelo reaches states only through its hot keys, so state cases run headless only.
  bool window_too = true;
  std::vector<std::string> err_once = {};  // lines standard error holds exactly once
};

void PrintTo(const bad_file_case& c, std::ostream* os) { *os << c.name; }

std::string plain_rom(const std::string& dir, const bytes& content) {
  const std::string path = dir + "/game.gb";
  write_file(path, content);
  return path;
}

std::string rom_beside_script(const std::string& dir,
                              const std::function<void(const std::string&)>& script) {
  const std::string path = plain_rom(dir, bank_walker_rom(0x00, 0x00, 0x00));
  script(path + ".pal.ini");
  return path;
}

std::string path_of_length(const std::string& dir, size_t length) {
  const size_t stem = length - dir.size() - 1 - 3;
  return dir + "/" + std::string(stem, 'r') + ".gb";
}

void expect_battery(const std::string& dir, uint8_t first, const bytes& rest_from) {
  const std::string sav = read_file(dir + "/game.sav");
  ASSERT_EQ(sav.size(), 8192u);
  EXPECT_EQ(static_cast<uint8_t>(sav[0]), first);
  for (size_t i = 1; i < sav.size(); ++i) {
    const uint8_t want = i < rest_from.size() ? rest_from[i] : 0;
    if (static_cast<uint8_t>(sav[i]) != want) {
      ADD_FAILURE() << "battery byte " << i << " is " << int(uint8_t(sav[i])) << ", not "
                    << int(want);
      return;
    }
  }
}

bytes pattern(size_t n) {
  bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  return b;
}

// Header messages of a 32 KiB image of 0xFF bytes (also what an empty or 1-byte file becomes).
const std::vector<std::string> all_ff_header = {
    "Warning: Invalid ROM size byte\n",
    "Error: Invalid ROM size. Please check that it is not corrupt.\n",
    "Warning: Invalid RAM size byte\n",
    "Warning: Unknown cartridge type ff. Will be emulated as MBC3\n"};

std::string nested_calls_script(int depth) {
  std::string s = "init:\ncall l1\n";
  for (int i = 1; i <= depth; ++i)
    s += "l" + std::to_string(i) + ":\ncall l" + std::to_string(i + 1) + "\n";
  return s;
}

std::string state_with(const std::function<void(bytes&)>& edit) {
  // A valid state of the boot counter: magic, CPU, four areas, 8 KiB of RAM, mapper block.
  bytes s = {'M', 'V', 'S', 'S', 'v', '1', '.', '0'};
  s.reserve(32768);
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto block = [&](uint32_t n, uint8_t fill) {
    put32(n);
    s.insert(s.end(), n, fill);
  };
  block(14, 0x11);
  block(8192, 0x22);
  block(8192, 0x33);
  block(256, 0x00);
  block(160, 0x44);
  block(8192, 0x55);
  put32(8);
  s.insert(s.end(), {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00});  // ROM bank 1, RAM on
  edit(s);
  return std::string(s.begin(), s.end());
}

void put_le32(bytes& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<bad_file_case> bad_file_cases() {
  std::vector<bad_file_case> c;
  c.push_back(
      {"EmptyFile", [](auto d) { return plain_rom(d, {}); }, outcome::loads, all_ff_header});
  c.push_back(
      {"OneByteFile", [](auto d) { return plain_rom(d, {0x00}); }, outcome::loads, all_ff_header});
  c.push_back({"AllFF32KiB", [](auto d) { return plain_rom(d, bytes(image_bytes, 0xFF)); },
               outcome::loads, all_ff_header});
  c.push_back(
      {"HeaderClaims4MiBOn32KiB",
       [](auto d) { return plain_rom(d, bank_walker_rom(0x19, 0x07, 0x03)); },
       outcome::loads,
       {"Error: Invalid ROM size. Please check that it is not corrupt.\n", "Info: MBC5 mapper\n"},
       {},
       {"game.sav"}});
  c.push_back({"DirectoryAsRom", [](auto d) { return d; }, outcome::refused});
  c.push_back({"MissingFile", [](auto d) { return d + "/missing.gb"; }, outcome::refused});
  c.push_back({"EndlessDevice", [](auto) { return std::string("/dev/zero"); }, outcome::refused});
  c.push_back(
      {"UnreadableFile", [](auto) { return std::string("/proc/self/mem"); }, outcome::refused});
  c.push_back({"FifoAsRom",
               [](auto d) {
                 const std::string path = d + "/game.gb";
                 mkfifo(path.c_str(), 0644);
                 return path;
               },
               outcome::refused});
  // A FIFO beside the ROM would hold up any open that waits for a writer.
  struct side_fifo {
    const char* name;
    const char* file;
  };
  for (const side_fifo& f :
       {side_fifo{"FifoAsBattery", "/game.sav"}, side_fifo{"FifoAsScript", "/game.gb.pal.ini"},
        side_fifo{"FifoAsState", "/game.st0"}}) {
    c.push_back({f.name,
                 [file = f.file](auto d) {
                   mkfifo((d + file).c_str(), 0644);
                   return plain_rom(d, boot_counter_rom());
                 },
                 outcome::loads,
                 {"Info: MBC1 mapper\n"},
                 {},
                 {"game.sav"},
                 {"--load-state-at", "5"}});
  }
  // The battery name of a 255-character path ending in .gb is one character too long: no file.
  c.push_back({"PathOf255Characters",
               [](auto d) {
                 const std::string path = path_of_length(d, 255);
                 write_file(path, boot_counter_rom());
                 return path;
               },
               outcome::loads,
               {"Info: MBC1 mapper\n"}});
  c.push_back({"PathOf256Characters",
               [](auto d) {
                 const std::string path = path_of_length(d, 256);
                 write_file(path, boot_counter_rom());
                 return path;
               },
               outcome::refused});
  // Root ignores permissions, so folders stand where the battery, its temporary and the state
  // files would go: every write fails, and the game runs on.
  c.push_back(
      {"BatteryAndStateNamesTaken",
       [](auto d) {
         for (const char* name : {"/game.sav", "/game.sav.tmp", "/game.st0", "/game.st0.tmp"})
           fs::create_directory(d + name);
         return plain_rom(d, boot_counter_rom());
       },
       outcome::loads,
       {"Info: MBC1 mapper\n"},
       {"/game.sav: battery RAM not saved: not a regular file\n"},
       {},
       {"--save-state-at", "5", "--load-state-at", "10"}});
  // ---- Files beside the ROM: the ROM and every save byte afterwards -----------------------
  // A ROM named like its own battery or state file is never written over; it says so once.
  c.push_back({"RomNamedLikeItsBatteryFile",
               [](auto d) {
                 write_file(d + "/game.sav", boot_counter_rom());
                 return d + "/game.sav";
               },
               outcome::loads,
               {"Info: MBC1 mapper\n"},
               {},
               {},
               {},
               {},
               true,
               {"/game.sav: battery RAM not saved: it is the ROM file itself\n"}});
  c.push_back({"RomNamedLikeItsStateFile",
               [](auto d) {
                 write_file(d + "/game.st0", boot_counter_rom());
                 return d + "/game.st0";
               },
               outcome::loads,
               {"Info: MBC1 mapper\n"},
               {"/game.st0: state not saved: it is the ROM file itself\n"},
               {"game.sav"},
               {"--save-state-at", "5", "--load-state-at", "10"},
               [](auto d) { expect_battery(d, 1, {}); },
               false});
  c.push_back({"BatteryFileIsALinkToTheRom",
               [](auto d) {
                 fs::create_symlink("game.gb", d + "/game.sav");
                 return plain_rom(d, boot_counter_rom());
               },
               outcome::loads,
               {"Info: MBC1 mapper\n"},
               {},
               {},
               {},
               {},
               true,
               {"/game.sav: battery RAM not saved: it is the ROM file itself\n"}});
  // A battery file linked into another folder: the link stays, its target gets the save and
  // keeps its mode.
  c.push_back({"BatteryFileIsALink",
               [](auto d) {
                 fs::create_directory(d + "/synced");
                 write_file(d + "/synced/kept.sav", bytes(8192, 0x41));
                 chmod((d + "/synced/kept.sav").c_str(), 0604);
                 fs::create_symlink("synced/kept.sav", d + "/game.sav");
                 return plain_rom(d, boot_counter_rom());
               },
               outcome::loads,
               {"Info: MBC1 mapper\n"},
               {},
               {"game.sav", "synced/kept.sav"},
               {},
               [](auto d) {
                 EXPECT_TRUE(fs::is_symlink(d + "/game.sav"));
                 struct stat info {};
                 ASSERT_EQ(stat((d + "/synced/kept.sav").c_str(), &info), 0);
                 EXPECT_EQ(info.st_mode & 07777, 0604u);
                 expect_battery(d, 0x42, bytes(8192, 0x41));
                 EXPECT_EQ(
                     std::distance(fs::directory_iterator(d + "/synced"), fs::directory_iterator{}),
                     1);
               }});
  // A full disk or a read-only folder: the old battery file stays and the failure is said.
  for (const bool full : {true, false}) {
    c.push_back(
        {full ? "BatteryOnAFullDisk" : "BatteryInAReadOnlyFolder",
         [full](auto d) { return rom_on_disk(d, full, boot_counter_rom()); },
         outcome::loads,
         {"Info: MBC1 mapper\n"},
         {full ? "/disk/game.sav: battery RAM not saved: No space left on device\n"
               : "/disk/game.sav: battery RAM not saved: Read-only file system\n"},
         {},
         {},
         [](auto d) { EXPECT_EQ(read_file(d + "/disk/game.sav"), std::string(8192, 0x41)); }});
  }
  c.push_back({"ScriptIsAFolder",
               [](auto d) { return rom_beside_script(d, [](auto s) { fs::create_directory(s); }); },
               outcome::loads,
               {"Filename: \"", "label=\"init\".\n"}});
  c.push_back({"ScriptIsBinary",
               [](auto d) {
                 return rom_beside_script(d, [](auto s) {
                   bytes b = pattern(4096);
                   b[0] = 0xC3;
                   const std::string head = "init:\n";
                   b.insert(b.begin(), head.begin(), head.end());
                   write_file(s, b);
                 });
               },
               outcome::loads,
               {},
               {"At line 2, col 1: invalid character\n"}});
  c.push_back({"ScriptIsTheRomItself",
               [](auto d) {
                 return rom_beside_script(d,
                                          [](auto s) { write_file(s, bank_walker_rom(0, 0, 0)); });
               },
               outcome::loads,
               {"label=\"init\".\n"}});
  c.push_back({"ScriptOf10MBOneLine",
               [](auto d) {
                 return rom_beside_script(
                     d, [](auto s) { write_file(s, "init:\n" + std::string(10'000'000, 'a')); });
               },
               outcome::loads,
               {},
               {"At line 2, col 1: unknown instruction 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...'\n"}});
  // The jump guard stops a loop at the end of a 10 MB script after 1000 jumps, each a look-up.
  c.push_back({"ScriptOf10MBLoopingAtItsEnd",
               [](auto d) {
                 return rom_beside_script(d, [](auto s) {
                   std::string text = "init:\ngoto spin\n";
                   for (int i = 0; i < 200'000; ++i)
                     text += "# a comment line of fifty bytes, nothing more\n";
                   write_file(s, text + "spin:\ngoto spin\n");
                 });
               },
               outcome::loads,
               {},
               {"At line 200004, col 6: too many jumps\n"}});
  c.push_back({"ScriptOf10MBWithoutLineEnd",
               [](auto d) {
                 return rom_beside_script(
                     d, [](auto s) { write_file(s, std::string(10'000'000, 'i')); });
               },
               outcome::loads,
               {"label=\"init\".\n"}});
  c.push_back({"Script100000NestedCalls",
               [](auto d) {
                 return rom_beside_script(
                     d, [](auto s) { write_file(s, nested_calls_script(100'000)); });
               },
               outcome::loads,
               {},
               {"At line 66, col 6: call stack overflow\n"}});
  c.push_back({"ScriptWithCrLfLineEnds",
               [](auto d) {
                 return rom_beside_script(
                     d, [](auto s) {
                       write_file(s, "init:\r\nautoshowvramcrc = 1\r\nmsgbox \"read to the end\"\r\n"
                                     "end\r\n");
                     });
               },
               outcome::loads,
               {},
               {"read to the end"}});
  c.push_back({"BatteryFileEmpty",
               [](auto d) {
                 write_file(d + "/game.sav", bytes{});
                 return plain_rom(d, boot_counter_rom());
               },
               outcome::loads,
               {},
               {},
               {"game.sav"},
               {},
               [](auto d) { expect_battery(d, 1, {}); }});
  c.push_back({"BatteryFileOneByte",
               [](auto d) {
                 write_file(d + "/game.sav", bytes{0x41});
                 return plain_rom(d, boot_counter_rom());
               },
               outcome::loads,
               {},
               {},
               {"game.sav"},
               {},
               [](auto d) { expect_battery(d, 0x42, {}); }});
  c.push_back({"BatteryFileLargerThan32KiB",
               [](auto d) {
                 write_file(d + "/game.sav", pattern(40000));
                 return plain_rom(d, boot_counter_rom());
               },
               outcome::loads,
               {},
               {},
               {"game.sav"},
               {},
               [](auto d) { expect_battery(d, pattern(1)[0] + 1, pattern(8192)); }});
  // A refused state leaves the machine as it was, so the boot counter's RAM byte still reaches
  // the battery file as 1; a state that was taken would have put 0x55 there.
  struct state_case {
    const char* name;
    std::function<void(bytes&)> edit;
    bool taken;
    const char* err = nullptr;
  };
  const bytes own_identity = identity_block("", 0x0000);
  const bytes other_identity = identity_block("OTHER GAME", 0x1234);
  constexpr size_t mapper_at = 16846 + 8192 + 4;
  const std::vector<state_case> states = {
      {"StateWrongMagic", [](bytes& s) { s[0] = 'X'; }, false},
      {"StateTruncated", [](bytes& s) { s.resize(20000); }, false},
      {"StateCutInsideLength", [](bytes& s) { s.resize(10); }, false},
      {"StateRamLengthTooLarge", [](bytes& s) { put_le32(s, 16842, 0x7FFFFFFF); }, false},
      {"StateVideoLengthTooLarge", [](bytes& s) { put_le32(s, 8222, 32769); }, false},
      {"StateCpuLengthTooLarge", [](bytes& s) { put_le32(s, 8, 0xFFFFFFFF); }, false},
      // A longer mapper block is cut to its 8 bytes and the state is taken.
      {"StateMapperLengthHuge", [](bytes& s) { put_le32(s, s.size() - 12, 0xFFFFFFF0); }, true},
      // States of other games: another identity, another RAM size, a bank this one lacks.
      {"StateOfAnotherGame",
       [other_identity](bytes& s) {
         s.insert(s.end(), other_identity.begin(), other_identity.end());
       },
       false,
       "/game.st0: state of \"OTHER GAME\" (checksum 1234), not of this game \"\" (checksum "
       "0000); not loaded\n"},
      {"StateOfThisGame",
       [own_identity](bytes& s) { s.insert(s.end(), own_identity.begin(), own_identity.end()); },
       true},
      {"StateWithAnotherRamSize",
       [](bytes& s) {
         put_le32(s, 16842, 2048);
         s.erase(s.begin() + 16846 + 2048, s.begin() + 16846 + 8192);
       },
       false,
       "/game.st0: state holds 2048 bytes of cartridge RAM, this cartridge has 8192; not "
       "loaded\n"},
      {"StateWithARomBankThisCartridgeLacks", [](bytes& s) { s[mapper_at] = 5; }, false,
       "/game.st0: state selects ROM bank 5 or RAM bank 0, which this cartridge lacks; not "
       "loaded\n"},
      {"StateWithARamBankThisCartridgeLacks", [](bytes& s) { s[mapper_at + 4] = 1; }, false,
       "/game.st0: state selects ROM bank 1 or RAM bank 1, which this cartridge lacks; not "
       "loaded\n"},
  };
  for (const state_case& sc : states) {
    c.push_back({sc.name,
                 [edit = sc.edit](auto d) {
                   write_file(d + "/game.st0", state_with(edit));
                   return plain_rom(d, boot_counter_rom());
                 },
                 outcome::loads,
                 {},
                 sc.err ? std::vector<std::string>{sc.err} : std::vector<std::string>{},
                 {"game.sav"},
                 {"--load-state-at", "5", "--load-state-at", "20"},
                 [taken = sc.taken](auto d) {
                   if (taken) {
                     EXPECT_EQ(static_cast<uint8_t>(read_file(d + "/game.sav").at(1)), 0x55);
                   } else {
                     expect_battery(d, 1, {});
                   }
                 },
                 false});
  }
  return c;
}

// ---- Fixture -------------------------------------------------------------------------------

class HostileFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/marvelo-hostile.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir_ = folder;
  }
  void TearDown() override {
    unmount_all();
    fs::remove_all(dir_);
  }

  // Clears the folder and lays the case's files out again; empty when the case cannot be
  // laid out here (no right to mount a file system).
  std::string prepare(const bad_file_case& c) {
    unmount_all();
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
    return c.make(dir_);
  }

  void expect_clean_end(const run_result& r) {
    EXPECT_FALSE(r.timed_out) << "still running after the time limit";
    EXPECT_EQ(r.signal, 0) << "ended by signal " << r.signal;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
  }

  void expect_unchanged_but(const snapshot& before, const bad_file_case& c) {
    snapshot after = take_snapshot(dir_);
    snapshot expected = before;
    for (const std::string& name : c.may_change) {
      expected.erase(name);
      after.erase(name);
    }
    EXPECT_EQ(after, expected) << "files changed";
  }

  static void expect_once(const std::string& text, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      const size_t first = text.find(line);
      EXPECT_NE(first, std::string::npos) << line << "\n" << text;
      if (first != std::string::npos) {
        EXPECT_EQ(text.find(line, first + 1), std::string::npos) << "twice: " << line;
      }
    }
  }

  std::string dir_;
};

class BadFiles : public HostileFolder, public ::testing::WithParamInterface<bad_file_case> {};

TEST_P(BadFiles, HeadlessEndsWithItsMessageAndStatus) {
  const bad_file_case& c = GetParam();
  const std::string rom = prepare(c);
  if (rom.empty()) GTEST_SKIP() << "cannot mount a tmpfs here";
  const snapshot before = take_snapshot(dir_);
  std::vector<std::string> argv = {MARVELO_HEADLESS, rom, "--frames", "30"};
  argv.insert(argv.end(), c.headless_extra.begin(), c.headless_extra.end());
  const run_result r = run(argv, dir_, {}, 0);
  expect_clean_end(r);
  if (c.result == outcome::refused) {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, rom + ": failed to load ROM\n");
  } else {
    EXPECT_EQ(r.status, 0) << r.err;
  }
  for (const std::string& line : c.out_has)
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  for (const std::string& line : c.err_has)
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
  expect_once(r.err, c.err_once);
  expect_unchanged_but(before, c);
  if (c.check_after) c.check_after(dir_);
}

#ifdef MARVELO_PROGRAM
TEST_P(BadFiles, WindowProgramEndsWithItsMessageAndStatus) {
  const bad_file_case& c = GetParam();
  if (!c.window_too) GTEST_SKIP() << "states are loaded through hot keys only";
  const std::string& display = xvfb->display();
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  const std::string rom = prepare(c);
  if (rom.empty()) GTEST_SKIP() << "cannot mount a tmpfs here";
  const snapshot before = take_snapshot(dir_);
  const std::vector<std::string> env = {"DISPLAY=" + display, "SDL_RENDER_DRIVER=software",
                                        "SDL_FRAMEBUFFER_ACCELERATION=0", "SDL_AUDIODRIVER=dummy",
                                        "LSAN_OPTIONS=suppressions=" MARVELO_SOURCE_DIR
                                        "/tests/shell/lsan.supp"};
  // A loaded game runs until the test ends it with SIGTERM, as a user's shutdown would.
  const run_result r = run({MARVELO_PROGRAM, rom}, dir_, env, 1.5);
  expect_clean_end(r);
  if (c.result == outcome::refused) {
    EXPECT_FALSE(r.stopped_by_test);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // One line: the path, then the reason.
    EXPECT_EQ(r.err.rfind(rom + ": cannot load the ROM: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  } else {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.stopped_by_test) << "ended before it was told to";
    for (const std::string& line : c.out_has)
      EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    for (const std::string& line : c.err_has)
      EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
    expect_once(r.err, c.err_once);
  }
  expect_unchanged_but(before, c);
  if (c.check_after) c.check_after(dir_);
}
#endif

// ---- Every invalid header byte, through marvelo-headless ----------------------------------

class BadHeaders : public HostileFolder {
 protected:
  run_result run_header(uint8_t type, uint8_t rom_code, uint8_t ram_code) {
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
    const bytes image = bank_walker_rom(type, rom_code, ram_code);
    const std::string rom = plain_rom(dir_, image);
    const run_result r = run({MARVELO_HEADLESS, rom, "--frames", "30"}, dir_, {}, 0);
    expect_clean_end(r);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(rom), std::string(image.begin(), image.end())) << "the ROM file changed";
    return r;
  }
};

bool valid_rom_code(unsigned code) { return code <= 0x07 || (code >= 0x52 && code <= 0x54); }
bool known_type(unsigned t) {
  return t <= 0x03 || t == 0x05 || t == 0x06 || t == 0x08 || t == 0x09 ||
         (t >= 0x0F && t <= 0x13) || (t >= 0x19 && t <= 0x1E);
}

TEST_F(BadHeaders, EveryInvalidRomSizeByteWarnsThenRuns) {
  for (unsigned code = 0; code < 256; ++code) {
    if (valid_rom_code(code)) continue;
    SCOPED_TRACE(code);
    const run_result r = run_header(0x03, static_cast<uint8_t>(code), 0x03);
    EXPECT_NE(r.out.find("Warning: Invalid ROM size byte\n"
                         "Error: Invalid ROM size. Please check that it is not corrupt.\n"
                         "Info: MBC1 mapper\n"),
              std::string::npos)
        << r.out;
    if (HasFailure()) return;
  }
}

TEST_F(BadHeaders, EveryInvalidRamSizeByteWarnsAndKeepsNoBatteryFile) {
  for (unsigned code = 4; code < 256; ++code) {
    SCOPED_TRACE(code);
    const run_result r = run_header(0x03, 0x00, static_cast<uint8_t>(code));
    EXPECT_NE(r.out.find("Warning: Invalid RAM size byte\nInfo: MBC1 mapper\n"), std::string::npos)
        << r.out;
    EXPECT_FALSE(fs::exists(dir_ + "/game.sav"));
    if (HasFailure()) return;
  }
}

TEST_F(BadHeaders, EveryUnknownCartridgeTypeRunsAsMbc3WithItsRam) {
  for (unsigned type = 0; type < 256; ++type) {
    if (known_type(type)) continue;
    SCOPED_TRACE(type);
    const run_result r = run_header(static_cast<uint8_t>(type), 0x00, 0x02);
    char line[80];
    std::snprintf(line, sizeof line,
                  "Warning: Unknown cartridge type %02x. Will be emulated as MBC3\n", type);
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    EXPECT_EQ(read_file(dir_ + "/game.sav").size(), 8192u);
    if (HasFailure()) return;
  }
}

// ---- SIGINT and SIGTERM in every waiting state ----------------------------------------------

// Enables RAM, adds 1 to its first byte, then switches the LCD off and on for ever: every
// switch-on starts the frame again at line 0, so the frame never ends.
bytes endless_frame_rom() {
  return rom_with_program({0x3E, 0x0A, 0xEA, 0x00, 0x00,  // RAM enable
                           0x21, 0x00, 0xA0, 0x34,        // ld hl,0xA000; inc (hl)
                           0xAF, 0xE0, 0x40,              // loop: xor a; ldh (0x40),a
                           0x3E, 0x91, 0xE0, 0x40,        // ld a,0x91; ldh (0x40),a
                           0x18, 0xF7},                   // jr loop
                          0x03, 0x00, 0x02);
}

struct quit_case {
  const char* name;
  bytes rom;
  uint8_t first_ram_byte;  // what the battery file then starts with
};

// The battery file starts as 100 bytes of 0x41, so only a write leaves 8 KiB there. The
// endless frame never reaches the autosave: its file comes from the shutdown.
const std::vector<quit_case> quit_cases = {
    // An unknown cartridge type warns; standard input is a pipe that never brings a key, so
    // the program does not wait there and the game runs.
    {"WarningWithInputAPipe",
     [] {
       bytes rom = boot_counter_rom();
       rom[0x147] = 0x20;
       return rom;
     }(),
     0x42},
    {"FrameThatNeverEnds", endless_frame_rom(), 0x42},
    {"NormalRunning", boot_counter_rom(), 0x42},
};

class QuitSignals : public HostileFolder {
 protected:
  void expect_quits(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    for (const quit_case& q : quit_cases) {
      for (const int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(std::string(q.name) + (signal_number == SIGINT ? " SIGINT" : " SIGTERM"));
        for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
        write_file(dir_ + "/game.gb", q.rom);
        write_file(dir_ + "/game.sav", bytes(100, 0x41));
        std::vector<std::string> args = argv;
        args.insert(args.begin() + 1, dir_ + "/game.gb");
        const run_result r = run(args, dir_, env, 1.5, signal_number, true);
        expect_clean_end(r);
        EXPECT_TRUE(r.stopped_by_test);
        EXPECT_EQ(r.status, 0) << r.err;
        bytes expected(8192, 0x00);
        std::fill_n(expected.begin(), 100, 0x41);
        expected[0] = q.first_ram_byte;
        const std::string sav = read_file(dir_ + "/game.sav");
        EXPECT_EQ(sav, std::string(expected.begin(), expected.end()));
      }
    }
  }
};

TEST_F(QuitSignals, HeadlessEndsWritingTheBatteryFile) {
  expect_quits({MARVELO_HEADLESS, "--frames", "100000000"}, {});
}

#ifdef MARVELO_PROGRAM
TEST_F(QuitSignals, WindowProgramEndsWritingTheBatteryFile) {
  const std::string& display = xvfb->display();
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  expect_quits({MARVELO_PROGRAM},
               {"DISPLAY=" + display, "SDL_RENDER_DRIVER=software",
                "SDL_FRAMEBUFFER_ACCELERATION=0", "SDL_AUDIODRIVER=dummy",
                "LSAN_OPTIONS=suppressions=" MARVELO_SOURCE_DIR "/tests/shell/lsan.supp"});
}
#endif

INSTANTIATE_TEST_SUITE_P(Table, BadFiles, ::testing::ValuesIn(bad_file_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
