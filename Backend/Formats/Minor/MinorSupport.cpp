#include "Backend/Formats/Minor/MinorSupport.h"

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"

namespace od {

ODGWorld* startMinorWorld(const CodecReadArgs& args, SInt64 width, SInt64 height, SInt64 bits) {
  if (!codecCreateWorld(args, width, height, bits)) return nullptr;
  startLoadTiming(args.document);
  T_BildRecS* rec = args.document->bildPtr();
  setImageDimensions(args.document, width, height);
  rec->BitsProPixel = bits;
  return rec->BildODGWorldPtr;
}

}  // namespace od
