#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <QUrl>

#include "Backend/BrowserCommands/BrowserCommandsTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Formats/SaveRoutine/WriterDispatch.h"
#include "Backend/Shared/Scripting/ScriptOperations.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Scripting/ODScriptCommand.h"

namespace od {
namespace {

struct Answer {
  int error = 0;
  QString text;
  QStringList result;
};

Answer run(const char* name, const QVariant& direct, const QVariantMap& arguments = {}) {
  std::unique_ptr<ODScriptCommand> command = makeScriptCommand(QString::fromLatin1(name));
  EXPECT_NE(command, nullptr) << name;
  Answer answer;
  if (!command) return answer;
  command->setDirectParameter(direct);
  command->setEvaluatedArguments(arguments);
  bool done = false;
  command->execute([&](const ODScriptCommand& c, const QStringList& result) {
    done = true;
    answer = {c.scriptErrorNumber(), c.scriptErrorString(), result};
  });
  // A command that works as a background job answers from the main queue once it ends.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!done && std::chrono::steady_clock::now() < until) {
    if (drainMainQueue() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(done) << name;
  return answer;
}

QString uri(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)).toString(); }

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A Python script writing a 12x9 16-bit grey ramp (every sample its own value) to each
// file named on its command line, in the format its name gives.
constexpr const char* kGreyRamp16 =
    "import sys\nimport numpy as np\nfrom PIL import Image\n"
    "g = (np.arange(12 * 9, dtype=np.uint16).reshape(9, 12) * 601).astype(np.uint16)\n"
    "for path in sys.argv[1:]:\n    Image.fromarray(g).save(path)\n";

class FileScriptCommands : public test::BrowserCommandsTest {};

TEST_F(FileScriptCommands, FilesAreOnlyExistingFileURIs) {
  const std::string photo = makePicture("photo.jpg");
  const std::string sub = folder.file("sub");
  ASSERT_TRUE(test::runCommand("mkdir -p '" + sub + "'"));
  EXPECT_TRUE(pathOfFileURI(uri(photo)).has_value());
  const QString hostile[] = {
      QString::fromStdString("file://" + sub + "/../photo.jpg"),
      QString::fromStdString("http://example.invalid" + photo),
      QString::fromStdString("file://otherhost" + photo),
      QString::fromStdString(photo),  // a bare path is no URI
      uri(folder.file("missing.jpg")),
      QString(),
  };
  for (const QString& value : hostile) {
    EXPECT_FALSE(pathOfFileURI(value).has_value()) << value.toStdString();
    const Answer a = run("GetFileIptc", value);
    EXPECT_EQ(a.error, -1702) << value.toStdString();
    // The answer names the value and says why it is no file.
    EXPECT_TRUE(a.text.contains(QStringLiteral("names no file")) || a.text.contains(QStringLiteral("does not exist")))
        << a.text.toStdString();
    EXPECT_TRUE(a.result.isEmpty());
  }
  EXPECT_EQ(makeScriptCommand(QStringLiteral("NoSuchCommand")), nullptr);
}

// A folder whose name holds "#", "%" or "?" is reached through their percent-encoding,
// also beside a space written as it is; written raw they would end the path or start an
// escape, so they are refused with the encoding named.
TEST_F(FileScriptCommands, NamesWithHashPercentOrQuestionMarkArePercentEncoded) {
  const std::string odd = folder.file("My Photos #1 100% ok?");
  ASSERT_TRUE(test::runCommand("mkdir -p '" + odd + "'"));
  const std::string photo = makePicture("My Photos #1 100% ok?/photo.jpg");
  const std::string base = "file://" + folder.path();
  const struct {
    std::string uri;
    bool taken;
  } cases[] = {
      {uri(photo).toStdString(), true},
      {base + "/My%20Photos%20%231%20100%25%20ok%3F/photo.jpg", true},
      {base + "/My Photos %231 100%25 ok%3F/photo.jpg", true},
      {base + "/My Photos #1 100% ok?/photo.jpg", false},
      {base + "/My Photos %231 100% ok%3F/photo.jpg", false},
      {base + "/My Photos %231 100%25 ok?/photo.jpg", false},
  };
  for (const auto& c : cases) {
    const QString value = QString::fromStdString(c.uri);
    const std::optional<std::string> path = pathOfFileURI(value);
    EXPECT_EQ(path.has_value(), c.taken) << c.uri;
    if (c.taken && path) {
      EXPECT_EQ(*path, photo) << c.uri;
    }
    const Answer a = run("GetFileIptc", value);
    EXPECT_EQ(a.error, c.taken ? 0 : -1702) << c.uri << " " << a.text.toStdString();
    if (!c.taken) {
      EXPECT_TRUE(a.text.contains(QStringLiteral("%23")) && a.text.contains(QStringLiteral("%25")) &&
                  a.text.contains(QStringLiteral("%3F")))
          << a.text.toStdString();
    }
  }
}

TEST_F(FileScriptCommands, IPTCListOverTheCommands) {
  const std::string photo = makePicture("iptc.jpg");
  Answer a = run("GetFileIptc", uri(photo));
  ASSERT_EQ(a.error, 0);
  ASSERT_EQ(a.result.size(), 34);
  QStringList list(22);
  list[0] = "Caption";
  list[17] = "a, b;c";
  a = run("SetFileIptc", uri(photo), {{"iptcText", list}});
  EXPECT_EQ(a.error, 0) << a.text.toStdString();
  EXPECT_EQ(run("GetFileIptc", uri(photo)).result[17], "a;b;c;");
  const std::string before = bytesOf(photo);
  list.removeLast();
  a = run("SetFileIptc", uri(photo), {{"iptcText", list}});
  EXPECT_EQ(a.error, -50);
  EXPECT_TRUE(a.text.contains(QStringLiteral("at least 22"))) << a.text.toStdString();
  EXPECT_EQ(bytesOf(photo), before);
  // Refused before the file is waited for: another program holding it changes nothing.
  const int held = ::open(photo.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  const auto start = std::chrono::steady_clock::now();
  a = run("SetFileIptc", uri(photo), {{"iptcText", list}});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  ::close(held);
  EXPECT_EQ(a.error, -50);
  EXPECT_EQ(bytesOf(photo), before);
}

TEST_F(FileScriptCommands, QuarterturnGoesOnPastAMissingFileAndRefusesOtherAngles) {
  const std::string a = makePicture("a.jpg", 32, 16), b = makePicture("b.jpg", 32, 16);
  const std::string before = bytesOf(b);
  Answer answer = run("Quarterturn", QStringList{uri(a), uri(b)}, {{"angle", 45}});
  EXPECT_EQ(answer.error, -1);
  EXPECT_EQ(answer.text.toStdString(), kScriptAngleNotAllowedText);
  EXPECT_EQ(bytesOf(b), before);

  answer = run("Quarterturn", QStringList{uri(a), uri(folder.file("gone.jpg")), uri(b)}, {{"angle", 90}});
  EXPECT_EQ(answer.error, -1702);
  EXPECT_NE(bytesOf(b), before);  // the file after the missing one was turned too
  EXPECT_EQ(python("import sys\nfrom PIL import Image\nprint(Image.open(sys.argv[1]).size)\n", "'" + b + "'"),
            "(16, 32)\n");
  EXPECT_EQ(run("Quarterturn", QStringList{}, {{"angle", 90}}).error, -1702);
}

// A photo of EXIF orientation 6 is turned upright or the answer is a failure naming it:
// sides on the 8-pixel grid and off it (where a lossless turn cannot keep the edge).
TEST_F(FileScriptCommands, QuarterturnByExifTurnsUprightOrSaysItDidNot) {
  for (const auto& [width, height] : {std::pair{48, 32}, std::pair{37, 23}}) {
    const std::string name = "o6-" + std::to_string(width) + ".jpg";
    const std::string path = pillowPicture(name, width, height, "quality=95");
    ASSERT_EQ(exiftool("-q -overwrite_original -n -Orientation=6", path), "");
    const std::string before = bytesOf(path);
    const Answer answer = run("QuarterturnByExif", QStringList{uri(path)});
    const std::string size = python("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                                    "print(im.size, im.getexif().get(274, 1))\n",
                                    "'" + path + "'");
    const bool upright = size == "(" + std::to_string(height) + ", " + std::to_string(width) + ") 1\n";
    if (answer.error == 0) {
      EXPECT_TRUE(upright) << name << ": answered success, the file is " << size;
    } else {
      EXPECT_NE(answer.text.toStdString().find(name), std::string::npos) << answer.text.toStdString();
      EXPECT_EQ(bytesOf(path), before) << name;
    }
  }
  // A photo its orientation asks no turn of, and such a photo no one may change, are left
  // as they were: each answers "left unchanged" naming it and why, and is not listed as written.
  const std::string upright = pillowPicture("o1.jpg", 48, 32, "quality=95");
  const std::string fixed = pillowPicture("o1-fixed.jpg", 48, 32, "quality=95");
  const bool immutable = std::system(("chattr +i '" + fixed + "' 2>/dev/null").c_str()) == 0;
  struct Unturned {
    std::string path, why;
  };
  std::vector<Unturned> unturned = {{upright, "asks for no turn"}};
  if (immutable) unturned.push_back({fixed, "it is immutable"});
  for (const Unturned& u : unturned) {
    const std::string before = bytesOf(u.path);
    const Answer answer = run("QuarterturnByExif", QStringList{uri(u.path)});
    EXPECT_EQ(answer.error, kScriptErrorLeftUnchanged) << u.path;
    EXPECT_NE(answer.text.toStdString().find(u.path), std::string::npos) << answer.text.toStdString();
    EXPECT_NE(answer.text.toStdString().find(u.why), std::string::npos) << answer.text.toStdString();
    EXPECT_TRUE(answer.result.isEmpty()) << answer.result.join(' ').toStdString();
    EXPECT_EQ(bytesOf(u.path), before);
  }
  if (immutable) {
    EXPECT_EQ(std::system(("chattr -i '" + fixed + "'").c_str()), 0);
  }
}

// Values that change nothing (a contrast of 0, a gamma of 1, no margins, no turn) and an
// IPTC list that is the file's own leave the file as it was: each answers "left
// unchanged" naming it, and is not listed as written.
TEST_F(FileScriptCommands, ValuesThatChangeNothingLeaveTheFileAndSaySo) {
  const std::string photo = pillowPicture("same.jpg", 16, 16, "quality=95");
  const Answer shown = run("GetFileIptc", uri(photo));
  ASSERT_EQ(shown.error, 0) << shown.text.toStdString();
  const struct {
    const char* command;
    QVariant direct;
    QVariantMap arguments;
  } cases[] = {
      {"ChangeBrightnessContrast", QStringList{uri(photo)}, {{"brightness", 0}, {"contrast", 0}}},
      {"ChangeContrastHueSaturation", QStringList{uri(photo)}, {{"contrast", 100}, {"hue", 0}, {"saturation", 100}}},
      {"Lumacurve", QStringList{uri(photo)}, {{"gamma", 1.0}, {"modifyFileGamma", false}}},
      {"Sharpness", QStringList{uri(photo)}, {{"sharpenPercent", 0}, {"diagonal", false}}},
      {"ChangeMargins", QStringList{uri(photo)},
       {{"margin", QVariantList{0, 0, 0, 0}}, {"background", QVariantList{0, 0, 0}}}},
      {"Rotate", QStringList{uri(photo)}, {{"angle", 0}, {"isAddAlpha", false}, {"isErrorCorrection", false}, {"autocrop", false}}},
      {"SetFileIptc", uri(photo), {{"iptcText", shown.result}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string before = bytesOf(photo);
    const Answer answer = run(c.command, c.direct, c.arguments);
    EXPECT_EQ(answer.error, kScriptErrorLeftUnchanged) << answer.text.toStdString();
    EXPECT_NE(answer.text.toStdString().find(photo + "\""), std::string::npos) << answer.text.toStdString();
    EXPECT_NE(answer.text.toStdString().find("left as it was"), std::string::npos) << answer.text.toStdString();
    EXPECT_TRUE(answer.result.isEmpty()) << answer.result.join(' ').toStdString();
    EXPECT_EQ(bytesOf(photo), before);
  }
}

// A file with no resource fork and no custom icon has nothing for Husker to remove: it is
// left as it was, answered as left unchanged naming it, and not listed as written.
TEST_F(FileScriptCommands, HuskerOnAFileWithNothingToRemoveSaysSo) {
  const std::string bare = pillowPicture("bare.jpg", 16, 16, "quality=95");
  const std::string before = bytesOf(bare);
  const Answer answer = run("Husker", QStringList{uri(bare)});
  EXPECT_EQ(answer.error, kScriptErrorLeftUnchanged);
  EXPECT_NE(answer.text.toStdString().find(bare + "\" was left as it was"), std::string::npos)
      << answer.text.toStdString();
  EXPECT_TRUE(answer.result.isEmpty()) << answer.result.join(' ').toStdString();
  EXPECT_EQ(bytesOf(bare), before);
}

// ConcatTIFF appends every page of a multi-page file and answers success only when it
// did; the file onto itself, by its name or a hard link's, is refused and left alone.
TEST_F(FileScriptCommands, ConcatTIFFAnswersWhatItAppended) {
  const std::string main = folder.file("main.tif"), pages = folder.file("pages.tif");
  const std::string make =
      "import sys\nfrom PIL import Image\n"
      "Image.new('L', (8, 6), 10).save(sys.argv[1])\n"
      "Image.new('L', (8, 6), 20).save(sys.argv[2], save_all=True,"
      " append_images=[Image.new('L', (8, 6), v) for v in (30, 40)])\n";
  ASSERT_EQ(python(make, "'" + main + "' '" + pages + "'"), "");
  const Answer appended = run("ConcatTIFF", uri(pages), {{"toFile", uri(main)}});
  EXPECT_EQ(appended.error, 0) << appended.text.toStdString();
  const std::string read =
      "import sys\nfrom PIL import Image, ImageSequence\n"
      "print([f.getpixel((0, 0)) for f in ImageSequence.Iterator(Image.open(sys.argv[1]))])\n";
  EXPECT_EQ(python(read, "'" + main + "'"), "[10, 20, 30, 40]\n");

  const std::string link = folder.file("linked.tif");
  ASSERT_EQ(::link(main.c_str(), link.c_str()), 0);
  const std::string before = bytesOf(main);
  for (const std::string& same : {main, link}) {
    SCOPED_TRACE(same);
    const Answer refused = run("ConcatTIFF", uri(same), {{"toFile", uri(main)}});
    EXPECT_NE(refused.error, 0);
    EXPECT_NE(refused.text.toStdString().find("same file"), std::string::npos) << refused.text.toStdString();
    EXPECT_EQ(bytesOf(main), before);
  }

  // Onto a symbolic link to a TIFF: written through, as every writer of a user's file
  // writes, the link staying a link.
  const std::string symbolic = folder.file("symbolic.tif"), more = folder.file("more.tif");
  ASSERT_EQ(::symlink(main.c_str(), symbolic.c_str()), 0);
  ASSERT_EQ(python("import sys\nfrom PIL import Image\nImage.new('L', (8, 6), 70).save(sys.argv[1])\n", "'" + more + "'"),
            "");
  const Answer through = run("ConcatTIFF", uri(more), {{"toFile", uri(symbolic)}});
  EXPECT_EQ(through.error, 0) << through.text.toStdString();
  EXPECT_TRUE(std::filesystem::is_symlink(symbolic));
  EXPECT_EQ(python(read, "'" + main + "'"), "[10, 20, 30, 40, 70]\n");

  // Nothing appended, and the reason is what is wrong with the file named.
  const std::string jpeg = folder.file("photo.tif"), cut = folder.file("cut.tif"), locked = folder.file("locked.tif");
  ASSERT_EQ(python("import sys\nfrom PIL import Image\nImage.new('L', (8, 6), 50).save(sys.argv[1], 'JPEG')\n"
                   "Image.new('L', (8, 6), 60).save(sys.argv[2])\n",
                   "'" + jpeg + "' '" + locked + "'"),
            "");
  const std::string whole = bytesOf(pages);
  std::ofstream(cut, std::ios::binary) << whole.substr(0, 12);
  ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
  // Two pages each, the second one cut short (its strip ends past the file's end) or with
  // its Deflate stream damaged: libtiff reads the first page and fails on the second.
  const std::string cutLater = folder.file("cutlater.tif"), smashed = folder.file("smashed.tif");
  const std::string damage =
      "import sys, random\nimport numpy, tifffile\nrandom.seed(7)\n"
      "pages = numpy.frombuffer(bytes(random.randrange(256) for _ in range(2 * 48 * 64 * 3)),"
      " numpy.uint8).reshape(2, 48, 64, 3)\n"
      "with tifffile.TiffWriter(sys.argv[1]) as w:\n"
      "    for p in pages: w.write(p, photometric='rgb', metadata=None)\n"
      "b = open(sys.argv[1], 'rb').read()\nopen(sys.argv[1], 'wb').write(b[:len(b) - 4000])\n"
      "tifffile.imwrite(sys.argv[2], pages, photometric='rgb', compression='zlib')\n"
      "with tifffile.TiffFile(sys.argv[2]) as t:\n"
      "    at, n = t.pages[1].dataoffsets[0], t.pages[1].databytecounts[0]\n"
      "b = bytearray(open(sys.argv[2], 'rb').read())\n"
      "for i in range(at + n // 3, at + n // 3 + 200): b[i] ^= 0x5a\n"
      "open(sys.argv[2], 'wb').write(bytes(b))\n";
  ASSERT_EQ(python(damage, "'" + cutLater + "' '" + smashed + "'"), "");
  struct Case {
    std::string page, onto, says;
  };
  const Case cases[] = {
      {jpeg, main, "\"photo.tif\" is not a TIFF file"},
      {pages, jpeg, "\"photo.tif\" is not a TIFF file"},
      {cut, main, "cut.tif is damaged"},
      {pages, locked, "locked.tif is locked or read-only"},
      {cutLater, main, "page 2 of the file \u201Ccutlater.tif\u201D cannot be read whole"},
      {smashed, main, "page 2 of the file \u201Csmashed.tif\u201D cannot be read whole"},
      {pages, cutLater, "page 2 of the file \u201Ccutlater.tif\u201D cannot be read whole"},
      {pages, smashed, "page 2 of the file \u201Csmashed.tif\u201D cannot be read whole"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page + " onto " + c.onto);
    const std::string ontoBefore = bytesOf(c.onto);
    const Answer refused = run("ConcatTIFF", uri(c.page), {{"toFile", uri(c.onto)}});
    EXPECT_NE(refused.error, 0);
    EXPECT_NE(refused.text.toStdString().find(c.says), std::string::npos) << refused.text.toStdString();
    EXPECT_EQ(bytesOf(c.onto), ontoBefore);
  }
}

// A change of values over a PNG with a transparent colour (8- and 16-bit grey, RGB) keeps
// the pixels that were transparent transparent, wherever the key's value lands now; a
// mirror moves values without changing them and keeps the key. Pillow counts.
TEST_F(FileScriptCommands, ValueChangesKeepAKeyedPNGsTransparentPixels) {
  const std::string make =
      "import sys, zlib, struct\nimport numpy as np\nfrom PIL import Image\n"
      "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
      "y, x = np.mgrid[0:48, 0:64]\n"
      "Image.fromarray(((x * 4 + y) & 255).astype(np.uint8)).save(sys.argv[1], transparency=100)\n"
      "g = (x * 219 + y * 7 + 1000).astype('>u2')\n"
      "raw = b''.join(b'\\0' + g[r].tobytes() for r in range(48))\n"
      "open(sys.argv[2], 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 64, 48, 16, 0,"
      " 0, 0, 0)) + chunk(b'tRNS', struct.pack('>H', int(g[20, 10]))) + chunk(b'IDAT', zlib.compress(raw)) +"
      " chunk(b'IEND', b''))\n"
      "Image.fromarray(np.dstack([x * 4, y * 5, np.full_like(x, 77)]).astype(np.uint8)).save(sys.argv[3],"
      " transparency=(40, 100, 77))\n"
      "for depth, key, name in ((4, 5, sys.argv[4]), (2, 2, sys.argv[5]), (1, 1, sys.argv[6])):\n"
      "    g = (x // 8 + y // 8) % (1 << depth); per = 8 // depth\n"
      "    packed = sum(g.reshape(48, -1, per)[..., i] << (8 - depth * (i + 1)) for i in range(per)).astype(np.uint8)\n"
      "    raw = b''.join(b'\\0' + packed[r].tobytes() for r in range(48))\n"
      "    open(name, 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 64, 48, depth, 0,"
      " 0, 0, 0)) + chunk(b'tRNS', struct.pack('>H', key)) + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))\n";
  const std::string grey8 = folder.file("grey8.png"), grey16 = folder.file("grey16.png"), rgb8 = folder.file("rgb8.png");
  const std::string grey4 = folder.file("grey4.png"), grey2 = folder.file("grey2.png"), grey1 = folder.file("grey1.png");
  ASSERT_EQ(python(make, "'" + grey8 + "' '" + grey16 + "' '" + rgb8 + "' '" + grey4 + "' '" + grey2 + "' '" + grey1 + "'"),
            "");
  // How the file says which pixels are clear (its key, or alpha), how many, and where
  // (Pillow gives a 1-, 2- or 4-bit grey key as its raw level).
  const std::string clear =
      "import sys, hashlib\nimport numpy as np\nfrom PIL import Image\n"
      "im = Image.open(sys.argv[1]); a = np.array(im)\n"
      "if 'transparency' in im.info:\n"
      "    t = im.info['transparency']; depth = open(sys.argv[1], 'rb').read()[24]\n"
      "    if a.ndim == 2 and depth < 8: a = np.array(im.convert('L')); t = t * 255 // ((1 << depth) - 1)\n"
      "    m = (a == t) if a.ndim == 2 else (a[..., :3] == t).all(-1); kind = 'key'\n"
      "else:\n"
      "    m = np.array(im.convert('RGBA'))[..., 3] == 0; kind = 'alpha'\n"
      "print(kind, int(m.sum()), hashlib.md5(np.argwhere(m).tobytes()).hexdigest()[:8])\n";
  struct Row {
    std::string file;
    const char* command;
    QVariantMap arguments;
  };
  const QVariantMap gamma{{"gamma", 1.5}, {"modifyFileGamma", false}};
  const QVariantMap contrast{{"brightness", 10}, {"contrast", 60}};
  const Row rows[] = {
      {grey8, "Lumacurve", gamma},          {grey16, "Lumacurve", gamma},
      {rgb8, "Lumacurve", gamma},           {grey8, "ChangeBrightnessContrast", contrast},
      {grey16, "ChangeBrightnessContrast", contrast}, {rgb8, "ChangeBrightnessContrast", contrast},
      {rgb8, "Autolevel", {}},              {rgb8, "VelcronAuto", {}},
      {rgb8, "ColorBlindness", {{"effect", 1}}},      {grey8, "Sharpness", {{"sharpenPercent", 80}, {"diagonal", false}}},
      {rgb8, "ChangeContrastHueSaturation", {{"contrast", 110}, {"hue", 5}, {"saturation", 105}}},
      {grey8, "Mirror", {{"direction", 0}}}, {rgb8, "Mirror", {{"direction", 1}}},
      {grey16, "Rotate", {{"angle", 90}, {"isAddAlpha", false}, {"isErrorCorrection", false}, {"autocrop", false}}},
      {grey4, "Lumacurve", gamma},          {grey2, "ChangeBrightnessContrast", contrast},
      {grey1, "ColorBlindness", {{"effect", 1}}}, {grey4, "Mirror", {{"direction", 0}}},
      {rgb8, "Opacifier", {{"actionKind", 0}}},       {grey8, "Opacifier", {{"actionKind", 0}}},
      {grey16, "Opacifier", {{"actionKind", 0}}},     {grey2, "Opacifier", {{"actionKind", 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file + " " + row.command);
    const std::string path = folder.file("step.png");
    std::filesystem::copy_file(row.file, path, std::filesystem::copy_options::overwrite_existing);
    const std::string before = python(clear, "'" + path + "'");
    ASSERT_EQ(before.rfind("key ", 0), 0u) << before;
    ASSERT_NE(before.rfind("key 0 ", 0), 0u) << before;
    const Answer answer = run(row.command, QStringList{uri(path)}, row.arguments);
    EXPECT_EQ(answer.error, 0) << answer.text.toStdString();
    const std::string after = python(clear, "'" + path + "'");
    const std::string count = before.substr(4, before.rfind(' ') - 4);
    if (std::string(row.command) == "Mirror" || std::string(row.command) == "Rotate") {
      // The same number of pixels, moved with their values, still by the key.
      EXPECT_EQ(after.rfind("key " + count + " ", 0), 0u) << before << after;
      EXPECT_NE(after, before);
    } else {
      // The very pixels that were clear, now by alpha.
      EXPECT_EQ(after, "alpha" + before.substr(3)) << before << after;
    }
    // A 16-bit picture stays 16 bits a sample (the depth byte of the PNG's header).
    if (row.file == grey16) {
      EXPECT_EQ(int(bytesOf(path).at(24)), 16);
    }
  }
  // A feathered edge is new transparency laid over the key's: every pixel clear before
  // stays clear, and the edge adds more.
  const std::string kept =
      "import sys\nimport numpy as np\nfrom PIL import Image\n"
      "def clear(name):\n"
      "    im = Image.open(name); a = np.array(im)\n"
      "    if 'transparency' not in im.info: return np.array(im.convert('RGBA'))[..., 3] < 128\n"
      "    t = im.info['transparency']; depth = open(name, 'rb').read()[24]\n"
      "    if a.ndim == 2 and depth < 8: a = np.array(im.convert('L')); t = t * 255 // ((1 << depth) - 1)\n"
      "    return (a == t) if a.ndim == 2 else (a[..., :3] == t).all(-1)\n"
      "b, a = clear(sys.argv[1]), clear(sys.argv[2])\n"
      "print(int(b.sum()), int((b & ~a).sum()), int(a.sum()) > int(b.sum()), int(a.sum()))\n";
  for (const std::string& file : {rgb8, grey8, grey16, grey2}) {
    SCOPED_TRACE(file + " Feathering");
    const std::string path = folder.file("feathered.png");
    std::filesystem::copy_file(file, path, std::filesystem::copy_options::overwrite_existing);
    const Answer answer = run("Feathering", QStringList{uri(path)}, {{"pixels", 5}, {"kind", 0}});
    EXPECT_EQ(answer.error, 0) << answer.text.toStdString();
    const std::string judged = python(kept, "'" + file + "' '" + path + "'");
    EXPECT_NE(judged.rfind("0 ", 0), 0u) << judged;
    EXPECT_NE(judged.find(" 0 True"), std::string::npos) << judged;
  }
}

// A colour-key PNG (of 16, 4 or 8 bits a sample) converted into a format of 8 bits a
// sample that holds alpha: the pixels of the key, matched on the file's own samples, are
// the ones made clear, in a format with a transparent colour of its own too.
TEST_F(FileScriptCommands, AKeyOfAnotherDepthBecomesAlphaOnItsOwnPixels) {
  // Each file, then how many pixels its key takes and where.
  const std::string make =
      "import sys, zlib, struct, hashlib\nimport numpy as np\n"
      "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
      "def png(name, colour, samples, key):\n"
      "    raw = b''.join(b'\\0' + samples[r].astype('>u2').tobytes() for r in range(samples.shape[0]))\n"
      "    open(name, 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 64, 48, 16, colour,"
      " 0, 0, 0)) + chunk(b'tRNS', struct.pack('>' + 'H' * len(key), *key)) + chunk(b'IDAT', zlib.compress(raw)) +"
      " chunk(b'IEND', b''))\n"
      "y, x = np.mgrid[0:48, 0:64]\n"
      "g = (x * 219 + y * 7 + 1000) & 0xffff\n"
      "png(sys.argv[1], 0, g, [int(g[20, 10])])\n"
      "c = np.dstack([x * 219 + y, y * 300 + x, x * y * 13 % 65535]) & 0xffff\n"
      "png(sys.argv[2], 2, c.reshape(48, -1), [int(v) for v in c[20, 10]])\n"
      "l = (x // 8 + y // 8) % 16\n"
      "packed = (l[:, 0::2] << 4 | l[:, 1::2]).astype(np.uint8)\n"
      "open(sys.argv[3], 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 64, 48, 4, 0, 0,"
      " 0, 0)) + chunk(b'tRNS', struct.pack('>H', 5)) + chunk(b'IDAT', zlib.compress(b''.join(b'\\0' +"
      " packed[r].tobytes() for r in range(48)))) + chunk(b'IEND', b''))\n"
      "from PIL import Image\n"
      "k = np.dstack([x * 4, y * 5, (x + y) * 2]).astype(np.uint8)\n"
      "k[10:20, 30:40] = (42, 6, 200)\n"
      "Image.fromarray(k).save(sys.argv[4], transparency=(42, 6, 200))\n"
      "for m in (g == g[20, 10], (c == c[20, 10]).all(-1), l == 5, (k == (42, 6, 200)).all(-1)):\n"
      "    print(int(m.sum()), hashlib.md5(np.argwhere(m).tobytes()).hexdigest()[:8])\n";
  const std::string grey = folder.file("grey16.png"), rgb = folder.file("rgb16.png"), grey4 = folder.file("grey4.png");
  const std::string rgb8 = folder.file("rgb8.png");
  const std::string keyed = python(make, "'" + grey + "' '" + rgb + "' '" + grey4 + "' '" + rgb8 + "'");
  const std::size_t end = keyed.find('\n'), second = keyed.find('\n', end + 1), third = keyed.find('\n', second + 1);
  ASSERT_NE(third, std::string::npos) << keyed;
  const std::string clear =
      "import sys, io, subprocess, hashlib\nimport numpy as np\nfrom PIL import Image\n"
      "try:\n    im = Image.open(sys.argv[1]); im.load()\n"
      "except Exception:\n"
      "    im = Image.open(io.BytesIO(subprocess.run(['convert', sys.argv[1], 'png:-'], capture_output=True).stdout))\n"
      "m = np.array(im.convert('RGBA'))[..., 3] == 0\n"
      "print(int(m.sum()), hashlib.md5(np.argwhere(m).tobytes()).hexdigest()[:8])\n";
  const struct {
    std::string file, pixels;
  } sources[] = {{grey, keyed.substr(0, end + 1)},
                 {rgb, keyed.substr(end + 1, second - end)},
                 {grey4, keyed.substr(second + 1, third - second)},
                 {rgb8, keyed.substr(third + 1)}};
  int n = 0;
  for (const auto& source : sources)
    for (const int format : {4, 10, 33, 85}) {  // GIF, TGA, XPM, WebP
      SCOPED_TRACE(source.file + " as format " + std::to_string(format));
      const std::string dir = folder.file("key" + std::to_string(n++));
      std::filesystem::create_directory(dir);
      const std::string copy = dir + "/" + std::filesystem::path(source.file).filename().string();
      std::filesystem::copy_file(source.file, copy);
      const Answer answer = run("Convert", QStringList{uri(copy)}, {{"format", format}});
      ASSERT_EQ(answer.error, 0) << answer.text.toStdString();
      std::vector<std::string> made;
      for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path() != copy) made.push_back(entry.path().string());
      ASSERT_EQ(made.size(), 1u);
      EXPECT_EQ(python(clear, "'" + made[0] + "'"), source.pixels);
    }
}

// A picture with alpha converted into every format whose writer keeps alpha keeps its
// clear pixels, counted by Pillow (ImageMagick where Pillow reads no such file). The
// writers come from the dispatch table: one that keeps alpha without a row here fails,
// as does a row for a writer the save routine flattens for.
TEST_F(FileScriptCommands, AlphaIsKeptByEveryWriterThatHoldsIt) {
  const std::string source = folder.file("clear.png");
  ASSERT_EQ(python("import sys\nimport numpy as np\nfrom PIL import Image\n"
                   "y, x = np.mgrid[0:30, 0:40]\n"
                   "a = np.dstack([x * 6, y * 8, (x + y) * 3, np.where((x < 10) & (y > 4), 0, 255)]).astype(np.uint8)\n"
                   "Image.fromarray(a, 'RGBA').save(sys.argv[1])\n",
                   "'" + source + "'"),
            "");
  // Pillow counts; ImageMagick where Pillow reads no alpha (a 32-bit BMP's fourth byte)
  // or no such file.
  const std::string count =
      "import sys, io, subprocess\nimport numpy as np\nfrom PIL import Image\n"
      "try:\n    im = Image.open(sys.argv[1]); im.load()\n"
      "except Exception:\n    im = None\n"
      "if im is None or (im.mode not in ('RGBA', 'LA', 'PA') and 'transparency' not in im.info):\n"
      "    im = Image.open(io.BytesIO(subprocess.run(['convert', sys.argv[1] + '[0]', 'png:-'],"
      " capture_output=True).stdout))\n"
      "print(int((np.array(im.convert('RGBA'))[..., 3] == 0).sum()))\n";
  ASSERT_EQ(python(count, "'" + source + "'"), "250\n");
  // The writers that keep alpha; a reason instead of a count where nothing here reads
  // their files back.
  const std::map<int, const char*> unread = {
      {1, "PICT"},         {15, "a movie"},      {25, "SOFTIMAGE"}, {28, "raw samples"}, {39, "VPB"},
      {46, "KiSS cel"},    {56, "ElectricImage"}, {58, "no writer"}, {62, "C source"},   {64, "no writer"},
      {68, "Chyron"},      {69, "JPEG 2000"},    {72, "SVG"},       {73, "PDF"},         {78, "favicon"},
      {79, "C source"},    {80, "Apple icon"},   {81, "IBL"},       {82, "QTL"},         {83, "an icon set"},
      {89, "a stereo pair"}, {90, "an icon set"}, {92, "BPG"}};
  const std::set<int> counted = {3, 4, 6, 9, 10, 12, 22, 26, 33, 37, 51, 59, 77, 85};
  for (int index = 1; index < 256; ++index) {
    const SaveWriterRow* row = saveWriterRow(SInt16(index));
    const bool judged = counted.count(index) != 0;
    const bool keeps = saveIndexKeepsAlpha(SInt16(index));
    EXPECT_EQ(keeps, judged || unread.count(index) != 0)
        << "writer " << index << (keeps ? " keeps alpha but has no row" : " has a row but is flattened for");
    if (!row || !row->writer || !judged) continue;
    SCOPED_TRACE("format " + std::to_string(index));
    const std::string dir = folder.file("alpha" + std::to_string(index));
    std::filesystem::create_directory(dir);
    const std::string copy = dir + "/clear.png";
    std::filesystem::copy_file(source, copy);
    const Answer answer = run("Convert", QStringList{uri(copy)}, {{"format", index}});
    EXPECT_EQ(answer.error, 0) << answer.text.toStdString();
    if (answer.result.size() != 1) {
      ADD_FAILURE() << answer.result.size() << " files";
      continue;
    }
    EXPECT_EQ(python(count, "'" + QUrl(answer.result.front()).toLocalFile().toStdString() + "'"), "250\n");
  }
}

// SetDateFromContent through a link dates the photo the link leads to (the link keeps its
// own date); a link that leads nowhere is a failure naming it.
TEST_F(FileScriptCommands, SetDateFromContentDatesThePhotoALinkLeadsTo) {
  const std::string photo = pillowPicture("dated.jpg", 16, 8);
  ASSERT_EQ(exiftool("-q -overwrite_original -DateTimeOriginal='2001:02:03 04:05:06'", photo), "");
  const std::string link = folder.file("link.jpg");
  ASSERT_EQ(::symlink(photo.c_str(), link.c_str()), 0);
  struct stat linkBefore {};
  ASSERT_EQ(::lstat(link.c_str(), &linkBefore), 0);
  const Answer answer = run("SetDateFromContent", QStringList{uri(link)});
  EXPECT_EQ(answer.error, 0) << answer.text.toStdString();
  struct stat target {}, linkAfter {};
  ASSERT_EQ(::stat(photo.c_str(), &target), 0);
  ASSERT_EQ(::lstat(link.c_str(), &linkAfter), 0);
  std::tm when{};
  const std::time_t t = target.st_mtime;
  localtime_r(&t, &when);
  EXPECT_EQ(when.tm_year + 1900, 2001);
  EXPECT_EQ(when.tm_mon + 1, 2);
  EXPECT_EQ(linkAfter.st_mtim.tv_sec, linkBefore.st_mtim.tv_sec) << "the link itself was dated";
}

TEST_F(FileScriptCommands, MoveFoldersAndImageInformation) {
  Answer a = run("SetMoveFolder", 31, {{"folder", QString::fromStdString(folder.path())}});
  EXPECT_EQ(a.error, -50);
  EXPECT_EQ(a.text, "Folder index out of bounds (1-30).");
  EXPECT_EQ(run("GetMoveFolder", 0).error, -50);
  EXPECT_EQ(run("SetMoveFolder", 3, {{"folder", QString::fromStdString(folder.path())}}).error, 0);
  EXPECT_EQ(run("GetMoveFolder", 3).result, QStringList{QString::fromStdString(folder.path())});
  EXPECT_EQ(run("SetMoveFolder", 3, {{"folder", QString()}}).error, 0);
  EXPECT_EQ(run("GetMoveFolder", 3).result, QStringList{QString()});

  const std::string png = pillowPicture("info.png", 40, 30, "dpi=(300, 300)");
  a = run("GetFileImageinfo", uri(png));
  ASSERT_EQ(a.error, 0) << a.text.toStdString();
  ASSERT_EQ(a.result.size(), 7);
  EXPECT_EQ(a.result.mid(0, 5), (QStringList{"40", "30", "300.00", "300.00", "RGB"}));

  const std::string text = folder.file("notes.txt");
  std::ofstream(text) << "not a picture";
  a = run("GetFileImageinfo", uri(text));
  EXPECT_NE(a.error, 0);
  EXPECT_EQ(a.text, "Cannot open image file");
  EXPECT_TRUE(a.result.isEmpty());
}

// A failure the core recorded without a text (a folder that cannot be written answers
// -5000 so) still reaches the script with one.
TEST(ScriptCommands, EveryErrorIsAnsweredWithAText) {
  struct Failing final : ODScriptCommand {
    int number = 0;
    bool usesSharedContext() const override { return false; }
    QStringList performDefaultImplementation() override {
      setScriptErrorNumber(number);
      return {};
    }
  };
  for (int number : {-5000, -43, -36, -1, 1}) {
    Failing command;
    command.number = number;
    QString text;
    command.execute([&text](const ODScriptCommand& c, const QStringList&) { text = c.scriptErrorString(); });
    EXPECT_FALSE(text.isEmpty()) << number;
  }
  EXPECT_TRUE(scriptErrorText(-5000).contains(QStringLiteral("Permission denied")));
  // A command given one file names it in that text.
  for (const QVariant& direct : {QVariant(QStringLiteral("file:///pics/a%20b.jpg")),
                                 QVariant(QStringList{QStringLiteral("file:///pics/a%20b.jpg")})}) {
    Failing command;
    command.number = -1302;
    command.setDirectParameter(direct);
    QString text;
    command.execute([&text](const ODScriptCommand& c, const QStringList&) { text = c.scriptErrorString(); });
    EXPECT_EQ(text, QStringLiteral("\"/pics/a b.jpg\": The command failed (error -1302)."));
  }
}

// A multi-page picture written one file a page: a file already carrying a page's name is
// never replaced (the page takes the next free name), and the answer is the files the
// pages went into, every one of them there, and nothing else new in the folder.
TEST_F(FileScriptCommands, PageFilesTakeFreeNamesAndAreTheAnswer) {
  const std::string make =
      "import sys\nfrom PIL import Image\n"
      "Image.new('RGB', (12, 9), (200, 10, 10)).save(sys.argv[1], save_all=True, append_images=["
      "Image.new('L', (12, 9), 90), Image.new('RGB', (12, 9), (10, 200, 10)), Image.new('RGBA', (12, 9), (9, 9, 200, 128))])\n";
  struct Case {
    const char* command;
    QVariantMap arguments;
    const char* extension;
  };
  const Case cases[] = {
      {"Convert", {{"format", 11}}, "jpg"},
      {"Convert", {{"format", 12}}, "psd"},
      {"Netpolish", {{"removeMetadata", false}, {"quality", 80}}, "jpg"},
      {"ConvertIntoJPEG", {{"quality", 80}}, "jpg"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string dir = folder.file("pages" + std::to_string(n++));
    std::filesystem::create_directory(dir);
    SCOPED_TRACE(std::string(c.command) + " " + c.extension);
    const std::string source = dir + "/multi.tif", taken = dir + "/multi 00002." + c.extension;
    ASSERT_EQ(python(make, "'" + source + "'"), "");
    std::ofstream(taken, std::ios::binary) << "someone else's file";
    std::set<std::string> before;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) before.insert(entry.path().string());
    const Answer answer = run(c.command, QStringList{uri(source)}, c.arguments);
    EXPECT_EQ(answer.error, 0) << answer.text.toStdString();
    EXPECT_EQ(bytesOf(taken), "someone else's file");
    std::set<std::string> answered, made;
    for (const QString& item : answer.result) answered.insert(QUrl(item).toLocalFile().toStdString());
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (!before.count(entry.path().string())) made.insert(entry.path().string());
    EXPECT_EQ(answered, made);
    EXPECT_EQ(made.size(), 4u);
    std::string sizes;
    for (const std::string& file : made)
      sizes += python("import sys\nfrom PIL import Image\nprint(Image.open(sys.argv[1]).size)\n", "'" + file + "'");
    EXPECT_EQ(sizes, "(12, 9)\n(12, 9)\n(12, 9)\n(12, 9)\n");
  }

  // A page the format cannot take fails the run, and the pages written before it go:
  // nothing new is left beside the source.
  const std::string dir = folder.file("failing");
  std::filesystem::create_directory(dir);
  const std::string source = dir + "/multi.tif";
  ASSERT_EQ(python("import sys\nfrom PIL import Image\n"
                   "Image.new('RGB', (12, 9), (200, 10, 10)).save(sys.argv[1], save_all=True, append_images=["
                   "Image.new('L', (12, 9), 90), Image.new('L', (30001, 2), 40)])\n",
                   "'" + source + "'"),
            "");
  const Answer failed = run("Convert", QStringList{uri(source)}, {{"format", 12}});
  EXPECT_NE(failed.error, 0);
  EXPECT_TRUE(failed.result.isEmpty());
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"multi.tif"})) << failed.text.toStdString();
}

// A picture of several pages converted one file a page: each page's file holds its own
// page's colour model, depth and channels (judged by Pillow), or the run is refused
// with nothing left beside the source.
TEST_F(FileScriptCommands, EachPageFileKeepsItsPagesColoursOrNoneIsLeft) {
  const std::string picture = "-size 12x9 gradient:red-blue ";
  const std::string made = folder.file("made");
  std::filesystem::create_directory(made);
  const std::string rgb8 = made + "/rgb8.tif", cmyk8 = made + "/cmyk8.tif", rgba8 = made + "/rgba8.tif";
  ASSERT_EQ(tool("convert " + picture + "-depth 8 '" + rgb8 + "' && convert " + picture +
                 "-colorspace CMYK -depth 8 '" + cmyk8 + "' && convert " + picture +
                 "-alpha set -channel A -evaluate set 60% -depth 8 '" + rgba8 + "' 2>&1"),
            "");
  // A TIFF page as Pillow reads it and a Photoshop file by its header, in the same words.
  const std::string holdings =
      "import sys, struct\nfrom PIL import Image\n"
      "if sys.argv[1].endswith('.psd'):\n"
      "  b = open(sys.argv[1], 'rb').read(26)\n"
      "  channels, = struct.unpack('>H', b[12:14]); depth, mode = struct.unpack('>HH', b[22:26])\n"
      "  print({3: 'RGB', 4: 'CMYK', 1: 'grey'}.get(mode, mode), depth, channels)\n"
      "else:\n"
      "  im = Image.open(sys.argv[1]); im.seek(int(sys.argv[2]))\n"
      "  print({'RGB': 'RGB 8 3', 'RGBA': 'RGB 8 4', 'CMYK': 'CMYK 8 4', 'L': 'grey 8 1'}[im.mode])\n";
  const struct {
    const char* name;
    std::string pages;  // tiffcp's options and the files it joins
  } cases[] = {
      {"rgb-cmyk", "'" + rgb8 + "' '" + cmyk8 + "'"},
      {"rgb-rgba", "'" + rgb8 + "' '" + rgba8 + "'"},
      // A BigTIFF's plates are given only as their RGB rendering.
      {"big-rgb-cmyk", "-8 '" + rgb8 + "' '" + cmyk8 + "'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = folder.file(c.name);
    std::filesystem::create_directory(dir);
    const std::string source = dir + "/pages.tif";
    ASSERT_EQ(tool("tiffcp " + c.pages + " '" + source + "' 2>&1"), "");
    std::vector<std::string> expected;
    for (int page = 0; page < 2; ++page)
      expected.push_back(python(holdings, "'" + source + "' " + std::to_string(page)));
    const Answer answer = run("Convert", QStringList{uri(source)}, {{"format", 12}});
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path() != source) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    if (answer.error != 0) {
      EXPECT_TRUE(files.empty());
      EXPECT_NE(answer.text.toStdString().find("without losing"), std::string::npos) << answer.text.toStdString();
      continue;
    }
    ASSERT_EQ(files.size(), 2u);
    for (std::size_t page = 0; page < files.size(); ++page)
      EXPECT_EQ(python(holdings, "'" + files[page] + "'"), expected[page]) << files[page];
  }
}

// A 16-bit grey picture of several pages converted one file a page into a format of 8
// bits a sample: every page's file holds its page's levels at 8 bits (read by ImageMagick,
// judged against tifffile's page), the later pages as the first.
TEST_F(FileScriptCommands, EveryPageFileOfADeepGreyPictureHoldsItsLevels) {
  const std::string source = folder.file("pages16.tif");
  ASSERT_EQ(python("import sys, tifffile\nimport numpy as np\ny, x = np.mgrid[0:20, 0:30]\n"
                   "g = ((x * 2190 + y * 10) & 0xffff).astype(np.uint16)\n"
                   "tifffile.imwrite(sys.argv[1], np.stack([g, 65535 - g]), photometric='minisblack')\n",
                   "'" + source + "'"),
            "");
  // The largest difference of a written page from the source's page, at 8 bits (its shape
  // when it has another).
  const std::string difference =
      "import sys, io, subprocess, tifffile\nimport numpy as np\nfrom PIL import Image\n"
      "png = subprocess.run(['convert', sys.argv[1], 'png:-'], capture_output=True).stdout\n"
      "a = np.array(Image.open(io.BytesIO(png)).convert('L')).astype(int)\n"
      "s = tifffile.imread(sys.argv[2], key=int(sys.argv[3])).astype(int) >> 8\n"
      "print(int(np.abs(a - s).max()) if a.shape == s.shape else a.shape)\n";
  for (const int format : {10, 16, 31}) {  // TGA, Sun raster, XWD
    SCOPED_TRACE("format " + std::to_string(format));
    const std::string dir = folder.file("pages" + std::to_string(format));
    std::filesystem::create_directory(dir);
    const std::string copy = dir + "/pages16.tif";
    std::filesystem::copy_file(source, copy);
    const Answer answer = run("Convert", QStringList{uri(copy)}, {{"format", format}});
    ASSERT_EQ(answer.error, 0) << answer.text.toStdString();
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path() != copy) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 2u);
    for (std::size_t page = 0; page < files.size(); ++page) {
      const std::string off = python(difference, "'" + files[page] + "' '" + copy + "' " + std::to_string(page));
      EXPECT_TRUE(off == "0\n" || off == "1\n") << files[page] << ": " << off;  // rounding to 8 bits
    }
  }
}

