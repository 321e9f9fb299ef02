// Files that nest their XMP or property lists hundreds of thousands of levels deep, made
// here (never stored) and handed to the real program as users do: each run ends quickly,
// within a few hundred megabytes, without a signal, with the message and the status of
// its kind. Deep metadata is ignored and the picture still converts; a deep preferences
// file is set aside; a deep batch list or document is refused.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <span>
#include <filesystem>
#include <string>
#include <vector>

#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "Controllers/CommandLine/HostileInputSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od::hostilenesting {
namespace {

using namespace ::od::hostileinput;

/// An XMP packet whose description holds n nested elements.
Bytes deepPacket(std::size_t n) {
  Bytes b;
  b.reserve(n * 13 + 400);
  append(b,
         "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
         "<rdf:Description rdf:about=\"\" xmlns:d=\"http://ns.example.invalid/d/\">");
  for (std::size_t i = 0; i < n; ++i) append(b, "<d:a>");
  for (std::size_t i = 0; i < n; ++i) append(b, "</d:a>");
  append(b, "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>");
  return b;
}

/// An XML property list of n nested arrays.
Bytes deepXMLList(std::size_t n) {
  Bytes b;
  b.reserve(n * 15 + 100);
  append(b, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">");
  for (std::size_t i = 0; i < n; ++i) append(b, "<array>");
  for (std::size_t i = 0; i < n; ++i) append(b, "</array>");
  append(b, "</plist>\n");
  return b;
}

/// A binary property list of n nested arrays (three-byte references).
Bytes deepBinaryList(std::size_t n) {
  Bytes b;
  append(b, "bplist00");
  std::vector<std::uint32_t> offsets;
  offsets.reserve(n + 1);
  for (std::size_t i = 0; i <= n; ++i) {
    offsets.push_back(std::uint32_t(b.size()));
    if (i == n) {
      b.push_back(0x09);
    } else {
      const std::uint32_t next = std::uint32_t(i + 1);
      b.insert(b.end(), {0xA1, std::uint8_t(next >> 16), std::uint8_t(next >> 8), std::uint8_t(next)});
    }
  }
  const std::uint64_t table = b.size();
  for (std::uint32_t at : offsets) put32be(b, at);
  Bytes trailer(32, 0);
  trailer[6] = 4, trailer[7] = 3;
  for (int k = 0; k < 8; ++k) {
    trailer[8 + std::size_t(k)] = std::uint8_t(std::uint64_t(n + 1) >> (56 - 8 * k));
    trailer[24 + std::size_t(k)] = std::uint8_t(table >> (56 - 8 * k));
  }
  b.insert(b.end(), trailer.begin(), trailer.end());
  return b;
}

/// A binary property list of one object (one-byte offsets and references).
Bytes oneObjectList(const Bytes& object) {
  Bytes b;
  append(b, "bplist00");
  b.insert(b.end(), object.begin(), object.end());
  const std::uint8_t table = std::uint8_t(b.size());
  b.push_back(8);
  Bytes trailer(32, 0);
  trailer[6] = 1, trailer[7] = 1, trailer[15] = 1, trailer[31] = table;
  b.insert(b.end(), trailer.begin(), trailer.end());
  return b;
}

Bytes compress(const Bytes& data, bool gzip) {
  z_stream z{};
  Bytes out(compressBound(uLong(data.size())) + 64);
  if (deflateInit2(&z, 9, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = uInt(data.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  const int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return result == Z_STREAM_END ? out : Bytes{};
}

Bytes pngChunk(const char* type, const Bytes& data) {
  Bytes c;
  put32be(c, std::uint32_t(data.size()));
  c.insert(c.end(), type, type + 4);
  c.insert(c.end(), data.begin(), data.end());
  // zlib's crc32 of no buffer is its start value: an empty chunk's CRC is its type's.
  const uLong typeCRC = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  put32be(c, std::uint32_t(data.empty() ? typeCRC : crc32(typeCRC, data.data(), uInt(data.size()))));
  return c;
}

/// A 2 x 2 PNG; with a packet, in a compressed iTXt chunk.
Bytes png(const Bytes* packet) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  put32be(header, 2), put32be(header, 2);
  header.insert(header.end(), {8, 2, 0, 0, 0});
  const Bytes rows = {0, 200, 40, 40, 200, 40, 40, 0, 200, 40, 40, 200, 40, 40};
  for (const Bytes& c : {pngChunk("IHDR", header)}) b.insert(b.end(), c.begin(), c.end());
  if (packet) {
    Bytes text;
    append(text, "XML:com.adobe.xmp");
    text.insert(text.end(), {0, 1, 0, 0, 0});
    const Bytes packed = compress(*packet, false);
    text.insert(text.end(), packed.begin(), packed.end());
    const Bytes c = pngChunk("iTXt", text);
    b.insert(b.end(), c.begin(), c.end());
  }
  for (const Bytes& c : {pngChunk("IDAT", compress(rows, false)), pngChunk("IEND", {})})
    b.insert(b.end(), c.begin(), c.end());
  return b;
}

/// An 8 x 8 JPEG of the program's own encoder with the packet (if any) in an APP1
/// segment after its start (a segment holds at most 65,533 bytes).
Bytes jpeg(const test::ScratchFolder& folder, const Bytes& packet) {
  constexpr int side = 8;
  Bytes xrgb(std::size_t(side) * side * 4, 90), row(std::size_t(side) * 4);
  const std::string path = folder.file("plain.jpg");
  if (compressPixelsToJPEGFile(path.c_str(), xrgb.data(), 3, 32, std::size_t(side) * 4, side, side, 90, 0, row.data(),
                               nullptr, 72, 72, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0, nullptr,
                               2, 0) != 0)
    return {};
  const Bytes plain = test::readFileBytes(path);
  if (packet.empty()) return plain;
  const std::string signature("http://ns.adobe.com/xap/1.0/\0", 29);
  if (plain.size() < 2 || 2 + signature.size() + packet.size() > 65535) return {};
  Bytes j(plain.begin(), plain.begin() + 2);
  j.insert(j.end(), {0xFF, 0xE1});
  put16be(j, unsigned(2 + signature.size() + packet.size()));
  append(j, signature);
  j.insert(j.end(), packet.begin(), packet.end());
  j.insert(j.end(), plain.begin() + 2, plain.end());
  return j;
}

/// An 8 x 8 grey TIFF (little-endian, one strip) with the packet (if any) as tag 700.
Bytes tiff(const Bytes& packet) {
  Bytes b = {'I', 'I', 42, 0};
  const std::uint32_t pixels = 8, xmp = pixels + 64, ifd = std::uint32_t(xmp + packet.size() + (packet.size() & 1));
  put32le(b, ifd);
  b.insert(b.end(), 64, 128);
  b.insert(b.end(), packet.begin(), packet.end());
  if (packet.size() & 1) b.push_back(0);
  struct Entry {
    unsigned tag, type;
    std::uint32_t count, value;
  } entries[] = {{256, 3, 1, 8},  {257, 3, 1, 8},  {258, 3, 1, 8},  {259, 3, 1, 1},  {262, 3, 1, 1},
                 {273, 4, 1, pixels}, {277, 3, 1, 1}, {278, 3, 1, 8}, {279, 4, 1, 64},
                 {700, 1, std::uint32_t(packet.size()), xmp}};
  // Without a packet the directory ends before tag 700.
  const std::size_t count = packet.empty() ? std::size(entries) - 1 : std::size(entries);
  put16le(b, unsigned(count));
  for (const Entry& e : std::span(entries, count)) {
    put16le(b, e.tag), put16le(b, e.type), put32le(b, e.count), put32le(b, e.value);
  }
  put32le(b, 0);
  return b;
}

/// A native document: a gzip stream of a ustar archive holding the image data member.
Bytes nativeDocument(const Bytes& archive) {
  Bytes tar(512, 0);
  const std::string name = "od_imagedata.dat";
  std::copy(name.begin(), name.end(), tar.begin());
  auto field = [&](std::size_t at, const std::string& text) { std::copy(text.begin(), text.end(), tar.begin() + long(at)); };
  char size[13];
  std::snprintf(size, sizeof size, "%011llo", static_cast<unsigned long long>(archive.size()));
  field(100, "0000644"), field(108, "0000000"), field(116, "0000000"), field(124, size), field(136, "00000000000");
  tar[156] = '0';
  field(257, std::string("ustar\0" "00", 8));
  std::fill(tar.begin() + 148, tar.begin() + 156, ' ');
  unsigned sum = 0;
  for (std::uint8_t c : tar) sum += c;
  char check[8];
  std::snprintf(check, sizeof check, "%06o", sum);
  field(148, std::string(check, 7));
  tar.insert(tar.end(), archive.begin(), archive.end());
  tar.resize((tar.size() + 511) / 512 * 512 + 1024, 0);
  return compress(tar, true);
}

struct Outcome : test::MeasuredRun {
  std::string said;  // standard output and error
};

Outcome runProgram(const test::ScratchFolder& folder, const std::vector<std::string>& arguments) {
  const std::string output = folder.file("stdout.txt"), errors = folder.file("stderr.txt");
  Outcome r;
  static_cast<test::MeasuredRun&>(r) = test::runProgramMeasured(arguments, errors, output);
  for (const std::string& path : {output, errors}) {
    const Bytes b = test::readFileBytes(path);
    r.said.append(b.begin(), b.end());
  }
  return r;
}

// The program's preferences folder is the test's own for its runs.
class HostileNesting : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* was = std::getenv("XDG_CONFIG_HOME");
    if (was) savedConfig_ = was, hadConfig_ = true;
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  }
  void TearDown() override {
    if (hadConfig_) setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
  }
  std::string preferencesFile() const { return config.file("Ordalith/com.quenbright.ordalith9.plist"); }

  test::ScratchFolder config, folder;

 private:
  std::string savedConfig_;
  bool hadConfig_ = false;
};

constexpr const char* kIgnored = "The XMP packet is ignored: it nests too deeply";

TEST_F(HostileNesting, DeepInputEndsQuicklyWithItsMessageAndStatus) {
  const std::string picture = folder.file("picture.png");
  ASSERT_TRUE(test::writeFileBytes(picture, png(nullptr)));
  const std::string out = folder.file("out.png");
  const std::vector<std::string> convertPicture = {"-convert", picture, "-format", "PNG", "-to", out};
  std::filesystem::create_directories(folder.file("scaled"));
  struct Case {
    std::string what;
    std::string file;  // written before the run
    Bytes data;
    std::vector<std::string> arguments;
    int status;
    std::string said;
    std::string output;  // a file the run writes (status 0) or must not write (status 1)
  };
  std::vector<Case> cases;
  for (std::size_t n : {std::size_t(1000), std::size_t(100000), std::size_t(1000000)}) {
    const std::string depth = std::to_string(n);
    const std::string deepPNG = folder.file("deep" + depth + ".png"), deepTIFF = folder.file("deep" + depth + ".tif");
    const Bytes packet = deepPacket(n);
    cases.push_back({"PNG iTXt " + depth, deepPNG, png(&packet),
                     {"-convert", deepPNG, "-format", "PNG", "-to", deepPNG + ".out.png"}, 0, kIgnored,
                     deepPNG + ".out.png"});
    cases.push_back({"TIFF tag 700 " + depth, deepTIFF, tiff(deepPacket(n)),
                     {"-convert", deepTIFF, "-format", "PNG", "-to", deepTIFF + ".out.png"}, 0, kIgnored,
                     deepTIFF + ".out.png"});
    // A sidecar is read for a camera's raw picture (here one named so) without a packet.
    const std::string sidecarPicture = folder.file("side" + depth + ".dng");
    ASSERT_TRUE(test::writeFileBytes(sidecarPicture, tiff({})));
    cases.push_back({"sidecar " + depth, folder.file("side" + depth + ".xmp"), deepPacket(n),
                     {"-export_metadata_to_console", sidecarPicture}, 0, kIgnored, ""});
    cases.push_back({"preferences " + depth, preferencesFile(), deepXMLList(n), convertPicture, 0,
                     "is damaged or no property list; starting empty", out});
    const std::string list = folder.file("list" + depth + ".plist");
    cases.push_back({"batch list " + depth, list, deepXMLList(n),
                     {"-multiscale", picture, folder.file("scaled"), list}, 1, "nests too deeply", ""});
    const std::string document = folder.file("deep" + depth + ".odimgd");
    cases.push_back({"native document " + depth, document, nativeDocument(deepBinaryList(n)),
                     {"-convert", document, "-format", "PNG", "-to", document + ".out.png"}, 1, "",
                     document + ".out.png"});
  }
  // An APP1 segment holds a packet of about 5,000 levels at most.
  for (std::size_t n : {std::size_t(1000), std::size_t(5000)}) {
    const std::string deepJPEG = folder.file("deep" + std::to_string(n) + ".jpg");
    cases.push_back({"JPEG APP1 " + std::to_string(n), deepJPEG, jpeg(folder, deepPacket(n)),
                     {"-convert", deepJPEG, "-format", "PNG", "-to", deepJPEG + ".out.png"}, 0, kIgnored,
                     deepJPEG + ".out.png"});
  }
  // A self-referencing binary list and one whose array claims 2^31 items.
  const Bytes selfList = oneObjectList({0xA1, 0x00});
  const Bytes countList = oneObjectList({0xAF, 0x12, 0x80, 0x00, 0x00, 0x00, 0x00});
  const std::string garbageList = folder.file("garbage.plist"), selfPath = folder.file("self.plist"),
                    countPath = folder.file("count.plist");
  cases.push_back({"garbage batch list", garbageList, Bytes{'n', 'o', ' ', 'l', 'i', 's', 't', 0, 1, 2},
                   {"-multiscale", picture, folder.file("scaled"), garbageList}, 1,
                   "is no property list or is damaged", ""});
  cases.push_back({"self-referencing batch list", selfPath, selfList,
                   {"-multiscale", picture, folder.file("scaled"), selfPath}, 1, "contains itself", ""});
  cases.push_back({"batch list counting 2^31", countPath, countList,
                   {"-multiscale", picture, folder.file("scaled"), countPath}, 1,
                   "is no property list or is damaged", ""});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.data.empty());
    std::filesystem::create_directories(std::filesystem::path(c.file).parent_path());
    ASSERT_TRUE(test::writeFileBytes(c.file, c.data));
    std::filesystem::remove(out);
    const Outcome r = runProgram(folder, c.arguments);
    EXPECT_EQ(r.status, c.status) << r.said;
    EXPECT_LT(r.busy().count(), 2 * kSlowdown) << r.took.count() << " s, " << r.processor.count() << " s busy";
    EXPECT_LE(r.peakBytes, kPeakBound) << r.peakBytes / kMiB << " MiB";
    EXPECT_NE(r.said.find(c.said), std::string::npos) << r.said;
    if (!c.output.empty()) {
      EXPECT_EQ(std::filesystem::exists(c.output), c.status == 0);
    }
    if (c.file == preferencesFile()) std::filesystem::remove(c.file);
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder.file("scaled")));
}

