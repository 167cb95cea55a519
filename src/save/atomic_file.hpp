#pragma once
#include <cstdint>
#include <cstdio>

// Replaces the file at path with the given bytes so that the old contents survive any failure.
// A symbolic link is followed to its final target, which is the file replaced, so the link stays
// and a target's mode is kept. The bytes go to a temporary file beside the target whose name
// holds the process id (two processes never share one), are flushed to disk, and only then
// renamed over the target. A target that is not a regular file, or that is the file keep
// names (the ROM), is never replaced. Returns 1 on success; 0 on failure, with *reason (when
// given) set to a short text. Uses only async-signal-safe calls on success, so the crash
// handler may call it.
int save_write_file_atomically(const char* path, const uint8_t* bytes, uint32_t length,
                               const char* keep, const char** reason = nullptr);

// True when path, followed through symbolic links, is the same file as keep.
bool save_same_file(const char* path, const char* keep);

// Opens path for binary reading when it is a regular file; null otherwise. A FIFO would block
// the open until a writer came, a device may never end, and a folder holds no bytes.
FILE* save_open_regular_file(const char* path);
