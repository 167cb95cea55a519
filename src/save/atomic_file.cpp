#include "save/atomic_file.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr char temporary_marker[] = ".tmp";
// Room for the marker, a process id and an attempt number.
constexpr size_t temporary_extra = sizeof temporary_marker + 24;
constexpr size_t target_capacity = PATH_MAX;
constexpr int link_hop_limit = 40;
// Attempts at a free temporary name; one is taken unless a crashed run left files behind.
constexpr unsigned temporary_attempts = 100;

using path_buffer = std::array<char, target_capacity + temporary_extra>;

int write_all(int fd, const uint8_t* bytes, uint32_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = ENOSPC;
      return 0;
    }
    bytes += written;
    length -= static_cast<uint32_t>(written);
  }
  return 1;
}

// Length of the folder part of path, slash excluded; 0 when path has no folder part.
size_t folder_length(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (!slash) return 0;
  return slash == path ? 1 : static_cast<size_t>(slash - path);
}

// Makes the rename itself durable; failure here does not undo an already finished replace.
void sync_parent_folder(const char* path) {
  path_buffer folder{};
  const size_t length = folder_length(path);
  if (length == 0) {
    folder[0] = '.';
  } else {
    std::memcpy(folder.data(), path, length);
  }
  const int fd = open(folder.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The final target of path through symbolic links; a relative link is taken from the folder
// of the link. 0 when the chain is too long or a name does not fit.
int resolve_links(const char* path, path_buffer* target) {
  const size_t path_length = std::strlen(path);
  if (path_length >= target_capacity) return 0;
  std::memcpy(target->data(), path, path_length + 1);
  for (int hop = 0; hop < link_hop_limit; ++hop) {
    struct stat info {};
    if (lstat(target->data(), &info) != 0 || !S_ISLNK(info.st_mode)) return 1;
    path_buffer link{};
    const ssize_t n = readlink(target->data(), link.data(), target_capacity - 1);
    if (n <= 0) return 0;
    link[static_cast<size_t>(n)] = 0;
    const size_t keep = link[0] == '/' ? 0 : folder_length(target->data());
    const size_t joined = keep + (keep ? 1 : 0) + static_cast<size_t>(n);
    if (joined >= target_capacity) return 0;
    if (keep) (*target)[keep] = '/';
    std::memcpy(target->data() + keep + (keep ? 1 : 0), link.data(), static_cast<size_t>(n) + 1);
  }
  errno = ELOOP;
  return 0;
}

// Decimal digits of value at out; returns the count.
size_t put_decimal(char* out, unsigned long value) {
  std::array<char, 24> digits{};
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value && count < digits.size());
  for (size_t i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
  return count;
}

// Creates a new temporary file for target: "TARGET.tmpPID" or, when that exists, with "-N".
int create_temporary(const char* target, path_buffer* temporary, mode_t mode) {
  const size_t length = std::strlen(target);
  for (unsigned attempt = 0; attempt < temporary_attempts; ++attempt) {
    char* out = temporary->data();
    std::memcpy(out, target, length);
    size_t at = length;
    std::memcpy(out + at, temporary_marker, sizeof temporary_marker - 1);
    at += sizeof temporary_marker - 1;
    at += put_decimal(out + at, static_cast<unsigned long>(getpid()));
    if (attempt) {
      out[at++] = '-';
      at += put_decimal(out + at, attempt);
    }
    out[at] = 0;
    const int fd = open(out, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

void set_reason(const char** reason, const char* text) {
  if (reason) *reason = text;
}

}  // namespace

bool save_same_file(const char* path, const char* keep) {
  struct stat a {
  }, b{};
  if (!keep || stat(path, &a) != 0 || stat(keep, &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int save_write_file_atomically(const char* path, const uint8_t* bytes, uint32_t length,
                               const char* keep, const char** reason) {
  path_buffer target{};
  if (!path[0] || !resolve_links(path, &target)) {
    set_reason(reason, errno == ELOOP ? std::strerror(ELOOP) : "name too long");
    return 0;
  }
  if (save_same_file(target.data(), keep)) {
    set_reason(reason, "it is the ROM file itself");
    return 0;
  }
  // A new file gets the usual mode; an existing one keeps its own.
  mode_t mode = 0666;
  struct stat info {};
  if (stat(target.data(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      set_reason(reason, "not a regular file");
      return 0;
    }
    mode = info.st_mode & 07777;
  }
  path_buffer temporary{};
  const int fd = create_temporary(target.data(), &temporary, mode);
  if (fd < 0) {
    set_reason(reason, std::strerror(errno));
    return 0;
  }
  // The mode given to open is reduced by the umask; an existing file's mode is taken whole.
  int ok = info.st_mode ? fchmod(fd, mode) == 0 : 1;
  if (ok) ok = write_all(fd, bytes, length);
  if (ok && fsync(fd) != 0) ok = 0;
  if (close(fd) != 0) ok = 0;
  if (ok && rename(temporary.data(), target.data()) != 0) ok = 0;
  if (!ok) {
    const int error = errno;
    unlink(temporary.data());
    set_reason(reason, std::strerror(error));
    return 0;
  }
  sync_parent_folder(target.data());
  return 1;
}

FILE* save_open_regular_file(const char* path) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return nullptr;
  }
  FILE* file = fdopen(fd, "rb");
  if (!file) close(fd);
  return file;
}
