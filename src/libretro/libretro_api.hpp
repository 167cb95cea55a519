#pragma once
// The frontend/core interface of libretro (API version 1), the part a Game Boy core uses.
// Frontends find these functions by name in marvelo_libretro.so; the layouts are the ABI.
#include <cstddef>
#include <cstdint>

constexpr unsigned retro_api_version_number = 1;

constexpr unsigned retro_device_none = 0;
constexpr unsigned retro_device_joypad = 1;

// Joypad button ids.
enum retro_joypad_id : unsigned {
  retro_joypad_b = 0,
  retro_joypad_y = 1,
  retro_joypad_select = 2,
  retro_joypad_start = 3,
  retro_joypad_up = 4,
  retro_joypad_down = 5,
  retro_joypad_left = 6,
  retro_joypad_right = 7,
  retro_joypad_a = 8,
  retro_joypad_x = 9,
  retro_joypad_l = 10,
  retro_joypad_r = 11,
};

// Memory ids of retro_get_memory_data/_size.
enum retro_memory_id : unsigned {
  retro_memory_save_ram = 0,
  retro_memory_rtc = 1,
  retro_memory_system_ram = 2,
  retro_memory_video_ram = 3,
};

constexpr unsigned retro_region_ntsc = 0;
constexpr unsigned retro_region_pal = 1;

enum retro_pixel_format : int {
  retro_pixel_format_0rgb1555 = 0,
  retro_pixel_format_xrgb8888 = 1,
  retro_pixel_format_rgb565 = 2,
};

enum retro_log_level : int {
  retro_log_debug = 0,
  retro_log_info = 1,
  retro_log_warn = 2,
  retro_log_error = 3,
};

// Environment commands and the data each one takes.
enum retro_environment_command : unsigned {
  retro_env_get_can_dupe = 3,                // bool*
  retro_env_set_pixel_format = 10,           // const int*
  retro_env_set_input_descriptors = 11,      // const retro_input_descriptor[], null desc. last
  retro_env_get_variable = 15,               // retro_variable*: key in, value out
  retro_env_set_variables = 16,              // const retro_variable[], null key last
  retro_env_get_variable_update = 17,        // bool*: a value changed since the last read
  retro_env_set_support_no_game = 18,        // const bool*
  retro_env_get_log_interface = 27,          // retro_log_callback*
  retro_env_get_save_directory = 31,         // const char**
  retro_env_set_memory_maps = 36 | 0x10000,  // const retro_memory_map*
  retro_env_get_core_options_version = 52,   // unsigned*
  retro_env_set_core_options = 53,           // const retro_core_option_definition[], null key last
  retro_env_get_game_info_ext = 66,          // const retro_game_info_ext**, during load_game only
  retro_env_set_core_options_v2 = 67,        // const retro_core_options_v2*
};

// Flags of a memory descriptor.
constexpr uint64_t retro_memdesc_const = 1u << 0;
constexpr uint64_t retro_memdesc_system_ram = 1u << 2;
constexpr uint64_t retro_memdesc_save_ram = 1u << 3;
constexpr uint64_t retro_memdesc_video_ram = 1u << 4;

constexpr size_t retro_core_option_values_max = 128;

