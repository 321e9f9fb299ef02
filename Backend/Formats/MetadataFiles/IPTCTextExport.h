// The IPTC text export: one line per image file in a tab-separated text file that
// spreadsheets open (UTF-8, every column quoted and followed by a tab, every line ended
// by a carriage return, a header line when the file is still empty), and the names of
// the colour labels.
#pragma once

#include <string>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

/// Writes the header when the fork is empty, then the file's line (name and path only
/// without a record). The error of the final carriage return; column errors do not stop
/// the row.
OSErr writeIPTCTextExportRow(ODBContextManager* context, const T_IPTCRecS* rec, FSIORefNum fork, const FSRef* file);
/// One text column: quotes removed, tabs as blanks, line breaks as "<br>".
OSErr writeIPTCTextColumn(const char* value, FSIORefNum fork);
/// One list column: each entry without quotes, commas and line breaks, followed by ','.
OSErr writeIPTCListColumn(SInt32 count, const IPTCValue* list, FSIORefNum fork);
/// The text quoted and followed by a tab.
OSErr writeQuotedColumn(FSIORefNum fork, const std::string& text);
/// The text's bytes at the fork's position; 0 for an empty text.
OSErr writeStringToFork(FSIORefNum fork, const std::string& text);
/// "Gray", "Green", "Purple", "Blue", "Yellow", "Red", "Orange" for 1 to 7, else "".
std::string labelNameForIndex(SInt64 index);

}  // namespace od
