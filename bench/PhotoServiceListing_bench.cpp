// A 2,000-photo locr album answer (XML) read into the answer tree and made into browser
// photo items (names, addresses, dimensions), beside libxml2's bare xmlReadMemory and a
// walk over every element and text node of the same bytes. Goal: within 1.5 times the
// bare parse and walk.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>

#include "Shared/PhotoServices/Locr/ODLocrItems.h"
#include "Shared/PhotoServices/Locr/ODLocrService.h"

namespace {

constexpr int kPhotos = 2000;

// Built on the first call and kept for the process. Both benchmarks call it before their timed
// loops, so they parse the same bytes and building the text is not measured.
const std::string& answer() {
  static const std::string xml = [] {
    std::string s = "<?xml version=\"1.0\"?><locr status=\"ok\"><photo_list><photos>";
    for (int i = 0; i < kPhotos; ++i) {
      // Ids run from 100000 to 101999, always six digits, so entries differ in length only by the
      // caption's number.
      const std::string id = std::to_string(100000 + i);
      s += "<photo width=\"4000\" height=\"3000\"><photo_id>" + id + "</photo_id><caption>IMG_" + std::to_string(i) +
           ".JPG</caption><original_url>https://photos.example.org/" + id +
           "/original</original_url><large_url>https://photos.example.org/" + id +
           "/large</large_url><medium_url>https://photos.example.org/" + id + "/medium</medium_url></photo>";
    }
    return s + "</photos></photo_list></locr>";
  }();
  return xml;
}

void BM_LocrAlbumAnswerToItems(benchmark::State& state) {
  const std::string& xml = answer();
  auto album = od::ODLocrAlbum::albumWithEntry(
      [] {
        auto d = od::ODOrderedDictionary::dictionary();
        d->setObject(od::PropertyValue(std::string("42")), "id");
        d->setObject(od::PropertyValue(std::string("Trip")), "name");
        return d;
      }(),
      nullptr);
  for (auto _ : state) {
    // Kept in a named variable because the entry loop works from a raw pointer into its tree. It
    // is destroyed at the end of each pass, inside the timing.
    const od::ODLocrAnswer parsed = od::parseLocrAnswer(xml);
    std::size_t made = 0;
    for (const auto& entry : od::answerEntryObjects(od::answerValueAtPath(parsed.tree.get(), "photo_list.photos.photo"))) {
      auto photo = od::ODLocrPhotoItem::photoWithEntry(entry, album);
      benchmark::DoNotOptimize(photo->dimensions());
      benchmark::DoNotOptimize(photo->fileName());
      ++made;
    }
    // A parse that drops photos is reported as an error, not as a fast run.
    if (made != std::size_t(kPhotos)) state.SkipWithError("not every photo was read");
  }
  state.SetItemsProcessed(state.iterations() * kPhotos);
}
BENCHMARK(BM_LocrAlbumAnswerToItems)->Unit(benchmark::kMillisecond);

// Recursion goes down through children only and siblings are looped over, so stack depth follows
// the nesting, not the 2,000 photos. The sum only forces the reads: <photo_id>100000</photo_id>
// gives 49 for '1' plus 1 for the element, 50. A null node gives 0.
std::size_t walk(xmlNodePtr node) {
  std::size_t n = 0;
  for (xmlNodePtr c = node; c; c = c->next) {
    if (c->type == XML_ELEMENT_NODE) {
      // Attribute names are read here, their values are not.
      for (xmlAttrPtr a = c->properties; a; a = a->next) n += a->name[0];
      n += walk(c->children) + 1;
    } else if (c->type == XML_TEXT_NODE && c->content) {
      n += c->content[0];
    }
  }
  return n;
}

void BM_BareLibxml2ParseAndWalk(benchmark::State& state) {
  const std::string& xml = answer();
  for (auto _ : state) {
    xmlDocPtr doc = xmlReadMemory(xml.data(), int(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
    benchmark::DoNotOptimize(walk(xmlDocGetRootElement(doc)));
    // Freed inside the loop, so the bare figure includes tearing the tree down.
    xmlFreeDoc(doc);
  }
  state.SetItemsProcessed(state.iterations() * kPhotos);
}
BENCHMARK(BM_BareLibxml2ParseAndWalk)->Unit(benchmark::kMillisecond);

}  // namespace
