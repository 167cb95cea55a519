#pragma once
#include <cstdio>

// Checks a colorization script without running it: every statement of every label, not only
// up to the first error. Each problem is written to `out` as "FILE:LINE:COL: error: MESSAGE"
// or "FILE:LINE:COL: warning: MESSAGE", in line order. Returns 0 when the file cannot be read,
// else 1, with the counts in *errors and *warnings.
int ColorIt_checkScript(const char* path, FILE* out, int* errors, int* warnings);
