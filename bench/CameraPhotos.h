// A folder of camera-size JPEGs (4,000 x 3,000, quality 90) for the benchmarks that
// compare with ImageMagick's Magick++: hard links over a few pictures made once through
// Magick++, so that the page cache holds them, and an output folder emptied between runs.
#pragma once

#include <Magick++.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

/// A smooth picture with a little noise, so that it compresses like a photograph.
inline std::vector<std::uint8_t> cameraPixels(std::uint32_t seed, std::size_t w, std::size_t h) {
  std::vector<std::uint8_t> bytes(w * h * 3);
  std::uint32_t noise = seed * 2654435761u + 1;
  for (std::size_t y = 0; y < h; ++y) {
    std::uint8_t* row = bytes.data() + y * w * 3;
    for (std::size_t x = 0; x < w; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const int n = int(noise >> 28) - 8;
      row[x * 3] = std::uint8_t(std::clamp(int((x * 255) / w) + n, 0, 255));
      row[x * 3 + 1] = std::uint8_t(std::clamp(int((y * 255) / h) + n, 0, 255));
      row[x * 3 + 2] = std::uint8_t(std::clamp(int((seed * 5 + (x + y) / 40) % 256) + n, 0, 255));
    }
  }
  return bytes;
}

/// `files` photos "photo<N>.jpg" in root/photos over `pictures` distinct ones, and the
/// output folder root/<output>; all of it removed with the object.
struct CameraPhotos {
  std::string root, source, destination;
  std::vector<std::string> files;
  CameraPhotos(const char* prefix, const char* output, int pictures, int count) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) return;
    root = pattern;
    source = root + "/photos";
    destination = root + "/" + output;
    fs::create_directories(root + "/pictures");
    fs::create_directories(source);
    fs::create_directories(destination);
    for (int i = 0; i < pictures; ++i) {
      const std::vector<std::uint8_t> pixels = cameraPixels(std::uint32_t(i), 4000, 3000);
      Magick::Image picture(4000, 3000, "RGB", Magick::CharPixel, pixels.data());
      picture.quality(90);
      picture.write(root + "/pictures/p" + std::to_string(i) + ".jpg");
    }
    for (int i = 0; i < count; ++i) {
      const std::string file = source + "/photo" + std::to_string(i) + ".jpg";
      fs::create_hard_link(root + "/pictures/p" + std::to_string(i % pictures) + ".jpg", file);
      files.push_back(file);
    }
  }
  ~CameraPhotos() {
    std::error_code ec;
    if (!root.empty()) std::filesystem::remove_all(root, ec);
  }
  CameraPhotos(const CameraPhotos&) = delete;
  CameraPhotos& operator=(const CameraPhotos&) = delete;
  void emptyDestination() const {
    for (const auto& entry : std::filesystem::directory_iterator(destination))
      std::filesystem::remove_all(entry.path());
  }
  /// The entries of a folder (0 when it is not there).
  static std::size_t filesIn(const std::string& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return 0;
    using It = std::filesystem::directory_iterator;
    return std::size_t(std::distance(It(folder), It()));
  }
};

}  // namespace bench
