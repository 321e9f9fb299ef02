/*
 * Turns a sliced picture into image files plus, unless only the slices are wanted, a table page.
 * exportSlicedHTML first reduces the record's slices to clipped rectangles, then settles the
 * images folder, the cell format and the base name from the options. The rectangles' edges become
 * column and row boundaries, and writeCell copies each resulting area into its own context and
 * passes it to the chosen format's writer. The page text grows in memory alongside the cells and
 * reaches the disk only after they have all been written; the spacer image comes last.
 */
#include "Backend/Formats/SaveRoutine/SlicedHTML.h"

#include <algorithm>
#include <new>

#include "Backend/Formats/Document/DocumentWriting.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/StringConversions.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

// The list must already be ascending, since lower_bound searches by halving. It returns the first
// element not less than value, which is both the insertion point and the only place a duplicate
// could be.
void insertSortedUnique(std::vector<SInt64>& list, SInt64 value) {
  const auto at = std::lower_bound(list.begin(), list.end(), value);
  if (at == list.end() || *at != value) list.insert(at, value);
}

// Separators go first and leading dots second, so dots that come to the front once the separators
// are gone are dropped too: "../../etc/x" becomes "....etcx" and then "etcx". The fallback is
// returned as it stands, without filtering.
std::string sliceFileName(const std::string& name, const std::string& fallback) {
  std::string out;
  // The unsigned cast keeps bytes from 0x80 up, and with them UTF-8 names; as a signed char they
  // would be negative and fail the 0x20 test.
  for (const char c : name)
    if (c != '/' && c != '\\' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
  while (!out.empty() && out.front() == '.') out.erase(out.begin());
  return out.empty() ? fallback : out;
}

namespace {

// A slice in page pixels from the top left, right and bottom exclusive, so right - left is its
// width.
struct Cut {
  SInt64 left, top, right, bottom;
  std::string url, name;
};

/// A slice's Pascal string (its link or name); empty for none.
std::string handleText(Handle h) {
  if (!h || !*h) return {};
  const Size size = GetHandleSize(h);
  const auto* p = reinterpret_cast<const UInt8*>(*h);
  if (size < 1) return {};
  // The first byte is the length, but it is capped by what the handle really holds: a length byte
  // of 200 in a 10-byte handle gives 9 characters.
  return std::string(reinterpret_cast<const char*>(p + 1), std::min<std::size_t>(p[0], std::size_t(size - 1)));
}

/// The slices inside the page (rectangles clipped to it; empty ones dropped).
std::vector<Cut> pageCuts(const T_BildRecS* r, SInt64 width, SInt64 height) {
  std::vector<Cut> cuts;
  // The stored count is clamped to the array's capacity before it is used as a loop bound.
  const SInt32 count = std::clamp<SInt32>(r->SliceAnz, 0, kMaxSlices);
  for (SInt32 i = 0; i < count; ++i) {
    const T_SliceRecS& s = r->SliceArr[i];
    // Clamping both edges also empties a slice that lies wholly outside: with width 300, 320 to
    // 400 becomes 300 to 300 and fails the test below.
    Cut c{std::clamp<SInt64>(s.FrameRect.left, 0, width), std::clamp<SInt64>(s.FrameRect.top, 0, height),
          std::clamp<SInt64>(s.FrameRect.right, 0, width), std::clamp<SInt64>(s.FrameRect.bottom, 0, height),
          handleText(s.URLStr), handleText(s.NameStr)};
    if (c.right > c.left && c.bottom > c.top) cuts.push_back(std::move(c));
  }
  return cuts;
}

// The comparisons are strict, so rectangles that merely share an edge do not overlap: a slice from
// 100 to 200 leaves the cell from 0 to 100 alone.
bool overlaps(const Cut& c, SInt64 left, SInt64 top, SInt64 right, SInt64 bottom) {
  return std::max(c.left, left) < std::min(c.right, right) && std::max(c.top, top) < std::min(c.bottom, bottom);
}

/// One cell image: the area of the picture (top-left coordinates) in a context of its own,
/// written by the row of the chosen image format.
bool writeCell(const SaveWriterCall& call, SInt16 imageIndex, SInt64 x, SInt64 y, SInt64 w, SInt64 h,
               const std::string& name, const FSRef& folder) {
  CGContextRef cell = ODQCreateBitmapContextLike(call.image, std::size_t(w), std::size_t(h));
  if (!cell || !CGBitmapContextGetData(cell)) {
    CGContextRelease(cell);
    return false;
  }
  const SInt64 contextHeight = SInt64(CGBitmapContextGetHeight(call.image));
  // The context's origin is at the bottom left while cells are counted from the top, so y is
  // flipped: in a 300-high context, a 100-high cell at y 0 is read from 300 - 0 - 100 = 200.
  ODQCopyContextRect(call.image, cell, nullptr,
                     CGRectMake(CGFloat(x), CGFloat(contextHeight - y - h), CGFloat(w), CGFloat(h)),
                     CGRectMake(0, 0, CGFloat(w), CGFloat(h)));
  // The writer gets a copy of the call in which the picture, its size, name, folder and format now
  // describe the cell; the remaining fields, the options among them, pass through unchanged.
  SaveWriterCall part = call;
  part.image = cell;
  part.alpha = nullptr;
  part.width = w, part.height = h;
  part.name = name;
  part.targetName = name;
  part.folder = folder;
  part.onlySelection = false;
  part.segments = false;
  part.saveIndex = imageIndex;
  FSRef made{};
  const bool ok = dispatchSaveWriter(part, &made);
  CGContextRelease(cell);
  return ok;
}

}  // namespace

// Returns true only when the cells, the page and space.gif have all been written. In the mode
// without a page, written is left untouched.
bool exportSlicedHTML(const SaveWriterCall& call, FSRef* written) {
  ODBContextManager* context = call.context;
  if (!context || !call.document || !call.image || call.width <= 0 || call.height <= 0) return false;
  const T_BildRecS* rec = call.document->bildPtr();
  if (!rec || rec->SliceAnz <= 0) {
    reportNumberedMessage(*context, 125, "", "", SInt16(call.reportMode));
    return false;
  }
  try {
    ODUserDefaultsStore* options = call.formatOptions ? call.formatOptions : context->stdUserDefaults();
    // With no options store at all, texts read as empty and numbers as 0, which selects the
    // defaults further down.
    const auto text = [&](const char* key) { return options ? options->stringForKey(key) : std::string(); };
    const auto number = [&](const char* key) { return options ? options->integerForKey(key) : SInt64(0); };
    const SInt64 W = call.width, H = call.height;
    const std::vector<Cut> cuts = pageCuts(rec, W, H);

    // The images folder: named after the document's file, or as the options say, or none.
    std::string folderName;
    const std::string original = POSIXPathOfFSRef(&rec->originalRef);
    if (number("ODSaveOptionSliceUseFilenameAsPath") != 0 && !original.empty()) {
      std::string base = getNameStringOfFSRef(&rec->originalRef);
      // Only the last extension is cut, and a dot in first place does not count as one:
      // "photo.tif" gives the folder "photoƒ".
      if (const std::size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.erase(dot);
      folderName = sliceFileName(base, "images") + "\xC6\x92";  // ƒ
    } else if (!text("ODSlicesImagesPathStr").empty()) {
      folderName = sliceFileName(text("ODSlicesImagesPathStr"), "images");
    }
    // Without a folder name the images land beside the page, and the prefix below stays empty to
    // match.
    FSRef images = call.folder;
    if (!folderName.empty()) {
      if (const OSErr made = createFolderIfNeeded(&call.folder, folderName, &images); made != noErr) {
        reportFileError(context, made, folderName, call.reportMode);
        return false;
      }
    }
    // The page points at the folder the images went into.
    const std::string prefix = folderName.empty() ? std::string() : htmlAttributeEscaped(folderName) + "/";
    const SInt64 format = number("ODSaveOptionSliceDataFormat");
    const bool indexed = CGBitmapContextGetBitsPerPixel(call.image) <= 8;
    // Index and extension are chosen by the same two tests and must stay in step: PNG when the
    // options ask for it, otherwise GIF for pictures of up to 8 bits per pixel and JPEG for deeper
    // ones.
    const SInt16 imageIndex = format == 1 ? 26 : indexed ? 4 : 11;
    const std::string extension = format == 1 ? ".png" : indexed ? ".gif" : ".jpg";
    const std::string base = sliceFileName(text("ODSlicesImagesStr"), "part_");

    if (number("ODSaveOptionSaveOnlySliceImages") != 0) {
      bool ok = false;
      // The number in a fallback name is the position in cuts, so slices dropped as empty are not
      // counted.
      for (std::size_t i = 0; i < cuts.size(); ++i) {
        const Cut& c = cuts[i];
        const std::string name =
            sliceFileName(c.name.empty() ? base + std::to_string(i) : c.name, base + std::to_string(i)) + extension;
        ok = writeCell(call, imageIndex, c.left, c.top, c.right - c.left, c.bottom - c.top, name, images);
      }
      return ok;
    }

    // The page's outer edges are there from the start, so areas outside the slices get cells too.
    // One slice from 100 to 200 in a 300-wide page gives the columns 0, 100, 200, 300.
    std::vector<SInt64> columns{0, W}, rows{0, H};
    for (const Cut& c : cuts) {
      insertSortedUnique(columns, c.left), insertSortedUnique(columns, c.right);
      insertSortedUnique(rows, c.top), insertSortedUnique(rows, c.bottom);
    }
    std::string page;
    const auto line = [&](const std::string& l) { page += l, page += '\r'; };
    line("<HTML>");
    line("<HEAD>");
    line("<TITLE>set title</TITLE>");
    line("</HEAD>");
    line("<BODY BGCOLOR=\"" + htmlAttributeEscaped(text("ODSlicesBackColorStr")) + "\">");
    line("<TABLE WIDTH=\"" + std::to_string(W) + "\" BORDER=\"0\" CELLSPACING=\"0\" CELLPADDING=\"0\">");
    line("<TR>");
    const auto spacer = [&](SInt64 w, SInt64 h) {
      line("<TD WIDTH=\"" + std::to_string(w) + "\" HEIGHT=\"" + std::to_string(h) + "\"><IMG SRC=\"" + prefix +
           "space.gif\" WIDTH=\"" + std::to_string(w) + "\" HEIGHT=\"" + std::to_string(h) + "\"></TD>");
    };
    // A first row of one-pixel-high spacers, one per column, gives the table its column widths,
    // since later rows may span several columns.
    for (std::size_t i = 0; i + 1 < columns.size(); ++i) spacer(columns[i + 1] - columns[i], 1);
    line("</TR>");
    bool cellsWritten = true;
    for (std::size_t r = 0; r + 1 < rows.size() && cellsWritten; ++r) {
      const SInt64 y0 = rows[r], y1 = rows[r + 1], h = y1 - y0;
      line("<TR>");
      // A row is cut only by slices that reach into it, so a cell lies either wholly inside or
      // wholly outside a slice. Rows without slices stay one cell of full width.
      std::vector<SInt64> cells{0, W};
      for (const Cut& c : cuts)
        if (overlaps(c, 0, y0, W, y1)) insertSortedUnique(cells, c.left), insertSortedUnique(cells, c.right);
      for (std::size_t c = 0; c + 1 < cells.size(); ++c) {
        const SInt64 x0 = cells[c], x1 = cells[c + 1], w = x1 - x0;
        // Counts the column boundaries that start within the cell, its left edge included. With
        // columns 0, 100, 200, 300, a cell from 0 to 300 counts three and gets COLSPAN 3.
        const auto span = std::count_if(columns.begin(), columns.end(), [&](SInt64 v) { return v >= x0 && v < x1; });
        std::string cell = "<TD WIDTH=\"" + std::to_string(w) + "\" HEIGHT=\"" + std::to_string(h) +
                           "\" BGCOLOR=\"#000000\"" +
                           (span < 2 ? std::string() : " COLSPAN=\"" + std::to_string(span) + "\"") + ">";
        // Where slices overlap, the last one in the list decides, even if its link is empty.
        const Cut* linked = nullptr;
        for (const Cut& s : cuts)
          if (overlaps(s, x0, y0, x1, y1)) linked = &s;
        const bool link = linked && !linked->url.empty();
        if (link) cell += "<A HREF=\"" + htmlAttributeEscaped(linked->url) + "\">";
        // A row has fewer cells than there are column boundaries, so the numbers cannot repeat.
        // With four boundaries, the rows start at 1, 5 and 9.
        const std::string name =
            base + std::to_string(SInt64(r) * SInt64(columns.size()) + SInt64(c) + 1) + extension;
        cell += "<IMG SRC=\"" + prefix + htmlAttributeEscaped(name) + "\" WIDTH=\"" + std::to_string(w) + "\" HEIGHT=\"" +
                std::to_string(h) + "\">";
        if (link) cell += "</A>";
        line(cell + "</TD>");
        if (!writeCell(call, imageIndex, x0, y0, w, h, name, images)) {
          cellsWritten = false;
          break;
        }
      }
      spacer(1, h);
      line("</TR>");
    }
    line("</TABLE>");
    line("</BODY>");
    line("</HTML>");
    // A failed cell ends the export here, before the page file is created.
    if (!cellsWritten) return false;

    std::string creatorText = text("ODSaveOptionSliceCreator");
    // Padded with spaces or cut to exactly four characters, then packed first character highest:
    // "AB" gives 0x41422020.
    creatorText.resize(4, ' ');
    const OSType creator = OSType(UInt8(creatorText[0])) << 24 | OSType(UInt8(creatorText[1])) << 16 |
                           OSType(UInt8(creatorText[2])) << 8 | OSType(UInt8(creatorText[3]));
    OpenSaveFork fork;
    FSRef made{};
    if (!createAndOpenSaveFile(context, call.name, creator, FOUR_CHAR_CODE("TEXT"), &fork.fork, false, &call.folder,
                               call.reportMode, &made))
      return false;
    fork.open = true;
    if (!writeAndCloseSaveFork(context, fork, call.name, page.data(), page.size(), call.reportMode)) return false;
    // The reference is handed out once the page is closed, before the spacer image is installed.
    if (written) *written = made;
    return installBundledResourceFile(context, "gif", 130, "gif", "space.gif", &images, FOUR_CHAR_CODE("GIFf"),
                                      FOUR_CHAR_CODE("ODLT"));
  } catch (const std::bad_alloc&) {
    reportFileError(context, memFullErr, call.name, call.reportMode);
    return false;
  }
}

}  // namespace od
