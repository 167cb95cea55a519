#include "save/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr char temporary_suffix[] = ".tmp";
// A derived name holds at most 255 characters; the temporary name adds the suffix.
constexpr size_t temporary_name_capacity = 256 + sizeof temporary_suffix;

int write_all(int fd, const uint8_t* bytes, uint32_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return 0;
    bytes += written;
    length -= static_cast<uint32_t>(written);
  }
  return 1;
}

// Makes the rename itself durable; failure here does not undo an already finished replace.
void sync_parent_folder(const char* path) {
  std::array<char, temporary_name_capacity> folder{};
  const char* slash = std::strrchr(path, '/');
  if (!slash) {
    folder[0] = '.';
  } else {
    const size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
    std::memcpy(folder.data(), path, length);
  }
  const int fd = open(folder.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

int save_write_file_atomically(const char* path, const uint8_t* bytes, uint32_t length) {
  const size_t path_length = std::strlen(path);
  if (path_length == 0 || path_length + sizeof temporary_suffix > temporary_name_capacity) return 0;
  std::array<char, temporary_name_capacity> temporary{};
  std::memcpy(temporary.data(), path, path_length);
  std::memcpy(temporary.data() + path_length, temporary_suffix, sizeof temporary_suffix);

  const int fd = open(temporary.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return 0;
  int ok = write_all(fd, bytes, length);
  if (ok && fsync(fd) != 0) ok = 0;
  if (close(fd) != 0) ok = 0;
  if (ok && rename(temporary.data(), path) != 0) ok = 0;
  if (!ok) {
    unlink(temporary.data());
    return 0;
  }
  sync_parent_folder(path);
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
