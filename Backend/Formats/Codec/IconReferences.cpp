/*
 * Finds a desktop icon for a file from its name alone and draws it. The extension gives a MIME
 * type, the type gives icon names from specific to generic, and the first matching PNG in the
 * themes is decoded and drawn into the caller's context. Nothing is cached, so each lookup reads
 * the glob list and the theme folders again.
 */
#include "Backend/Formats/Codec/IconReferences.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Platform/ImageIO/CGImageSource.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {

namespace {

/// The MIME type shared-mime-info's glob list gives the file's extension (the heaviest
/// glob); empty when none does.
std::string iconMimeTypeOfPath(const std::string& path) {
  // A dot before the last slash belongs to a folder: "/a.b/readme" has no extension.
  const std::size_t slash = path.rfind('/'), dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  // Only the part after the last dot counts, so "x.tar.gz" is looked up as "*.gz".
  const std::string wanted = "*." + extension;
  std::ifstream globs("/usr/share/mime/globs2");
  std::string line, best;
  // Starting at -1 lets a glob of weight 0 win; among equal weights the first line stays.
  int bestWeight = -1;
  while (std::getline(globs, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Lines read weight:type:glob, perhaps with flags after a further colon. "50:image/png:*.png"
    // gives a = 2 and b = 12, and the type is the 9 characters between them.
    const std::size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos) continue;
    std::string glob = line.substr(b + 1);
    if (const std::size_t flags = glob.find(':'); flags != std::string::npos) glob.resize(flags);
    std::transform(glob.begin(), glob.end(), glob.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const int weight = std::atoi(line.substr(0, a).c_str());
    if (glob == wanted && weight > bestWeight) bestWeight = weight, best = line.substr(a + 1, b - a - 1);
  }
  return best;
}

}  // namespace

// For image/png the names tried are image-png, image-x-generic and text-x-generic. The theme is
// the outermost loop, then the name, then the size: an exact name at a poor size beats a generic
// one at the right size, and a generic icon in Adwaita beats an exact one in hicolor.
std::string iconThemePNGForFile(const std::string& path, SInt64 size) {
  std::vector<std::string> names;
  const std::string mime = iconMimeTypeOfPath(path);
  if (!mime.empty()) {
    std::string name = mime;
    std::replace(name.begin(), name.end(), '/', '-');
    names.push_back(name);
    names.push_back(mime.substr(0, mime.find('/')) + "-x-generic");
  }
  names.push_back("text-x-generic");
  namespace fs = std::filesystem;
  for (const char* theme : {"/usr/share/icons/Adwaita", "/usr/share/icons/hicolor"}) {
    // Its fixed sizes, smallest first.
    std::vector<SInt64> sizes;
    // With the error code, a theme folder that is missing yields an empty range instead of an
    // exception.
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(theme, ec)) {
      const std::string folder = entry.path().filename().string();
      const std::size_t x = folder.find('x');
      // Keeps folders like "48x48"; "scalable" and "48x48@2" drop out.
      if (x == std::string::npos || x == 0 || folder.substr(0, x) != folder.substr(x + 1)) continue;
      sizes.push_back(std::atoll(folder.c_str()));
    }
    std::sort(sizes.begin(), sizes.end());
    auto at = std::lower_bound(sizes.begin(), sizes.end(), size);
    // Sizes from the wanted one upwards come first, then the smaller ones downwards: 16, 32, 48,
    // 256 with 40 wanted gives 48, 256, 32, 16.
    std::vector<SInt64> order(at, sizes.end());
    order.insert(order.end(), std::make_reverse_iterator(at), sizes.rend());
    for (const std::string& name : names)
      for (SInt64 s : order) {
        const std::string file =
            std::string(theme) + "/" + std::to_string(s) + "x" + std::to_string(s) + "/mimetypes/" + name + ".png";
        if (fs::is_regular_file(file, ec)) return file;
      }
  }
  return {};
}

bool drawIconRefIntoContext(const std::string& path, CGContextRef context, SInt64 size) {
  if (!context || size <= 0) return false;
  const std::string png = iconThemePNGForFile(path, size);
  if (png.empty()) return false;
  UserFileInput in(png, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  // An icon is small: a theme file of more than 4,096 x 4,096 pixels is not drawn.
  CGImageRef image = ODCreateImageFromPNGData(bytes.data(), bytes.size(), std::uint64_t(4096) * 4096);
  if (!image) return false;
  // Blend mode and alpha are set for this one drawing and then restored; the caller's clip and
  // transform still apply.
  CGContextSaveGState(context);
  CGContextSetBlendMode(context, kCGBlendModeNormal);
  CGContextSetAlpha(context, 1.0);
  CGContextDrawImage(context, CGRectMake(0, 0, CGFloat(size), CGFloat(size)), image);
  CGContextRestoreGState(context);
  CGImageRelease(image);
  return true;
}

}  // namespace od
