#include "Backend/Formats/CodecServices/RSBFileWriter.h"

#include <unistd.h>

#include <vector>

#include "Backend/Formats/CodecServices/SaveFileBytes.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/RawSampleFiles.h"

namespace od {

bool writeRSBFile(ODBContextManager* context, CGContextRef bitmap, SInt64, SInt64, const std::string& name,
                  ODUserDefaultsStore* saveOptions, const FSRef* folder, int reportMode, SInt64, FSRef* outRef) {
  const std::string temporaryFolder = makeTemporaryFolderPath();
  if (temporaryFolder.empty() || !bitmap)
    return false;
  const int kind = saveOptions ? static_cast<int>(saveOptions->integerForKey("ODSaveOptionRSBKind")) : 0;
  // The encoder writes into the private temporary folder; the bytes reach the user's
  // folder only once they exist, so a refused bitmap neither leaves a file nor removes
  // the one the name already had.
  const std::string temporary = temporaryFolder + "/" + makeTempFileName("rsb");
  std::vector<std::uint8_t> bytes;
  const bool encoded = writeRawSampleFile(temporary, bitmap, kind) != 0 && readWholeFile(temporary, &bytes);
  unlink(temporary.c_str());
  if (!encoded)
    return false;
  return writeBytesAsSaveFile(context, name, kApplicationCreator, FOUR_CHAR_CODE(".RSB"), folder, reportMode, bytes,
                              outRef);
}

}  // namespace od
