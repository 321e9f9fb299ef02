/*
 * Checks the e-mail copies from the outside: ImageMagick writes real pictures, the code converts
 * or copies them, and command-line tools or file tests examine what lands on disk. The user
 * defaults are the only way the tests choose size, options and mail program, and a setting holds
 * until the same test changes it, so the order of the steps inside a test matters. Copies made
 * earlier in a test also stay in the output folder and influence the names that later ones get.
 * For sending, a small shell script found through PATH plays the mail program and records what it
 * was given.
 */
#include "Backend/BrowserCommands/EmailPreparation.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Backend/Utils/LeakCheckerSuppressions.h"
#include "tests/NoticeSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// Gives a test its own user folders and scratch folders, so that desktop and cache paths resolve
// away from the real ones, plus an existing output folder for direct calls of
// prepareImageForEMail.
class EmailPreparation : public testsupport::CoreFixture {
 protected:
  // The base set-up runs first. The desktop must exist beforehand because makeEMailFolder creates
  // only the last path component and would otherwise return none; the output folder must exist
  // because prepareImageForEMail writes into it without creating it.
  void SetUp() override {
    testsupport::CoreFixture::SetUp();
    fs::create_directories(folders.home() + "/Desktop");
    fs::create_directories(out);
  }
  // The extension in the name decides the format convert writes. The arguments go to the shell
  // unquoted so that it splits them into words, while the path is in single quotes and so must not
  // contain one. A failed convert is recorded but does not stop the test, since a function
  // returning a value cannot use ASSERT.
  std::string make(const std::string& name, const std::string& arguments) {
    const std::string path = source.file(name);
    EXPECT_TRUE(test::runCommand("convert " + arguments + " '" + path + "'")) << name;
    return path;
  }
  // Trailing newlines are dropped so that the answer can be compared with a plain literal.
  std::string identify(const std::string& format, const std::string& path) {
    std::string s = test::captureCommand("identify -format '" + format + "' '" + path + "'");
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  test::OwnUserFolders folders;
  test::ScratchFolder source;
  test::ScratchFolder scratch;
  // Initialised from scratch, so it has to stay declared after it: members are constructed in
  // declaration order.
  std::string out = scratch.file("out");
};

TEST_F(EmailPreparation, SizeBoxesTurnUprightForPortraitsAndNeverEnlarge) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("identify"), "ImageMagick");
  defaults->setInteger(4, "browser email size");
  struct Case {
    const char* name;
    const char* size;
    const char* expected;
  };
  // Setting 4 is a 1280x960 box. For 3000x4000 the box turns to 960x1280 and the scale is
  // min(960/3000, 1280/4000) = 0.32, giving 960x1280; 4000x3000 has the same scale in the unturned
  // box. 800x600 already fits, so the scaling step is passed over.
  for (const Case c : {Case{"portrait.png", "3000x4000", "960x1280"}, Case{"landscape.png", "4000x3000", "1280x960"},
                       Case{"small.png", "800x600", "800x600"}}) {
    const std::string file = make(c.name, std::string("-size ") + c.size + " xc:skyblue");
    const auto made = prepareImageForEMail(context, out, "", file);
    ASSERT_TRUE(made) << c.name;
    EXPECT_EQ(fs::path(*made).extension(), ".jpg");
    EXPECT_EQ(identify("%wx%h %m", *made), std::string(c.expected) + " JPEG") << c.name;
    // Only the first two characters count, because identify may print a unit after the number.
    EXPECT_EQ(identify("%x", *made).substr(0, 2), "72") << c.name;
  }
}

