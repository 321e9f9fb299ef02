/*
 * Scales PDF files for a batch run, one file per call. The handler turns its file references into
 * paths, takes the stored percentage, has the document rebuilt in memory and then puts it in the
 * target's place. Failures travel back as a reason string and end as a batch message, so one bad
 * file does not stop the others.
 */
#include "Backend/Shared/Batch/PDFPageScaling.h"

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/PdfEngine/PdfEngine.h"

namespace od {

double storedPDFScaleFactor(ODBContextManager* context) {
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  const double f = defaults ? defaults->doubleForKey("ODScaleFactor") : 100;
  // NaN would pass through the clamp and 0 would come out as 10, so both give 100 here; a stored 5
  // does become 10.
  if (!std::isfinite(f) || f == 0) return 100;
  return std::clamp(f, kMinPDFScaleFactor, kMaxPDFScaleFactor);
}

bool writeScaledPDF(const std::string& source, const std::string& target, double percent, std::string* why) {
  PdfPageDocument document;
  const double k = percent / 100.0;
  if (!document.importFile(source, k, k) || document.pageCount() < 1) {
    if (why) *why = "not a PDF document that can be read";
    return false;
  }
  // The result is complete in memory before the target is touched, so a failed import or rendering
  // leaves an earlier file as it was.
  std::vector<std::uint8_t> bytes;
  if (!document.write(&bytes) || bytes.empty()) {
    if (why) *why = "the scaled document could not be made";
    return false;
  }
  ReplacementFile file;
  if (int e = openReplacement(target, &file)) {
    if (why) *why = std::strerror(e);
    return false;
  }
  const int written = writeAllBytes(file.fd, bytes.data(), bytes.size());
  if (int e = commitReplacement(&file, written != 0)) {
    // A failed write is the cause worth telling, so its error goes before the commit's.
    if (why) *why = std::strerror(written ? written : e);
    return false;
  }
  return true;
}

bool scaleListedPDFPages(ODBContextManager* context, const T_BatchFileRecS*, const FSRef* file,
                         const FSRef* destination, const std::string& targetName) {
  if (!context || !file || !destination) return true;
  const std::string source = POSIXPathOfFSRef(file);
  const std::string target = POSIXPathOfFSRef(destination) + "/" + targetName;
  std::string why;
  if (!writeScaledPDF(source, target, storedPDFScaleFactor(context), &why))
    reportMessageByMode(*context, "The pages of " + source + " could not be scaled: " + why + ".", kReportToBatch);
  return true;
}

}  // namespace od
