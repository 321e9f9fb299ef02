// Catalogue settings files: the settings of the picture and HTML catalogues saved as an
// XML property list and loaded back (any property-list form), the colours kept apart
// when a catalogue dialog closes, and an application's creator code.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

/// Writes every catalogue setting, in a fixed order, as an XML property list into the
/// file (type 'KATI'). A file that cannot be written is reported with its name and an
/// existing file of that name is left as it was.
void saveCatalogSettingsFile(ODBContextManager* context, const FSRef* file);
/// Loads the settings a file holds; a key it lacks (or holds with a value of another
/// kind) leaves its setting. A file that cannot be read or is no dictionary is reported
/// with its name and nothing changes. True when the settings were loaded.
bool loadCatalogSettingsFile(ODBContextManager* context, const FSRef* file);
/// Keeps the link and thumbnail colours apart from the page colour; always 1.
int separateCatalogColors(ODBContextManager* context);
/// The creator code of an application bundle, from its "Contents/PkgInfo"; false (the
/// code untouched) for anything else.
bool readApplicationCreatorCode(OSType* code, const FSRef* application);

}  // namespace od
