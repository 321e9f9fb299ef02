// IPTC metadata from a table in a text file (kind 35): the header names the columns,
// every other line names one image, by path or by a text its name contains, and carries
// values for up to 25 IPTC items, written back into the image's IPTC and XMP.
//
// Lines end with CR LF, CR or LF alike; cells are split at tabs (a ".csv" table whose
// header holds no tab at commas). A path outside the table's folder, or holding "..",
// is refused for its row.
#pragma once

#include <string>
#include <vector>

#include "Platform/CarbonCore/Files.h"

namespace od {

class ODBContextManager;

/// The table's rows and cells: UTF-16 (by its byte-order mark) or UTF-8 text, at most
/// the first 30 cells of a row kept.
std::vector<std::vector<std::string>> readIPTCTableRows(const std::vector<unsigned char>& bytes, bool commaTable);
/// The cell's list items: split at ",", trimmed, empty parts dropped, at most 1,000.
std::vector<std::string> splitIPTCListCell(const std::string& cell);

/// Writes each row's values into the image it names; alerts for a file that is no
/// table, text that cannot be decoded and a header without "path" or "number".
void importIPTCFromTextFile(ODBContextManager* context, const FSRef* table);

}  // namespace od
