// What a SANE backend answers, as the scanlink plug-in reads it: the device list, the
// option descriptors and their values (the settings the window and the transfer read and
// set), each page's parameters and the blocks of the read loop that assembles its rows.
// The plug-in's SANE calls are answered by this target's own sane_* functions, linked
// ahead of the library, from the input:
//   devices: a count byte (0 to 3), each device's name, vendor, model and type as texts;
//   the option count option 0 claims (a word), then a count byte (0 to 31) of
//   descriptors, each: name, title (texts), type and unit (bytes), size and capabilities
//   (words), the constraint's kind (a byte: none, range, word list, string list) and its
//   words or texts, the bytes its value is read from and the status a setting answers;
//   then, call by call, what sane_start, sane_get_parameters and sane_read answer (a
//   frame's format is one of SANE's five or one it does not have), until the input ends (then every read is the frame's end and every start
//   "no documents").
// A text is a length byte and that many bytes; a word four bytes, little-endian. Every
// outcome is fine except a crash, a leak, a read outside the answers, an allocation the
// answers cannot justify or a loop that does not end.
#include <sane/sane.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "PlugIns/scanlink/ScanlinkDevice.h"
#include "PlugIns/scanlink/ScanlinkInterface.h"

namespace {

struct SaneInput {
  const std::uint8_t* at = nullptr;
  const std::uint8_t* end = nullptr;
  bool empty() const { return at >= end; }
  std::uint8_t byte() { return at < end ? *at++ : 0; }
  SANE_Word word() {
    std::uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w |= std::uint32_t(byte()) << (8 * i);
    return SANE_Word(w);
  }
  std::string text() {
    const std::size_t n = std::min<std::size_t>(byte(), std::size_t(end - at));
    std::string s(reinterpret_cast<const char*>(at), n);
    at += n;
    return s;
  }
};

// One descriptor and the storage its pointers point into, as a backend keeps them.
struct SaneOption {
  std::string name, title;
  std::vector<SANE_Word> words;  // a range's three words or a word list (count first)
  SANE_Range range{};
  std::vector<std::string> strings;
  std::vector<SANE_String_Const> stringList;
  std::string value;
  std::uint8_t setStatus = 0;
  SANE_Option_Descriptor descriptor{};
};

struct SaneBackend {
  SaneInput in;
  std::deque<std::string> deviceTexts;
  std::vector<SANE_Device> devices;
  std::vector<const SANE_Device*> deviceList;
  SANE_Word optionCount = 0;
  std::deque<SaneOption> options;
  int handle = 0;
};

SaneBackend* gBackend = nullptr;

SANE_Status statusOf(std::uint8_t b) { return b % 4 == 0 ? SANE_STATUS_GOOD : SANE_Status(b % 12); }

void readBackend(SaneBackend& b) {
  const int deviceCount = b.in.byte() % 4;
  for (int i = 0; i < deviceCount; ++i) {
    SANE_Device d{};
    const char** fields[] = {&d.name, &d.vendor, &d.model, &d.type};
    for (const char** f : fields) *f = b.deviceTexts.emplace_back(b.in.text()).c_str();
    b.devices.push_back(d);
  }
  for (const SANE_Device& d : b.devices) b.deviceList.push_back(&d);
  b.deviceList.push_back(nullptr);
  b.optionCount = b.in.word();
  const int count = b.in.byte() % 32;
  for (int i = 0; i < count; ++i) {
    SaneOption& o = b.options.emplace_back();
    o.name = b.in.text();
    o.title = b.in.text();
    SANE_Option_Descriptor& d = o.descriptor;
    d.name = o.name.c_str();
    d.title = o.title.c_str();
    d.desc = "";
    d.type = SANE_Value_Type(b.in.byte() % 7);
    d.unit = SANE_Unit(b.in.byte() % 8);
    d.size = b.in.word();
    d.cap = b.in.word();
    d.constraint_type = SANE_Constraint_Type(b.in.byte() % 4);
    if (d.constraint_type == SANE_CONSTRAINT_RANGE) {
      o.range = {b.in.word(), b.in.word(), b.in.word()};
      d.constraint.range = &o.range;
    } else if (d.constraint_type == SANE_CONSTRAINT_WORD_LIST) {
      const int n = b.in.byte();
      o.words.push_back(n);
      for (int k = 0; k < n; ++k) o.words.push_back(b.in.word());
      d.constraint.word_list = o.words.data();
    } else if (d.constraint_type == SANE_CONSTRAINT_STRING_LIST) {
      const int n = b.in.byte() % 32;
      for (int k = 0; k < n; ++k) o.strings.push_back(b.in.text());
      for (const std::string& s : o.strings) o.stringList.push_back(s.c_str());
      o.stringList.push_back(nullptr);
      d.constraint.string_list = o.stringList.data();
    }
    o.value = b.in.text();
    o.setStatus = b.in.byte();
  }
}

}  // namespace

