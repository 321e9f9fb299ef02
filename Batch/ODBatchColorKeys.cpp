/*
 * Converts batch colours between stored bytes, RGBColor, colour objects and text. The byte order
 * is known to just two functions, batchColorData for writing and batchRGBColor for reading; the
 * others go through them.
 */
#include "Batch/ODBatchColorKeys.h"

#include <cstdio>

namespace od {

PropertyValue batchColorData(RGBColor colour) {
  const UInt16 parts[3] = {colour.red, colour.green, colour.blue};
  PropertyValue::Data bytes(6);
  // Low byte first, whatever the machine's own order: 0x1234 is stored as 34 12.
  for (int i = 0; i < 3; ++i) {
    bytes[2 * i] = std::uint8_t(parts[i] & 0xFF);
    bytes[2 * i + 1] = std::uint8_t(parts[i] >> 8);
  }
  return PropertyValue(std::move(bytes));
}

PropertyValue batchColorData(const ODColor& colour) { return batchColorData(RGBColorOf(colour)); }

RGBColor batchRGBColor(const PropertyValue* value) {
  const PropertyValue::Data* bytes = value ? value->asData() : nullptr;
  // Longer data passes, and its bytes after the sixth are ignored.
  if (!bytes || bytes->size() < 6) return kBatchBlack;
  auto part = [&](int i) { return UInt16((*bytes)[2 * i] | ((*bytes)[2 * i + 1] << 8)); };
  return RGBColor{part(0), part(1), part(2)};
}

RGBColor batchColorEntry(const ODOrderedDictionary& properties, const char* key) {
  return batchRGBColor(properties.objectForKey(key));
}

ODColorRef batchColorObject(const PropertyValue& value) { return colorFromRGBColor(batchRGBColor(&value)); }

std::string batchColorHex(RGBColor colour) {
  // Exactly "#", six digits and the closing zero; the shift keeps each part within two digits, so
  // 0x80FF shows as 80.
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", colour.red >> 8, colour.green >> 8, colour.blue >> 8);
  return buffer;
}

ODColorRef batchColorForKeyPath(const ODBatchController& controller, const std::string& keyPath) {
  return batchColorObject(controller.valueForKeyPath(keyPath));
}

void setBatchColorForKeyPath(ODBatchController& controller, const ODColor& colour, const std::string& keyPath) {
  controller.setValueForKeyPath(batchColorData(colour), keyPath);
}

void appendColoredText(ODBatchDescription& description, const std::string& text, RGBColor colour) {
  if (text.empty()) return;
  auto attributes = std::make_shared<ODTextAttributes>();
  // Dividing by a floating-point 65535.0 matters: integer division would turn every component
  // below full to 0.
  attributes->foregroundColor = ODRGBAColor{colour.red / 65535.0, colour.green / 65535.0, colour.blue / 65535.0, 1};
  description.appendString(text, attributes);
}

void appendColorSwatch(ODBatchDescription& description, RGBColor colour) {
  appendColoredText(description, kSwatchSymbol, colour);
}

void appendPlainText(ODBatchDescription& description, const std::string& text) {
  if (!text.empty()) description.appendString(text, nullptr);
}

}  // namespace od
