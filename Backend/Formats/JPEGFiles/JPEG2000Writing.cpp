/*
 * Turns a document and its rendered context into a JPEG 2000 file. The settings are filled first:
 * compression, sample kind, resolution, then the profile, IPTC, Photoshop, XMP and EXIF blocks.
 * Only after that is the replacement file opened and the encoder run into it, so a refusal during
 * preparation never touches an existing file. The metadata blocks must outlive the encoding
 * because the settings refer to their bytes.
 */
#include "Backend/Formats/JPEGFiles/JPEG2000Writing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Backend/Formats/JPEG/JPEG2000Codec.h"
#include "Backend/Formats/JPEGFiles/JPEGMetadataInsertion.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/EXIFWriter.h"
#include "Backend/Formats/Metadata/IPTCWriter.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/ImageOps/ColourProfiles.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

// Kind 0 is lossless, 1 lossy at a chosen quality, and any other value lossy towards a file size.
// Null defaults give kind 0, which is why the other branches can use the pointer without a test.
void jpeg2000CompressionFromOptions(const ODUserDefaultsStore* defaults, JPEG2000EncodeSettings* s) {
  const std::int64_t kind = defaults ? defaults->integerForKey("ODSaveOptionJPEG2000SaveKind") : 0;
  s->targetSize = 0;
  if (kind == 0) {
    s->lossy = false;
    s->quality = 100;
  } else if (kind == 1) {
    s->lossy = true;
    s->quality = SInt32(defaults->integerForKey("ODSaveOptionJPEG2000Quality"));
  } else {
    s->lossy = true;
    s->quality = 0;
    // The stored number counts units of 1024 bytes: 500 asks for 512000 bytes.
    s->targetSize = SInt64(std::uint32_t(defaults->integerForKey("ODSaveOptionJPEG2000MaxFileSize") * 1024));
  }
}

