// Saving a bitmap as a JPEG file with the document's metadata (comment, Photoshop
// resources with IPTC, EXIF with a fresh thumbnail, ICC profile, XMP), optionally after a
// search for a picture size or a quality that keeps the file under a size the user set.
#pragma once

#include <string>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODDocumentData;
class ODUserDefaultsStore;
struct ProgressReporter;

/// The number the size targets' "...MB" values are multiplied by; stored preferences
/// rely on it although the keys say megabytes.
inline constexpr SInt64 kJPEGSizeTargetUnit = 1024;

/// Writes one JPEG file `fileName` in folderRef from the image context (width x height
/// of it) and the document's metadata as the save settings ask. A CMYK document is
/// written with four components and its CMYK profile unless the profile is merged into
/// the image. An existing file of that name is replaced only by a complete new one.
/// interactive turns on the encoder's progress and the error reports (by messageMode).
/// outFileRef (may be null) receives the written file. True on success.
bool writeJPEGFromContext(ODBContextManager* context, ODDocumentData* documentData, CGContextRef imageContext,
                          SInt64 width, SInt64 height, const std::string& fileName, FSRef folderRef, OSType fileType,
                          bool interactive, int messageMode, ProgressReporter* progress,
                          const T_SavePrefsRecS* savePrefs, FSRef* outFileRef, ODUserDefaultsStore* defaults);

/// The JPEG save: asks for confirmation when a size target is on (user default
/// "ODJPEGUncheckSpecialFileSizeAfterSaving", message mode 0), searches a smaller picture
/// size ("ODJPEGSaveResizeToReachFileSize") and then a quality
/// ("ODJPEGSaveQualityToReachFileSize") that keep the file under its target (both forcing
/// baseline coding), shows the depth note with showDepthNote and writes the file with
/// writeJPEGFromContext. The caller's settings are never changed. optimize hands the
/// written file to runImageOptimOnFile.
bool writeJPEGImage(ODBContextManager* context, ODDocumentData* documentData, CGContextRef imageContext, SInt64 width,
                    SInt64 height, const std::string& fileName, FSRef folderRef, bool showDepthNote, bool interactive,
                    int messageMode, ProgressReporter* progress, const std::string& displayName,
                    const T_SavePrefsRecS* savePrefs, FSRef* outFileRef, ODUserDefaultsStore* defaults,
                    bool optimize);

}  // namespace od
