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
/// Saves the document as fileName in the folder as an MPO (type '.MPO', creator 'ODLT'):
/// each view encoded as a baseline JPEG at the save settings' quality, the two joined by
/// buildStereoMPO. True only when the joined file was written.
bool writeMPOImage(ODBContextManager* context, ODDocumentData* document, SInt64 reserved, SInt64 width,
                   SInt64 height, const std::string& fileName, const FSRef* folder, ODUserDefaultsStore* defaults,
                   int messageMode, ProgressReporter* progress, T_SavePrefsRecS* savePrefs, FSRef* outFile);
/// Where a JPEG stream takes its multi-picture segment: walking the segments from
/// offset 2, the first frame header SOF0 or marker above APP1 (so the start of image,
/// APP0, APP1 and the tables before the frame stay in front). 0 for a stream of 6 bytes
/// or fewer, a position without 0xFF, a segment running past the data, or a walk that
/// reaches the end (a progressive stream passes its frame header and ends in its
/// entropy-coded data).
SInt64 findMPFInsertionPoint(const UInt8* jpeg, SInt64 length);
/// Joins a left and a right JPEG stream into one stereo MPO file (a new SizedBlock in
/// *out, its length in *outLength): each stream gets a 194-byte APP2 "MPF" segment at
/// its insertion point (the first the index of both images, the second its own
/// number; both base viewpoint 1, convergence angle 0, baseline 77 mm), and each
/// image is padded with zeros to a multiple of 1,024 bytes. False, none and 0, when
/// either stream has no insertion point or the file would pass 4 GiB.
bool buildStereoMPO(const UInt8* first, SInt64 firstLength, const UInt8* second, SInt64 secondLength,
                    void** out, SInt64* outLength);
/// For a file NAMEL.JPG with a partner NAMER.JPG beside it: NAME.mpo in the folder. Always
/// 0; a pair that cannot be joined writes nothing.
OSErr combineStereoPairToMPO(ODBContextManager* context, FSRef file, FSRef destinationFolder);
/// The partner path of a left file (the 'L' five places before the end made 'R'), or
/// empty when the path is no NAMEL.JPG.
std::string rightStereoPathFor(const std::string& leftPath);

}  // namespace od
