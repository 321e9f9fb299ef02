#include "Controllers/DocumentModel/ODSaveFormats.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace od {
namespace {

// Save As offers the formats of the retro, scientific and small raster writers by their
// table names.
TEST(ODSaveFormats, SaveAsListsTheRetroAndScientificWriters) {
  struct Case {
    int index;
    const char* extension;
    const char* name;
  };
  const Case cases[] = {{5, "iff", "IFF/ILBM"}, {7, "img", "IMG/XIMG"}, {36, "pac", "Atari STAD"},
                        {45, "iss", "ISS"},  {52, "bld", "BLD"},     {46, "cel", "KISS Cel"},  {76, "fits", "FITS"},
                        {25, "pic", "Softimage"}, {13, "plt", "HPGL"}};
  const std::vector<ODSaveFormat> formats = availableSaveFormats();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const auto f = std::find_if(formats.begin(), formats.end(), [&](const ODSaveFormat& x) { return x.index == c.index; });
    ASSERT_NE(f, formats.end());
    EXPECT_EQ(f->name, c.name);
    ASSERT_FALSE(f->extensions.empty());
    EXPECT_EQ(f->extensions.front(), c.extension);
    const auto byName = saveFormatForFileName(std::string("picture.") + c.extension);
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->index, c.index);
  }
}

// The native package has no writer of the dispatch table, yet Save As offers it and a
// name typed with its extension chooses it.
TEST(ODSaveFormats, SaveAsOffersTheNativePackage) {
  const std::vector<ODSaveFormat> formats = availableSaveFormats();
  const auto f = std::find_if(formats.begin(), formats.end(),
                              [](const ODSaveFormat& x) { return x.index == kODNativeSaveFormatIndex; });
  ASSERT_NE(f, formats.end());
  ASSERT_FALSE(f->extensions.empty());
  EXPECT_EQ(f->extensions.front(), "odimgd");
  const auto byName = saveFormatForFileName("layers.ODIMGD");
  ASSERT_TRUE(byName);
  EXPECT_EQ(byName->index, kODNativeSaveFormatIndex);
}

}  // namespace
}  // namespace od