// The backend: SANE's calls as the plug-in makes them, answered from the input.
extern "C" {

SANE_Status sane_init(SANE_Int* version, SANE_Auth_Callback) {
  if (version) *version = SANE_VERSION_CODE(1, 0, 0);
  return SANE_STATUS_GOOD;
}

void sane_exit(void) {}

SANE_Status sane_get_devices(const SANE_Device*** list, SANE_Bool) {
  if (!gBackend) return SANE_STATUS_INVAL;
  *list = gBackend->deviceList.data();
  return SANE_STATUS_GOOD;
}

SANE_Status sane_open(SANE_String_Const, SANE_Handle* handle) {
  if (!gBackend) return SANE_STATUS_INVAL;
  *handle = &gBackend->handle;
  return SANE_STATUS_GOOD;
}

void sane_close(SANE_Handle) {}

const SANE_Option_Descriptor* sane_get_option_descriptor(SANE_Handle, SANE_Int option) {
  if (!gBackend || option < 1 || std::size_t(option) > gBackend->options.size()) return nullptr;
  return &gBackend->options[std::size_t(option) - 1].descriptor;
}

SANE_Status sane_control_option(SANE_Handle, SANE_Int option, SANE_Action action, void* value, SANE_Int* info) {
  if (!gBackend) return SANE_STATUS_INVAL;
  if (info) *info = 0;
  if (option == 0) {
    if (action != SANE_ACTION_GET_VALUE) return SANE_STATUS_INVAL;
    std::memcpy(value, &gBackend->optionCount, sizeof(SANE_Word));
    return SANE_STATUS_GOOD;
  }
  if (option < 1 || std::size_t(option) > gBackend->options.size()) return SANE_STATUS_INVAL;
  const SaneOption& o = gBackend->options[std::size_t(option) - 1];
  if (action == SANE_ACTION_GET_VALUE) {
    // A backend writes the whole value its descriptor declares.
    auto* out = static_cast<std::uint8_t*>(value);
    const std::size_t size = o.descriptor.size > 0 ? std::size_t(o.descriptor.size) : 0;
    for (std::size_t i = 0; i < size; ++i) out[i] = o.value.empty() ? 0 : std::uint8_t(o.value[i % o.value.size()]);
    return SANE_STATUS_GOOD;
  }
  return statusOf(o.setStatus);
}

SANE_Status sane_get_parameters(SANE_Handle, SANE_Parameters* p) {
  if (!gBackend || gBackend->in.empty()) return SANE_STATUS_INVAL;
  SaneInput& in = gBackend->in;
  const SANE_Status status = statusOf(in.byte());
  p->format = SANE_Frame(std::uint32_t(in.word()) % 8);
  p->last_frame = in.byte() & 1;
  p->bytes_per_line = in.word();
  p->pixels_per_line = in.word();
  p->lines = in.word();
  p->depth = in.word();
  return status;
}

SANE_Status sane_start(SANE_Handle) {
  if (!gBackend || gBackend->in.empty()) return SANE_STATUS_NO_DOCS;
  return statusOf(gBackend->in.byte());
}

SANE_Status sane_read(SANE_Handle, SANE_Byte* data, SANE_Int most, SANE_Int* length) {
  *length = 0;
  if (!gBackend || gBackend->in.empty()) return SANE_STATUS_EOF;
  SaneInput& in = gBackend->in;
  const std::uint8_t code = in.byte();
  // A code byte of 8 s + 7 answers status s (47: the frame's end); any other, good.
  const SANE_Status status = code % 8 == 7 ? SANE_Status((code >> 3) % 12) : SANE_STATUS_GOOD;
  const std::size_t wanted = std::size_t(in.byte()) | std::size_t(in.byte()) << 8;
  const std::size_t n = std::min({wanted, std::size_t(std::max(most, 0)), std::size_t(in.end - in.at)});
  std::memcpy(data, in.at, n);
  in.at += n;
  *length = SANE_Int(n);
  return status;
}

void sane_cancel(SANE_Handle) {}

SANE_Status sane_set_io_mode(SANE_Handle, SANE_Bool) { return SANE_STATUS_UNSUPPORTED; }

SANE_Status sane_get_select_fd(SANE_Handle, SANE_Int*) { return SANE_STATUS_UNSUPPORTED; }

SANE_String_Const sane_strstatus(SANE_Status) { return "status"; }

}  // extern "C"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The read that ends a whole page waits for a backend's reader thread to be gone; this
  // backend has none, and the wait would make each input cost 50 ms.
  od::scanlink::setScanlinkPageSettleTime(std::chrono::milliseconds(0));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace od::scanlink;
  auto backend = std::make_unique<SaneBackend>();
  backend->in = {data, data + size};
  readBackend(*backend);
  gBackend = backend.get();
  ScanlinkHost host;
  host.post = [](const std::string&, Info) {};
  host.readString = [](const std::string&) { return std::string(); };
  host.writeString = [](const std::string&, const std::string*) {};
  host.log = [](const std::string&) {};
  host.alert = [](const std::string&) {};
  {
    ScanlinkInterface scanner(host);
    if (scanner.openDataSourceManager()) {
      const std::vector<ScanlinkIdentity> sources = scanner.listSources();
      scanner.selectDataSource(sources.empty() ? std::string("net:fuzz") : sources.front().deviceName());
      if (scanner.openDataSource() && scanner.device()) {
        ScanlinkDevice& device = *scanner.device();
        // The options the settings window and the transfer read and set.
        std::vector<std::string> names = {"resolution", "y-resolution", "source", "mode", "tl-x", "br-y", "depth"};
        for (const SaneOption& o : backend->options) names.push_back(o.name);
        for (const std::string& name : names) {
          device.isActive(name);
          device.stringValue(name);
          device.stringChoices(name);
          device.numberValue(name);
          device.numberRange(name);
          device.numberChoices(name);
          device.setString(name, "Flatbed");
          device.setNumber(name, 300);
          device.setBool(name, true);
        }
        device.feedsDocuments();
        if (scanner.startTransfer()) {
          for (int page = 0; page < 3 && scanner.beginPageTransfer(); ++page) {
            std::uint16_t result = kRCSuccess;
            while (result == kRCSuccess) result = scanner.receiveNextDataBlock();
            const auto end = result == kRCXferDone ? ScanlinkInterface::PageEnd::whole : ScanlinkInterface::PageEnd::failed;
            if (scanner.endPageTransfer(end) == 0) break;
          }
          scanner.endTransfer();
        }
      }
      scanner.closeDataSource();
      scanner.closeDataSourceManager();
    }
  }
  gBackend = nullptr;
  return 0;
}
