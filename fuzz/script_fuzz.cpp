// Runs arbitrary text as a colorization script: the init run, a section chosen by CRC, and the
// default section, with the console streams sent nowhere; then checks it as
// marvelo-headless --check-script does.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "colorit/check.hpp"
#include "colorit/colorit.hpp"
#include "colorit/script.hpp"
#include "dbg/dbg.hpp"

namespace {

const std::string& scriptPath() {
  static const std::string path = "/tmp/script_fuzz_" + std::to_string(getpid()) + ".pal.ini";
  return path;
}

FILE* sink() {
  static FILE* null_stream = std::fopen("/dev/null", "w");
  return null_stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(scriptPath().c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  dbg_set_streams(sink(), sink(), nullptr);
  ColorIt_execScript(scriptPath().c_str(), "init");
  ColorIt_execScript(nullptr, "[1a2b3c4d]");
  ColorIt_execCrc(crc32(0, data, static_cast<uint32_t>(size)));
  ColorIt_execScript(nullptr, "[default]");
  ColorIt_closeScript();
  int errors = 0, warnings = 0;
  ColorIt_checkScript(scriptPath().c_str(), sink(), &errors, &warnings);
  dbg_set_streams(nullptr, nullptr, nullptr);
  return 0;
}
