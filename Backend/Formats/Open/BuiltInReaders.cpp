#include "Backend/Formats/Open/BuiltInReaders.h"

#include "Backend/Formats/Open/OpenDispatch.h"
#include "Backend/Formats/Raster/PNGReader.h"
#include "Backend/Formats/Raster/GIFReader.h"

namespace od {

void registerBuiltInReaders() {
  registerPNGProbeReaders();
  registerOpenReaderByName("readPNGImage", readPNGImageRequest);
  registerGIFProbeReaders();
  registerOpenReaderByName("readGIFImage", readGIFImageRequest);
  registerOpenReaderByName("readGIFFullImage", decodeGIFImageRequest);
}

}  // namespace od
