#include "Backend/Formats/Open/BuiltInReaders.h"

#include "Backend/Formats/JPEGFiles/JPEGReader.h"
#include "Backend/Formats/Open/OpenDispatch.h"
#include "Backend/Formats/Raster/PNGReader.h"

namespace od {

void registerBuiltInReaders() {
  registerPNGProbeReaders();
  registerOpenReaderByName("readPNGImage", readPNGImageRequest);
  registerProbeReader(probeRowForReader("readJPEGImage"), readJPEGImageRequest);
  registerOpenReaderByName("readJPEGImage", readJPEGImageRequest);
}

}  // namespace od
