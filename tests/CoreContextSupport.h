// Test support for the tests of the format roads and the other jobs of the core: the
// core started as the program starts it (startCore), and a job's backend context whose
// messages are kept in its message text.
//
// The one outside service replaced is the preferences file: the shared context answers
// user defaults of the test's own that start as a fresh installation's, holding exactly
// the registered defaults, and the parameter record starts from its defaults. Everything
// else (readers, writers, lookups, profile locations, services) is the program's own
// wiring, so a test sees what a user of the program sees.
#pragma once

#include <memory>
#include <string>

#include "Backend/Formats/Intake/IntakeTestSupport.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Platform/CarbonCore/Files.h"
#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/PreferencesTestSupport.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"

namespace od::test {

/// The core started as the program starts it, over a fresh installation's preferences;
/// answers the parameter record (null when none could be made).
inline T_ParameterRec* startCoreAsInstalled() {
  T_ParameterRec* record = resetCurrentParameterRecord();
  ODBContextManager::sharedInstance()->setStandardUserDefaults(
      std::make_shared<ODDictionaryUserDefaults>(ODUserDefaults::defaultsToRegister()));
  startCore();
  return record;
}

/// A job's backend context over the core as it stands; its messages land in messageStr.
/// For a test that put stand-ins in place of some of the started wiring (readers whose
/// order it watches) after starting the core.
inline std::shared_ptr<ODBPrivateContextManager> makeJobContext() {
  auto c = ODBContextManager::privateInstance();
  c->messageNormal = false;
  return c;
}

/// The core started as installed, and a job's context over it.
inline std::shared_ptr<ODBPrivateContextManager> makeCoreContext() {
  startCoreAsInstalled();
  return makeJobContext();
}

/// The open road as the open panel's format choice takes it: the file at path opened into
/// a new document with the load index (batch report mode); null when the open fails.
inline std::shared_ptr<ODDocumentData> openDocumentWithLoadIndex(ODBContextManager* context, SInt32 loadIndex,
                                                                 const std::string& path) {
  FSRef ref{};
  std::shared_ptr<ODDocumentData> document;
  if (FSRefFromPOSIXPath(path, &ref) != noErr ||
      !openDocumentFromFile(context, loadIndex, &document, true, false, ref, 1, nullptr, false, 0, 0, nullptr,
                            nullptr, 0))
    return nullptr;
  return document;
}

}  // namespace od::test
