#include "Backend/Formats/Raster/PC/IconSetExport.h"

#include <algorithm>

#include "Backend/Formats/Raster/PNGWriter.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {

const IconSetVariant kIOSIconVariants[15] = {
    {1, "120x120.png", 120, 120},     {2, "152x152.png", 152, 152},     {3, "76x76.png", 76, 76},
    {4, "1024x1024.png", 1024, 1024}, {5, "640x1136.png", 640, 1136},   {6, "640x960.png", 640, 960},
    {7, "1536x2048.png", 1536, 2048}, {8, "2048x1536.png", 2048, 1536}, {9, "768x1024.png", 768, 1024},
    {10, "1024x768.png", 1024, 768},  {11, "80x80.png", 80, 80},        {12, "40x40.png", 40, 40},
    {13, "58x58.png", 58, 58},        {14, "29x29.png", 29, 29},        {15, "dummy_to_delete.png", 1024, 1024},
};

const IconSetVariant kMacOSIconVariants[11] = {
    {1, "16x16.png", 16, 16},          {2, "16x16@2x.png", 32, 32},       {3, "32x32.png", 32, 32},
    {4, "32x32@2x.png", 64, 64},       {5, "128x128.png", 128, 128},      {6, "128x128@2x.png", 256, 256},
    {7, "256x256.png", 256, 256},      {8, "256x256@2x.png", 512, 512},   {9, "512x512.png", 512, 512},
    {10, "512x512@2x.png", 1024, 1024}, {11, "dummy_to_delete.png", 1024, 1024},
};

std::string iconSetNamePrefix(const std::string& chosenName) {
  const std::size_t dot = chosenName.find('.');
  return dot == std::string::npos ? chosenName : chosenName.substr(0, dot);
}

namespace {

/// Sets a user default for the life of the object and puts the old value back.
class IconSetDefaultOverride {
 public:
  IconSetDefaultOverride(ODUserDefaultsStore* store, const std::string& key, std::int64_t value)
      : store_(store), key_(key) {
    if (!store_) return;
    old_ = store_->objectForKey(key_);
    store_->setInteger(value, key_);
  }
  ~IconSetDefaultOverride() {
    if (store_) store_->setObject(old_, key_);
  }
  IconSetDefaultOverride(const IconSetDefaultOverride&) = delete;
  IconSetDefaultOverride& operator=(const IconSetDefaultOverride&) = delete;

 private:
  ODUserDefaultsStore* store_;
  std::string key_;
  PropertyValue old_;
};

/// The icon context of one variant with the image drawn into it.
CGContextRef drawIconVariant(ODDocumentData* document, CGContextRef image, const IconSetVariant& v, bool iOS) {
  CGContextRef icon = document ? createContextLikeDocument(document, std::size_t(v.width), std::size_t(v.height), false)
                               : ODQCreateXRGBBitmapContext(std::size_t(v.width), std::size_t(v.height));
  if (!icon) return nullptr;
  const double sw = double(CGBitmapContextGetWidth(image)), sh = double(CGBitmapContextGetHeight(image));
  const double W = v.width, H = v.height;
  if (iOS) {
    // Fill and centre: the image covers the whole icon; what overflows one axis is cut
    // evenly on both sides.
    const double a = sh / sw;
    double dw = W, dh = a * W;
    if (H > a * W) {
      dw = H / a;
      dh = H;
    }
    ODQCopyContextRect(image, icon, nullptr, CGRectMake(0, 0, sw, sh),
                       CGRectMake((W - dw) / 2, (H - dh) / 2, dw, dh));
  } else {
    // The largest centred square of the image scaled to the icon.
    const double side = std::min(sw, sh);
    ODQCopyContextRect(image, icon, nullptr, CGRectMake((sw - side) / 2, (sh - side) / 2, side, side),
                       CGRectMake(0, 0, W, H));
  }
  return icon;
}

}  // namespace

bool writeIconSetPNGs(ODBContextManager* context, ODDocumentData* document, CGContextRef image,
                      const std::string& fileName, const FSRef& parent, int alertMode, ProgressReporter* progress,
                      FSRef* savedFile, bool iOS, const ODUserDefaultsStore* options) {
  if (!image || CGBitmapContextGetWidth(image) == 0 || CGBitmapContextGetHeight(image) == 0) return false;
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  const std::string key = iOS ? "ODSaveOptioniOSIconVariants" : "ODSaveOptionMacOSIconVariants";
  std::int64_t chosen = 0;
  if (options && !options->objectForKey(key).isNull())
    chosen = options->integerForKey(key);
  else if (defaults)
    chosen = defaults->integerForKey(key);

  const IconSetVariant* variants = iOS ? kIOSIconVariants : kMacOSIconVariants;
  const int count = iOS ? 15 : 11;
  if (chosen < 0 || chosen > count) return false;

  // Every icon is written with filter type 0 and without interlace; the user's own
  // settings stay for every other PNG.
  IconSetDefaultOverride filter(defaults, "ODSavePNGFilter", 0);
  IconSetDefaultOverride interlace(defaults, "ODSavePNGInterlaced", 0);
  const std::string prefix = iconSetNamePrefix(fileName);
  bool allWritten = true;
  for (int i = 0; i < count; ++i) {
    const IconSetVariant& v = variants[i];
    if (chosen != 0 && chosen != v.number) continue;
    // The last variant only repeats the largest icon under a name meant to be deleted:
    // a whole set leaves no such file behind.
    if (chosen == 0 && v.number == count) continue;
    CGPtr<CGContext> icon(drawIconVariant(document, image, v, iOS));
    if (!icon) {
      allWritten = false;
      continue;
    }
    // "Icon_120x120.png": the set's names keep the chosen name apart from the size.
    const std::string name = chosen != 0 ? fileName : prefix + "_" + v.fileName;
    T_BildRecS* rec = document ? document->bildPtr() : nullptr;
    const double xdpi = rec ? rec->Xdpi : 0, ydpi = rec ? rec->Ydpi : 0;
    if (rec) rec->Xdpi = rec->Ydpi = 72;
    const bool ok = writePNGImage(context, document, icon.get(), nullptr, v.width, v.height, &parent, name, alertMode,
                                  progress, savedFile, false, false, 0, false);
    if (rec) {
      rec->Xdpi = xdpi;
      rec->Ydpi = ydpi;
    }
    allWritten = allWritten && ok;
  }
  return allWritten;
}

}  // namespace od
