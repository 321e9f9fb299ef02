// The metadata pane's text beside libexiv2 over the same 200 camera-like JPEGs (some
// 150 EXIF entries with a maker note, IPTC and XMP each, written by libexiv2): our side
// collects the four dictionaries of each loaded image and renders the four tables; libexiv2
// reads each file and prints every EXIF, IPTC and XMP entry. A third benchmark renders
// one file's four sections, which stepping through a selection does per file.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTextDocument>

#include <exiv2/exiv2.hpp>

#include <filesystem>
#include <sstream>

#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/Entries/MetadataEntries.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Browser/Caches/ODImageExtendedWrapper.h"
#include "Browser/Metadata/ODMetadataTextDocument.h"

namespace {

constexpr int kFiles = 200;

// One camera-like JPEG: 120 numbered Exif-IFD entries beside the usual ones, a 4 KB maker
// note, five IPTC fields and three XMP properties.
void writeCameraJPEG(const std::string& path) {
  // Qt writes a plain small JPEG first, because Exiv2 adds metadata to an existing file and does
  // not encode pictures.
  QImage image(320, 240, QImage::Format_RGB32);
  image.fill(QColor(90, 120, 160));
  image.save(QString::fromStdString(path), "JPEG", 85);
  auto file = Exiv2::ImageFactory::open(path);
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = "Acme";
  exif["Exif.Image.Model"] = "Bench 150";
  exif["Exif.Image.Software"] = "Firmware 1.0";
  exif["Exif.Image.DateTime"] = "2024:05:06 07:08:09";
  exif["Exif.Photo.DateTimeOriginal"] = "2024:05:06 07:08:09";
  exif["Exif.Photo.DateTimeDigitized"] = "2024:05:06 07:08:09";
  // Rationals keep numerator and denominator apart: 1/250 s here, and 28/10 for f/2.8 below.
  exif["Exif.Photo.ExposureTime"] = Exiv2::Rational(1, 250);
  exif["Exif.Photo.FNumber"] = Exiv2::Rational(28, 10);
  exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(200);
  exif["Exif.Photo.FocalLength"] = Exiv2::Rational(50, 1);
  exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
  // Exiv2 parses the text into three rationals for degrees, minutes and seconds: 48, 8 and
  // 1335/100 = 13.35.
  exif["Exif.GPSInfo.GPSLatitude"] = "48/1 8/1 1335/100";
  exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
  exif["Exif.GPSInfo.GPSLongitude"] = "11/1 34/1 3144/100";
  for (int i = 0; i < 120; ++i) {
    // Tag numbers run from 0xC000 to 0xC077, one for each of the 120 entries, so no key repeats.
    Exiv2::ExifKey key(uint16_t(0xC000 + i), "Photo");
    // add copies the value, so the temporary may die at the end of the statement. The entry starts
    // as empty ASCII text; the next line finds it by its key and fills it.
    exif.add(key, Exiv2::Value::create(Exiv2::asciiString).get());
    exif[key.key()] = "value " + std::to_string(i);
  }
  Exiv2::DataValue note(Exiv2::undefined);
  std::vector<Exiv2::byte> bytes(4096);
  // The product is cut to a byte, so the pattern repeats every 256 bytes: i = 37 gives 259, stored
  // as 3.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = Exiv2::byte(i * 7);
  note.read(bytes.data(), long(bytes.size()));
  exif.add(Exiv2::ExifKey("Exif.Photo.MakerNote"), &note);
  Exiv2::IptcData iptc;
  iptc["Iptc.Application2.Caption"] = "A harbour at dawn";
  iptc["Iptc.Application2.City"] = "Genoa";
  iptc["Iptc.Application2.Copyright"] = "(c) A. Person";
  iptc["Iptc.Application2.Keywords"] = "harbour";
  iptc["Iptc.Application2.Byline"] = "A. Person";
  Exiv2::XmpData xmp;
  xmp["Xmp.dc.title"] = "Harbour";
  xmp["Xmp.xmp.Rating"] = "3";
  xmp["Xmp.photoshop.City"] = "Genoa";
  // The setters replace the image's metadata in memory only; nothing reaches the file before
  // writeMetadata.
  file->setExifData(exif);
  file->setIptcData(iptc);
  file->setXmpData(xmp);
  file->writeMetadata();
}

// paths and documents run in parallel: index i means the same file in both. The folder is declared
// first and so destroyed last, after the documents loaded from it.
struct Fixture {
  QTemporaryDir folder;
  std::vector<std::string> paths;
  std::vector<std::shared_ptr<od::ODImageDocumentDataBridge>> documents;
  Fixture() {
    const std::string first = folder.filePath("camera000.jpg").toStdString();
    writeCameraJPEG(first);
    for (int i = 0; i < kFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "camera%03d.jpg", i);
      const std::string path = folder.filePath(name).toStdString();
      // File 0 is the one just written, and copy_file throws when the target exists, so copying
      // starts at 1.
      if (i) std::filesystem::copy_file(first, path);
      paths.push_back(path);
      // Loaded as the browser's loader has them; the ExifTool report, run once per
      // document, is read here and kept with it.
      auto data = od::ODLoaderBridge::documentDataForURL(path, 1, nullptr, true);
      if (data) (void)od::copyDocExifToolInfo(data->docData().get());
      // A document that failed to load is stored as null rather than left out, which keeps the
      // indices in step with paths.
      documents.push_back(std::move(data));
    }
  }
};