// -write_xmp parses the packet before it writes: bytes that are no XMP packet, a packet
// cut short and one nested 200,000 levels deep leave the picture byte for byte as it
// was and fail with the reason; a good packet is written and ExifTool reads it back.
TEST_F(HostileNesting, WriteXMPWritesOnlyAnXMPPacket) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "Debian's libimage-exiftool-perl");
  const Bytes plain = jpeg(folder, {});
  ASSERT_FALSE(plain.empty());
  const std::string picture = folder.file("picture.jpg");
  std::string good =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator><rdf:Seq>"
      "<rdf:li>Wenna Harrow</rdf:li></rdf:Seq></dc:creator></rdf:Description></rdf:RDF></x:xmpmeta>"
      "<?xpacket end=\"w\"?>";
  Bytes noise(4000);
  std::uint32_t seed = 17;
  for (std::uint8_t& v : noise) v = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  const struct {
    const char* what;
    Bytes packet;
    const char* said;
  } refused[] = {
      {"random bytes", noise, "is no XMP packet"},
      {"a cut packet", Bytes(good.begin(), good.begin() + long(good.size() / 2)), "is no XMP packet"},
      {"well-formed XML without RDF", Bytes{'<', 'h', 't', 'm', 'l', '/', '>'}, "is no XMP packet"},
      {"200,000 levels", deepPacket(200000), "nests too deeply"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(test::writeFileBytes(picture, plain));
    const std::string packet = folder.file("packet.xmp");
    ASSERT_TRUE(test::writeFileBytes(packet, c.packet));
    const Outcome r = runProgram(folder, {"-write_xmp", packet, "-to", picture});
    EXPECT_EQ(r.status, 1) << r.said;
    EXPECT_NE(r.said.find(c.said), std::string::npos) << r.said;
    EXPECT_LT(r.busy().count(), 2 * kSlowdown);
    EXPECT_TRUE(test::readFileBytes(picture) == plain);
  }
  ASSERT_TRUE(test::writeFileBytes(picture, plain));
  const std::string packet = folder.file("good.xmp");
  ASSERT_TRUE(test::writeFileBytes(packet, Bytes(good.begin(), good.end())));
  const Outcome r = runProgram(folder, {"-write_xmp", packet, "-to", picture});
  EXPECT_EQ(r.status, 0) << r.said;
  EXPECT_EQ(test::captureCommand("exiftool -s3 -XMP-dc:Creator " + test::shellQuoted(picture)), "Wenna Harrow\n");

  // A format with no place for XMP fails and says so, its file as it was; the formats
  // that hold one take the packet.
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "Debian's imagemagick");
  const struct {
    const char* name;
    bool holds;
  } targets[] = {{"t.gif", false}, {"t.bmp", false}, {"t.ppm", false}, {"t.png", true}, {"t.tif", true}};
  for (const auto& t : targets) {
    SCOPED_TRACE(t.name);
    const std::string target = folder.file(t.name);
    ASSERT_TRUE(test::runCommand("convert -size 8x6 xc:red " + test::shellQuoted(target)));
    const Bytes before = test::readFileBytes(target);
    const Outcome w = runProgram(folder, {"-write_xmp", packet, "-to", target});
    if (t.holds) {
      EXPECT_EQ(w.status, 0) << w.said;
      EXPECT_EQ(test::captureCommand("exiftool -s3 -XMP-dc:Creator " + test::shellQuoted(target)), "Wenna Harrow\n");
    } else {
      EXPECT_EQ(w.status, 1) << w.said;
      EXPECT_NE(w.said.find("cannot hold XMP"), std::string::npos) << w.said;
      EXPECT_TRUE(test::readFileBytes(target) == before);
    }
  }
}

}  // namespace
}  // namespace od::hostilenesting
