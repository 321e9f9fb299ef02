// The search colour, the replacement colour and the tolerance of the image window's find
// and replace, shown beside the window. Palette images pick both from their colour table
// (each index shown as "Index: n"); deeper images through the colour panel. The last
// choices are kept in the parameter record and proposed again; images of 32 or 64 bits
// with an alpha channel may replace with transparency instead.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <memory>
#include <string>

#include "Controllers/Dialogs/ODSwapColorDialog.h"

namespace od {

class ODImageDocumentDataBridge;

class ODEditFindAndReplaceColorsDialog final : public ODTwoColourWellsDialog {
 public:
  explicit ODEditFindAndReplaceColorsDialog(ODImageDocumentDataBridge& data);
  static std::unique_ptr<ODEditFindAndReplaceColorsDialog> editFindAndReplaceColorsDialog(
      ODImageDocumentDataBridge& data) {
    return std::make_unique<ODEditFindAndReplaceColorsDialog>(data);
  }
  RGBColor searchColor() const { return colours_[0]; }
  RGBColor replaceColor() const { return colours_[1]; }
  std::int64_t searchColorIndex() const { return indexes_[0]; }
  std::int64_t replaceColorIndex() const { return indexes_[1]; }
  std::string searchColorIndexString() const;
  std::string replaceColorIndexString() const;
  bool replaceWithTransparencyAvailable() const { return transparencyAvailable_; }
  bool replaceWithTransparency() const;
  void setReplaceWithTransparency(bool on);

  void prepareToShow() override;
  void performOk() override;

 protected:
  void addRows(ODDialogLayout& layout, QDialog* window) override;
  bool panelOpensOnCurrentWell() const override;
  void coloursDidChange() override;

 private:
  bool transparencyAvailable_;
  QPointer<QLabel> searchIndexLabel_, replaceIndexLabel_;
  QPointer<QCheckBox> transparency_;
};

}  // namespace od
