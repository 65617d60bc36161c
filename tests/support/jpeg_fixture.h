#pragma once
// Real JPEG pictures made at test time with libjpeg.
#include <jpeglib.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {

// A JPEG of the given size; noise makes it large when asked.
inline std::string MakeJpeg(int width, int height, bool noise) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
  unsigned seed = 7;
  while (info.next_scanline < info.image_height) {
    for (auto& c : row) c = noise ? static_cast<unsigned char>((seed = seed * 1103515245 + 12345) >> 16) : 128;
    unsigned char* p = row.data();
    jpeg_write_scanlines(&info, &p, 1);
  }
  jpeg_finish_compress(&info);
  std::string bytes(reinterpret_cast<char*>(out), size);
  jpeg_destroy_compress(&info);
  std::free(out);
  return bytes;
}

}  // namespace testsupport
