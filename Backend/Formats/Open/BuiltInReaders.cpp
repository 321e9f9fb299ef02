#include "Backend/Formats/Open/BuiltInReaders.h"

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/Open/OpenDispatch.h"
#include "Backend/Formats/Raster/PNGReader.h"
#include "Backend/Formats/TIFFFiles/JBIGReader.h"
#include "Backend/Formats/TIFFFiles/TIFFBasedReaders.h"
#include "Backend/Formats/TIFFFiles/TIFFReader.h"

namespace od {

void registerBuiltInReaders() {
  registerPNGProbeReaders();
  registerOpenReaderByName("readPNGImage", readPNGImageRequest);
  registerProbeReader(probeRowForReader("readTIFFImage"), readTIFFImageRequest);
  registerOpenReaderByName("readTIFFImage", readTIFFImageRequest);
  registerProbeReader(probeRowForReader("readJBIGImage"), readJBIGImageRequest);
  registerProbeReader(probeRowForReader("readIXVImage"), readIXVOrAFPRequest);
  registerOpenReaderByName("readIXVImage", readIXVOrAFPRequest);
}

}  // namespace od
