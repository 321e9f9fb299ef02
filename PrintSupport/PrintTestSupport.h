// Shared by the print tests: the print settings put back to their registered values
// around each test, and the text and page count of a PDF read by poppler's tools.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Platform/Foundation/UserDefaults.h"
#include "PrintSupport/ODImagePrintBaseView.h"
#include "tests/ToolSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od::printtest {

/// Also registers the program's defaults, which the print settings fall back on.
inline void forgetPrintSettings() {
  ODUserDefaults::registerDefaults();
  auto& prefs = UserDefaults::standardUserDefaults();
  for (const char* key :
       {"ODPrintHeaderUseFileName", "ODPrintHeaderUseFileNameWithoutExtension", "ODPrintHeaderUseCurrentDate",
        "ODPrintHeaderUsePageNumber", "ODPrintHeaderFontName", "ODPrintHeaderFontSize", "ODPrintLeftMarginInInch",
        "ODPrintRightMarginInInch", "ODPrintTopMarginInInch", "ODPrintBottomMarginInInch", "ODPrintStorePrefs",
        "ODPrintInfo", "ODPrintImageSize", "ODPrintImageFitToPageMode", "ODPrintImagePosition",
        "ODPrintImageCustomScale", "ODPrintImageCustomWidthHeight", "ODPrintImageArea", "ODPrintOverlapWidth",
        "ODUseMetricUnits", "ODPrintIPTCCaption", "ODPrintImageUseSmartPrintOrientation", "NSPrintHeaderAndFooter"})
    prefs.removeObjectForKey(key);
}

/// The user's folders of the test and the print settings at their registered values.
class PrintFixture : public ::testing::Test {
 protected:
  void SetUp() override { forgetPrintSettings(); }
  void TearDown() override { forgetPrintSettings(); }
  test::OwnUserFolders users;
  UserDefaults& prefs = UserDefaults::standardUserDefaults();
};

/// pdfinfo's page count of the file; -1 when it cannot read it.
inline int pdfPages(const std::string& pdf) {
  bool ok = false;
  const std::string info = test::captureCommand("pdfinfo " + test::shellQuoted(pdf), &ok);
  const auto at = info.find("Pages:");
  if (!ok || at == std::string::npos) return -1;
  return std::stoi(info.substr(at + 6));
}

/// pdftotext's text of one page (from 1).
inline std::string pdfPageText(const std::string& pdf, int page) {
  return test::captureCommand("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
                              test::shellQuoted(pdf) + " -");
}

}  // namespace od::printtest
