#include "Views/ImageViews/ODKnob.h"

#include <string>

#include "Backend/Utils/Files/SupportFolders.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/ImageIO/CGImageSource.h"

namespace od {

namespace {
CGPtr<CGImage> loadInterfaceImage(const char* name) {
  FSRef folder;
  if (getResourcesFolderFSRef(&folder) != noErr) return {};
  return CGPtr<CGImage>(ODCreateImageFromFile(POSIXPathOfFSRef(&folder) + "/Images/" + name + ".tiff"));
}
}  // namespace

// Each loaded once, safely from any thread, and kept for the life of the process.
CGImageRef knobImage() {
  static const CGPtr<CGImage> image = loadInterfaceImage("Knob");
  return image.get();
}

CGImageRef filterPointImage() {
  static const CGPtr<CGImage> image = loadInterfaceImage("FilterPoint");
  return image.get();
}

CGImageRef pinImage() {
  static const CGPtr<CGImage> image = loadInterfaceImage("Marker");
  return image.get();
}

}  // namespace od
