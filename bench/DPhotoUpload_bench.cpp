// A 50 MB DPhoto upload to a loopback sink: the service's own path (the multipart body
// assembled in a temporary file in 64 KiB chunks and streamed from it) beside libcurl's
// own multipart (curl_mime streaming the same file) in the same process.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Shared/PhotoServices/ODDPhotoService.h"

namespace {

// Answers every request once its whole body has been read and thrown away.
class Sink {
 public:
  // The zeroed address leaves the port at 0, so the kernel picks a free one and getsockname reads
  // it back for port(). The socket is already listening when the constructor returns, so a client
  // may connect before the thread reaches accept.
  Sink() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 8);
    socklen_t n = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    // The detached thread keeps using this object, so a Sink must never be destroyed while it
    // runs; sink() sees to that.
    std::thread([this] { serve(); }).detach();
  }
  int port() const { return port_; }

 private:
  // Serves one connection at a time and one request on each: it reads up to the blank line, drains
  // the body by its declared length, replies and closes.
  void serve() {
    for (;;) {
      const int c = accept(listener_, nullptr, nullptr);
      if (c < 0) return;
      std::string head;
      char buffer[65536];
      long long length = -1, body = 0;
      // A length of -1 means the headers are not complete yet. If the peer closes before that, it
      // stays -1 and the body loop below is skipped.
      while (length < 0) {
        const ssize_t got = read(c, buffer, sizeof buffer);
        if (got <= 0) break;
        head.append(buffer, std::size_t(got));
        // Searches everything gathered so far, because the blank line may be split between two
        // reads.
        const std::size_t end = head.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        // Header names are case-insensitive, so the search runs on a lowered copy.
        std::string lower = head.substr(0, end);
        for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        const std::size_t at = lower.find("content-length:");
        // 15 is the length of "content-length:", and atoll skips the space after it. A request
        // without that header counts as having no body.
        length = at == std::string::npos ? 0 : std::atoll(lower.c_str() + at + 15);
        // The last read may already hold the start of the body: with 300 bytes gathered and the
        // blank line found at 200, 300 - 200 - 4 = 96 of them are body.
        body = (long long)(head.size() - end - 4);
      }
      while (body < length) {
        const ssize_t got = read(c, buffer, sizeof buffer);
        if (got <= 0) break;
        body += got;
      }
      const std::string answer = R"({"status":"ok","result":{"file_id":1}})";
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                "Content-Length: " + std::to_string(answer.size()) + "\r\n\r\n" + answer;
      (void)!write(c, reply.data(), reply.size());
      close(c);
    }
  }
  int listener_ = -1;
  int port_ = 0;
};

Sink& sink() {
  // Allocated and never deleted, so the serving thread's pointer stays valid until the process
  // ends.
  static Sink* s = new Sink();
  return *s;
}

const std::string& sourceFile() {
  static const std::string path = [] {
    const std::string p = std::filesystem::temp_directory_path() / "od-bench-dphoto-50mb.jpg";
    std::ofstream out(p, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = char(i * 131);
    // 50 blocks of 1 MiB make 52,428,800 bytes. The stream is closed when the lambda returns, so
    // the file is complete before anyone gets its path.
    for (int i = 0; i < 50; ++i) out.write(block.data(), std::streamsize(block.size()));
    return p;
  }();
  return path;
}

void BM_ServiceUpload(benchmark::State& state) {
  od::ODDPhotoService service;
  auto record = std::make_shared<od::ODDPhotoOAuth>();
  record->clientID = "k";
  record->clientSecret = "s";
  record->authToken = "t";
  record->userId = "1";
  service.setAuthorizer(record);
  service.setAPIBaseURL("http://127.0.0.1:" + std::to_string(sink().port()));
  for (auto _ : state) {
    // The callback may run on another thread. It writes the plain bool first and the atomic last,
    // so once the loop below sees done, failed can be read without a race. Waiting also keeps both
    // locals alive while the callback refers to them.
    std::atomic<bool> done{false};
    bool failed = false;
    auto ticket = service.addPhotoAtPath(sourceFile(), "image/jpeg", "1", {{"title", "big.jpg"}},
                                         [&](od::ODDPhotoTicket&, const od::URLQueryResults*, const auto& e) {
                                           failed = bool(e);
                                           done = true;
                                         },
                                         {});
    while (ticket && !done) std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (!ticket || failed) state.SkipWithError("the upload failed");
  }
  // Counts the file alone, not the multipart text around it, as the curl benchmark does too.
  state.SetBytesProcessed(state.iterations() * std::int64_t(std::filesystem::file_size(sourceFile())));
}
BENCHMARK(BM_ServiceUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

// Returning the full count tells libcurl the data was consumed; a smaller number would abort the
// transfer. Without a write function the reply would go to standard output.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

void BM_CurlMimeUpload(benchmark::State& state) {
  const std::string url = "http://127.0.0.1:" + std::to_string(sink().port()) + "/file/upload";
  for (auto _ : state) {
    CURL* easy = curl_easy_init();
    curl_mime* mime = curl_mime_init(easy);
    for (const char* name : {"album_id", "app_key", "auth_token", "checksum", "format", "user_id", "watermark_id"}) {
      curl_mimepart* part = curl_mime_addpart(mime);
      curl_mime_name(part, name);
      curl_mime_data(part, "0123456789abcdef", CURL_ZERO_TERMINATED);
    }
    curl_mimepart* file = curl_mime_addpart(mime);
    curl_mime_name(file, "file");
    curl_mime_filedata(file, sourceFile().c_str());
    // curl_mime_filedata has already set the part's file name from the path, so this call must
    // come after it to replace that name.
    curl_mime_filename(file, "big.jpg");
    curl_mime_type(file, "image/jpeg");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
    // An empty value removes the header. With it, libcurl could hold back a large body while
    // waiting for a 100 Continue, which the sink never sends.
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("curl failed");
    // libcurl keeps pointers to the header list and the mime tree, so they are freed only after
    // the transfer has finished.
    curl_slist_free_all(headers);
    curl_mime_free(mime);
    curl_easy_cleanup(easy);
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(std::filesystem::file_size(sourceFile())));
}
// Wall time, because an upload spends much of its time waiting on the socket, which CPU time would
// not show.
BENCHMARK(BM_CurlMimeUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