bool writeJPEG2000File(ODBContextManager* context, ODDocumentData* document, CGContextRef image, SInt64 width,
                       SInt64 height, const std::string& fileName, const FSRef* folder, OSType fileType,
                       const ODUserDefaultsStore* defaults, int messageMode, ProgressReporter* progress,
                       FSRef* outFile) {
  if (!document || !image) return false;
  const T_BildRecS* rec = document->bildPtr();
  // Depths the codec does not take (16-bit grey, 64-bit colour) go as 32-bit RGB.
  CGPtr<CGContext> converted;
  // The converted context is owned here and image merely points into it, so it has to live until
  // the encoder has returned.
  if (CGBitmapContextGetBitsPerPixel(image) != 8 && CGBitmapContextGetBitsPerPixel(image) != 32) {
    converted = CGPtr<CGContext>(ODQCreateXRGBBitmapContext(std::size_t(std::max<SInt64>(width, 1)),
                                                      std::size_t(std::max<SInt64>(height, 1))));
    if (!converted) return false;
    ODQCopyContextRect(image, converted.get(), nullptr, CGRectMake(0, 0, CGFloat(width), CGFloat(height)),
                       CGRectMake(0, 0, CGFloat(width), CGFloat(height)));
    image = converted.get();
  }
  // Read after the conversion: a 64-bit context counts as 32 from here on and gets kind 1.
  const std::size_t bits = CGBitmapContextGetBitsPerPixel(image);
  const auto flag = [&](const char* key) { return defaults && defaults->boolForKey(key); };

  JPEG2000EncodeSettings settings;
  // Colour mode 5 takes precedence over the depth; otherwise 32 bits give kind 1 and 8 bits kind
  // 0.
  settings.kind = rec->FarbModus == 5 ? 2 : bits == 32 ? 1 : 0;
  // The depth tested here is the record's, not the context's, so a deeper document that was
  // converted to 32 bits is written without alpha.
  settings.alpha = settings.kind == 1 && hasDocAlphaContext(document) && rec->BitsProPixel == 32;
  jpeg2000CompressionFromOptions(defaults, &settings);
  settings.xResolution = SInt32(std::lround(rec->Xdpi));
  settings.yResolution = SInt32(std::lround(rec->Ydpi));

  // Samples kept under the file's own profile go out with it, or matched into the working
  // colours when the profile is not embedded.
  const PixelsToSave saved =
      pixelsToSave(context, document, image, bits == 32 && flag("ODSaveOptionJPEG2000EmbedICC"), FOUR_CHAR_CODE("jp2 "));
  image = saved.image;
  // A profile is attached only to 32-bit samples that are valid under it; pictures whose source
  // was Lab or CMYK go without one, as do those whose profile cannot be read.
  void* icc = nullptr;
  UInt32 iccLength = 0;
  if (saved.profileValid && !rec->QuellDatenSindLab && !rec->QuellDatenSindCMYK && bits == 32 &&
      flag("ODSaveOptionJPEG2000EmbedICC") && ODQReadProfileDataFromURL(document->profileURL(), &iccLength, &icc))
    settings.icc = {static_cast<const UInt8*>(icc), iccLength};
  void* iptc = nullptr;
  void* photoshop = nullptr;
  if (flag("ODSaveOptionJPEG2000EmbedIPTC") && rec->IPTCPtr) {
    iptc = buildIPTCDataFromRecord(context, rec->IPTCPtr);
    if (iptc) settings.iptc = {static_cast<const UInt8*>(iptc), std::size_t(getSizedBlockSize(iptc))};
    // The other Photoshop resources (URL, copyright flag, angles...) go in their own box;
    // the IIM block has its box above.
    photoshop = buildPhotoshopResourceBlock(context, rec->IPTCPtr, document, false);
    // sizeof counts the closing zero, so the heading is 14 bytes. A block of exactly 14 bytes has
    // no resources behind it and gets no box.
    constexpr std::size_t kHeading = sizeof "Photoshop 3.0";
    if (photoshop && getSizedBlockSize(photoshop) > kHeading)
      settings.photoshop = {static_cast<const UInt8*>(photoshop) + kHeading,
                            std::size_t(getSizedBlockSize(photoshop)) - kHeading};
  }
  // The file has no place for a comment: it goes in as the XMP description, else as the
  // EXIF user comment.
  const bool ownXMP = rec->XMPHdl && GetHandleSize(rec->XMPHdl) > 0;
  const ContainerComment placed = placeContainerComment(
      commentTextOf(rec->KommentarPtr), ownXMP ? *rec->XMPHdl : nullptr,
      ownXMP ? std::size_t(GetHandleSize(rec->XMPHdl)) : 0, nullptr, flag("ODSaveOptionJPEG2000EmbedXMP"),
      rec->EXIFDataPtr, true);
  // A comment that fits nowhere fails the save instead of being dropped. The EXIF block does not
  // exist yet, so three blocks are all there is to free.
  if (placed.noPlace) {
    reportFileError(context, kCommentHasNoPlaceErr, fileName, messageMode);
    freeSizedBlock(&iptc);
    freeSizedBlock(&photoshop);
    freeSizedBlock(&icc);
    return false;
  }
  const std::string& packet = placed.packet;
  if (!packet.empty()) settings.xmp = {reinterpret_cast<const UInt8*>(packet.data()), packet.size()};
  // The EXIF box holds the TIFF structure without the JPEG segment's "Exif" heading.
  UInt8* exif = nullptr;
  // A comment alone is enough to make an EXIF block, in which case the record handed to the
  // builder stays null.
  if (rec->EXIFDataPtr || !placed.userComment.empty()) {
    EXIFStructRec* record = nullptr;
    // Works on a copy, since preparing the record for this file would otherwise alter the
    // document's own EXIF data.
    if (rec->EXIFDataPtr) copyEXIFStruct(&record, rec->EXIFDataPtr);
    if (record) prepareContainerEXIFRecord(record, width, height);
    SInt64 exifLength = 0;
    exif = buildEXIFBlockWithComment(record, placed.userComment, &exifLength, nullptr, 0, 0, 0, false,
                                     kEXIFContainerBlockMaxLength);
    freeEXIFStruct(&record);
    // The box data starts behind the six heading bytes: a block of 100 bytes gives 94. A block
    // without that heading, or with nothing after it, is left out.
    if (exif && exifLength > 6 && std::memcmp(exif, "Exif\0\0", 6) == 0)
      settings.exif = {exif + 6, std::size_t(exifLength - 6)};
  }

  // The codec writes into the open replacement file: a failed encoding drops it and
  // leaves a same-named file as it was.
  bool written = false;
  FSIORefNum fork = 0;
  FSRef target{};
  if (createAndOpenSaveFile(context, fileName, kApplicationCreator, fileType, &fork, false, folder, messageMode,
                            &target)) {
    const OSErr result =
        encodeJPEG2000Image(fork, static_cast<const UInt8*>(CGBitmapContextGetData(image)),
                            SInt64(CGBitmapContextGetBytesPerRow(image)), width, height, settings, progress);
    // Closing is what puts the new file in place, so it can fail too. Success is reported, and
    // outFile set, only after a clean close; on an encoder error the fork is abandoned instead.
    if (result != noErr) {
      FSAbandonFork(fork);
      reportFileError(context, result, fileName, messageMode);
    } else if (const OSErr closed = FSCloseFork(fork); closed != noErr) {
      reportFileError(context, closed, fileName, messageMode);
    } else {
      written = true;
      if (outFile) *outFile = target;
    }
  }
  // Every path past the opening attempt comes through here, including a failed one, where the
  // blocks were built but never used.
  freeSizedBlock(&iptc);
  freeSizedBlock(&photoshop);
  freeSizedBlock(&exif);
  freeSizedBlock(&icc);
  return written;
}

}  // namespace od
