// The boundary between the XPS reader and the module over libgxps (XPSRendering.cpp),
// loaded when the first XPS file is opened: libgxps brings cairo, GIO and libarchive,
// which every start would load otherwise. Only plain types cross the boundary.
#pragma once

#include <cstddef>
#include <cstdint>

namespace od::xpsmodule {

constexpr int kTableVersion = 1;

/// Asked for the page's pixels once their size is known: the first byte of a bitmap of
/// X, R, G, B bytes and its row length, or null to give up.
using AllocateBitmap = std::uint8_t* (*)(void* context, int width, int height, std::size_t* rowBytes);

enum RenderResult : int { kRendered = 0, kNoPage = 1, kTooLarge = 2 };

struct Table {
  int version;
  /// The pages of every document of the file; 0 when it cannot be opened.
  std::int32_t (*pageCount)(const char* path);
  /// The page (from 0) at the resolution, drawn on white into the bitmap the callback
  /// gives; kTooLarge (and no call) when the page asks for more than maxPixels.
  int (*renderPage)(const char* path, std::int32_t pageIndex, double resolution, double maxPixels,
                    AllocateBitmap allocate, void* context);
};

}  // namespace od::xpsmodule

/// The module's one entry: its table.
extern "C" const void* odXPSModuleTable();
