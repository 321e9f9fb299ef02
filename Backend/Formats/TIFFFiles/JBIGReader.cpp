#include "Backend/Formats/TIFFFiles/JBIGReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/TIFFFiles/PBMStandIn.h"
#include "Backend/Formats/TIFFFiles/TIFFReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/BackendLog.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {

namespace {

/// Writes bytes into a new file (never an existing one) readable by the owner only.
bool writeNewFile(const std::string& path, const UInt8* bytes, SInt64 length) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  SInt64 done = 0;
  while (done < length) {
    const ssize_t n = ::write(fd, bytes + done, std::size_t(length - done));
    if (n <= 0) break;
    done += n;
  }
  return ::close(fd) == 0 && done == length;
}

/// A free path in the private temporary folder with the extension; empty when none.
std::string temporaryPath(const std::string& extension) {
  FSRef folder;
  std::string name;
  if (prepareTempFile(extension, &folder, &name) != noErr || name.empty()) return {};
  const std::string dir = makeTemporaryFolderPath();
  if (dir.empty()) return {};
  return dir + "/" + name;
}

void tellDecoderMissing(const std::string& fileName, SInt16 alertMode, UInt8* reported) {
  if (alertMode == 0 || alertMode == 5) {
    HostAlert alert;
    alert.message = "The file \"" + fileName +
                    "\" is encoded with JBIG compression. Ordalith needs an external helper tool to decode it.";
    alert.buttons = {"Go to Download Page", "Cancel"};
    int choice = 1;
    runOnMainThreadSync([&] { choice = hostServices().alert(alert); });
    if (choice == 0 && ::access("/usr/bin/xdg-open", X_OK) == 0)
      runShellCommandCaptureOutput("/usr/bin/xdg-open", {kJBIGDecoderDownloadPage});
  }
  if (reported) *reported = 1;
}

/// Runs the decoder on the input path and reads its PBM into the document; the output
/// is deleted whatever happened.
bool decodeFile(ODDocumentData* document, const std::string& decoder, const std::string& input, bool setBitsWhite) {
  const std::string output = temporaryPath("pbm");
  if (output.empty()) return false;
  // The header's picture was checked against the data's budget; the decoder is held to
  // it too, for whatever else its damaged data may make it reserve.
  SInt64 inputLength = 0;
  struct stat info;
  if (::stat(input.c_str(), &info) == 0) inputLength = SInt64(info.st_size);
  int status = -1;
  {
    const ScopedChildAddressSpace space(helperAddressSpace(decodeBudgetForData(inputLength), inputLength));
    status = runShellCommandCaptureOutput(decoder.c_str(), {input, output});
  }
  bool read = false;
  if (status == 0) {
    FSRef ref;
    void* block = nullptr;
    UInt32 blockLength = 0;
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(output.c_str()), &ref, nullptr) == noErr &&
        readWholeDataFork(&ref, &block, &blockLength) == noErr && block)
      read = readPBMStandIn(document, static_cast<const UInt8*>(block), blockLength, setBitsWhite);
    freeSizedBlock(&block);
  }
  ::unlink(output.c_str());
  return read;
}

/// The picture a JBIG header (BIE) declares, checked before the decoder runs: the
/// decoder makes the whole picture of its header's size (a few bytes may claim 2^32 rows)
/// and the PBM it writes is read whole. The header: DL, D, P (planes), a fill byte, then
/// XD and YD (big-endian). True when the picture of P-bit pixels fits the budget of the
/// data's length; else the refusal is reported (once) and *reported is set. A header cut
/// short is left to the decoder, which refuses it.
bool jbigPictureFitsBudget(ODBContextManager* context, const UInt8* header, std::size_t headerLength,
                           SInt64 dataLength, const std::string& fileName, SInt16 alertMode, UInt8* reported) {
  if (headerLength < 12) return true;
  const auto be32 = [&](std::size_t at) {
    return SInt64(header[at]) << 24 | SInt64(header[at + 1]) << 16 | SInt64(header[at + 2]) << 8 | SInt64(header[at + 3]);
  };
  const SInt64 planes = header[2];
  const SInt64 width = be32(4), height = be32(8);
  if (layerFitsDataBudget(width, height, planes <= 1 ? 1 : std::min<SInt64>(planes, 16), dataLength)) return true;
  if (!reported || !*reported) reportPictureSizeRefused(context, fileName, width, height, alertMode);
  if (reported) *reported = 1;
  return false;
}