Fixture& fixture() {
  // The first benchmark to run builds this before its timed loop. By then main has created the
  // QApplication and started the core and the XMP parser, which writing and loading the files rely
  // on.
  static Fixture f;
  return f;
}

void BM_OurCollectAndRender(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    // The character total gives the rendered text a use, so the compiler cannot drop the work.
    std::size_t characters = 0;
    for (std::size_t i = 0; i < f.documents.size(); ++i) {
      if (!f.documents[i]) continue;
      // The wrapper is requested inside the timed loop, for each file in each pass.
      // BM_RenderOneFilesSections requests its one wrapper beforehand and so times only the
      // rendering.
      const auto w = od::ODImageExtendedWrapper::wrapperForData(f.documents[i].get(), nullptr, f.paths[i]);
      for (const od::ODWrapperSection s : {od::ODWrapperSection::exif, od::ODWrapperSection::exifTool,
                                           od::ODWrapperSection::iptc, od::ODWrapperSection::summary})
        characters += std::size_t(od::metadataAttributedStringFromWrappers({od::ODWrapperPtr(w)}, s, nullptr, 11)->characterCount());
    }
    benchmark::DoNotOptimize(characters);
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_OurCollectAndRender)->Unit(benchmark::kMillisecond);

void BM_Exiv2ReadAndPrint(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    std::size_t characters = 0;
    for (const std::string& path : f.paths) {
      auto image = Exiv2::ImageFactory::open(path);
      // open only recognises the file type; readMetadata does the parsing and fills the three
      // containers. Both are timed, whereas the documents of our side were loaded in the fixture.
      image->readMetadata();
      std::ostringstream out;
      // print gets the whole EXIF set because the readable form of some tags depends on other
      // tags.
      for (const auto& d : image->exifData()) out << d.key() << '\t' << d.print(&image->exifData()) << '\n';
      for (const auto& d : image->iptcData()) out << d.key() << '\t' << d.print() << '\n';
      for (const auto& d : image->xmpData()) out << d.key() << '\t' << d.print() << '\n';
      characters += out.str().size();
    }
    benchmark::DoNotOptimize(characters);
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_Exiv2ReadAndPrint)->Unit(benchmark::kMillisecond);

void BM_RenderOneFilesSections(benchmark::State& state) {
  Fixture& f = fixture();
  // Taken once outside the loop, so a pass is four section renderings for a single file.
  const auto w = od::ODImageExtendedWrapper::wrapperForData(f.documents.front().get(), nullptr, f.paths.front());
  for (auto _ : state)
    for (const od::ODWrapperSection s : {od::ODWrapperSection::exif, od::ODWrapperSection::exifTool,
                                         od::ODWrapperSection::iptc, od::ODWrapperSection::summary})
      benchmark::DoNotOptimize(od::metadataAttributedStringFromWrappers({od::ODWrapperPtr(w)}, s, nullptr, 11));
}
BENCHMARK(BM_RenderOneFilesSections)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must precede the QApplication, which picks its platform plugin when constructed. The final 0
  // keeps a value already set in the environment, so the caller can still choose another platform.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  od::startCore();
  // The XMP toolkit has to be initialised before XMP is written or read, and terminated only after
  // the last benchmark has finished.
  Exiv2::XmpParser::initialize();
  // QApplication has already removed the options it knows from argc and argv; the benchmark
  // library parses what is left.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Exiv2::XmpParser::terminate();
  return 0;
}