// A 16-bit picture converted, with no depth asked, into a format whose files hold 16
// bits is written with them or not at all: never quietly with 8 (judged by ImageMagick).
TEST_F(FileScriptCommands, ConversionKeepsSixteenBitsOrRefuses) {
  const std::string greyPNG = folder.file("grey16.png"), greyTIFF = folder.file("grey16.tif");
  ASSERT_EQ(python(kGreyRamp16, "'" + greyPNG + "' '" + greyTIFF + "'"), "");
  const std::string rgbPNG = folder.file("rgb16.png"), rgbTIFF = folder.file("rgb16.tif");
  ASSERT_EQ(tool("convert -size 12x9 gradient:red-blue -depth 16 '" + rgbPNG + "' && convert '" + rgbPNG +
                 "' -depth 16 '" + rgbTIFF + "' 2>&1"),
            "");
  int n = 0;
  for (const std::string& source : {greyPNG, greyTIFF, rgbPNG, rgbTIFF}) {
    for (const int format : {12, 21, 22, 69, 76}) {
      SCOPED_TRACE(source + " as format " + std::to_string(format));
      const std::string dir = folder.file("depth" + std::to_string(n++));
      std::filesystem::create_directory(dir);
      const std::string copy = dir + "/" + std::filesystem::path(source).filename().string();
      std::filesystem::copy_file(source, copy);
      const Answer answer = run("Convert", QStringList{uri(copy)}, {{"format", format}});
      std::vector<std::string> made;
      for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path() != copy) made.push_back(entry.path().string());
      if (answer.error == 0) {
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(tool("identify -format '%z' '" + made[0] + "' 2>/dev/null"), "16");
      } else {
        EXPECT_TRUE(made.empty());
        EXPECT_NE(answer.text.toStdString().find("16 bits a sample"), std::string::npos) << answer.text.toStdString();
      }
    }
  }
}

