/*
 * Finds the size of a save by doing it: the format's own writer encodes the image into a temporary
 * file, whose length is read before the file is deleted. The three public functions differ only in
 * the extension and in the lambda that adapts their writer; measure does the shared work of naming
 * the file, borrowing the edit contexts, measuring and cleaning up. An estimate therefore costs as
 * much as encoding the image, and 0 stands for every kind of failure.
 */
#include "Backend/Formats/Save/SizeEstimates/SizeEstimates.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "Backend/Formats/Further/JPEG2000Saving.h"
#include "Backend/Formats/Further/WebPFiles.h"
#include "Backend/Formats/JPEGFiles/JPEGWriter.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Platform/CarbonCore/ReplacingFile.h"

namespace od {
namespace {

// Writes the edit contexts with write(image, alpha, width, height, name, folder, &file)
// into a fresh temporary and answers its length. The temporary goes whatever happened:
// a writer that failed half-way may have left its file.
template <class Write>
std::int64_t measure(ODBContextManager* context, ODDocumentData* document, bool selection, const char* extension,
                     Write write) {
  // Both early returns come before any context is acquired, so there is nothing to release.
  if (!context || !document) return 0;
  FSRef folder{};
  std::string name;
  if (prepareTempFile(extension, &folder, &name) != noErr) return 0;
  // The writer gets folder and name separately; this path must name the same file, or the
  // measuring and the removal would miss it.
  const std::filesystem::path path = std::filesystem::path(POSIXPathOfFSRef(&folder)) / name;
  // Measured and removed at once: the writer need not flush it to the disk.
  const ScopedThrowawayTarget throwaway(path.string());
  CGContextRef image = nullptr, alpha = nullptr;
  SInt64 width = 0, height = 0;
  // These two record how the contexts were obtained, and releaseEditContexts needs them unchanged
  // to undo exactly that.
  bool usedSelection = false, extracted = false;
  acquireEditContexts(context, document, &image, &alpha, &width, &height, selection, &usedSelection, &extracted);
  std::int64_t length = 0;
  if (image && width > 0 && height > 0) {
    FSRef written{};
    // A failed writer may leave part of a file, so its length is read only after success and
    // otherwise stays 0.
    if (write(image, alpha, width, height, name, folder, &written)) {
      std::error_code error;
      const auto size = std::filesystem::file_size(path, error);
      if (!error) length = static_cast<std::int64_t>(size);
    }
  }
  // Reached with or without an image, so whatever was acquired is given back even when nothing was
  // written.
  releaseEditContexts(document, &image, &alpha, usedSelection, extracted, false);
  std::error_code ignored;
  // The file may not exist if the writer never ran; the error is dropped because it does not
  // change the length.
  std::filesystem::remove(path, ignored);
  return length;
}

}  // namespace

std::int64_t estimateJPEGSize(ODBContextManager* context, ODDocumentData* document, bool selection,
                             const T_SavePrefsRecS* savePrefs, ODUserDefaultsStore* options) {
  // The lambda leaves the alpha context unnamed because the JPEG writer takes none. Capturing by
  // reference is fine, as measure calls it before returning.
  return measure(context, document, selection, "jpg",
                 [&](CGContextRef image, CGContextRef, SInt64 width, SInt64 height, const std::string& name,
                     const FSRef& folder, FSRef* written) {
                   return writeJPEGFromContext(context, document, image, width, height, name, folder,
                                               FOUR_CHAR_CODE("JPEG"), false, 1, nullptr, savePrefs, written,
                                               options);
                 });
}

std::int64_t estimateJPEG2000Size(ODBContextManager* context, ODDocumentData* document, bool selection,
                                 const ODUserDefaultsStore* options) {
  return measure(context, document, selection, "jp2",
                 [&](CGContextRef image, CGContextRef, SInt64 width, SInt64 height, const std::string& name,
                     const FSRef& folder, FSRef* written) {
                   return writeJPEG2000Image(context, document, image, width, height, name, &folder, false, 1,
                                             written, options);
                 });
}

std::int64_t estimateWebPSize(ODBContextManager* context, ODDocumentData* document, bool selection,
                             const ODUserDefaultsStore* options) {
  // Here the alpha context is passed on. Only the image is checked in measure, so alpha can arrive
  // as null.
  return measure(context, document, selection, "webp",
                 [&](CGContextRef image, CGContextRef alpha, SInt64 width, SInt64 height, const std::string& name,
                     const FSRef& folder, FSRef* written) {
                   return writeWebPImage(context, document, image, alpha, width, height, name, &folder, options, 1,
                                         written);
                 });
}

}  // namespace od
