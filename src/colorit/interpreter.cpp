#include "colorit/script.hpp"

int ColorIt_execScript(const char*, const char*) { return 0; }
