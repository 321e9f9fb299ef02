// Test support of the converting batch runs: the built-in readers and writers, a
// scratch source and destination folder, pictures made by Pillow, the run entries'
// progress and the batch log caught, and the outputs looked at by ImageMagick.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Backend/Formats/SaveRoutine/SaveRoadTestSupport.h"
#include "Backend/Shared/Batch/ActionRecords.h"
#include "Backend/Shared/Batch/BatchRunEntries.h"
#include "Backend/Utils/HostServices.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od::test {

using Keys = std::vector<std::pair<std::string, PropertyValue>>;

/// The property dictionary of an active batch function.
inline ODOrderedDictionary batchFunction(SInt16 code, const Keys& keys = {}, bool active = true) {
  ODOrderedDictionary properties;
  properties.setObject(PropertyValue(code), "action");
  properties.setObject(PropertyValue(active ? 1 : 0), "active");
  for (const auto& [key, value] : keys) properties.setObject(value, key);
  return properties;
}

class BatchConversionTest : public testsupport::SaveRoadFixture {
 protected:
  void SetUp() override {
    SaveRoadFixture::SetUp();
    context->messageNormal = true;
    context->abortValue = false;
    HostServices s;
    s.log = [this](const std::string& line) { log.push_back(line); };
    s.fileExistsDialog = [this](const std::string&, std::string*) { return existsAnswer; };
    installHostServices(std::move(s));
    std::filesystem::create_directories(sourceFolder());
    std::filesystem::create_directories(destinationFolder());
  }

  std::string sourceFolder() const { return folder.path + "/in"; }
  std::string destinationFolder() const { return folder.path + "/out"; }
  std::string source(const std::string& name) const { return sourceFolder() + "/" + name; }
  std::string output(const std::string& name) const { return destinationFolder() + "/" + name; }

  /// Runs the Python lines (PIL's Image imported, `d` the source folder) with Debian's
  /// Python, then dates every source item an hour back, as files at rest are.
  void makeSources(const std::string& lines) {
    ASSERT_TRUE(runPython(folder.path, "import sys\nfrom PIL import Image\nd = sys.argv[1]\n" + lines,
                          sourceFolder()));
    const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& e : std::filesystem::recursive_directory_iterator(sourceFolder()))
      std::filesystem::last_write_time(e.path(), past);
  }
  std::vector<std::string> sourcePaths() const {
    std::vector<std::string> paths;
    for (const auto& e : std::filesystem::directory_iterator(sourceFolder())) paths.push_back(e.path().string());
    return paths;
  }
  /// The files written. An output's "._name" companion holds its resource fork (the
  /// custom icon a fresh installation asks for) and is part of that output, not a file
  /// of its own.
  std::vector<std::string> outputNames() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(destinationFolder())) {
      const std::string name = e.path().filename().string();
      if (name.rfind("._", 0) != 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  /// A run of the window: the files of the source folder, kind 1 unless told.
  void runBatch(const std::vector<ODOrderedDictionary>& functions, SInt64 destinationFormat, int kind = 1) {
    ODDictionaryUserDefaults parameters;
    parameters.setInteger(destinationFormat, "ODConvertAndModifyDestinationFormat");
    const std::string from = sourceFolder(), to = destinationFolder();
    runConvertAndModifyBatch(context, sourcePaths(), &from, &to, &functions, kind, &parameters, &progressCallback,
                             this, 0);
  }

  /// ImageMagick's "format width height" of a file.
  static std::string identify(const std::string& path) {
    return captureCommand("identify -format '%m %w %h\\n' '" + path + "' | head -n 1");
  }
  static std::string sha256(const std::string& path) { return captureCommand("sha256sum < '" + path + "'"); }

  bool logged(const std::string& part) const {
    for (const std::string& line : log)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

  static void progressCallback(SInt16 code, void* me, const std::string*, UInt8*) {
    if (code >= 0) static_cast<BatchConversionTest*>(me)->progress.push_back(code);
  }

  std::vector<std::string> log;
  std::vector<SInt16> progress;
  int existsAnswer = 1;  // skip
};

}  // namespace od::test
