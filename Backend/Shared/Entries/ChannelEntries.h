// The channel commands of an open image: splitting the colour channels side by side in
// the same window (or showing one channel as grey), joining them again, joining the
// separate channel documents of one split into a new image, and the channel kernels
// swap, optimise blue and move greys into red.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace od {

class ODBContextManager;

inline constexpr SInt16 kUndoActionSplitChannels = 41;
inline constexpr SInt16 kUndoActionJoinChannels = 46;
inline constexpr SInt16 kUndoActionSwapChannels = 48;
inline constexpr SInt16 kUndoActionOptimizeBlue = 51;
inline constexpr SInt16 kUndoActionMoveIntoRed = 58;

// Row kernels over 4-component pixels of 8 bits (X, R, G, B) or 16 bits (R, G, B, X).
/// width pixels of the source row become three thirds of the destination row (3 x
/// width pixels): red only, green only, blue only, each with the pixel's fourth component.
void splitRowIntoThirds(const std::uint8_t* source, std::uint8_t* destination, std::size_t width, int bitsPerComponent);
/// Every pixel's red, green and blue take the value of channel 1 (red), 2 or 3.
void showChannelInRow(std::uint8_t* row, std::size_t width, int bitsPerComponent, int channel);
/// Pixel j of the destination (width pixels) takes red of pixel j, green of pixel
/// width + j and blue of pixel 2 width + j of the source row; the fourth component 0.
void joinThirdsOfRow(const std::uint8_t* source, std::uint8_t* destination, std::size_t width, int bitsPerComponent);

/// Channel index below 1: the channels side by side (RGB thirds, CMYK quarters);
/// 1 to 3: every pixel grey from that channel. noUndo 1 records no step. False, with
/// the document unchanged, when the picture has no colour channels or no context can
/// be made.
bool splitChannelsSideBySide(ODBContextManager* context, ODDocumentData* document, SInt32 channelIndex,
                             SInt32 noUndo);
/// A document of a same-window split (ChannelIndex 0) joins its thirds; a channel
/// document joins the open channel documents of its split into target. False, changing
/// nothing, for a picture under 3 pixels wide, or channel documents of another size or
/// depth than the source.
bool joinChannelsIntoImage(ODBContextManager* context, ODDocumentData* document, ODDocumentData* target);

/// The channel kernels on the current image (undo steps 48, 51, 58): swap kind 0 red
/// and green, 1 red and blue, 2 green and blue; optimise blue; greys into red. False,
/// with nothing recorded or changed, for an image without four colour components or an
/// unknown swap kind.
bool swapColorChannels(ODBContextManager* context, ODDocumentData* document, SInt32 kind);
bool optimizeBlueChannel(ODBContextManager* context, ODDocumentData* document);
bool moveGraysIntoRedChannel(ODBContextManager* context, ODDocumentData* document);

}  // namespace od
