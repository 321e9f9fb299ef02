// Stereo pictures in two file forms: a JPS file is one JPEG whose picture holds the two
// views side by side; an MPO file holds two complete JPEG images joined by the
// multi-picture index. This prepares the side-by-side picture of a JPS save, the two
// views of an MPO save, writes the MPO save, and joins a left and a right JPEG file of a
// batch into one MPO.
#pragma once

#include <string>
#include <vector>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
class ODUserDefaultsStore;
struct ProgressReporter;
struct T_SavePrefsRecS;

/// The white gap that puts the second of two views of width v on a multiple of 8.
int stereoGapForWidth(int viewWidth);
/// A new xRGB context with the two views side by side (null when it cannot be made): a
/// plain picture twice, a side-by-side picture split at half its width, or frames 1 and
/// 0 of a film; with withGap the second view starts on a multiple of 8 pixels.
CGContextRef createJPSContext(ODDocumentData* document, int* outWidth, int* outHeight, bool withGap);
/// The two views of an MPO save as new contexts, first view first: frames 0 and 1 of a
/// film; the halves of a side-by-side picture (the right one first when _3DMode is
/// set); for a plain picture the whole picture twice, as a JPS save shows it. False
/// when they cannot be made.
bool createMPOViewContexts(ODDocumentData* document, CGContextRef* first, CGContextRef* second);
/// Saves the document as fileName in the folder as an MPO (type '.MPO', creator 'ODLT').
/// True only when the joined file was written. The joining of two JPEG streams into one
/// multi-picture file is not in this build yet: the save fails without writing.
bool writeMPOImage(ODBContextManager* context, ODDocumentData* document, SInt64 reserved, SInt64 width,
                   SInt64 height, const std::string& fileName, const FSRef* folder, ODUserDefaultsStore* defaults,
                   int messageMode, ProgressReporter* progress, T_SavePrefsRecS* savePrefs, FSRef* outFile);
/// Joins two JPEG streams into one multi-picture file: each gets an APP2 "MPF" segment
/// after its APP0 and APP1 segments (the first the index of both images, the second its
/// own number), and the second starts at a multiple of 1,024 bytes. False, *out
/// untouched, when either stream has no place for the segment.
bool buildMPOFromJPEGs(const std::vector<UInt8>& first, const std::vector<UInt8>& second, std::vector<UInt8>* out);
/// For a file NAMEL.JPG with a partner NAMER.JPG beside it: NAME.mpo in the folder. Always
/// 0; a pair that cannot be joined writes nothing.
OSErr combineStereoPairToMPO(ODBContextManager* context, FSRef file, FSRef destinationFolder);
/// The partner path of a left file (the 'L' five places before the end made 'R'), or
/// empty when the path is no NAMEL.JPG.
std::string rightStereoPathFor(const std::string& leftPath);

}  // namespace od
