// Shared by the PDF tests: a core fixture with a document to read into, the alerts the
// host was asked to show, and the reader called on a file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Backend/Formats/PDF/PDFReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ImportQuestions.h"
#include "Platform/PdfEngine/PdfTestFixtures.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od::pdftest {

inline bool havePdfTools() {
  return test::haveTool("ps2pdf") && test::haveTool("pdftoppm") && test::haveTool("qpdf") &&
         test::haveTool("pdfimages") && test::haveTool("pdfinfo") && test::haveTool("img2pdf");
}

/// pdfinfo's report of the first pages, runs of blanks made one ("Page size: 288 x 144
/// pts", "Pages: 2", "Page 1 size: 100 x 100 pts").
inline std::string pdfInfo(const std::string& pdf) {
  return test::captureCommand("pdfinfo -f 1 -l 99 '" + pdf + "' | tr -s ' '");
}

class PDFFixture : public testsupport::CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    HostServices services;
    services.alert = [this](const HostAlert& a) {
      alerts.push_back(a.message + a.informative);
      return 0;
    };
    installHostServices(services);
    savedQuestions_ = importQuestions();
    ImportQuestions questions;
    questions.pdfImport = [this] {
      dialogs.push_back("showPDFImportDialog");
      return std::optional<std::int64_t>(dialogAnswer);
    };
    installImportQuestions(std::move(questions));
  }
  void TearDown() override {
    installImportQuestions(savedQuestions_);
    setPDFImportInstalledMemory(0);
    CoreFixture::TearDown();
  }

  /// readPDFImage on the file (its bytes handed over too) into a new document.
  bool read(const std::string& path, SInt16 mode = 1, SubImageState* pages = nullptr, UInt8 dialogs = 0,
            double resolution = 0) {
    doc = newDocument({});
    FSRef ref;
    if (FSRefFromPOSIXPath(path, &ref) != noErr)
      return false;
    bytes = test::readFileBytes(path);
    cancelled = 0;
    return readPDFImage(context, doc.get(), bytes.data(), SInt64(bytes.size()), mode, nullptr, resolution, ref, pages,
                        &cancelled, dialogs);
  }

  testsupport::Doc doc;
  std::vector<std::uint8_t> bytes;
  UInt8 cancelled = 0;
  std::vector<std::string> alerts;
  std::vector<std::string> dialogs;
  int dialogAnswer = 1;

 private:
  ImportQuestions savedQuestions_;
};

}  // namespace od::pdftest
