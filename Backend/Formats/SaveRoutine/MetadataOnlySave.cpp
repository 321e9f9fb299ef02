#include "Backend/Formats/SaveRoutine/MetadataOnlySave.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "Backend/Formats/JPEGFiles/JPEGMetadataInsertion.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Pipeline/MetadataServices.h"
#include "Backend/Shared/ImageRecord/ImageRecordMetadata.h"
#include "Backend/Shared/ImageRecord/ODImageDocumentData.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Platform/CarbonCore/Files.h"

namespace od {
namespace {

/// Whether the file at path starts as a JPEG stream does (a start of image, a marker).
bool startsAsJPEG(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  unsigned char head[3] = {};
  const ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  return n == 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

std::string nameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

MetadataOnlySave saveChangedMetadataIntoJPEGFile(ODBContextManager* context, ODDocumentData* document,
                                                 const std::string& path, int reportMode) {
  T_BildRecS* rec = document ? document->bildPtr() : nullptr;
  // The pixels are those the JPEG reader decoded: every edit of them clears the mark.
  if (!rec || !rec->LossLessSaveMoeglich || rec->Format != FOUR_CHAR_CODE("JPEG") || rec->Seiten >= 2)
    return MetadataOnlySave::notForThisSave;
  if (rec->FilmTyp != kBlankFourCharCode && rec->FilmTyp != 0 && rec->FilmBilderAnz > 0)
    return MetadataOnlySave::notForThisSave;
  FSRef file{};
  if (path.empty() || FSRefFromPOSIXPath(path, &file) != noErr || !startsAsJPEG(path))
    return MetadataOnlySave::notForThisSave;
  // A list the file held longer than the record takes was cut when it was read: written
  // back, the rest would be gone without a word.
  if (rec->IPTCPtr && rec->IPTCPtr->listOverCapacity) {
    reportFileError(context, kListOverCapacityErr, nameOf(path), reportMode);
    return MetadataOnlySave::failed;
  }
  // The IPTC every save writes: the file's own block with the fields changed since.
  T_IPTCRecS* toWrite = nullptr;
  const auto& toSave = metadataServices().documentIPTCToSave;
  const bool own = toSave && toSave(document, &toWrite);
  const T_IPTCRecS* iptc = own ? toWrite : rec->IPTCPtr;
  const OSErr err = insertMetadataIntoJPEGFile(context, rec->KommentarPtr, true, iptc, iptc != nullptr, nullptr, &file,
                                               0, false, nullptr, 0, rec->XMPHdl, rec->XMPHdl != nullptr,
                                               FOUR_CHAR_CODE("JPEG"));
  if (own && toWrite)
    if (const auto release = imageRecordMetadataReleasers().freeIPTCRecord) release(&toWrite);
  if (err != noErr) {
    reportFileError(context, err, nameOf(path), reportMode);
    return MetadataOnlySave::failed;
  }
  // The file has another length: observers of the image's facts read it again.
  if (const std::shared_ptr<ODImageDocumentData> image = document->imageDataBackRef()) {
    image->willChangeValueForKey("fileLength");
    image->didChangeValueForKey("fileLength");
  }
  return MetadataOnlySave::written;
}

}  // namespace od
