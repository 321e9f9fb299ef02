// The camera data of a Canon raw (CIFF) file's heap into an EXIF record: make and
// model, image size, ISO speed and rotation, from the root heap and its sub-heaps.
#pragma once

#include "Backend/Formats/Metadata/EXIFRecord.h"

namespace od {

/// Reads the heap directory at directoryStart (its records' data at heapBase + offset)
/// and its sub-heaps into *record (created when null), in the given section and byte
/// order. Nothing is read outside [block, block + length); sub-heaps nest at most a few
/// levels and a heap that contains itself is read a bounded number of times.
void parseCIFFHeap(const void* block, SInt64 length, SInt64 section, SInt64 isIntel, SInt64 directoryStart,
                   SInt64 heapBase, EXIFStructRec** record);

}  // namespace od
