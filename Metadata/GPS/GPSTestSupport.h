// Test helpers of the GPS modules: the core started with a host that records its alerts
// and opened addresses, and NMEA sentences with their checksums.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "Backend/Utils/HostServices.h"
#include "tests/CoreContextSupport.h"

namespace od::test {

/// The core as installed, with a host that keeps the alerts' messages and the addresses
/// opened; the alerts answer `answer`.
struct RecordingHost {
  std::vector<std::string> alerts;
  std::vector<std::string> urls;
  int answer = 0;
  RecordingHost() {
    startCoreAsInstalled();
    HostServices s;
    s.alert = [this](const HostAlert& a) {
      alerts.push_back(a.message);
      return answer;
    };
    s.openURL = [this](const std::string& url) { urls.push_back(url); };
    installHostServices(s);
  }
  ~RecordingHost() { resetHostServices(); }
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;
};

/// "$" body "*" checksum CR LF.
inline std::string nmeaSentence(const std::string& body) {
  unsigned char sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

}  // namespace od::test
