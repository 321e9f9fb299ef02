// Test support of the metadata file readers: the outputs of a metadata read freed at the
// end of a test, small TIFF, JPEG and Photoshop-resource structures built in memory,
// XMP packets of a chosen size, ExifTool's answers, and the fixture of the suites that
// write into files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/MetadataFiles/FileMetadataBlocks.h"
#include "Backend/Formats/TIFFFiles/TIFFMetadataTestSupport.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/CoreContextSupport.h"
#include "tests/ToolSupport.h"

namespace od::mdtest {

/// One IIM dataset of record 2.
inline Bytes dataset(std::uint8_t record, std::uint8_t number, const Bytes& value) {
  return join({{0x1C, record, number}, be16(unsigned(value.size())), value});
}
/// One JPEG marker segment.
inline Bytes segment(std::uint8_t marker, const Bytes& payload) {
  return join({{0xFF, marker}, be16(unsigned(payload.size() + 2)), payload});
}
/// A Photoshop image resource ("8BIM", id, empty name, length, data padded to even).
inline Bytes resource(unsigned id, const Bytes& data) {
  Bytes r = join({text("8BIM"), be16(id), {0, 0}, be32(std::uint32_t(data.size())), data});
  if (data.size() % 2) r.push_back(0);
  return r;
}
/// An XMP packet of exactly n bytes holding the body (padded with blanks before the
/// trailer).
inline std::string packetOfSize(std::size_t n, const std::string& body) {
  const std::string head = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>";
  const std::string tail = "</x:xmpmeta><?xpacket end='w'?>";
  std::string p = head + body;
  if (p.size() + tail.size() < n) p += std::string(n - p.size() - tail.size(), ' ');
  return p + tail;
}
/// A packet in RDF form with the description's attributes and elements.
inline std::string rdfPacket(const std::string& attributes, const std::string& elements, std::size_t minimum = 0) {
  const std::string body =
      "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
      "xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/' " +
      attributes + ">" + elements + "</rdf:Description></rdf:RDF>";
  return packetOfSize(minimum, body);
}
/// The APP1 payload of an XMP packet.
inline Bytes xmpPayload(const std::string& packet) {
  return join({text("http://ns.adobe.com/xap/1.0/"), {0}, text(packet)});
}
/// A minimal JPEG stream: SOI, the segments, then enough filler and EOI to pass 128 bytes.
inline Bytes jpegWith(const Bytes& segments) {
  return join({{0xFF, 0xD8}, segments, segment(0xFE, Bytes(130, 'x')), {0xFF, 0xD9}});
}

/// The outputs of readPathMetadataBlocks, freed at the end.
struct MetadataBlocks {
  T_IPTCRecS* iptc = nullptr;
  Handle packet = nullptr;
  XMPMetaObject* xmp = nullptr;
  void* comment = nullptr;
  OSType container = 0;
  MetadataBlocks() = default;
  explicit MetadataBlocks(const std::string& path, ODBContextManager* context = nullptr, bool exifText = false) {
    readPathMetadataBlocks(context, path, &iptc, &packet, &xmp, &comment, &container, exifText);
  }
  ~MetadataBlocks() {
    freeIPTCRecord(&iptc);
    if (packet) DisposeHandle(packet);
    releaseXMPObject(&xmp);
    freeSizedBlock(&comment);
  }
  MetadataBlocks(const MetadataBlocks&) = delete;
  MetadataBlocks& operator=(const MetadataBlocks&) = delete;
  std::string packetText() const {
    return packet ? std::string(*packet, std::size_t(GetHandleSize(packet))) : std::string("<none>");
  }
  std::string commentText() const {
    return comment ? std::string(static_cast<const char*>(comment), std::size_t(getSizedBlockSize(comment)))
                   : std::string("<none>");
  }
};

/// The reference of an existing item.
inline FSRef refOf(const std::string& path) {
  FSRef ref{};
  EXPECT_EQ(FSRefFromPOSIXPath(path, &ref), noErr) << path;
  return ref;
}

inline std::string fourCC(OSType code) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[std::size_t(i)] = char(code >> (24 - 8 * i));
  return code ? s : std::string("0");
}

/// ExifTool's value of one tag (-s3), without the final line feed.
inline std::string exifToolValue(const std::string& path, const std::string& tag, const std::string& extra = "") {
  std::string out = test::captureCommand("exiftool -s3 " + extra + " -" + tag + " '" + path + "' 2>/dev/null");
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

/// The core started as the installed program starts it, the registered defaults as the
/// user's, and a scratch folder: the fixture of the suites that write metadata into files.
class InstalledCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::startCoreAsInstalled());
    context = ODBContextManager::sharedInstance();
    defaults = std::make_shared<ODDictionaryUserDefaults>(ODUserDefaults::defaultsToRegister());
    context->setStandardUserDefaults(defaults);
  }
  void TearDown() override { context->setStandardUserDefaults(nullptr); }
  ODBSharedContextManager* context = nullptr;
  std::shared_ptr<ODDictionaryUserDefaults> defaults;
  test::ScratchFolder folder;
};

}  // namespace od::mdtest
