/*
 * Exports a picture by running an external converter on a temporary TIFF.
 * writeImageThroughImageMagick checks the converter, encodes the picture and saves the TIFF, then
 * hands its path to convertFileWithImageMagick. That function runs the program into a hidden file
 * in the target folder and renames it to the final name only after a good result. A failure at any
 * step is answered with false, and the target is touched by the rename alone.
 */
#include "Backend/Formats/Document/ImageMagickExport.h"

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "Backend/Formats/Document/ConverterReaders.h"
#include "Backend/Formats/Document/DocumentWriting.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {

// With format "PCD" and destination "/a/b" the second argument is "PCD:/a/b". Source and
// destination are separate list entries.
std::vector<std::string> buildImageMagickCommand(const std::string& sourcePath, const std::string& destinationPath,
                                                 const std::string& format) {
  // The format named before the path: the target's own name need not say it.
  return {sourcePath, format + ":" + destinationPath};
}

int runImageMagickConversion(const std::string& program, const std::string& sourcePath,
                             const std::string& destinationPath, const std::string& format, char* text,
                             SInt32* said) {
  return runShellCommandCaptureOutput(program.c_str(), buildImageMagickCommand(sourcePath, destinationPath, format),
                                      text, said);
}

bool convertFileWithImageMagick(ODBContextManager* context, const std::string& program, const FSRef* folder,
                                const std::string& name, const std::string& format, int reportMode,
                                const std::string& sourcePath, FSRef* written) {
  // The converter writes beside the target under a name of its own, renamed over the
  // target once it ended well.
  const std::string folderPath = POSIXPathOfFSRef(folder);
  ODTemporaryFile part;
  // The process number and the source's file name make up the name, as in ".812-x.tif". Lying in
  // the target's own folder keeps the later rename within one file system, where it replaces the
  // old file in one step.
  part.path = folderPath + "/." + std::to_string(getpid()) + "-" + std::filesystem::path(sourcePath).filename().string();
  char text[kToolCaptureLimit + 1] = {};
  SInt32 said = 0;
  std::error_code ignored;
  const int status = runImageMagickConversion(program, sourcePath, part.path, format, text, &said);
  // A zero status alone is not enough: the output must also exist as a regular file and hold at
  // least one byte. Otherwise the converter's own text is reported.
  if (status != 0 || !std::filesystem::is_regular_file(part.path, ignored) ||
      std::filesystem::file_size(part.path, ignored) == 0) {
    reportToolError(context, text, said);
    return false;
  }
  // The error code is overwritten here, so the test after it sees the rename's result and nothing
  // left from the checks above.
  std::filesystem::rename(part.path, folderPath + "/" + name, ignored);
  if (ignored) {
    reportFileError(context, ioErr, name, reportMode);
    return false;
  }
  part.path.clear();  // it is the target now
  if (written) makeFSRefForNamedChild(folder, name, written);
  return true;
}

bool writeImageThroughImageMagick(ODBContextManager* context, ODDocumentData* /*document*/, CGContextRef image,
                                  SInt64 width, SInt64 height, const std::string& name, const FSRef* folder,
                                  const std::string& format, int reportMode, FSRef* written) {
  if (!context || !folder) return false;
  const std::string program = converterProgramPath(context->stdUserDefaults(), "ODImageMagicPath", "convert");
  // Checked before the picture is encoded, so a missing or non-executable converter costs no work
  // and gets its own message.
  if (program.empty() || access(program.c_str(), X_OK) != 0) {
    reportNumberedMessage(*context, 225, name, program, SInt16(reportMode));
    return false;
  }
  // The picture as an uncompressed TIFF the converter reads, in the private folder.
  const std::vector<UInt8> tiff = encodeContextImage(image, width, height, kUTTypeTIFF);
  // The temporary file call takes a 32-bit length; a larger TIFF would be cut by the cast below.
  if (tiff.empty() || tiff.size() > 0xFFFFFFFFu) {
    reportFileError(context, ioErr, name, reportMode);
    return false;
  }
  FSRef tiffRef{};
  if (writeDataToTempFile(context, tiff.data(), UInt32(tiff.size()), "tif", &tiffRef, reportMode) != noErr) return false;
  ODTemporaryFile source;
  // The holder lives until the conversion has returned, so the TIFF's path stays held while the
  // converter reads it.
  source.path = POSIXPathOfFSRef(&tiffRef);
  return convertFileWithImageMagick(context, program, folder, name, format, reportMode, source.path, written);
}

}  // namespace od