// A colour depth asked of a CMYK file with alpha names no colour model: its copy keeps
// the plates and the alpha (judged by tiffinfo) or is not written.
TEST_F(FileScriptCommands, ADepthAskedOfCMYKKeepsItsPlatesAndAlpha) {
  const std::string source = folder.file("cmyka8.tif");
  ASSERT_EQ(tool("convert -size 20x16 gradient:red-blue -colorspace CMYK -alpha set -channel A -evaluate set 50% "
                 "+channel -depth 8 '" + source + "' 2>&1"),
            "");
  ASSERT_NE(tool("tiffinfo '" + source + "'").find("Samples/Pixel: 5"), std::string::npos);
  const Answer answer = run("Change", QStringList{uri(source)}, {{"depth", 64}});
  std::vector<std::string> made;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    if (entry.path().extension() == ".tiff") made.push_back(entry.path().string());
  if (answer.error == 0) {
    ASSERT_EQ(made.size(), 1u);
    const std::string info = tool("tiffinfo '" + made[0] + "'");
    EXPECT_NE(info.find("Samples/Pixel: 5"), std::string::npos) << info;
    EXPECT_NE(info.find("separated"), std::string::npos) << info;
  } else {
    EXPECT_TRUE(made.empty());
  }
}

// A depth asked of a PNG rewritten in place: grey of 8 bits asked of 16-bit grey is
// written; 8-bit colour asked of 16-bit grey asks for colour, not for fewer bits, and
// leaves the file as it was; the depth a file already has leaves it as it was, said as
// such (judged by Pillow).
TEST_F(FileScriptCommands, ADepthAskedOfAPNGKeepsItsSixteenBitsUnlessNamed) {
  const std::string grey16 = folder.file("grey16.png"), rgb8 = folder.file("rgb8.png");
  ASSERT_EQ(python(kGreyRamp16, "'" + grey16 + "'"), "");
  ASSERT_EQ(python("import sys\nfrom PIL import Image\nImage.new('RGB', (12, 9), (200, 10, 10)).save(sys.argv[1])\n",
                   "'" + rgb8 + "'"),
            "");
  const std::string mode = "import sys\nfrom PIL import Image\nprint(Image.open(sys.argv[1]).mode)\n";
  const struct {
    const std::string& source;
    int depth;
    int error;
    const char* said;  // the file's mode afterwards when written, else what the answer says
  } cases[] = {
      {grey16, 32, -1, "16 bits a sample"},
      {grey16, 8, 0, "L"},
      {rgb8, 32, kScriptErrorLeftUnchanged, "already is at 32 bits"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source + " at depth " + std::to_string(c.depth));
    const std::string copy = folder.file("copy" + std::to_string(n++) + ".png");
    std::filesystem::copy_file(c.source, copy);
    const std::string before = bytesOf(copy);
    const Answer answer = run("Change", QStringList{uri(copy)}, {{"depth", c.depth}});
    if (c.error == 0) {
      EXPECT_EQ(answer.error, 0) << answer.text.toStdString();
      EXPECT_EQ(python(mode, "'" + copy + "'"), std::string(c.said) + "\n");
    } else {
      if (c.error > 0) {
        EXPECT_EQ(answer.error, c.error) << answer.text.toStdString();
      }
      EXPECT_NE(answer.error, 0) << answer.text.toStdString();
      EXPECT_EQ(bytesOf(copy), before);
      EXPECT_NE(answer.text.toStdString().find(c.said), std::string::npos) << answer.text.toStdString();
    }
  }
}

