// The table of hostile files fuzz/make-hostile.py makes from pictures of ImageMagick,
// netpbm, dcmtk and Pillow (a claim the data cannot keep, a loop, a count that costs the
// square of itself, a damaged run), converted by the real program as users run it: each
// ends within its time and a few hundred megabytes, with its status and its message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Controllers/CommandLine/HostileInputSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od::hostiletable {
namespace {

using namespace ::od::hostileinput;

struct Case {
  std::string file;
  int status = -1;
  std::string said;
  double seconds = 2;
  std::vector<std::string> arguments;
};

std::vector<Case> readCases(const std::string& path) {
  std::vector<Case> cases;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream row(line);
    for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
    if (fields.size() < 4) continue;
    Case c{fields[0], std::stoi(fields[1]), fields[2], std::stod(fields[3]), {}};
    if (fields.size() > 4) {
      std::stringstream words(fields[4]);
      for (std::string word; words >> word;) c.arguments.push_back(word);
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

TEST(HostileTable, EachFileEndsQuicklyWithItsStatusAndMessage) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("convert") && test::haveTool("pnmtorast") &&
                           test::haveTool("pnmtoxwd") && test::haveTool("ppmtoilbm") && test::haveTool("img2dcm") &&
                           test::haveTool("dcmdjpeg"),
                       "Debian's python3-pil, imagemagick, netpbm and dcmtk");
  test::ScratchFolder folder;
  const std::string files = folder.file("files");
  const std::string script = std::filesystem::absolute(OD_SOURCE_DIR "/fuzz/make-hostile.py").string();
  ASSERT_TRUE(test::runCommand("/usr/bin/python3 '" + script + "' '" + files + "'", folder.file("make.log")))
      << test::captureCommand("cat '" + folder.file("make.log") + "'");
  const std::vector<Case> cases = readCases(files + "/cases.tsv");
  ASSERT_GE(cases.size(), 20u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string output = folder.file(c.file + ".png"), errors = folder.file("stderr.txt");
    const std::string lines = folder.file("stdout.txt");
    std::vector<std::string> arguments = {"-convert", files + "/" + c.file, "-format", "PNG", "-to", output};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const test::MeasuredRun r = test::runProgramMeasured(arguments, errors, lines);
    // The message stands on standard error, or on standard output for a notice (an XMP
    // packet ignored) of a conversion that goes on.
    Bytes said = test::readFileBytes(errors);
    const Bytes told = test::readFileBytes(lines);
    said.insert(said.end(), told.begin(), told.end());
    const std::string text(said.begin(), said.end());
    EXPECT_EQ(r.status, c.status) << text;
    EXPECT_LT(r.busy().count(), c.seconds * kSlowdown) << r.took.count() << " s, " << r.processor.count() << " s busy";
    EXPECT_LE(r.peakBytes, kPeakBound) << r.peakBytes / kMiB << " MiB";
    EXPECT_NE(text.find(c.said), std::string::npos) << text;
    EXPECT_EQ(std::filesystem::exists(output), c.status == 0);
  }
}

}  // namespace
}  // namespace od::hostiletable
