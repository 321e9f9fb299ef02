// Writes a plug-in bundle's resource map: one PiPL resource per group of four
// arguments (kind, name, category, entry; "-" leaves a property out).
//   make_resource_map OUT KIND NAME CATEGORY ENTRY [KIND NAME CATEGORY ENTRY ...]
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Backend/Utils/Files/ResourceForkMap.h"

namespace {

// Encodes each argument group as a big-endian list of tagged properties, wraps it with a count,
// and hands all the finished resources to one fork build at the end. Numbers and four-character
// tags go through the same 32-bit writer, so the bytes of a tag come out in reading order.
void put32(std::vector<od::UInt8>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(od::UInt8(v >> shift));
}
// Reads exactly four bytes, so the caller must pass at least that many.
std::uint32_t code(const char* text) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | od::UInt8(text[i]);
  return v;
}
// The stored size excludes the zero padding: five data bytes record 5 and take up eight. Padding
// counts from the start of the buffer, which must therefore begin empty or aligned.
void property(std::vector<od::UInt8>& out, const char* key, const std::vector<od::UInt8>& data) {
  put32(out, code("8BIM"));
  put32(out, code(key));
  put32(out, 0);
  put32(out, std::uint32_t(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  while (out.size() % 4) out.push_back(0);
}
// A length byte goes before the characters: "Blur" gives 4, B, l, u, r.
std::vector<od::UInt8> text(const std::string& s) {
  std::vector<od::UInt8> data{od::UInt8(s.size())};
  data.insert(data.end(), s.begin(), s.end());
  return data;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || (argc - 2) % 4 != 0) {
    std::fprintf(stderr, "usage: make_resource_map OUT KIND NAME CATEGORY ENTRY ...\n");
    return 2;
  }
  std::vector<od::ResourceToWrite> resources;
  for (int i = 2; i + 3 < argc; i += 4) {
    std::vector<od::UInt8> properties;
    int count = 0;
    // A kind of any other length is left out, just like "-".
    if (std::strcmp(argv[i], "-") != 0 && std::strlen(argv[i]) == 4) {
      std::vector<od::UInt8> kind;
      put32(kind, code(argv[i]));
      property(properties, "kind", kind), ++count;
    }
    if (std::strcmp(argv[i + 1], "-") != 0) property(properties, "name", text(argv[i + 1])), ++count;
    if (std::strcmp(argv[i + 2], "-") != 0) property(properties, "catg", text(argv[i + 2])), ++count;
    if (std::strcmp(argv[i + 3], "-") != 0) property(properties, "mi64", text(argv[i + 3])), ++count;
    std::vector<od::UInt8> pipl;
    put32(pipl, 0);
    put32(pipl, std::uint32_t(count));
    pipl.insert(pipl.end(), properties.begin(), properties.end());
    // IDs count up from 16000 by group: i = 6 gives 16001.
    resources.push_back({code("PiPL"), od::SInt16(16000 + (i - 2) / 4), "", pipl});
  }
  const std::vector<od::UInt8> fork = od::buildResourceFork(resources);
  std::ofstream out(argv[1], std::ios::binary);
  if (fork.empty() || !out.write(reinterpret_cast<const char*>(fork.data()), std::streamsize(fork.size()))) return 1;
  return 0;
}
