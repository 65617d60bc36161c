/*
 * Keeps a JPEG's compressed bytes together with the width and height from its header; the pixels
 * are not decoded here.
 */
#include "base/jpeg_image.h"

#include <jpeglib.h>

#include <cerrno>
#include <csetjmp>
#include <fstream>
#include <iterator>

#include "platform/rtl/exception.h"
#include "platform/rtl/file_error.h"

namespace {

// base comes first so that OnError can cast the library's jpeg_error_mgr pointer back to the whole
// struct.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr info) {
  auto* err = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, err->message);
  // error_exit must not return to libjpeg, so control jumps back to the setjmp in LoadFromBytes.
  std::longjmp(err->jump, 1);
}

}  // namespace

void TJPEGImage::LoadFromBytes(std::string bytes) {
  jpeg_decompress_struct info;
  ErrorManager err;
  info.err = jpeg_std_error(&err.base);
  err.base.error_exit = OnError;
  err.message[0] = '\0';
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    throw EConvertError(std::string("Imagem JPEG inválida: ") + err.message);
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  int w = static_cast<int>(info.image_width), h = static_cast<int>(info.image_height);
  jpeg_destroy_decompress(&info);
  // The members change only after the header was read, so a failed load keeps the previous image.
  bytes_ = std::move(bytes);
  width_ = w;
  height_ = h;
}

void TJPEGImage::LoadFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EFileError(path, errno);
  LoadFromBytes(std::string(std::istreambuf_iterator<char>(in), {}));
}

void TJPEGImage::Clear() {
  bytes_.clear();
  width_ = height_ = 0;
}
