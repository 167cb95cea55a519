/*
 * Converts between pixel arrays in memory and PNG files through libpng. Writing uses the
 * row-by-row interface and needs a single row buffer; reading uses the simplified png_image
 * interface and decodes the whole picture at once. Both report failure as 0.
 */
#include "headless/png_writer.hpp"

#include <png.h>

#include <cstdio>
#include <vector>

int png_write_rgb565(const char* path, const uint16_t* pixels, int width, int height, int pitch) {
  FILE* file = std::fopen(path, "wb");
  if (!file) return 0;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return 0;
  }
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  // libpng reports errors by longjmp; nothing here owns resources that need unwinding.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    // A half-written picture is removed, so a failure leaves no broken file behind.
    std::remove(path);
    return 0;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint16_t* line = pixels + static_cast<size_t>(y) * pitch;
    for (int x = 0; x < width; ++x) {
      // Repeating the top bits maps the full range: 31 becomes 255, 0 stays 0 and 16 becomes 132.
      const unsigned r = (line[x] >> 11) & 0x1F, g = (line[x] >> 5) & 0x3F, b = line[x] & 0x1F;
      row[3 * x + 0] = static_cast<png_byte>((r << 3) | (r >> 2));
      row[3 * x + 1] = static_cast<png_byte>((g << 2) | (g >> 4));
      row[3 * x + 2] = static_cast<png_byte>((b << 3) | (b >> 2));
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered data may only reach the disk here, so a failed close counts as a failed write.
  return std::fclose(file) == 0 ? 1 : 0;
}

int png_read_rgb8(const char* path, std::vector<uint8_t>* rgb, int* width, int* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return 0;
  image.format = PNG_FORMAT_RGB;
  // Sized from the header just read; *width and *height are set only after the pixels decode.
  rgb->assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr)) {
    png_image_free(&image);
    return 0;
  }
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return 1;
}
