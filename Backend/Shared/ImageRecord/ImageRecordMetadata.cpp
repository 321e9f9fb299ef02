/*
 * Keeps one program-wide set of release functions, null until installed; the setter copies the
 * struct, so the caller's may go.
 */
#include "Backend/Shared/ImageRecord/ImageRecordMetadata.h"

namespace od {
namespace {

ImageRecordMetadataReleasers& releasers() {
  static ImageRecordMetadataReleasers r;
  return r;
}

}  // namespace

void setImageRecordMetadataReleasers(const ImageRecordMetadataReleasers& r) { releasers() = r; }

const ImageRecordMetadataReleasers& imageRecordMetadataReleasers() { return releasers(); }

}  // namespace od
