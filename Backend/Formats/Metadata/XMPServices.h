// Installs the IPTC and XMP operations where the layers below the metadata engine
// reach them: the image record's releasers (the IPTC record, the XMP object) and the
// load pipeline's metadata services (parsing the packet, the IPTC record from and into
// XMP, the XMP of a file through the toolkit). Members installed by others stay.
#pragma once

namespace od {

/// Once at the core start, before other threads run.
void installIPTCXMPServices();

}  // namespace od
