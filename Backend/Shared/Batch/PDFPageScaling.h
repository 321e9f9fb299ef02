// Batch kind 72: each PDF of the run written into the destination with every page (its
// content and its boxes) scaled by the percentage under "ODScaleFactor".
#pragma once

#include <string>

#include "Backend/Shared/Batch/BatchRecords.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

class ODBContextManager;

/// The percentages the scale factor may take; others are held to them.
inline constexpr double kMinPDFScaleFactor = 10, kMaxPDFScaleFactor = 500;

/// The stored factor as a percentage within the range (100 when it is not a number).
double storedPDFScaleFactor(ODBContextManager* context);

/// Writes source scaled by percent / 100 to target (beside it first, then renamed over).
/// False, with nothing written and the reason in *why, when the source is no readable
/// PDF or the target cannot be written.
bool writeScaledPDF(const std::string& source, const std::string& target, double percent, std::string* why);

/// The run's handler: a file that is not a PDF or cannot be written is reported to the
/// batch and the run goes on.
bool scaleListedPDFPages(ODBContextManager* context, const T_BatchFileRecS* entry, const FSRef* file,
                         const FSRef* destination, const std::string& targetName);

}  // namespace od
