#include "Controllers/DocumentModel/ODSaveFormats.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "Backend/Formats/SaveRoutine/WriterDispatch.h"

namespace od {
namespace {

struct Extensions {
  int index;
  std::vector<std::string> extensions;
};

// The extensions of the save formats (lower case, the usual one first).
const std::vector<Extensions>& extensionTable() {
  static const std::vector<Extensions> table = {
      {1, {"pct", "pict"}}, {2, {"mac"}},  {3, {"tif", "tiff"}}, {4, {"gif"}},   {5, {"iff", "lbm"}},
      {6, {"pcx"}},         {7, {"img"}},  {9, {"bmp"}},         {10, {"tga"}},  {11, {"jpg", "jpeg"}},
      {12, {"psd"}},        {13, {"plt"}}, {14, {"eps"}},        {16, {"ras"}},  {19, {"pbm"}},
      {20, {"pgm"}},        {21, {"ppm"}}, {22, {"sgi", "rgb"}}, {26, {"png"}},  {28, {"raw"}},
      {30, {"wmf"}},        {31, {"xwd"}}, {32, {"xbm"}},        {33, {"xpm"}},  {35, {"txt"}},        {36, {"pac"}},
      {37, {"ico"}},        {38, {"rtf"}},        {45, {"iss"}}, {46, {"cel"}}, {47, {"wbmp"}},       {51, {"jif"}},        {52, {"bld"}},  {59, {"cur"}},
      {61, {"swf"}},        {69, {"jp2"}}, {72, {"svg"}},        {73, {"pdf"}},  {76, {"fits", "fit"}},
      {77, {"dds"}},        {85, {"webp"}}, {92, {"bpg"}},
  };
  return table;
}

std::string lowered(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

}  // namespace

std::optional<ODSaveFormat> saveFormatForIndex(int index) {
  const auto& table = extensionTable();
  const auto it = std::find_if(table.begin(), table.end(), [&](const Extensions& e) { return e.index == index; });
  const SaveWriterRow* row = saveWriterRow(SInt16(index));
  if (it == table.end() || !row || !row->formatText || !*row->formatText) return std::nullopt;
  return ODSaveFormat{index, row->formatText, it->extensions};
}

std::vector<ODSaveFormat> availableSaveFormats() {
  std::vector<ODSaveFormat> formats;
  for (const Extensions& e : extensionTable())
    if (hasSaveWriter(SInt16(e.index)))
      if (auto format = saveFormatForIndex(e.index)) formats.push_back(*format);
  return formats;
}

std::optional<ODSaveFormat> saveFormatForFileName(const std::string& fileName) {
  std::string extension = std::filesystem::path(fileName).extension().string();
  if (extension.size() < 2) return std::nullopt;
  extension = lowered(extension.substr(1));
  for (const ODSaveFormat& f : availableSaveFormats())
    if (std::find(f.extensions.begin(), f.extensions.end(), extension) != f.extensions.end()) return f;
  return std::nullopt;
}

}  // namespace od