// An XPM whose None colour marks clear pixels, changed in place by a step, keeps them
// clear (counted by ImageMagick).
TEST_F(FileScriptCommands, StepsOnAnXPMKeepItsNoneColour) {
  const std::string png = folder.file("clear.png"), xpm = folder.file("clear.xpm");
  ASSERT_EQ(python("import sys\nimport numpy as np\nfrom PIL import Image\n"
                   "y, x = np.mgrid[0:30, 0:40]\n"
                   "a = np.dstack([x * 6, y * 8, (x + y) * 3, np.where(y < 12, 0, 255)]).astype(np.uint8)\n"
                   "Image.fromarray(a, 'RGBA').save(sys.argv[1])\n",
                   "'" + png + "'"),
            "");
  ASSERT_EQ(tool("convert '" + png + "' -colors 8 '" + xpm + "' 2>&1"), "");
  const std::string count = "convert '" + xpm + "' -alpha extract -threshold 50% -negate -format '%[fx:round(mean*w*h)]' info:";
  ASSERT_EQ(tool(count), "480");
  const std::pair<const char*, QVariantMap> steps[] = {
      {"ChangeContrastHueSaturation", {{"contrast", 120}, {"hue", 0}, {"saturation", 100}}},
      {"Lumacurve", {{"gamma", 1.5}, {"modifyFileGamma", false}}},
      {"Mirror", {{"direction", 0}}},
  };
  for (const auto& [command, arguments] : steps) {
    SCOPED_TRACE(command);
    const Answer answer = run(command, QStringList{uri(xpm)}, arguments);
    EXPECT_EQ(answer.error, 0) << answer.text.toStdString();
    EXPECT_EQ(tool(count), "480");
  }
}

