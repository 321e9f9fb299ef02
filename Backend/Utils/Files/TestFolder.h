// A temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Platform/CarbonCore/Files.h"

namespace od::test {

struct TestFolder {
  std::string path;
  TestFolder() {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/od-files-test-XXXXXX";
    if (mkdtemp(tmpl.data())) path = tmpl;
  }
  ~TestFolder() {
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
  }
  std::string at(const std::string& rel) const { return path + "/" + rel; }
  FSRef ref(const std::string& rel = "") const {
    FSRef r{};
    FSRefFromPOSIXPath(rel.empty() ? path : at(rel), &r);
    return r;
  }
  void write(const std::string& rel, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(at(rel)).parent_path());
    std::ofstream(at(rel), std::ios::binary) << bytes;
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(at(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool exists(const std::string& rel) const {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(at(rel), ec));
  }
};

}  // namespace od::test
