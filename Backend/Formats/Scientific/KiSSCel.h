// The cels of KiSS paper-doll sets: 4- and 8-bit cels coloured by the KCF palette file
// beside them (entry 0 transparent), 32-bit cels with their own alpha; an anchor offset.
#pragma once

#include <string>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Whether the folder of file holds an item (no folder, no link) whose upper-cased
/// extension is the given one; the one listed last (in name order) is given with its
/// data size.
bool findSiblingFileWithExtension(std::string* name, SInt64* size, const std::string& extension, const FSRef* file);

/// Reads a file named *.cel that begins with "KiSS"; true when read.
bool readKiSSCelImage(const CodecReadArgs& args);

/// Writes the image as a cel of type 'CEL ' (4 bits for contexts of up to 4 bits a
/// pixel, 8 up to 8, else 32), with the document's anchor clamped into the picture (the
/// document's own stays as it was). No KCF file is written. An existing file of the name stays as it was
/// when writing fails or is cancelled.
bool writeKiSSCelImage(const CodecWriteArgs& args);

}  // namespace od
