#include "Controllers/ImageWindow/ODImageWindowSizeCommands.h"

#include <QAction>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <cmath>

#include "Backend/Shared/ImageRecord/ODText.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/Dialogs/ODSizeDialogs.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"

namespace od {
namespace {

std::shared_ptr<ODImageDocumentDataBridge> dataOf(ODImageDocumentWindowController& window) {
  return window.state().imageDocumentData();
}

RGBColor coreColor(const ArchivedColor& c) {
  const auto component = [](double v) {
    return UInt16(std::lround(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0) * 65535.0));
  };
  return RGBColor{component(c.red), component(c.green), component(c.blue)};
}

std::shared_ptr<ArchivedColor> archivedColor(RGBColor c) {
  return ArchivedColor::colorWithCalibratedRed(c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0, 1.0);
}

// The text objects follow the old image to its place in the new canvas.
void moveTexts(ODImageDocumentWindowController& window, double dx, double dy) {
  if (dx == 0 && dy == 0)
    return;
  for (const std::shared_ptr<ODText>& text : window.state().textArray()) {
    if (!text)
      continue;
    CGRect r = text->rect();
    r.origin.x += dx;
    r.origin.y += dy;
    text->setRect(r);
  }
}

// The image window's own controls (not its child dialogs) take input or not.
void setHostInputEnabled(QMainWindow* host, bool enabled) {
  if (QWidget* content = host->centralWidget())
    content->setEnabled(enabled);
  if (QMenuBar* bar = host->menuBar())
    bar->setEnabled(enabled);
}

// Keeps a modeless margins dialog for its window and acts on its end.
class MarginsDelegate final : public QObject, public ODWindowControllerDelegate {
 public:
  MarginsDelegate(ODImageDocumentWindowController& window, std::unique_ptr<ODBordertrimizeDialog> dialog)
      : QObject(window.window()), window_(&window), dialog_(std::move(dialog)) {}
  ODBordertrimizeDialog* dialog() const { return dialog_.get(); }
  void windowControllerDidFinish(ODWindowController*) override {
    if (auto data = dataOf(*window_)) {
      const ODBordertrimizeState& s = dialog_->state();
      const RGBColor colour = coreColor(*s.currentBackgroundColor());
      data->setImageBackgroundColor(colour);
      data->changeMarginsForTop(s.topMarginSizeInPixel(), s.bottomMarginSizeInPixel(), s.leftMarginSizeInPixel(),
                                s.rightMarginSizeInPixel());
      data->setImageBackgroundColor(colour);
      moveTexts(*window_, double(s.leftMarginSizeInPixel()), double(s.topMarginSizeInPixel()));
    }
    finish();
  }
  void windowControllerDidCancel(ODWindowController*) override { finish(); }

 private:
  void finish() {
    if (QMainWindow* host = window_->window()) {
      setHostInputEnabled(host, true);
      dialog_->stopShowingForHostWindow(host);
    }
    if (QDialog* w = dialog_->window())
      w->hide();
    deleteLater();
  }
  ODImageDocumentWindowController* window_;
  std::unique_ptr<ODBordertrimizeDialog> dialog_;
};

}  // namespace

bool pictureSizeScale(ODImageDocumentWindowController& window, bool usingLastValues) {
  auto data = dataOf(window);
  if (!data)
    return false;
  auto dialog = ODPictureSizeScaleDialog::pictureSizeScaleDialog(data->imageWidth(), data->imageHeight(),
                                                                 data->imageXDpi(), data->imageYDpi(),
                                                                 data->bitsPerPixel(), data->pictureType(),
                                                                 usingLastValues);
  if (!dialog->runModalForHostWindow(window.window()))
    return false;
  if (!window.state().flattenTextIfAvailable())
    return true;
  const ODPictureSizeScaleState& s = dialog->state();
  data->scaleImageForWidth(s.dimensionWidthInPixel(), s.dimensionHeightInPixel(), s.origWidth(), s.origHeight(),
                           s.sizeXResInInch(), s.sizeYResInInch());
  return true;
}

bool pictureSizeScaleToPixelCount(ODImageDocumentWindowController& window) {
  auto data = dataOf(window);
  if (!data)
    return false;
  ODPictureSizeScaleToPixelCountDialog dialog(data->bitsPerPixel());
  if (!dialog.runModalForHostWindow(window.window()))
    return false;
  if (window.state().flattenTextIfAvailable())
    data->scalePixelCount();
  return true;
}

bool pictureCanvasSize(ODImageDocumentWindowController& window) {
  auto data = dataOf(window);
  if (!data)
    return false;
  ODPictureCanvasSizeDialog dialog(data->imageWidth(), data->imageHeight(), data->imageXDpi(), data->imageYDpi(),
                                   data->bitsPerPixel());
  if (!dialog.runModalForHostWindow(window.window()))
    return false;
  const ODPictureCanvasSizeState& s = dialog.state();
  data->changeCanvasSizeForWidth(s.outputWidthInPixel(), s.outputHeightInPixel(), s.position(),
                                 coreColor(*s.addedAreaColor()), s.transparentIfPossible());
  std::int64_t dx = 0, dy = 0;
  s.anchorOffset(&dx, &dy);
  moveTexts(window, double(dx), double(dy));
  return true;
}

