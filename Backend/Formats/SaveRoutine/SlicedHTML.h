// A picture with slices saved as a web page: an HTML table that rebuilds the picture
// from one image file per cell, the cells cut along every slice edge, each cell on a
// slice with a link wrapped in it; or, with "ODSaveOptionSaveOnlySliceImages", one image
// file per slice and no page.
#pragma once

#include <string>
#include <vector>

#include "Backend/Formats/SaveRoutine/WriterDispatch.h"

namespace od {

/// Puts value into the ascending list at its place; a value already there is not
/// added twice.
void insertSortedUnique(std::vector<SInt64>& list, SInt64 value);

/// A name fit for a file inside the images folder: path separators, control
/// characters and a leading dot dropped; "." and ".." and an empty result give fallback.
std::string sliceFileName(const std::string& name, const std::string& fallback);

/// The export of the call's picture (save index 44): the page written as call.name in
/// call.folder, the cell images in the images folder the options name. Without slices,
/// message 125 and false. The cell images go through the GIF, JPEG or PNG writer with the
/// call's options.
bool exportSlicedHTML(const SaveWriterCall& call, FSRef* written);

}  // namespace od
