// The two run kinds that rearrange pixels instead of converting files one to one.
// Concatenation lays the images of a run side by side on one canvas kept in the run
// record: a grid of a fixed number of cells, written as a sheet whenever it is full,
// or a strip that grows with every image and is written when the run ends. Split
// writes each file as pieces through the save dispatch (the segment settings).
//
// Canvas coordinates are those of a bitmap context: origin bottom left, y upwards.
#pragma once

#include <string>

#include "Backend/Shared/Batch/BatchRecords.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODUserDefaultsStore;
struct T_SavePrefsRecS;

/// The concatenation layouts ("convertAndModifyConcatKind"): any value other than the
/// grid and the horizontal strip is a vertical strip.
enum : SInt32 { kConcatGrid = 0, kConcatHorizontalStrip = 1 };

/// Draws the entry's image onto the run's canvas, creating the canvas for the first
/// image (the grid's cell size, name, depth, palette and resolution come from it) and
/// growing a strip for later ones; a full grid is written at once with *number. True
/// when the image was drawn, and for a file that does not open unless the run was
/// cancelled; false when the canvas cannot be made (file error 0 reported).
bool addImageToConcatCanvas(ODBContextManager* context, T_MehrfachKonvertRecS* record, const T_BatchFileRecS* entry,
                            SInt32* number, SInt16 destinationFormat, T_SavePrefsRecS* savePrefs,
                            const FSRef* destinationFolder, ODUserDefaultsStore* saveOptions);

/// Writes the run's canvas in the destination format under the first image's target
/// name (followed by the number when it is not 0) and releases it; an existing target
/// follows the run's rules, a stop answer becoming the context's abort value. Nothing
/// without a canvas; a canvas that may not be written is dropped all the same.
void writeConcatCanvas(ODBContextManager* context, T_MehrfachKonvertRecS* record, SInt16 destinationFormat,
                       SInt32 number, T_SavePrefsRecS* savePrefs, ODUserDefaultsStore* saveOptions,
                       const FSRef* destinationFolder);

/// The name with the save format's extension in place of its own, the base cut so that
/// the whole stays within 31 characters. A format without an extension leaves the name.
void limitNameWithFormatExtension(std::string* name, SInt32 saveFormat);

/// Opens the entry's file and writes it as pieces in the destination format under the
/// source's name into the folder. The save's result; false when the file does not open
/// or the format cannot take the image.
bool splitListedFile(ODBContextManager* context, const T_BatchFileRecS* entry, SInt16 destinationFormat,
                     T_SavePrefsRecS* savePrefs, ODUserDefaultsStore* saveOptions, const FSRef* destinationFolder);

}  // namespace od