// 8-bit grey asked of a picture with alpha, rewritten in place, keeps the alpha beside
// the grey where the format holds both (judged by Pillow).
TEST_F(FileScriptCommands, GreyAskedOfAPictureWithAlphaKeepsTheAlpha) {
  const std::string tif = folder.file("rgba.tif"), png = folder.file("rgba.png");
  ASSERT_EQ(python("import sys, tifffile\nimport numpy as np\nfrom PIL import Image\n"
                   "y, x = np.mgrid[0:30, 0:40]\n"
                   "a = np.dstack([x * 6, y * 8, (x + y) * 3, np.where(x > 25, 0, 255)]).astype(np.uint8)\n"
                   "tifffile.imwrite(sys.argv[1], a, photometric='rgb', extrasamples=[2])\n"
                   "Image.fromarray(a, 'RGBA').save(sys.argv[2])\n",
                   "'" + tif + "' '" + png + "'"),
            "");
  // Samples a pixel and clear pixels (Pillow: tifffile would take the shape the source's
  // description names).
  const std::string clear =
      "import sys\nimport numpy as np\nfrom PIL import Image\n"
      "a = np.array(Image.open(sys.argv[1]))\n"
      "print(a.shape[2] if a.ndim == 3 else 1, int((a[..., -1] == 0).sum()) if a.ndim == 3 else 0)\n";
  for (const std::string& source : {tif, png}) {
    SCOPED_TRACE(source);
    ASSERT_EQ(python(clear, "'" + source + "'"), "4 420\n");
    const Answer answer = run("Change", QStringList{uri(source)}, {{"depth", 8}});
    EXPECT_EQ(answer.error, 0) << answer.text.toStdString();
    EXPECT_EQ(python(clear, "'" + source + "'"), "2 420\n");
  }
}

