// ECW images through our wavedump converter: an information run gives the size, a
// conversion run writes the picture at the size chosen here as a raw file (32-bit
// little-endian width, height and band count, then grey or RGB rows), read back and
// deleted.
#pragma once

#include <string>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct DetectionRequest;
struct FSRef;

/// The integer behind the first colon of a line of the information run; 0 without one.
SInt64 parseConverterValue(const std::string& line);

/// The size the conversion asks for: the wanted width when downsampling narrows the
/// picture, else at most 20,000 pixels across (reduced), else the picture's own.
struct ECWOutputSize {
  SInt64 width = 0, height = 0;
  bool reduced = false;
};
ECWOutputSize ecwOutputSize(SInt64 width, SInt64 height, bool downsample, SInt64 wantedWidth);

/// Reads the ECW file (a name ending in .ECW, any case) into the document: grey for one
/// band, XRGB otherwise; Format '.ECW'. False when the converter does not take the file
/// or its raw file is short or missing (said on standard error); the raw file is gone
/// afterwards.
bool readECWImage(ODBContextManager* context, ODDocumentData* document, const FSRef* file, const std::string& fileName,
                  SInt32 reportMode, bool downsample, SInt64 wantedWidth);
bool readECWImageRequest(DetectionRequest& request);

}  // namespace od
