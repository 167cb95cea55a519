#pragma once
// Where the colour script of a game loaded by a frontend is: beside the ROM, or, for a ROM the
// frontend took out of an archive, beside the archive or inside it.
#include <string>

#include "libretro/libretro_api.hpp"

struct libretro_content_place {
  std::string rom_path;      // the file the core loads
  std::string archive_path;  // empty: the ROM is no archive member
  std::string archive_file;  // the ROM's name inside the archive
  std::string dir;           // the archive's folder
  std::string copy_dir;      // the temporary folder of the ROM's copy, empty without one
};

// From the frontend's extended game info, when it gives one during retro_load_game.
libretro_content_place libretro_content_place_of(const retro_game_info* game,
                                                 const retro_game_info_ext* ext);

// Sets place->rom_path to the file the core loads: the ROM's own path, or, for a ROM inside an
// archive (or one handed over without a path), a private copy of the frontend's bytes in a
// temporary folder, under the member's name. false when no file can be had.
bool libretro_rom_file(const retro_game_info* game, const retro_game_info_ext* ext,
                       libretro_content_place* place);
// Removes the copy libretro_rom_file made, if any.
void libretro_remove_rom_copy(libretro_content_place* place);

// For a ROM taken out of an archive whose own path has no script beside it: runs from its init
// label the first of DIR/NAME.pal.ini (NAME the member's file name) and the member
// ARCHIVE_FILE.pal.ini of the archive (where the core is built with libzip). Lines for the log
// go to `log`. 1 when a script runs.
int libretro_run_archive_script(const libretro_content_place& place,
                                void (*log)(int level, const char* text));

// 1 when the core reads scripts inside archives.
int libretro_reads_archives();
