#include "Backend/Formats/Document/ImageMagickExport.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "Backend/Formats/Document/ConverterReaders.h"
#include "Backend/Formats/Document/DocumentWriting.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {

std::string imageMagickConverterPath(const ODUserDefaultsStore* defaults) {
  std::string folder = defaults ? defaults->stringForKey("ODImageMagicPath") : std::string();
  if (folder.empty()) folder = "/usr/bin/";
  if (folder.front() != '/') return {};
  if (folder.back() != '/') folder += '/';
  return folder + "convert";
}

bool writeImageThroughImageMagick(ODBContextManager* context, ODDocumentData* /*document*/, CGContextRef image,
                                  SInt64 width, SInt64 height, const std::string& name, const FSRef* folder,
                                  const std::string& format, int reportMode, FSRef* written) {
  if (!context || !folder) return false;
  const std::string program = imageMagickConverterPath(context->stdUserDefaults());
  if (program.empty() || access(program.c_str(), X_OK) != 0) {
    reportNumberedMessage(*context, 225, name, program, SInt16(reportMode));
    return false;
  }
  // The picture as an uncompressed TIFF the converter reads, in the private folder.
  const std::vector<UInt8> tiff = encodeContextImage(image, width, height, kUTTypeTIFF);
  FSRef temporaryFolder{};
  std::string temporaryName;
  if (tiff.empty() || prepareTempFile("tif", &temporaryFolder, &temporaryName) != noErr) {
    reportFileError(context, ioErr, name, reportMode);
    return false;
  }
  const std::string temporaryPath = POSIXPathOfFSRef(&temporaryFolder) + "/" + temporaryName;
  // The converter writes beside the target under a name of its own, in the format named
  // before the path, renamed over the target once it ended well.
  const std::string folderPath = POSIXPathOfFSRef(folder);
  const std::string partPath = folderPath + "/." + std::to_string(getpid()) + "-" + temporaryName;
  std::error_code ignored;
  bool ok = false;
  {
    std::ofstream out(temporaryPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(tiff.data()), std::streamsize(tiff.size()));
    ok = bool(out.flush());
  }
  char text[kToolCaptureLimit + 1] = {};
  SInt32 said = 0;
  if (ok) {
    const int status = runShellCommandCaptureOutput(program.c_str(), {temporaryPath, format + ":" + partPath}, text, &said);
    ok = status == 0 && std::filesystem::is_regular_file(partPath, ignored) &&
         std::filesystem::file_size(partPath, ignored) > 0;
    if (!ok) reportToolError(context, text, said);
  }
  std::filesystem::remove(temporaryPath, ignored);
  if (ok) {
    std::filesystem::rename(partPath, folderPath + "/" + name, ignored);
    ok = !ignored;
    if (!ok) reportFileError(context, ioErr, name, reportMode);
  }
  if (!ok) {
    std::error_code gone;
    std::filesystem::remove(partPath, gone);
    return false;
  }
  if (written) makeFSRefForNamedChild(folder, name, written);
  return true;
}

}  // namespace od
