#include "Backend/Formats/Open/BuiltInReaders.h"

#include "Backend/Formats/Open/OpenDispatch.h"
#include "Backend/Formats/Raster/PNGReader.h"
#include "Backend/Formats/Raster/BMPReader.h"

namespace od {

void registerBuiltInReaders() {
  registerPNGProbeReaders();
  registerOpenReaderByName("readPNGImage", readPNGImageRequest);
  registerBMPProbeReaders();
  registerOpenReaderByName("readBMPImage", readBMPImageRequest);
}

}  // namespace od
