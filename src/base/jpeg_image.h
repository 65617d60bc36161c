#pragma once
// A JPEG picture kept as its encoded bytes, checked and measured with libjpeg when loaded.
#include <string>

class TJPEGImage {
 public:
  bool Empty() const { return bytes_.empty(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::string& Bytes() const { return bytes_; }

  // EConvertError when the bytes are not a JPEG picture.
  void LoadFromBytes(std::string bytes);
  // EFileError when the file cannot be read; EConvertError when it is no JPEG picture.
  void LoadFromFile(const std::string& path);
  void Clear();

 private:
  std::string bytes_;
  int width_ = 0;
  int height_ = 0;
};