TEST_F(EmailPreparation, APictureThatDoesNotOpenWholeIsSkippedAndNamed) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  defaults->setInteger(4, "browser email size");
  const std::string photo = make("photo.jpg", "-size 1600x1200 gradient:red-blue");
  const std::string broken = make("broken.jpg", "-size 1600x1200 plasma:fractal");
  // The first tenth keeps the JPEG start, so this file is refused as incomplete, whereas the text
  // file below fails already at its first bytes.
  fs::resize_file(broken, fs::file_size(broken) / 10);
  const std::string text = source.file("notapicture.jpg");
  std::ofstream(text) << "Dear reader,\n";
  std::string skipped;
  EXPECT_TRUE(prepareImageForEMail(context, out, "", photo, &skipped));
  EXPECT_EQ(skipped, "");
  for (const auto& [file, sentence] : {std::pair{broken, "The file broken.jpg is incomplete and was skipped."},
                                       std::pair{text, "The file notapicture.jpg is not a JPEG picture (it does not begin as one) and was skipped."}}) {
    // A failure assigns the sentence instead of appending it, so one string can serve both files.
    // A success leaves the string untouched, which is why it had to start out empty above.
    EXPECT_FALSE(prepareImageForEMail(context, out, "", file, &skipped)) << file;
    EXPECT_EQ(skipped, sentence);
  }
  // The picture is opened before a JPEG name is chosen or anything is saved, so a refused file
  // leaves nothing behind.
  EXPECT_FALSE(fs::exists(out + "/broken.jpg"));
}

TEST_F(EmailPreparation, PlainCopiesNamesMarksDepthAndStrippedMetadata) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("identify") && test::haveTool("exiftool") &&
                           test::havePythonModule("numpy") && test::havePythonModule("PIL"),
                       "ImageMagick, ExifTool, numpy and Pillow");
  // Size 5 without extras: the bytes unchanged under a plain ASCII name.
  defaults->setInteger(5, "browser email size");
  const std::string tiff = make("Fähre.tif", "-size 40x30 xc:orange");
  const auto copy = prepareImageForEMail(context, out, "", tiff);
  ASSERT_TRUE(copy);
  EXPECT_EQ(fs::path(*copy).filename(), "Faehre.tif");
  EXPECT_TRUE(test::runCommand("cmp -s '" + tiff + "' '" + *copy + "'"));

  // The name strip: font size + 2 pixels more.
  defaults->setBool(true, "browser email add name");
  defaults->setInteger(12, "browser email font size");
  const auto named = prepareImageForEMail(context, out, "", tiff);
  ASSERT_TRUE(named);
  // The name option forces the converting path even at size 5, whose box of 32000 scales nothing.
  // The height becomes 30 + (12 + 2) = 44 and the width stays 40.
  EXPECT_EQ(identify("%wx%h", *named), "40x44");
  defaults->setBool(false, "browser email add name");

  // Two sources differing only in extension keep two copies.
  const std::string png = make("Fähre.png", "-size 40x30 xc:orange");
  defaults->setInteger(3, "browser email size");
  // Faehre.tif is already in the folder, so this source becomes Faehre_2.tif, then Faehre_2.jpg,
  // which the named copy holds, and ends as Faehre_2_2.jpg. The PNG finds both Faehre.png and
  // Faehre.jpg free.
  const auto first = prepareImageForEMail(context, out, "", tiff);
  const auto second = prepareImageForEMail(context, out, "", png);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);

  // The red cross along both diagonals.
  defaults->setBool(true, "browser email mark images");
  // 64x48 fits the 800x600 box of setting 3, so the cross is drawn at the original size and the
  // script can work out its position from the picture's own dimensions.
  const std::string white = make("white.png", "-size 64x48 xc:white");
  const auto marked = prepareImageForEMail(context, out, "", white);
  ASSERT_TRUE(marked);
  const std::string script = scratch.file("diagonals.py");
  // In every sixth column the script looks for a reddish pixel within two rows of both diagonals,
  // a tolerance for line smoothing and JPEG blur. At column 4 of 64x48 the rows are 3 and 44. The
  // point at column 32, row 2 lies far from the crossing near row 24 and must still be light, so a
  // picture that is red all over fails.
  std::ofstream(script) << "import sys, numpy\nfrom PIL import Image\n"
                           "a = numpy.asarray(Image.open(sys.argv[1]).convert('RGB')).astype(int)\n"
                           "h, w = a.shape[:2]\nok = True\n"
                           "for i in range(4, w - 4, 6):\n"
                           "  for y in (round(i * (h - 1) / (w - 1)), round((w - 1 - i) * (h - 1) / (w - 1))):\n"
                           "    win = a[max(0, y - 2):y + 3, i]\n"
                           "    ok = ok and bool(((win[:, 0] > 150) & (win[:, 1] < 110)).any())\n"
                           "centre_off = a[2, w // 2]\nok = ok and centre_off[1] > 200\n"
                           "sys.exit(0 if ok else 1)\n";
  EXPECT_TRUE(test::runCommand("/usr/bin/python3 '" + script + "' '" + *marked + "'"));
  defaults->setBool(false, "browser email mark images");

  // A 16-bit PNG becomes 8 bits; the metadata goes with the option.
  defaults->setBool(true, "browser email delete all metadata");
  const std::string deep = make("deep.png", "-size 50x40 gradient:red-blue -depth 16");
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -XMP:Title=t '" + deep + "'"));
  const std::string jpeg = make("meta.jpg", "-size 50x40 xc:green");
  ASSERT_TRUE(
      test::runCommand("exiftool -q -overwrite_original -EXIF:Artist=a -IPTC:Keywords=k -XMP:Title=t '" + jpeg + "'"));
  // Both sources take the converting path at size 3 and end as .jpg, the extension that metadata
  // removal requires.
  for (const std::string& file : {deep, jpeg}) {
    const auto made = prepareImageForEMail(context, out, "", file);
    ASSERT_TRUE(made) << file;
    EXPECT_EQ(identify("%z", *made), "8");
    const std::string groups = test::captureCommand("exiftool -a -G1 -s '" + *made + "'");
    // "[XMP-" is left open so that it matches whichever XMP subgroup ExifTool prints.
    for (const char* group : {"[IFD0]", "[ExifIFD]", "[IPTC]", "[XMP-", "[ICC_Profile]", "[ICC-header]"})
      EXPECT_EQ(groups.find(group), std::string::npos) << file << " " << group;
  }
}

