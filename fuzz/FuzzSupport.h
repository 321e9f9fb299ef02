// Shared by the fuzz targets: the core started as ordalith starts it (startCore: the
// readers, the registered defaults, the lookups, the task runner of the threaded drawing
// and banded kernels, and the program's own memory ceiling), once per process, over a
// fresh installation's preferences; and a job's backend context over it whose messages
// are kept in its message text. A target keeps the ceiling, so that a reader whose budget
// lets an input buy too much shows as a finding (libFuzzer's -rss_limit_mb and
// -malloc_limit_mb, the regression driver's own limit); one whose legitimate pictures of
// the full ceiling make each input slow lowers it, with the reason in the target
// (fuzz_bmp, fuzz_psd), and a reader allocating past its budget still meets those limits.
#pragma once

#include <memory>

#include "Backend/Shared/Preferences/ODBContextManager.h"

namespace od::fuzz {

/// Starts the core on the first call; later calls change nothing.
void startCoreOnce();

/// The started core, and a new job context over it (messages land in messageStr).
std::shared_ptr<ODBPrivateContextManager> coreContext();

}  // namespace od::fuzz