// A palette PNG whose one transparent entry marks some pixels keeps them transparent
// when converted into a format that holds alpha (judged by Pillow), and the rest opaque.
TEST_F(FileScriptCommands, ATransparentColourBecomesAlphaInAFormatThatHoldsIt) {
  const std::string source = folder.file("keyed.png");
  ASSERT_EQ(python("import sys\nfrom PIL import Image\n"
                   "im = Image.new('P', (12, 9), 1)\n"
                   "im.putpalette([0, 0, 0, 200, 30, 30, 30, 200, 30] + [0] * 759)\n"
                   "for x in range(5):\n    for y in range(8):\n        im.putpixel((x, y), 0)\n"
                   "im.putpixel((11, 8), 2)\n"
                   "im.info['transparency'] = 0\nim.save(sys.argv[1], transparency=0)\n",
                   "'" + source + "'"),
            "");
  const std::string count =
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGBA')\n"
      "a = [p[3] for p in im.getdata()]\nprint(sum(1 for v in a if v == 0), sum(1 for v in a if v == 255))\n";
  ASSERT_EQ(python(count, "'" + source + "'"), "40 68\n");
  const Answer answer = run("Convert", QStringList{uri(source)}, {{"format", 3}});
  ASSERT_EQ(answer.error, 0) << answer.text.toStdString();
  ASSERT_EQ(answer.result.size(), 1);
  EXPECT_EQ(python(count, "'" + QUrl(answer.result.front()).toLocalFile().toStdString() + "'"), "40 68\n");
}

TEST(SilentScriptCommands, RotationAnglesReduceToQuarterTurns) {
  const std::pair<int, std::optional<int>> cases[] = {{90, 1},  {-270, 1}, {450, 1}, {180, 2}, {-180, 2},
                                                      {270, 3}, {-90, 3},  {0, 0},   {360, 0}, {45, std::nullopt}};
  for (const auto& [angle, turns] : cases) EXPECT_EQ(scriptQuarterTurnsOfAngle(angle), turns) << angle;
}

}  // namespace
}  // namespace od