bool pictureResolution(ODImageDocumentWindowController& window) {
  auto data = dataOf(window);
  if (!data)
    return false;
  ODPictureResolutionDialog dialog(data->imageXDpi(), data->imageYDpi());
  if (!dialog.runModalForHostWindow(window.window()))
    return false;
  data->changeResolutionForXDpi(dialog.state().xDpi(), dialog.state().yDpi(),
                                ODDialogState::boolDefault("ODResolutionChangeResample", true));
  return true;
}

bool bordertrimize(ODImageDocumentWindowController& window) {
  auto data = dataOf(window);
  QMainWindow* host = window.window();
  if (!data || !host)
    return false;
  auto* delegate = new MarginsDelegate(
      window, std::make_unique<ODBordertrimizeDialog>(data->imageWidth(), data->imageHeight(), data->imageXDpi(),
                                                      data->imageYDpi(), archivedColor(data->imageBackgroundColor())));
  delegate->dialog()->setWindowControllerDelegate(delegate);
  // The image window stays visible but takes no input while the dialog is open.
  setHostInputEnabled(host, false);
  delegate->dialog()->showForHostWindow(host);
  return true;
}

bool zoomAtProportional(ODImageDocumentWindowController& window) {
  if (!dataOf(window))
    return false;
  ODChangeSizeProportionalDialog dialog(window.state().imageScale() * 100.0);
  if (!dialog.runModalForHostWindow(window.window()))
    return false;
  window.state().setImageScale(dialog.state().displayFactor() / 100.0);
  return true;
}

bool zoomAtNonProportional(ODImageDocumentWindowController& window) {
  auto data = dataOf(window);
  if (!data)
    return false;
  ODChangeSizeNonProportionalDialog dialog(data->imageWidth(), data->imageHeight(), data->displayXFactor(),
                                           data->displayYFactor());
  if (!dialog.runModalForHostWindow(window.window()))
    return false;
  window.state().zoomAtNonProportional(dialog.state().displayFactorX(), dialog.state().displayFactorY());
  return true;
}

void addImageSizeMenus(QMenuBar* bar, std::function<ODImageDocumentWindowController*()> currentWindow) {
  if (!bar)
    return;
  const auto add = [&currentWindow](QMenu* menu, const QString& title, const char* action,
                                    std::function<void(ODImageDocumentWindowController&)> run) {
    QAction* item = menu->addAction(title);
    item->setData(QString::fromLatin1(action));
    QObject::connect(item, &QAction::triggered, item, [currentWindow, run] {
      if (ODImageDocumentWindowController* w = currentWindow())
        run(*w);
    });
    QObject::connect(menu, &QMenu::aboutToShow, item, [item, currentWindow] {
      ODImageDocumentWindowController* w = currentWindow();
      item->setEnabled(w && w->state().imageDocumentData());
    });
  };
  for (QAction* top : bar->actions())
    if (top->property("tag").toInt() == 600 && top->menu()) {
      QMenu* view = top->menu();
      view->addSeparator();
      add(view, QObject::tr("Display Size..."), "zoomAtProportional:",
          [](ODImageDocumentWindowController& w) { zoomAtProportional(w); });
      add(view, QObject::tr("Free Display Size..."), "zoomAtNonProportional:",
          [](ODImageDocumentWindowController& w) { zoomAtNonProportional(w); });
      break;
    }
  QMenu* image = bar->addMenu(QObject::tr("Image"));
  image->menuAction()->setProperty("tag", 700);
  add(image, QObject::tr("Scale..."), "pictureSizeScale:",
      [](ODImageDocumentWindowController& w) { pictureSizeScale(w, false); });
  add(image, QObject::tr("Scale with Last Values..."), "pictureSizeScaleWithLastValuesDialog:",
      [](ODImageDocumentWindowController& w) { pictureSizeScale(w, true); });
  add(image, QObject::tr("Scale to Pixel Count..."), "pictureSizeScaleToPixelCount:",
      [](ODImageDocumentWindowController& w) { pictureSizeScaleToPixelCount(w); });
  add(image, QObject::tr("Canvas Size..."), "pictureCanvasSize:",
      [](ODImageDocumentWindowController& w) { pictureCanvasSize(w); });
  add(image, QObject::tr("Resolution..."), "pictureResolution:",
      [](ODImageDocumentWindowController& w) { pictureResolution(w); });
  add(image, QObject::tr("Margins..."), "bordertrimize:", [](ODImageDocumentWindowController& w) { bordertrimize(w); });
}

}  // namespace od
