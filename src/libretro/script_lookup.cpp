/*
 * Gives a loaded game a ROM file on disk and finds the colour script of a ROM that came out of an
 * archive. A libretro_content_place carries the results between the steps: the archive fields come
 * from the frontend's extended info, libretro_rom_file sets rom_path and copy_dir, and
 * libretro_run_archive_script reads them all. A script inside the archive is unpacked beside the
 * ROM's copy, so it has to be started before libretro_remove_rom_copy takes that folder away.
 */
#include "libretro/script_lookup.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "colorit/colorit.hpp"
#include "core/mem.hpp"

#ifdef MARVELO_HAVE_LIBZIP
#include <zip.h>
#endif

namespace {

constexpr char script_suffix[] = ".pal.ini";
// A script bigger than this inside an archive is not read (the largest known are under 1 MiB).
constexpr uint64_t archive_script_limit = 16u << 20;

std::string file_name_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void report(void (*log)(int, const char*), int level, const std::string& text) {
  if (log) log(level, text.c_str());
}

#ifdef MARVELO_HAVE_LIBZIP
// The bytes of an archive member; false when the archive or the member cannot be read.
bool read_member(const std::string& archive, const std::string& member,
                 std::vector<unsigned char>* bytes) {
  int error = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
  if (!zip) return false;
  bool read = false;
  zip_stat_t stat;
  zip_stat_init(&stat);
  const zip_int64_t index = zip_name_locate(zip, member.c_str(), 0);
  // A member that is absent, has no recorded size or exceeds the limit is refused before the
  // buffer is sized from it.
  if (index >= 0 && zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &stat) == 0 &&
      (stat.valid & ZIP_STAT_SIZE) && stat.size <= archive_script_limit) {
    if (zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0)) {
      bytes->resize(static_cast<size_t>(stat.size));
      const zip_int64_t got = zip_fread(file, bytes->data(), stat.size);
      // A short read counts as failure, so a script cut off in the middle is not run.
      read = got >= 0 && static_cast<zip_uint64_t>(got) == stat.size;
      zip_fclose(file);
    }
  }
  zip_close(zip);
  return read;
}

// The script runs from a file beside the ROM's copy, removed once the script has it open (the
// script stays open while the game runs).
int run_member_script(const std::vector<unsigned char>& bytes, const std::string& rom_copy) {
  const std::string path = rom_copy + script_suffix;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  int running = 0;
  // Closing comes first in the test so that it happens even after a short write; buffered bytes
  // that do not fit on the disk may only show up as an error here.
  if (std::fclose(file) == 0 && written) running = ColorIt_init(rom_copy.c_str(), mem_rom);
  // Removed whether or not the script started, because rmdir later fails on a folder that still
  // holds a file.
  std::remove(path.c_str());
  return running;
}
#endif

}  // namespace

libretro_content_place libretro_content_place_of(const retro_game_info* game,
                                                 const retro_game_info_ext* ext) {
  libretro_content_place place;
  if (game && game->path) place.rom_path = game->path;
  // The archive fields are filled together or not at all, so an empty archive_path is enough to
  // tell that there is no archive.
  if (!ext || !ext->file_in_archive || !ext->archive_path || !ext->archive_file) return place;
  place.archive_path = ext->archive_path;
  place.archive_file = ext->archive_file;
  if (ext->dir) {
    place.dir = ext->dir;
  } else {
    // "/roms/set.zip" gives "/roms" and a bare "set.zip" gives "."; "/set.zip" gives an empty
    // folder, which still works once "/" and the name are appended.
    const size_t slash = place.archive_path.find_last_of('/');
    place.dir = slash == std::string::npos ? "." : place.archive_path.substr(0, slash);
  }
  return place;
}

bool libretro_rom_file(const retro_game_info* game, const retro_game_info_ext* ext,
                       libretro_content_place* place) {
  const bool in_archive = ext && ext->file_in_archive;
  if (game->path && !in_archive) {
    place->rom_path = game->path;
    return true;
  }
  if (!game->data || game->size == 0) return false;
  // Folders inside the archive are dropped, since only the temporary folder itself gets created:
  // "gb/Game.gb" becomes "Game.gb".
  std::string name = in_archive && ext->archive_file ? file_name_of(ext->archive_file) : "";
  if (name.empty()) name = "game.gb";
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/marvelo-XXXXXX";
  // mkdtemp replaces the X's in place, so dir then names the new folder. It goes into copy_dir at
  // once, which lets libretro_remove_rom_copy clean up even when a later step fails.
  if (!mkdtemp(dir.data())) return false;
  place->copy_dir = dir;
  place->rom_path = dir + "/" + name;
  FILE* file = std::fopen(place->rom_path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(game->data, 1, game->size, file) == game->size;
  return std::fclose(file) == 0 && written;
}

void libretro_remove_rom_copy(libretro_content_place* place) {
  if (place->copy_dir.empty()) return;
  // The file goes before the folder, as rmdir takes only empty ones. Clearing copy_dir makes a
  // second call do nothing.
  std::remove(place->rom_path.c_str());
  rmdir(place->copy_dir.c_str());
  place->copy_dir.clear();
}

int libretro_run_archive_script(const libretro_content_place& place,
                                void (*log)(int, const char*)) {
  if (place.archive_path.empty()) return 0;
  // For "gb/Game.gb" in "/roms/set.zip" this looks for "/roms/Game.gb.pal.ini", while the member
  // tried later keeps its folder: "gb/Game.gb.pal.ini".
  const std::string beside = place.dir + "/" + file_name_of(place.archive_file);
  if (ColorIt_init(beside.c_str(), mem_rom)) {
    report(log, retro_log_info, "colour script beside the archive: " + beside + script_suffix);
    return 1;
  }
#ifdef MARVELO_HAVE_LIBZIP
  const std::string member = place.archive_file + script_suffix;
  std::vector<unsigned char> bytes;
  if (!read_member(place.archive_path, member, &bytes)) return 0;
  // The script is written next to rom_path, which is done only when that lies in the temporary
  // folder.
  if (!place.copy_dir.empty() && run_member_script(bytes, place.rom_path)) {
    report(log, retro_log_info,
           "colour script inside the archive: " + place.archive_path + "#" + member);
    return 1;
  }
  report(log, retro_log_warn,
         "the colour script " + place.archive_path + "#" + member +
             " has no init label or cannot be read");
#endif
  return 0;
}

int libretro_reads_archives() {
#ifdef MARVELO_HAVE_LIBZIP
  return 1;
#else
  return 0;
#endif
}