/// The first bytes of the file at path (at most capacity of them); 0 when it cannot be read.
std::size_t readFileStart(const std::string& path, UInt8* buffer, std::size_t capacity, SInt64* fileLength) {
  const int fd = openUserFile(path, O_RDONLY);
  if (fd < 0) return 0;
  struct stat st;
  *fileLength = ::fstat(fd, &st) == 0 ? SInt64(st.st_size) : 0;
  const ssize_t n = ::read(fd, buffer, capacity);
  ::close(fd);
  return n > 0 ? std::size_t(n) : 0;
}

}  // namespace

std::string findJBIGDecoder() {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    // Only absolute folders: a relative PATH entry would depend on the working folder.
    if (dir.empty() || dir.front() != '/') continue;
    const std::string candidate = std::string(dir) + "/jbgtopbm";
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

bool decodeJBIGWithExternalTool(ODBContextManager* context, ODDocumentData* document, SInt16 alertMode,
                                UInt8* reported, const FSRef* /*file*/, const std::string& fileName,
                                const UInt8* bytes, SInt64 length, bool setBitsWhite) {
  if (!document || !bytes || length <= 0) return false;
  if (!jbigPictureFitsBudget(context, bytes, std::size_t(std::min<SInt64>(length, 20)), length, fileName, alertMode,
                             reported))
    return false;
  const std::string decoder = findJBIGDecoder();
  if (decoder.empty()) {
    tellDecoderMissing(fileName, alertMode, reported);
    return false;
  }
  const std::string input = temporaryPath("jbg");
  if (input.empty() || !writeNewFile(input, bytes, length)) {
    if (!input.empty()) ::unlink(input.c_str());
    return false;
  }
  T_BildRecS* rec = document->bildPtr();
  disposeODGWorld(&rec->BildODGWorldPtr);
  const bool read = decodeFile(document, decoder, input, setBitsWhite);
  ::unlink(input.c_str());
  if (read) {
    setFormatNameText(rec->Verfahren, "TIFF JBIG");
    rec->Format = FOUR_CHAR_CODE("TIFF");
  }
  return read;
}

bool readJBIGFile(ODBContextManager* context, ODDocumentData* document, const UInt8* data, SInt64 length,
                  SInt16 alertMode, UInt8* reported, const FSRef* file, const std::string& fileName) {
  if (!document) return false;
  if (upperCaseExtension(fileName) != "JBG") return false;
  const std::string decoder = findJBIGDecoder();
  if (decoder.empty()) {
    tellDecoderMissing(fileName, alertMode, reported);
    return false;
  }
  // The decoder reads the file itself where there is one, else a private copy of the bytes.
  std::string input;
  bool copied = false;
  if (file) {
    UInt8 path[4096] = {};
    if (FSRefMakePath(file, path, sizeof path) == noErr) input = reinterpret_cast<const char*>(path);
  }
  if (input.empty()) {
    if (!data || length <= 0) return false;
    input = temporaryPath("jbg");
    if (input.empty() || !writeNewFile(input, data, length)) {
      if (!input.empty()) ::unlink(input.c_str());
      return false;
    }
    copied = true;
  }
  // The header of the file the decoder reads.
  UInt8 header[20] = {};
  SInt64 fileLength = 0;
  const std::size_t headerLength = readFileStart(input, header, sizeof header, &fileLength);
  if (!jbigPictureFitsBudget(context, header, headerLength, fileLength, fileName, alertMode, reported)) {
    if (copied) ::unlink(input.c_str());
    return false;
  }
  const bool read = decodeFile(document, decoder, input, false);
  if (copied) ::unlink(input.c_str());
  if (read) {
    T_BildRecS* rec = document->bildPtr();
    setFormatNameText(rec->Verfahren, "JBG");
    rec->Format = FOUR_CHAR_CODE(".JBG");
  } else {
    // The decoder refused the data (cut short, or codes it does not take): said, not
    // left for the file to count as of no format.
    if (context)
      reportMessageByMode(*context, "The file \"" + fileName + "\" is damaged: its JBIG data could not be decoded.",
                          alertMode);
    // The load is marked too (the message above is the only one said): its judge calls
    // the file damaged, not of no format.
    reportDamagedImageData(context, fileName, "its JBIG data could not be decoded", -1);
    if (reported) *reported = 1;
  }
  return read;
}

bool readJBIGImageRequest(DetectionRequest& r) {
  UInt8 reported = 0;
  const bool read = readJBIGFile(r.context, r.document, r.data ? *r.data : nullptr, r.length ? *r.length : 0,
                                 SInt16(r.reportMode), &reported, r.file, r.name);
  if (reported && r.stopFlag) *r.stopFlag = 1;
  return read;
}

}  // namespace od
