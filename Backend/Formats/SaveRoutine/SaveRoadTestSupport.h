// Shared by the tests that open files through format detection and save them through
// the save road: the core started as the program starts it (its built-in readers and
// writers), a scratch folder, and the opened file as a document with its bridge.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/Open/OpenDispatch.h"
#include "Backend/Formats/SaveRoutine/WriterDispatch.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "tests/UndoTestSupport.h"

namespace od::testsupport {

class SaveRoadFixture : public CoreFixture {
 protected:
  void SetUp() override {
    // A reader a test put in place of a built-in one goes first; the start puts the
    // program's readers back.
    clearProbeReaders();
    clearOpenReaders();
    CoreFixture::SetUp();
  }
  void TearDown() override {
    clearProbeReaders();
    clearOpenReaders();
    CoreFixture::TearDown();
  }
  /// The file opened by format detection, as an open document with its bridge.
  Doc open(const std::string& name) {
    Doc d{nullptr, std::make_shared<FakeBridge>()};
    EXPECT_TRUE(openDocumentFromFile(context, 1, &d.data, true, false, folder.ref(name), 1, nullptr, false, 0, 0,
                                     nullptr, nullptr, 0))
        << name;
    if (d.data) d.data->setImageDataBackRef(d.bridge);
    return d;
  }
  test::TestFolder folder;
};

}  // namespace od::testsupport
