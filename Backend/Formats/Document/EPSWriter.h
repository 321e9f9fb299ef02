// Encapsulated PostScript out: one page that draws the image at the document's
// resolution, its samples as hexadecimal digits, run-length coded for the small decoder
// the file's prolog defines, or a JPEG stream for PostScript level 2's DCT filter; with
// an 8-bit EPSI preview inside the file, a PICT preview in its resource fork or a TIFF
// preview in a DOS EPS header.
#pragma once

#include <string>
#include <vector>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODDocumentData;
struct ProgressReporter;

/// The run-length codes of one row: 0-127 announce code + 1 literal values, 128-253 a
/// repeat of 256 - code copies of the value after it.
std::vector<UInt8> encodeEPSRunLengthRow(const UInt8* values, SInt64 count);

/// Writes the image (32-bit, or 8-bit gray) as name in folder (type 'EPSF'). Options:
/// "ODSaveOptionEPSFProcess" 0 hexadecimal, 1 run-length, 2 and above JPEG at the
/// quality step "ODSaveOptionEPSFRateJPEG" (0-4: 0.0, 0.2, 0.6, 0.8, 1.0; others 0.6);
/// "ODSaveOptionEPSFPreview" 0 none, 1 EPSI (hexadecimal and run-length only), 2 PICT
/// resource 256, 3 DOS EPS TIFF; "ODSaveOptionEPSFLineEnding" 0 CR, 1 CR LF, 2 LF, others
/// none. A failed write or a cancel abandons the file (the old one stays) and answers
/// false; a preview that cannot be made leaves the file without it.
bool writeEPSFImage(ODBContextManager* context, ODDocumentData* document, CGContextRef image, SInt64 width,
                    SInt64 height, const std::string& name, const FSRef* folder, const ODUserDefaultsStore* options,
                    int reportMode, ProgressReporter* progress, FSRef* written);

/// Rewrites a finished EPS file as a DOS EPS file whose header points at an LZW TIFF of
/// the image at 72 dpi and at the PostScript; a file that already starts with the DOS EPS
/// header is left as it is (true). The old file is replaced only by a whole new one.
bool addTIFFPreviewToEPSFile(ODBContextManager* context, ODDocumentData* document, CGContextRef image, FSRef file,
                             int reportMode);

}  // namespace od
