// Pieces of an opened file that the program has no use of its own for but that belong
// to the picture, kept so that saving it in its own format writes them back: a PNG's
// gamma, chromaticities, background colour, time stamp and text chunks, and the name of
// its ICC profile. The document holds them unchanged (shared by working copies).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

struct ODKeptFileChunks {
  struct Chunk {
    std::array<char, 4> type{};
    std::vector<std::uint8_t> data;
  };
  /// Chunks written back verbatim, in the file's order: gAMA and cHRM (colour chunks,
  /// which hold only with the profile they came with), tIME, tEXt, zTXt and iTXt.
  std::vector<Chunk> chunks;
  /// The background colour of a bKGD chunk as 16-bit components (a palette index
  /// resolved to its colour).
  bool hasBackground = false;
  RGBColor background{0, 0, 0};
  /// The name the iCCP chunk gave its profile; empty without one.
  std::string profileName;
  /// The document's colour profile when the file was read: the colour chunks and the
  /// profile's name describe the pixels only while the document keeps that profile.
  std::string profileURL;
  bool profileValid = false;
  /// The open matched the pixels from that profile into the working colours (colour
  /// matching), not the user: a save that keeps the file's chunks matches them back
  /// and writes the profile it came with.
  bool profileMatchedAtOpen = false;
  /// The open kept the file's own samples under that profile, and colour matching matches
  /// them for the screen only (the conversion at opening clipped every colour outside the
  /// working space): a save in another format, or one that does not embed the profile,
  /// takes a copy matched into the working colours, as opening used to give them.
  bool profileKeptForScreen = false;
  /// The format of the file read (the record's format code): only a save in that format
  /// writes the file's profile back; another format takes the matched pixels.
  OSType format = 0;
};

}  // namespace od
