// The changing half of the browser's keyword and copyright commands: each reads the
// file's IPTC record and XMP (the 'ANPA' resource standing in for a missing record),
// changes the record in memory, stores the whole record in the XMP and writes both back
// into the file in its own format with writeMetadataToFile. Nothing is written when
// nothing changed. Keywords compare case-insensitively and whole.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

/// Whether two keywords are equal for the keyword commands: the same text when case is
/// folded (Unicode simple folding), compared whole.
bool iptcKeywordsEqual(const std::string& a, const std::string& b);

/// Adds (add 1) the keyword when no equal one is there, or removes (add 0) every equal
/// one. A null keyword changes nothing. A full list (kIPTCListCapacity keywords) refuses an add
/// with -50 and nothing is written; a file whose list was longer than the record holds
/// refuses every change with kListOverCapacityErr.
OSErr addOrRemoveIPTCKeyword(ODBContextManager* context, const char* keyword, int add, const FSRef* file);
/// Sets the copyright text; a null text changes nothing.
OSErr addIPTCCopyrightToFile(ODBContextManager* context, const std::string& path, const char* copyright);
/// Removes every keyword equal to one of remove, then appends each of add that is not
/// there yet. -50 and nothing written when the adds would pass kIPTCListCapacity keywords.
OSErr changeIPTCKeywordsOfFile(ODBContextManager* context, const std::string& path,
                               const std::vector<std::string>& remove, const std::vector<std::string>& add);
/// Replaces every keyword equal to the old one, in place, by the new one (empty for a
/// null new keyword).
OSErr replaceIPTCKeywordOfFile(ODBContextManager* context, const FSRef* file, const char* oldKeyword,
                               const char* newKeyword);
/// The copyright URL (web statement) of the file's IPTC record; none without one.
std::optional<std::string> getIPTCCopyrightURLOfFile(ODBContextManager* context, const FSRef* file);

}  // namespace od
