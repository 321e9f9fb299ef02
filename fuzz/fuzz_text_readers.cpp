// Runs the text readers and searches over arbitrary bytes. The first bytes choose the
// cursor, the length handed to the readers (which may be shorter or longer than the
// data, or negative), the search window and the string looked for; the rest is the
// buffer, copied to an allocation of exactly its size so that any read past it is seen.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Backend/Utils/ByteReader.h"
#include "Backend/Utils/ByteStreams.h"
#include "fuzz/FuzzSupport.h"

using namespace od;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  ByteReader header(data, size);
  const std::int16_t cursorSeed = header.s16le();
  const std::int16_t lengthDelta = header.s16le();
  const std::int16_t window = header.s16le();
  const std::uint8_t needleSize = header.u8() % 8;
  const std::uint8_t flags = header.u8();
  std::string needle(reinterpret_cast<const char*>(header.current()), std::min<std::size_t>(needleSize, header.remaining()));
  header.skip(needle.size());
  if (!header.ok()) return 0;

  // The claimed length is never above the real size: the readers' contract is that the
  // length is the buffer's; a smaller or negative length must still be honoured.
  const std::size_t bodySize = header.remaining();
  const SInt64 claimed = lengthDelta <= 0 ? SInt64(bodySize) + lengthDelta : SInt64(bodySize);
  std::vector<std::uint8_t> body(header.current(), header.current() + bodySize);
  const void* buf = body.empty() ? nullptr : body.data();
  if (flags & 0x80) buf = nullptr;

  SInt64 cursor = cursorSeed;
  std::string line;
  switch (flags & 7) {
    case 0:
      while (cursor >= 0 && cursor < claimed) {
        SInt64 before = cursor;
        readDecimalToken(buf, &cursor, claimed);
        if (cursor == before) break;
      }
      break;
    case 1:
      readDecimalDigits(buf, &cursor, claimed);
      getDecimalNumber(buf, &cursor, claimed);
      break;
    case 2:
      for (int i = 0; i < 64; ++i) readTextLine(buf, &cursor, claimed, &line);
      break;
    case 3:
      for (int i = 0; i < 64; ++i) readTextLineSkipBreak(buf, &cursor, claimed, &line);
      skipTextLine(buf, &cursor, claimed);
      break;
    case 4:
      findStringInWindow(buf, &cursor, needle, claimed, window);
      break;
    case 5:
      findStringFromCursor(buf, &cursor, claimed, needle);
      break;
    case 6:
    case 7: {
      SInt64 position = cursor;
      findStringInBuffer(buf, needle, claimed, &position, SInt64(window) * 4, flags & 8);
      break;
    }
  }
  return 0;
}
