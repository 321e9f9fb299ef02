// The one save road: a document written through the writer of its save format index,
// with the questions a format change raises, page by page or tile by tile, each file
// written beside its target under a temporary name and renamed over it only when the
// write worked (the old file survives any failure).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Backend/Formats/SaveRoutine/WriterDispatch.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace od {

/// Writes the document; true when every output file was written. See the argument
/// list of the header comment: report mode 0 is interactive (prompts through the
/// host's alert hook), other modes never ask.
bool saveImageDocument(ODBContextManager* context, ODDocumentData* document, const std::string& fileName,
                       FSRef* resultFile, HFSUniStr255* uniName, SInt64* uniNameValid, FSRef targetFolder,
                       bool saveAs, bool unattended, bool onlySelection, bool saveCopy, SInt32 reportMode,
                       bool allowSegments, T_SavePrefsRecS* savePrefs, ODUserDefaultsStore* formatOptions);

/// The save capabilities of a save index.
bool saveIndexKeeps16Bits(SInt16 saveIndex);
bool saveIndexKeepsAlpha(SInt16 saveIndex);
bool saveIndexKeepsPages(SInt16 saveIndex);
bool saveIndexKeepsAnimation(SInt16 saveIndex);

/// The tile grid of segment mode for an image: tile size and tiles across and down.
struct SaveTileGrid {
  SInt64 tileWidth = 0, tileHeight = 0, across = 0, down = 0;
};
SaveTileGrid computeSaveTileGrid(ODBContextManager* context, SInt64 width, SInt64 height);

/// The name of page k (from 0) of a multi-page export: "base 0000n.ext".
std::string makePageFileName(const std::string& base, const std::string& extension, SInt32 page);

}  // namespace od