TEST_F(EmailPreparation, MailGoesToXdgEmailUnlessNoProgramIsChosen) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  const std::string bin = scratch.file("bin");
  fs::create_directories(bin);
  const std::string record = scratch.file("arguments.txt");
  // A mail program that writes its arguments one a line.
  const auto recordingMailProgram = [&] {
    // The stream closes when the lambda returns, so the script is complete before it is run.
    // Quoting "$@" keeps an argument with spaces, such as the body text, on one line.
    std::ofstream fake(bin + "/xdg-email");
    fake << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record << "'\n";
  };
  recordingMailProgram();
  // The PATH search accepts only an executable file. Later rewrites truncate this same file and
  // keep its mode, so setting it once is enough.
  chmod((bin + "/xdg-email").c_str(), 0755);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The script's folder comes first because the search takes the first hit; the old entries stay
  // so that convert is still found.
  setenv("PATH", (bin + ":" + oldPath).c_str(), 1);

  const std::string a = make("a.png", "-size 30x20 xc:red");
  const std::string b = make("b.png", "-size 30x20 xc:blue");
  defaults->setInteger(3, "browser email size");
  defaults->setInteger(1, "browser email software");
  defaults->setObject(PropertyValue(std::string("friend@example.org")), "ODMailRecipient");
  defaults->setObject(PropertyValue(std::string("Holiday")), "ODMailSubject");
  defaults->setObject(PropertyValue(std::string("Two pictures")), "ODMailContent");
  // A link to one picture and a hard link of the other (given first) are the same two
  // attachments, each named after the file itself, and the notice says so.
  fs::create_symlink(a, scratch.file("link.png"));
  fs::create_hard_link(b, scratch.file("hard.png"));
  ODEMailOutcome outcome;
  const auto folder =
      sendImagesByEMail(context, {scratch.file("link.png"), a, scratch.file("hard.png"), b}, &outcome);
  ASSERT_TRUE(folder);
  EXPECT_EQ(test::namingProblems(outcome.skipped, {"link.png is the same file as a.png; it was taken once.",
                                                   "b.png is the same file as hard.png; it was taken once."}),
            "");
  // The copies stay in a folder of their own under the cache after the mail program has
  // returned: it may read them later.
  EXPECT_FALSE(outcome.mailProgramFailed);
  EXPECT_EQ(fs::path(*folder).parent_path().string(), eMailAttachmentsFolder());
  EXPECT_EQ(fs::path(*folder).parent_path().filename().string(), "Mail Attachments");
  EXPECT_TRUE(fs::exists(*folder + "/a.jpg"));
  EXPECT_TRUE(fs::exists(*folder + "/hard.jpg"));
  // Exactly two entries also rules out a second copy made from the link or the hard link.
  EXPECT_EQ(std::distance(fs::directory_iterator(*folder), fs::directory_iterator()), 2);
  std::ifstream in(record);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"--subject", "Holiday", "--body", "Two pictures", "--attach", *folder + "/a.jpg",
                                      "--attach", *folder + "/hard.jpg", "friend@example.org"}));

  // A mail program that fails is reported, and the copies stay where the user is told.
  {
    std::ofstream fake(bin + "/xdg-email");
    fake << "#!/bin/sh\nexit 3\n";
  }
  // The same outcome can be passed again because sendImagesByEMail resets it before doing anything
  // else.
  const auto failed = sendImagesByEMail(context, {a}, &outcome);
  ASSERT_TRUE(failed);
  EXPECT_TRUE(outcome.mailProgramFailed);
  EXPECT_TRUE(fs::exists(*failed + "/a.jpg"));
  fs::remove_all(*failed);

  // No recipient typed: none is passed on (the registered default is empty too).
  recordingMailProgram();
  defaults->removeObjectForKey("ODMailRecipient");
  EXPECT_EQ(defaults->stringForKey("ODMailRecipient"), "");
  const auto unaddressed = sendImagesByEMail(context, {a}, &outcome);
  ASSERT_TRUE(unaddressed);
  lines.clear();
  std::ifstream again(record);
  for (std::string line; std::getline(again, line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"--subject", "Holiday", "--body", "Two pictures", "--attach",
                                             *unaddressed + "/a.jpg"}));

  // A later start sweeps the folders older than a day, and only the program's own.
  struct timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 2 * 86400, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, folder->c_str(), old, 0), 0);
  // Made just as old as the swept folder, so only its name, which lacks the "mail-" prefix, can
  // keep it.
  const std::string foreign = eMailAttachmentsFolder() + "/notes";
  fs::create_directories(foreign);
  ASSERT_EQ(::utimensat(AT_FDCWD, foreign.c_str(), old, 0), 0);
  sweepOldEMailFolders();
  EXPECT_FALSE(fs::exists(*folder));
  EXPECT_TRUE(fs::exists(*unaddressed + "/a.jpg"));
  EXPECT_TRUE(fs::exists(foreign));
  fs::remove(record);

  // No mail program: the copies go to the desktop, beside the folder already there.
  fs::remove(record);
  const std::string desktop = folders.home() + "/Desktop";
  fs::create_directories(desktop + "/Pictures for E-Mail");
  defaults->setInteger(12, "browser email software");
  const auto kept = sendImagesByEMail(context, {a});
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, desktop + "/Pictures for E-Mail 2");
  EXPECT_TRUE(fs::exists(*kept + "/a.jpg"));
  EXPECT_FALSE(fs::exists(record));
  // A number that names no mail program (0, 13) sends nothing either, to a program that
  // would record it.
  recordingMailProgram();
  // Both numbers fall outside 1 to 11 and are treated as 12, so the copies go to the next free
  // desktop folders, numbered 3 and 4.
  for (const std::int64_t unknown : {0, 13}) {
    defaults->setInteger(unknown, "browser email software");
    const auto stayed = sendImagesByEMail(context, {a});
    ASSERT_TRUE(stayed) << unknown;
    EXPECT_TRUE(fs::exists(*stayed + "/a.jpg")) << unknown;
    EXPECT_FALSE(fs::exists(record)) << unknown;
  }
  // The environment belongs to the whole process, so the search path is put back for the tests
  // that follow.
  setenv("PATH", oldPath.c_str(), 1);
}

}  // namespace
}  // namespace od
