// The embedded-picture readers over arbitrary bytes (the first byte picks which): the
// signature scan of the containers, MPO indexes, web archive parts in Base64 and
// quoted-printable, Paint.NET thumbnails, MTF part lengths, DCX page offsets and Pages
// archives read through libzip. Every outcome is fine except a crash, a leak, a read
// outside the data or a loop that does not end.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Minor/Containers/EmbeddedContainers.h"
#include "Backend/Formats/Minor/Containers/EmbeddedExtractors.h"
#include "Backend/Formats/Minor/Containers/PagesPreview.h"
#include "fuzz/FuzzReadArgs.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  static constexpr od::fuzz::NamedReader kReaders[] = {
      {od::readEmbeddedImageContainer, "fuzz.ppt"}, {od::readEmbeddedImageContainer, "fuzz.npo"},
      {od::readEmbeddedImageContainer, "fuzz.mpo"}, {od::readMHTImage, "fuzz.mht"},
      {od::readPDNThumbnail, "fuzz.pdn"},           {od::readMTFImage, "fuzz.mtf"},
      {od::readDCXImage, "fuzz.dcx"},               {od::readPagesPreview, "fuzz.pages"},
      {od::readSnagitProjectImage, "fuzz.snagproj"}, {od::readWebshotsImage, "fuzz.wbz"},
  };
  od::fuzz::readWithPickedReader(context.get(), kReaders, data, size);
  return 0;
}
