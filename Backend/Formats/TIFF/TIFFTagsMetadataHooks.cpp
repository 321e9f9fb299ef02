/*
 * Keeps one set of hooks in a function-local static, built on first use and replaced whole by each
 * install.
 */
#include "Backend/Formats/TIFF/TIFFTagsMetadataHooks.h"

#include <utility>

namespace od {

namespace {
TIFFMetadataHooks& storage() {
  static TIFFMetadataHooks hooks;
  return hooks;
}
}  // namespace

void installTIFFMetadataHooks(TIFFMetadataHooks hooks) { storage() = std::move(hooks); }
const TIFFMetadataHooks& tiffMetadataHooks() { return storage(); }

}  // namespace od
