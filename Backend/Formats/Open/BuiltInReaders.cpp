#include "Backend/Formats/Open/BuiltInReaders.h"

#include "Backend/Formats/Open/OpenDispatch.h"
#include "Backend/Formats/Raster/PNGReader.h"
#include "Backend/Formats/Raster/BMPReader.h"
#include "Backend/Formats/TIFFFiles/CALSReader.h"
#include "Backend/Formats/TIFFFiles/FaxReaders.h"
#include "Backend/Formats/Raster/GIFReader.h"

namespace od {

void registerBuiltInReaders() {
  registerPNGProbeReaders();
  registerOpenReaderByName("readPNGImage", readPNGImageRequest);
  registerBMPProbeReaders();
  registerOpenReaderByName("readBMPImage", readBMPImageRequest);
  registerFaxProbeReaders();
  registerOpenReaderByName("readFaxG3Image", readFaxG3ImageRequest);
  registerOpenReaderByName("readFaxSTFImage", readFAXstfImageRequest);
  registerOpenReaderByName("readFaxExpressImage", readFaxExpressImageRequest);
  registerOpenReaderByName("readSFFImage", readSFFImageRequest);
  registerOpenReaderByName("readJedmicsC4Image", readJEDMICSC4ImageRequest);
  registerOpenReaderByName("readWinFaxImage", readWinFaxImageRequest);
  registerCALSProbeReader();
  registerOpenReaderByName("readCALSImage", readCALSImageRequest);
  registerGIFProbeReaders();
  registerOpenReaderByName("readGIFImage", readGIFImageRequest);
  registerOpenReaderByName("readGIFFullImage", decodeGIFImageRequest);
}

}  // namespace od
