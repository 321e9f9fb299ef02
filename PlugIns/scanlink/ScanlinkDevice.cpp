/*
 * Reaches a device's options by name and keeps SANE running while the process has sessions open.
 * Each accessor looks its option up afresh through option(), so no index or descriptor is held
 * across a set, after which a backend may change its descriptors. An option the device lacks gives
 * an empty result or false.
 */
#include "PlugIns/scanlink/ScanlinkDevice.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace od::scanlink {

namespace {
// A device's answers are outside input: the options looked through and the value sizes
// read are bounded (a backend's options number a few dozen, its longest values are
// gamma tables of some thousand words).
constexpr SANE_Int kMostOptions = 4096;
constexpr SANE_Int kMostStringBytes = SANE_Int(64) << 10;
// Bounds the buffer numberValue allocates from a size the backend states: 1 MB, or 262,144
// four-byte words.
constexpr SANE_Int kMostValueBytes = SANE_Int(1) << 20;
}  // namespace

// The host's count after the change decides: above 1, SANE is already running and this session
// only joins it. Without a host function each call runs sane_init.
bool beginSaneSession(const std::function<int(int change)>& sessions) {
  if (sessions && sessions(+1) > 1) return true;
  SANE_Int version = 0;
  if (sane_init(&version, nullptr) == SANE_STATUS_GOOD) return true;
  // Takes the failed session back out of the count; left in, it would make the next caller skip
  // sane_init.
  if (sessions) sessions(-1);
  return false;
}

// Devices must be closed first, since sane_exit ends the use of every handle.
void endSaneSession(const std::function<int(int change)>& sessions) {
  if (!sessions || sessions(-1) == 0) sane_exit();
}

std::optional<std::pair<SANE_Int, const SANE_Option_Descriptor*>> ScanlinkDevice::option(
    const std::string& name) const {
  if (!handle) return std::nullopt;
  SANE_Int count = 0;
  // Option 0 holds the number of options, itself included: a count of 10 means indices 1 to 9 are
  // looked through.
  if (sane_control_option(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) return std::nullopt;
  for (SANE_Int i = 1; i < std::min(count, kMostOptions); ++i) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(handle, i);
    if (d && d->name && name == d->name) return std::make_pair(i, d);
  }
  return std::nullopt;
}

// A device can have an option and still report it inactive, for instance while another setting
// rules it out.
bool ScanlinkDevice::isActive(const std::string& name) const {
  auto o = option(name);
  return o && SANE_OPTION_IS_ACTIVE(o->second->cap);
}

std::optional<std::string> ScanlinkDevice::stringValue(const std::string& name) const {
  auto o = option(name);
  if (!o || o->second->type != SANE_TYPE_STRING || o->second->size <= 0 || o->second->size > kMostStringBytes ||
      !SANE_OPTION_IS_ACTIVE(o->second->cap))
    return std::nullopt;
  // The extra zero byte ends a value the backend left unterminated: a size of 5 gives 6 bytes, and
  // at most 5 are read as text.
  std::vector<char> value(std::size_t(o->second->size) + 1, '\0');
  if (sane_control_option(handle, o->first, SANE_ACTION_GET_VALUE, value.data(), nullptr) != SANE_STATUS_GOOD)
    return std::nullopt;
  return std::string(value.data(), strnlen(value.data(), value.size() - 1));
}

std::vector<std::string> ScanlinkDevice::stringChoices(const std::string& name) const {
  std::vector<std::string> out;
  auto o = option(name);
  if (!o || o->second->type != SANE_TYPE_STRING || o->second->constraint_type != SANE_CONSTRAINT_STRING_LIST)
    return out;
  // The backend's own list, ended by a null entry; bounded all the same.
  for (const SANE_String_Const* s = o->second->constraint.string_list; s && *s && out.size() < 256; ++s)
    out.emplace_back(*s);
  return out;
}

bool ScanlinkDevice::setString(const std::string& name, const std::string& value) {
  auto o = option(name);
  // The option's size counts the terminating zero, so a size of 8 takes at most 7 characters;
  // longer values are refused, not cut.
  if (!o || o->second->type != SANE_TYPE_STRING || !SANE_OPTION_IS_ACTIVE(o->second->cap) ||
      !SANE_OPTION_IS_SETTABLE(o->second->cap) || o->second->size <= 0 || o->second->size > kMostStringBytes ||
      value.size() >= std::size_t(o->second->size))
    return false;
  // Full option size rather than the text's length, because the backend may write back the value
  // it settled on.
  std::vector<char> buffer(std::size_t(o->second->size), '\0');
  std::memcpy(buffer.data(), value.data(), value.size());
  return sane_control_option(handle, o->first, SANE_ACTION_SET_VALUE, buffer.data(), nullptr) == SANE_STATUS_GOOD;
}

