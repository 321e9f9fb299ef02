// The Lotus PIC and Acorn Draw drawings, IPLab (both forms), Painter RIFF and QNT
// readers over arbitrary bytes (the first byte picks which, with a file name their
// extension tests pass). Every outcome is fine except a crash, a leak, a read outside the
// data or an allocation the data cannot fill.
#include <cstddef>
#include <cstdint>

#include "Backend/Formats/Minor/Legacy/IPLabRIFFQuantel.h"
#include "Backend/Formats/Minor/Legacy/LotusAcorn.h"
#include "fuzz/FuzzReadArgs.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr od::fuzz::NamedReader kDrawingsLabPainterReaders[] = {
    {od::readLotusPICImage, "fuzz.pic"}, {od::readAcornDrawImage, "fuzz.draw"}, {od::readIPLabImage, "fuzz.ipl"},
    {od::readRIFFImage, "fuzz.rif"},     {od::readQNTImage, "fuzz.qnt"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto context = od::fuzz::coreContext();
  od::fuzz::readWithPickedReader(context.get(), kDrawingsLabPainterReaders, data, size);
  return 0;
}
