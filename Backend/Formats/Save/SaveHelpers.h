// The routines around every writer: the transparent-colour question, writing to a
// temporary file and exchanging it with the file it replaces, carrying the old file's
// resources over, adopting the saved file, tile names of a split save, the PICT file
// and the outside SVG converter.
#pragma once

#include <string>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

/// Asks about (or reports) a transparent colour the format with this save format
/// index cannot keep; nothing while a script runs.
void promptTransparentColorForFormat(ODBContextManager* context, ODDocumentData* document, SInt32 formatIndex,
                                     int reportMode);
/// An inverted-alpha grey context (255 transparent) with the pixels of the active
/// transparent colour transparent; null below 32 bits per pixel or without the colour.
CGContextRef createAlphaFromTransparentColor(ODDocumentData* document);
/// Makes that context the document's alpha context and turns the colour off; false
/// when nothing was made.
bool convertTransparentColorToAlphaContext(ODDocumentData* document);

/// After a writer answered success on the temporary beside the target: the written
/// file checked (a regular file that holds data) and flushed, the old file's resources
/// carried over only when the settings ask for it, the written file renamed over the
/// target with its own "._" companion (the old file's goes), the old creator kept when
/// the user wants it. Errors are reported for the target's name and returned; the
/// target is then as it was.
OSErr finishSafeSave(ODBContextManager* context, ODDocumentData* document, int reportMode,
                     const T_SavePrefsRecS* savePrefs, FSRef* target, FSRef* written);
/// Moves every resource of the old file into the new one except those a save writes
/// itself.
void carryOverResources(ODBContextManager* context, int reportMode, const FSRef* oldFile, const FSRef* newFile);

/// After a successful save of the whole document (not a copy): the document's file,
/// format and unchanged state.
void adoptSavedFile(ODDocumentData* document, bool success, bool selectionOnly, OSType fileType, bool saveCopy,
                    const FSRef* saved);
/// Verfahren and Quelllaenge (both forks' lengths) after a successful save.
void recordSaveMethodAndLength(ODDocumentData* document, bool success, const std::string& method,
                               const FSRef* saved);

/// The tile's file name by the pattern of the user default "ODSplitStr".
std::string makeSplitTileName(ODBContextManager* context, const std::string& fileName, SInt64 column, SInt64 row,
                              SInt64 number);
/// The same with the pattern given.
std::string makeSplitTileNameWithPattern(const std::string& pattern, const std::string& fileName, SInt64 column,
                                         SInt64 row, SInt64 number);

/// A PICT file: 512 zero bytes, then the document's PICT; the custom icon with
/// withIcon. True on success.
bool saveDocumentAsPICTFile(ODBContextManager* context, ODDocumentData* document, const FSRef* folder,
                            const std::string& name, bool useSelection, bool withIcon, int reportMode, FSRef* outRef,
                            const T_SavePrefsRecS* savePrefs);

/// Converts an SVG drawing into a PDF with the vectorprint tool. 0 only when the tool
/// ended normally with status 0 and left a non-empty destination; -4 when the
/// command cannot be formed (no tool, paths too long); ioErr when the conversion
/// failed. *destination is made again from its path.
OSErr convertWithVectorConverter(const FSRef* source, FSRef* destination);

}  // namespace od
