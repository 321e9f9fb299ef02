// Whether anybody answers the core's dialog requests (HostServices::dialogRequest).
// The quiet default answers 0 for every dialog, which is nobody's choice: a reader
// that would ask goes on with the stored options then, instead of taking the silence
// for "Cancel". Kept apart from HostServices.h so that the readers that ask say so.
#pragma once

namespace od {

/// True when the installed host gave dialogRequest itself; false for the quiet
/// default, also when a host copies the installed table and installs it again.
bool hostAnswersDialogRequests();

}  // namespace od