std::optional<double> ScanlinkDevice::numberValue(const std::string& name) const {
  auto o = option(name);
  if (!o || !SANE_OPTION_IS_ACTIVE(o->second->cap) || o->second->size < SANE_Int(sizeof(SANE_Word)) ||
      o->second->size > kMostValueBytes)
    return std::nullopt;
  const SANE_Value_Type type = o->second->type;
  if (type != SANE_TYPE_INT && type != SANE_TYPE_FIXED && type != SANE_TYPE_BOOL) return std::nullopt;
  // An array option answers all its words: read them all, take the first.
  std::vector<SANE_Word> words(std::size_t(o->second->size) / sizeof(SANE_Word) + 1, 0);
  if (sane_control_option(handle, o->first, SANE_ACTION_GET_VALUE, words.data(), nullptr) != SANE_STATUS_GOOD)
    return std::nullopt;
  // Fixed-point words carry 16 fraction bits: 98304 becomes 1.5, while an integer 300 stays 300.
  return type == SANE_TYPE_FIXED ? SANE_UNFIX(words[0]) : double(words[0]);
}

std::optional<std::pair<double, double>> ScanlinkDevice::numberRange(const std::string& name) const {
  auto o = option(name);
  if (!o || o->second->constraint_type != SANE_CONSTRAINT_RANGE || !o->second->constraint.range) return std::nullopt;
  const SANE_Range* r = o->second->constraint.range;
  if (o->second->type == SANE_TYPE_FIXED) return std::make_pair(SANE_UNFIX(r->min), SANE_UNFIX(r->max));
  return std::make_pair(double(r->min), double(r->max));
}

std::vector<double> ScanlinkDevice::numberChoices(const std::string& name) const {
  std::vector<double> out;
  auto o = option(name);
  if (!o || o->second->constraint_type != SANE_CONSTRAINT_WORD_LIST || !o->second->constraint.word_list) return out;
  const SANE_Word* list = o->second->constraint.word_list;
  // The list's first word is its length: {3, 75, 150, 300} yields 75, 150 and 300. A negative
  // length yields nothing.
  const SANE_Int count = std::clamp<SANE_Int>(list[0], 0, 256);
  for (SANE_Int i = 1; i <= count; ++i)
    out.push_back(o->second->type == SANE_TYPE_FIXED ? SANE_UNFIX(list[i]) : double(list[i]));
  return out;
}

// True means the device accepted the value, perhaps rounded to one it supports; read it back for
// the actual setting. NaN and infinity are refused because they have no integer form.
bool ScanlinkDevice::setNumber(const std::string& name, double value) {
  auto o = option(name);
  if (!o || !SANE_OPTION_IS_ACTIVE(o->second->cap) || !SANE_OPTION_IS_SETTABLE(o->second->cap) || !std::isfinite(value))
    return false;
  SANE_Word word = 0;
  if (o->second->type == SANE_TYPE_FIXED)
    word = SANE_FIX(value);
  else if (o->second->type == SANE_TYPE_INT || o->second->type == SANE_TYPE_BOOL)
    word = SANE_Word(std::lround(value));
  else
    return false;
  return sane_control_option(handle, o->first, SANE_ACTION_SET_VALUE, &word, nullptr) == SANE_STATUS_GOOD;
}

bool ScanlinkDevice::setBool(const std::string& name, bool value) { return setNumber(name, value ? 1 : 0); }

// Pairs apply from left to right, so one may activate an option that a later one sets. Unknown
// names and refused values are skipped.
void applyOptionOverrides(ScanlinkDevice& device) {
  const char* text = std::getenv("OD_SANE_OPTIONS");
  if (!text) return;
  std::istringstream in(text);
  std::string pair;
  while (in >> pair) {
    // Splits at the first equals sign, so "a=b=c" sets a to "b=c".
    const std::size_t eq = pair.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = pair.substr(0, eq), value = pair.substr(eq + 1);
    const auto found = device.option(name);
    if (!found || !found->second) continue;
    switch (found->second->type) {
      case SANE_TYPE_BOOL: device.setBool(name, value == "yes" || value == "true" || value == "1"); break;
      case SANE_TYPE_INT:
      case SANE_TYPE_FIXED: device.setNumber(name, std::strtod(value.c_str(), nullptr)); break;
      case SANE_TYPE_STRING: device.setString(name, value); break;
      default: break;
    }
  }
}

// Judges the source selected now, not the choices offered: "ADF Duplex" matches in lower case.
// Without a readable source the device counts as having no feeder.
bool ScanlinkDevice::feedsDocuments() const {
  auto source = stringValue("source");
  if (!source) return false;
  std::string lower(*source);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return lower.find("feeder") != std::string::npos || lower.find("adf") != std::string::npos ||
         lower.find("duplex") != std::string::npos;
}

}  // namespace od::scanlink
