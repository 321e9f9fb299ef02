// Storing texts taken from XMP (or another outside source) in the IPTC record by field
// index, and the raw-development crop and face regions found there.
#pragma once

#include <cstddef>

#include "Backend/Formats/Metadata/IPTCRecord.h"

namespace od {

class ODBContextManager;

/// Stores a text in the field of the IPTC field index (0-36), creating the record when
/// *rec is null. Enclosing double quotes and runs of three double quotes are undone
/// first (for the lists, per entry); an empty text changes nothing except the copyright
/// status (index 35), which it resets. A text field takes the text as its value; with
/// overwriteMode 0 a value already present is replaced only when shouldFillIPTCField
/// agrees. dateCreated keeps YYYYMMDD of a dashed date; the lists take the entries
/// between commas and semicolons (blanks inside an entry stay, a quoted entry may hold
/// separators); urgency and rating the digit of the first character; the label texts
/// of at most 31 bytes; index 26 marks raw settings as not applied; index 35 sets the
/// status 2 for a 4-byte text ("True"), 1 for a 5-byte text ("False"), else 0.
void storeXMPTextInIPTCField(ODBContextManager* context, T_IPTCRecS** rec, int index, const char* text,
                             std::size_t length, SInt32 overwriteMode, SInt32 passThrough);

/// Creates the record when missing, sets hasCrop and stores the four edges.
void setIPTCCameraRawCrop(T_IPTCRecS** rec, double left, double top, double right, double bottom);

/// Creates the record when missing and, while fewer than kIPTCMaxFaces regions are
/// stored, appends the rectangle (fractions of the image) and a copy of the name.
void addIPTCFaceRegion(T_IPTCRecS** rec, const char* name, double left, double top, double width, double height);

}  // namespace od
