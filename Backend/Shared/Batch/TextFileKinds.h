// The run kinds that treat the listed files as text: kind 9 copies a file converting
// its character set and line breaks between five text kinds, kind 10 its line breaks
// only; kinds 40 and 41 give a file its lower- or upper-case name and, in HTML files,
// the link targets and anchor names the same case.
#pragma once

#include <string>
#include <vector>

#include "Backend/Shared/Batch/BatchRecords.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

class ODBContextManager;

/// The text between the source kind and the destination kind (0 CR, 1 CR LF in code
/// page 437, 2 LF, 3 LF CR, 4 CR LF; the character set of every kind but 1 unchanged).
std::vector<unsigned char> convertTextBytes(const std::vector<unsigned char>& input, int sourceKind, int destKind);
/// Every CR, LF, CR LF and LF CR as one line break of the setting (0 CR, 1 LF, 2 CR LF;
/// any other setting drops them).
std::vector<unsigned char> convertLineEndingBytes(const std::vector<unsigned char>& input, int setting);

/// Finds the tag (upper-case ASCII) from *position, the text's letters compared as upper
/// case; *position becomes where it starts. False when it does not occur.
bool findTagInText(const std::string& tag, const std::string& text, std::size_t* position);
/// The values after every occurrence of the tag (one double quote skipped) up to a
/// blank, a double quote or ">" in lower (or upper) case; ASCII letters only.
void convertAttributeValueCase(std::string& text, bool upperCase, const std::string& tag);
/// An HTML file's "<A HREF=", "<IMG SRC=" and "<A NAME=" values in that case; other
/// files are left alone.
void convertHTMLLinkCase(ODBContextManager* context, const FSRef* file, bool upperCase);

/// Kinds 9 (flag clear) and 10 (flag set): the file converted into the destination
/// under its target name. False when nothing was written.
bool convertTextFile(ODBContextManager* context, T_MehrfachKonvertRecS* record, const T_BatchFileRecS* entry,
                     bool lineEndingsOnly, const FSRef* destination);
/// Kinds 40 (flag clear) and 41: the file renamed to its name in that case, then its
/// HTML values. False only when the run is cancelled.
bool convertFileNameCase(ODBContextManager* context, const T_BatchFileRecS* entry, bool upperCase);

}  // namespace od
