#pragma once
#include <cstdint>
#include <cstdio>

// Replaces the file at path with the given bytes so that the old contents survive any failure:
// the bytes go to "path.tmp" in the same folder, are flushed to disk, and only then renamed over
// the old name. On failure the temporary file is removed. Returns 1 on success, 0 on failure.
// Uses only async-signal-safe calls, so the shutdown handler may call it.
int save_write_file_atomically(const char* path, const uint8_t* bytes, uint32_t length);

// Opens path for binary reading when it is a regular file; null otherwise. A FIFO would block
// the open until a writer came, a device may never end, and a folder holds no bytes.
FILE* save_open_regular_file(const char* path);
