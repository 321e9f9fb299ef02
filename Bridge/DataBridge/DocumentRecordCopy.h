// The whole-document copy behind a duplicated image: palette, size, depth, resolution,
// format, profile, metadata and every layer, made as a new record that has no file to
// be saved back to.
#pragma once

#include <memory>
#include <string>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace od {

class ODBContextManager;

/// A layer of its own holding copies of the source layer's image and alpha pixels and
/// its name, opacity, blend mode, visibility and placement.
std::shared_ptr<ODBitmapLayer> copyBitmapLayer(const ODBitmapLayer& source);

/// Fills target (a new document) as a copy of source. The copy lives beside the source:
/// its file location is the source's folder with name as the file name (the folder
/// alone for an empty name); a name of 32 characters or more becomes the record's
/// Unicode name and the file name a tick count. Then the post-load preparation runs.
/// False, with target unusable, when a layer cannot be copied or the preparation fails
/// (an image less than one pixel wide or high).
bool copyDocumentAsNew(ODBContextManager* context, ODDocumentData* source, const std::string& name,
                             ODDocumentData* target);

}  // namespace od
