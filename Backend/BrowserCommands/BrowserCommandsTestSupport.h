// The fixture of the browser command tests: the core started as installed (with the
// system's ExifTool, which the program records at launch), user folders of its own, a
// scratch folder, pictures made by cjpeg and the outside tools' answers.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "Backend/Formats/JPEGFiles/JPEGFilesTestSupport.h"
#include "Backend/Formats/Save/IconCreation.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/UserFoldersSupport.h"

namespace od::test {

// Both thumbnails of a file by Python's reckoning of their names: size, and whether the
// URI and modification time they carry are the file's.
inline constexpr const char* kThumbnailScript = R"PY(
import sys, hashlib, pathlib, os
from PIL import Image
path, cache = sys.argv[1], sys.argv[2]
uri = pathlib.Path(path).as_uri()
name = hashlib.md5(uri.encode()).hexdigest() + ".png"
for size in ("normal", "large"):
    im = Image.open(os.path.join(cache, "thumbnails", size, name))
    print(size, im.size[0], im.size[1], im.info.get("Thumb::URI") == uri,
          im.info.get("Thumb::MTime") == str(int(os.stat(path).st_mtime)))
)PY";

class BrowserCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parameters = startCoreAsInstalled();
    ASSERT_NE(parameters, nullptr);
  }
  FSRef ref(const std::string& path) {
    FSRef r{};
    EXPECT_EQ(FSRefFromPOSIXPath(path, &r), noErr) << path;
    return r;
  }
  /// A patterned picture from cjpeg in the scratch folder.
  std::string makePicture(const std::string& name, int width = 64, int height = 48) {
    const std::string ppm = folder.file(name + ".ppm");
    EXPECT_TRUE(jpegtest::writePNM(ppm, width, height, 3, jpegtest::patternSamples(width, height, 3)));
    EXPECT_TRUE(runCommand("cjpeg -quality 85 -outfile '" + folder.file(name) + "' '" + ppm + "'"));
    return folder.file(name);
  }
  std::string tool(const std::string& command) { return captureCommand(command); }
  /// A picture made by Pillow in the scratch folder: a gradient of the size, saved by
  /// the name's extension with the extra keyword arguments of Image.save.
  std::string pillowPicture(const std::string& name, int width, int height, const std::string& saveArguments = "") {
    const std::string path = folder.file(name);
    python("import sys\nfrom PIL import Image\nw, h = " + std::to_string(width) + ", " + std::to_string(height) +
               "\nim = Image.new('RGB', (w, h))\nim.putdata([((x * 255) // max(w - 1, 1), (y * 255) // max(h - 1, "
               "1), 128) for y in range(h) for x in range(w)])\nim.save(sys.argv[1]" +
               (saveArguments.empty() ? std::string() : ", " + saveArguments) + ")\n",
           "'" + path + "'");
    return path;
  }
  /// ExifTool run with the arguments on the file (its output, trailing line feeds dropped).
  std::string exiftool(const std::string& arguments, const std::string& path) {
    std::string out = tool("exiftool " + arguments + " '" + path + "' 2>&1");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  /// ExifTool's every IPTC and XMP tag of the file but the XMP toolkit, by "[group] name".
  std::map<std::string, std::string> iptcAndXMPTags(const std::string& path) {
    std::map<std::string, std::string> found;
    std::istringstream lines(exiftool("-a -G1 -s -IPTC:all -XMP:all -x XMP-x:XMPToolkit", path));
    for (std::string line; std::getline(lines, line);) {
      const std::size_t colon = line.find(": ");
      if (colon == std::string::npos) continue;
      std::istringstream key(line.substr(0, colon));
      std::string group, name;
      key >> group >> name;
      found[group + " " + name] = line.substr(colon + 2);
    }
    return found;
  }
  /// The output of a Python script run with the arguments.
  std::string python(const std::string& script, const std::string& arguments) {
    const std::string file = folder.file("script.py");
    std::ofstream(file) << script;
    return tool("/usr/bin/python3 " + file + " " + arguments + " 2>&1");
  }
  /// The file's custom icon resource; empty when there is none.
  std::string iconResource(const std::string& path) {
    FSRef file = ref(path);
    ResourceForkMap* map = nullptr;
    if (parseResourceForkMap(&file, &map, false, false) != noErr || !map) return {};
    Handle h = getResourceFromMap(map, FOUR_CHAR_CODE("icns"), kCustomIconResourceID);
    std::string bytes = h ? std::string(*h, std::size_t(GetHandleSize(h))) : std::string();
    if (h) DisposeHandle(h);
    disposeResourceForkMap(&map);
    return bytes;
  }
  /// The lines of kThumbnailScript for the file.
  std::string thumbnails(const std::string& path) { return python(kThumbnailScript, path + " " + userFolders.cache()); }

  /// The commands write thumbnails and icons into the user's folders: these are the test's own.
  test::OwnUserFolders userFolders;
  T_ParameterRec* parameters = nullptr;
  ODBContextManager* context = ODBContextManager::sharedInstance();
  ScratchFolder folder;
};

}  // namespace od::test
