// The exact byte size of the file a save would write: the current layer (or the
// selection) is written with the format's real writer into a numbered temporary file in
// the process's private temporary folder, measured, and removed on every path (also
// when the writer fails). 0 when nothing could be written.
#pragma once

#include <cstdint>

namespace od {

class ODBContextManager;
class ODDocumentData;
class ODUserDefaultsStore;
struct T_SavePrefsRecS;

/// With the JPEG writer and the save record (the options store for what the record
/// leaves to the defaults).
std::int64_t estimateJPEGSize(ODBContextManager* context, ODDocumentData* document, bool selection,
                             const T_SavePrefsRecS* savePrefs, ODUserDefaultsStore* options);
/// With the JPEG 2000 writer and its options.
std::int64_t estimateJPEG2000Size(ODBContextManager* context, ODDocumentData* document, bool selection,
                                 const ODUserDefaultsStore* options);
/// With the WebP writer and its options.
std::int64_t estimateWebPSize(ODBContextManager* context, ODDocumentData* document, bool selection,
                             const ODUserDefaultsStore* options);

}  // namespace od