extern "C" {

struct retro_system_info {
  const char* library_name;
  const char* library_version;
  const char* valid_extensions;  // '|'-separated, no dots
  bool need_fullpath;            // the frontend passes the ROM's real path
  bool block_extract;
};

struct retro_game_geometry {
  unsigned base_width;
  unsigned base_height;
  unsigned max_width;
  unsigned max_height;
  float aspect_ratio;
};

struct retro_system_timing {
  double fps;
  double sample_rate;
};

struct retro_system_av_info {
  retro_game_geometry geometry;
  retro_system_timing timing;
};

struct retro_game_info {
  const char* path;
  const void* data;
  size_t size;
  const char* meta;
};

struct retro_input_descriptor {
  unsigned port;
  unsigned device;
  unsigned index;
  unsigned id;
  const char* description;
};

struct retro_variable {
  const char* key;
  const char* value;  // SET_VARIABLES: "Description; first|second|..."
};

struct retro_core_option_value {
  const char* value;
  const char* label;  // null: the value is shown
};

// Version 1 options, for frontends without version 2.
struct retro_core_option_definition {
  const char* key;
  const char* desc;
  const char* info;
  retro_core_option_value values[retro_core_option_values_max];  // null value last
  const char* default_value;
};

struct retro_core_option_v2_category {
  const char* key;
  const char* desc;
  const char* info;
};

struct retro_core_option_v2_definition {
  const char* key;
  const char* desc;
  const char* desc_categorized;
  const char* info;
  const char* info_categorized;
  const char* category_key;
  retro_core_option_value values[retro_core_option_values_max];  // null value last
  const char* default_value;
};

struct retro_core_options_v2 {
  retro_core_option_v2_category* categories;     // null key last
  retro_core_option_v2_definition* definitions;  // null key last
};

// One area of the Game Boy's address space the core's memory backs, for cheats and
// achievements: bytes start..start+len-1 of the address space are ptr+offset onwards.
struct retro_memory_descriptor {
  uint64_t flags;
  void* ptr;
  size_t offset;
  size_t start;
  size_t select;
  size_t disconnect;
  size_t len;
  const char* addrspace;
};

struct retro_memory_map {
  const retro_memory_descriptor* descriptors;
  unsigned num_descriptors;
};

// What the frontend knows of the content being loaded, archives included.
struct retro_game_info_ext {
  const char* full_path;     // the file the core reads (for an archive: the extracted copy)
  const char* archive_path;  // the archive, or null
  const char* archive_file;  // the content's name inside the archive, or null
  const char* dir;           // the folder of the content file, or of the archive
  const char* name;          // the content's file name without extension
  const char* ext;           // its extension, lower case, without the dot
  const char* meta;
  const void* data;
  size_t size;
  bool file_in_archive;
  bool persistent_data;
};

typedef void (*retro_log_printf_t)(int level, const char* format, ...);
struct retro_log_callback {
  retro_log_printf_t log;
};

typedef bool (*retro_environment_t)(unsigned command, void* data);
// pitch in bytes; null data repeats the previous frame.
typedef void (*retro_video_refresh_t)(const void* data, unsigned width, unsigned height,
                                      size_t pitch);
typedef void (*retro_audio_sample_t)(int16_t left, int16_t right);
// Interleaved stereo; returns the frames taken.
typedef size_t (*retro_audio_sample_batch_t)(const int16_t* data, size_t frames);
typedef void (*retro_input_poll_t)();
typedef int16_t (*retro_input_state_t)(unsigned port, unsigned device, unsigned index, unsigned id);

#define MARVELO_RETRO_EXPORT __attribute__((visibility("default")))

MARVELO_RETRO_EXPORT void retro_set_environment(retro_environment_t callback);
MARVELO_RETRO_EXPORT void retro_set_video_refresh(retro_video_refresh_t callback);
MARVELO_RETRO_EXPORT void retro_set_audio_sample(retro_audio_sample_t callback);
MARVELO_RETRO_EXPORT void retro_set_audio_sample_batch(retro_audio_sample_batch_t callback);
MARVELO_RETRO_EXPORT void retro_set_input_poll(retro_input_poll_t callback);
MARVELO_RETRO_EXPORT void retro_set_input_state(retro_input_state_t callback);

MARVELO_RETRO_EXPORT void retro_init();
MARVELO_RETRO_EXPORT void retro_deinit();
MARVELO_RETRO_EXPORT unsigned retro_api_version();
MARVELO_RETRO_EXPORT void retro_get_system_info(retro_system_info* info);
MARVELO_RETRO_EXPORT void retro_get_system_av_info(retro_system_av_info* info);
MARVELO_RETRO_EXPORT void retro_set_controller_port_device(unsigned port, unsigned device);
MARVELO_RETRO_EXPORT void retro_reset();
MARVELO_RETRO_EXPORT void retro_run();

MARVELO_RETRO_EXPORT size_t retro_serialize_size();
MARVELO_RETRO_EXPORT bool retro_serialize(void* data, size_t size);
MARVELO_RETRO_EXPORT bool retro_unserialize(const void* data, size_t size);

MARVELO_RETRO_EXPORT void retro_cheat_reset();
MARVELO_RETRO_EXPORT void retro_cheat_set(unsigned index, bool enabled, const char* code);

MARVELO_RETRO_EXPORT bool retro_load_game(const retro_game_info* game);
MARVELO_RETRO_EXPORT bool retro_load_game_special(unsigned type, const retro_game_info* games,
                                                  size_t count);
MARVELO_RETRO_EXPORT void retro_unload_game();
MARVELO_RETRO_EXPORT unsigned retro_get_region();
MARVELO_RETRO_EXPORT void* retro_get_memory_data(unsigned id);
MARVELO_RETRO_EXPORT size_t retro_get_memory_size(unsigned id);

}  // extern "C"
