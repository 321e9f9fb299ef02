// Batch kinds that make several files of one source, or one file of a whole run:
// multiple crop (rectangles cut out of every file), multiple collage (part images laid
// into the slots of an overlay picture), the custom icon of every file as icon and PICT
// files, and the movie of the frames a run collected. Their settings come from the
// user defaults of their dialogs.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODUserDefaultsStore;
struct T_SavePrefsRecS;
struct T_MehrfachKonvertRecS;

/// "ODMulticropSettings" (keyed archive of dictionaries "left", "top", "right",
/// "bottom", "addToName") and "ODMulticropExportAs" (0 TIFF, 1 PNG, 2 JPEG): each
/// rectangle of the source (pixels from its top left) becomes a file named after the
/// source with the entry's addition. Entries whose name would leave the folder, or whose
/// rectangle is empty or outside the picture, are skipped.
void runMulticrop(ODBContextManager* context, T_SavePrefsRecS* savePrefs, ODUserDefaultsStore* formatOptions,
                  const FSRef* sourceFile, const FSRef* destinationFolder);

/// "ODMulticollageSettings" (dictionaries "left", "top", "right", "bottom", "suffix"),
/// "ODMulticollageExportAs" and "ODMulticollageOverlay": the source's part files (its
/// name with each suffix) are drawn into their slots, covering them with their aspect
/// kept, and the overlay over all; one file per source. The overlay and the part files
/// themselves make nothing.
void runMulticollage(ODBContextManager* context, T_SavePrefsRecS* savePrefs, ODUserDefaultsStore* formatOptions,
                     const FSRef* sourceFile, const FSRef* destinationFolder);

/// Where a part of partWidth x partHeight is drawn to cover a slot (top-down pixels):
/// x, y, width, height, the overhang split evenly on both sides.
struct CollageRect {
  double x, y, width, height;
};
CollageRect coverSlot(double left, double top, double right, double bottom, double partWidth, double partHeight);

/// The movie of the run's collected frames (record qtindex) as name in the folder, one
/// frame lasting round(600 / "kODConvertAndModifyMovieFrameRate") units, or the run's
/// per-frame delays; an existing file follows the run's overwrite rules.
void writeCompositeMovie(ODBContextManager* context, T_MehrfachKonvertRecS* record, const FSRef* destinationFolder,
                         const std::string& name);

/// Releases the run's drawing context and frees its catalogue text.
void releaseRunDrawingResources(T_MehrfachKonvertRecS* record);

/// The source's custom icon resources ('icns' and 'PICT' of ID -16455) as baseName.icns
/// and baseName.pict in the folder; nothing without a resource fork or custom icon.
void exportCustomIconFiles(ODBContextManager* context, const FSRef* sourceFile, const FSRef* destinationFolder,
                           const std::string& baseName);

}  // namespace od
