// The work behind the preferences bridge's service members: the user's colour
// profiles, sorting files into folders named after their QR codes, one
// multiple-scaling entry as a dictionary and back, and showing every note again.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/OrderedDictionary.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

class ODBContextManager;

/// The internal format index of the default save format.
inline constexpr int kDefaultSaveFileTypeIndex = 11;
int getDefaultSaveFileTypeIndex();

/// Adds every profile file (extension "icc" in any case) of the application-support
/// "Profiles" folder: its path to paths and its name without extension to names.
/// Aliases, folders and names beginning with a full stop are skipped.
void collectUserColorProfiles(std::vector<std::string>* paths, std::vector<std::string>* names);
/// The description of the main display's profile; none where the display has none.
std::optional<std::string> copyDisplayProfileName();

/// Opens a file silently and answers the texts of the QR codes found in it, the
/// first first; false when the file cannot be opened. Installed by the document
/// layer that can open and scan images.
using QRCodeReader = std::function<bool(ODBContextManager*, const FSRef* file, std::vector<std::string>* texts)>;
void setQRCodeReader(QRCodeReader reader);

/// The folder name made from a QR code's text: every slash becomes an underscore and
/// every colon a full stop. None for a text that cannot name a visible folder: empty,
/// beginning with "." (".", ".." and hidden names), or holding a control character or a
/// backslash; a text longer than 255 bytes is cut at a character boundary.
std::optional<std::string> qrCodeFolderName(const std::string& text);

/// Sorts a series of scans by the sheets that carry QR codes: a file with a code (the
/// first found) names a folder beside it, and that file and the files after it, up to
/// the next code, move there with their THM and XMP sidecars. Files before the first
/// code stay; so do a file whose code names no usable folder and the files after it
/// up to the next code. Progress 100 x position / count after each file; a cancel
/// stops the run.
void sortFilesByQRCode(ODBContextManager* context, const FSRef* files, int count, ProgressCallback callback,
                       void* callbackContext);

/// Moves an image file and its sidecars (same name with the extension THM or XMP, in
/// either case) into the folder; answers the move error of the image file.
OSErr moveFileWithSidecars(ODBContextManager* context, const FSRef* file, const FSRef* folder);

/// Entry index (0 to 19) as a dictionary: "method", "width", "height", "sharpen"
/// (numbers) and "addToName", "replace", "with" (strings). Null for a bad index.
std::shared_ptr<ODOrderedDictionary> copyMultiscaleEntryDictionary(const T_ParameterRec* p, int index);
/// Stores the dictionary's values into the entry. A missing number keeps the
/// entry's value, a missing string gives the empty string, a missing "method" 0.
void setMultiscaleEntryFromDictionary(T_ParameterRec* p, const ODOrderedDictionary* dictionary, int index);

}  // namespace od
