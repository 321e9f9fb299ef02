// The one start routine of the core: the wiring every run needs before its first job,
// whether ordalith converts from the command line, opens its windows, or a test
// drives the core. It installs, in this order:
//
//   0. the CRC-32 table, the readers' memory ceiling (half of the process's address
//      space or of the machine's memory) and the XMP toolkit's process-wide state;
//   1. the registered defaults (ODUserDefaults::defaultsToRegister) in the standard
//      user defaults' registration domain, which is never written to the preferences
//      file: a key the user never set reads its registered value, not 0;
//   2. the lookups the lower layers read through hooks: integer user defaults and the
//      file-name extension of a save format ("ODSaveFormatExtension_<index>"), both
//      read from the store the shared backend context answers as the standard user
//      defaults;
//   3. the profile locations: the built-in profiles and the application's profiles
//      folder, where embedded profiles of opened files are kept (the program then puts
//      the profiles the user chose in place of the built-in ones, ODBridge.h); the
//      translations folder of the program's resources;
//   4. the built-in readers (format detection and the open dispatch) and save writers;
//   5. the services the core's layers lend each other: EXIF and IPTC/XMP record
//      handling and the batch engine's answer about items in the way.
//
// The host's own services (alerts, dialogs, the main thread, progress) are the
// host's: it installs them with installHostServices, before or after this call; the
// quiet defaults answer until it does. A test may replace such an outside service with
// a fake; it never installs wiring of its own in place of this routine.
//
// The routine neither creates nor loads the parameter record (initializeBackendCore,
// CoreStart.h, does that for the program). It may run more than once; every run
// installs the same wiring again. Main thread, before other threads use the core.
#pragma once

namespace od {

void startCore();

}  // namespace od
