#pragma once
#include <cstdint>

// Replaces the file at path with the given bytes so that the old contents survive any failure:
// the bytes go to "path.tmp" in the same folder, are flushed to disk, and only then renamed over
// the old name. On failure the temporary file is removed. Returns 1 on success, 0 on failure.
// Uses only async-signal-safe calls, so the shutdown handler may call it.
int save_write_file_atomically(const char* path, const uint8_t* bytes, uint32_t length);
