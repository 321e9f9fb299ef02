/*
 * Turns the open document's picture into a web-sized bitmap, encodes it with the chosen settings
 * and shows the decoded result while the user adjusts them. Control runs in one direction: a
 * widget signal calls setSetting, which stores the value and rebuilds either bitmap and encoding
 * or the encoding alone, and refreshControls then writes the stored values back into the widgets.
 * Two flags hold this together: renderImage_ permits rendering once the dialog is being shown, and
 * refreshing_ stops programmatic widget updates from counting as user input. prepareToShow has to
 * run before any preview can appear, because it fetches the source bitmap and takes the settings
 * snapshot that Cancel restores. The free functions at the end ask for the destination file and
 * pass it back to the core.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveForWebDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "Backend/Formats/Save/SaveDialogs.h"
#include "Backend/Utils/ODQContexts.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/Dialogs/SaveOptions/ODJPEGPreviewGeometry.h"
#include "Effects/Entries/EffectEntryPoints.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

// ---- The preview view -----------------------------------------------------------------

ODSaveForWebPreviewView::ODSaveForWebPreviewView(QWidget* parent) : ODJPEGImagePreviewView(parent) {}

// The image is set before the window is held, because heldInImage measures against
// originalImage(). A result that shrinks after a settings change therefore pulls the visible part
// back inside its new bounds.
void ODSaveForWebPreviewView::setPreviewImage(CGImageRef image) {
  setOriginalImage(image);
  setVisibleImageRect(heldInImage(visibleImageRect()));
}

// Only the origin of the argument survives; the size is recomputed from the view in backing
// pixels. A 420 by 320 view at a device ratio of 2 sees 840 by 640 pixels of a 1024 by 683 image,
// but just 300 by 200 of an image of that size. Without an image the rectangle comes back
// unchanged.
CGRect ODSaveForWebPreviewView::heldInImage(CGRect rect) const {
  CGImageRef image = originalImage();
  if (!image) return rect;
  const double w = double(CGImageGetWidth(image)), h = double(CGImageGetHeight(image));
  const double scale = devicePixelRatioF();
  rect.size.width = std::min(w, std::max(1.0, double(width()) * scale));
  rect.size.height = std::min(h, std::max(1.0, double(height()) * scale));
  return jpegPreviewClampedRect(rect, w, h);
}

// An empty rectangle is enough here, since heldInImage fills in the size and keeps the zero
// origin.
void ODSaveForWebPreviewView::setDefaultVisibleRect() { setVisibleImageRect(heldInImage(CGRectMake(0, 0, 0, 0))); }

// The window's size follows the view's, so it is worked out again after the base class has handled
// the resize; the origin moves only as far as the image's edges demand.
void ODSaveForWebPreviewView::resizeEvent(QResizeEvent* event) {
  ODJPEGImagePreviewView::resizeEvent(event);
  setVisibleImageRect(heldInImage(visibleImageRect()));
}

void ODSaveForWebPreviewView::mousePressEvent(QMouseEvent* event) {
  CGImageRef image = originalImage();
  // Image pixels are compared with backing pixels, so the view's logical size is scaled first.
  // Both sides must be smaller for the press to be ignored: a wide, low image can still be dragged
  // sideways.
  const double scale = devicePixelRatioF();
  // Nothing to move when the whole image shows.
  if (image && double(CGImageGetWidth(image)) < width() * scale && double(CGImageGetHeight(image)) < height() * scale)
    return;
  ODJPEGImagePreviewView::mousePressEvent(event);
}

// ---- The dialog -------------------------------------------------------------------------

ODSaveForWebDialog::ODSaveForWebDialog() : ODWindowController(QStringLiteral("ODSaveForWebDialog")) {
  // These ranges bound what the spin boxes accept, and buildWindow reads them, so they are set
  // before a window can exist. The stored settings have limits of their own: a JPEG quality of 5
  // fits the field but is held to 10.
  for (ODNumberFormatter* quality : {&qualityFormatter_, &pngQualityFormatter_}) {
    quality->setMinValue(1);
    quality->setMaxValue(100);
  }
  valFormatter_.setMinValue(0);
  valFormatter_.setMaxValue(32000);
}

// Each of the three members holds one reference or is null, which the release calls accept.
// Pointers obtained from originalContext() or previewImage() end here unless the caller retained
// them.
ODSaveForWebDialog::~ODSaveForWebDialog() {
  CGContextRelease(source_);
  CGContextRelease(originalContext_);
  CGImageRelease(originalImage_);
}

std::unique_ptr<ODSaveForWebDialog> ODSaveForWebDialog::saveForWebDialog() {
  return std::make_unique<ODSaveForWebDialog>();
}

// The document is held weakly, so it may be gone; the width then reads as 0.
double ODSaveForWebDialog::imageWidth() const {
  auto data = docData();
  return data ? double(data->imageWidth()) : 0;
}

double ODSaveForWebDialog::imageHeight() const {
  auto data = docData();
  return data ? double(data->imageHeight()) : 0;
}

// The single way in for user changes. The value is stored before anything is rendered, because the
// rendering reads it back from settings_ and is not handed it.
void ODSaveForWebDialog::setSetting(const char* key, std::int64_t value) {
  if (!settings_.setValue(key, value)) return;
  const std::string_view k(key);
  // Embedded metadata leaves the pixels alone, so the bitmap is kept and only the encoding and its
  // file size are made again. With no preview image there is nothing to encode again.
  if (k == "ODWWWEmbedXMPIPTC" || k == "ODWWWEmbedEXIF") {
    if (renderImage_ && originalImage_) preparePreviewImage();
  } else if (renderImage_) {
    preparePreview();
  }
  // The stored value can differ from the one asked for, for example 100 after a request for 101,
  // so the widgets are brought back into line. This also covers changes made while rendering is
  // off.
  refreshControls();
}

// Builds the bitmap that is encoded and later saved: draw at the reduced size, resample to the
// pixel limit, then sharpen. The old bitmap is dropped first, so every early return leaves
// originalContext_ null, which canConfirm and wwwInfo read as failure.
void ODSaveForWebDialog::setWWWImage() {
  CGContextRelease(originalContext_);
  originalContext_ = nullptr;
  auto data = docData();
  if (!data || !source_) return;
  // The pixel limit switches the 72 ppi reduction off. With the limit off, 300 by 200 pixels at
  // 300 ppi become 300 * 72 / 300 = 72 by 48.
  const bool scale = settings_.flag("ODWWWScaleToPixel");
  // The 72 ppi reduction first (drawn), then the pixel limit (resampled).
  const ODWebSize drawn = webImageSize(data->imageWidth(), data->imageHeight(), data->imageXDpi(), data->imageYDpi(),
                                       false, 0, settings_.flag("ODWWWReduceTo72PPI") && !scale);
  // The resolution no longer matters in this second step, so a neutral 72 is passed with the
  // reduction off. With a limit of 1024, 1500 by 1000 becomes 1024 by 683, the short side rounded
  // from 682.67; with scaling off the size passes through unchanged.
  const ODWebSize scaled =
      webImageSize(drawn.width, drawn.height, 72, 72, scale, settings_.value("ODWWWScaleToPixelVal"), false);
  // Both sizes are checked before anything is allocated or cast to an unsigned type, since a zero
  // or enormous side can come out of the arithmetic.
  if (!isMakeableWebSize(drawn) || !isMakeableWebSize(scaled)) return;
  CGContextRef made = ODQCreateARGBBitmapContext(std::size_t(drawn.width), std::size_t(drawn.height));
  if (!made) return;
  const CGRect whole = CGRectMake(0, 0, double(drawn.width), double(drawn.height));
  // Stays null when merging is off, when the document has no valid profile or when the conversion
  // yields nothing; the plain copy below then takes over.
  CGImageRef matched = nullptr;
  if (settings_.flag("ODWWWMergeColorProfile") && data->isProfileValid())
    matched = data->newCachedReadyToDrawImageMatchedWithProfile();
  if (matched) {
    // The document's profile converted into the context's RGB.
    ODQDrawImageInBands(made, matched, whole);
    CGImageRelease(matched);
  } else {
    // The source rectangle comes from the bitmap itself and the target from the drawn size, so
    // this one copy also carries out the 72 ppi reduction.
    const CGRect source =
        CGRectMake(0, 0, double(CGBitmapContextGetWidth(source_)), double(CGBitmapContextGetHeight(source_)));
    ODQCopyContextRect(source_, made, nullptr, source, whole);
  }
  if (scaled.width != drawn.width || scaled.height != drawn.height) {
    // The resampler hands back a separate context, so the drawn one is released whether or not it
    // succeeded. A null result ends the method with no web bitmap.
    CGContextRef resampled =
        saveForWebScaleContext(ODImageDocumentDataBridge::sharedContext(), made, scaled.width, scaled.height, 32, 3, false);
    CGContextRelease(made);
    made = resampled;
    if (!made) return;
  }
  // Sharpening comes last so that it works on the final pixels; resampling afterwards would soften
  // them again.
  if (settings_.flag("ODWWWSharpen") && settings_.value("ODWWWSharpenVal") != 0)
    saveForWebSharpen(ODImageDocumentDataBridge::sharedContext(), 200, int(settings_.value("ODWWWSharpenVal")), made);
  // Ownership passes to the member; the next setWWWImage or the destructor releases it.
  originalContext_ = made;
}

// Encodes the prepared bitmap and takes the decoded result and file size back through the two out
// parameters. It reads originalContext_ as it stands, so setWWWImage has to run first whenever
// pixels should change.
void ODSaveForWebDialog::preparePreviewImage() {
  // Remembered before the old image is released: the view goes to the top-left corner only when an
  // image follows none. Later changes keep the part the user is looking at, so two qualities can
  // be compared at the same spot.
  const bool first = !originalImage_;
  CGImageRelease(originalImage_);
  originalImage_ = nullptr;
  fileSize_ = 0;
  auto data = docData();
  // A stored format that is neither JPEG nor PNG is shown (and previewed) as JPEG; the
  // save refuses it.
  if (data && originalContext_)
    data->wwwCalculateFromContext(originalContext_, &originalImage_, &fileSize_);
  // A size reported without an image is discarded, so fileSize() is nonzero only alongside a
  // preview.
  if (!originalImage_) fileSize_ = 0;
  if (view_) {
    // A null image is passed on as well, so that the view does not go on showing an outdated
    // result.
    view_->setPreviewImage(originalImage_);
    if (first && originalImage_) view_->setDefaultVisibleRect();
  }
}

// The order is fixed: the encoder needs the bitmap, and the information line and the OK button
// need the outcome of both.
void ODSaveForWebDialog::preparePreview() {
  setWWWImage();
  preparePreviewImage();
  refreshControls();
}

void ODSaveForWebDialog::forceUpdateOfPreview() {
  if (originalImage_ && renderImage_) preparePreview();
}

// Re-encodes from the existing bitmap; use forceUpdateOfPreview when the document's pixels or a
// size setting matter.
void ODSaveForWebDialog::forceUpdateOfPreviewImage() {
  if (!originalImage_ || !renderImage_) return;
  preparePreviewImage();
  refreshControls();
}

// The bitmap is checked first because a missing one also means a missing image, and the size
// message is then the one to show.
std::string ODSaveForWebDialog::wwwInfo() const {
  if (!originalContext_) return "The picture is too large or too small for the web.";
  if (!originalImage_) return "The web picture cannot be encoded.";
  return webInfoLine(std::int64_t(CGImageGetWidth(originalImage_)), std::int64_t(CGImageGetHeight(originalImage_)),
                     fileSize_);
}

// The file is read completely before any setting changes, so a refused file leaves the current
// settings and preview as they were. An accepted file replaces the whole set and does not merge:
// keys it lacks read as off or as their lowest value.
bool ODSaveForWebDialog::openSettingsFile(const std::string& path, std::string* error) {
  std::optional<PropertyValue> settings = ODSaveForWebSettings::readSettingsFile(path, error);
  if (!settings) return false;
  // Rendering is held off until all the keys are in place, then one preview is made for the
  // finished set.
  renderImage_ = false;
  settings_.applySettingsDictionary(*settings);
  renderImage_ = true;
  preparePreview();
  return true;
}

bool ODSaveForWebDialog::saveSettingsFile(const std::string& path, std::string* error) const {
  return settings_.writeSettingsFile(path, error);
}

void ODSaveForWebDialog::openSettings() {
  QFileDialog panel(window(), QObject::tr("Open Settings"));
  panel.setDirectory(QString::fromStdString(ODSaveForWebSettings::settingsFolder()));
  panel.setAcceptMode(QFileDialog::AcceptOpen);
  panel.setFileMode(QFileDialog::ExistingFile);
  panel.setNameFilter(QObject::tr("Save for Web settings (*.www)"));
  // Cancelling the panel is not an error and returns without a message.
  if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
  const std::string path = panel.selectedFiles().front().toStdString();
  std::string error;
  if (!openSettingsFile(path, &error))
    QMessageBox::warning(window(), QObject::tr("Open Settings"),
                         QObject::tr("The settings file \"%1\" cannot be used. %2")
                             .arg(QString::fromStdString(std::filesystem::path(path).filename().string()),
                                  QObject::tr(error.c_str())));
}

void ODSaveForWebDialog::saveSettings() {
  QFileDialog panel(window(), QObject::tr("Save Settings"));
  panel.setDirectory(QString::fromStdString(ODSaveForWebSettings::settingsFolder()));
  panel.setAcceptMode(QFileDialog::AcceptSave);
  panel.setFileMode(QFileDialog::AnyFile);
  // Qt appends this suffix when the typed name has none.
  panel.setDefaultSuffix(QStringLiteral("www"));
  panel.setNameFilter(QObject::tr("Save for Web settings (*.www)"));
  panel.selectFile(QStringLiteral(".www"));
  if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
  std::string error;
  if (!saveSettingsFile(panel.selectedFiles().front().toStdString(), &error))
    QMessageBox::warning(window(), QObject::tr("Save Settings"), QObject::tr(error.c_str()));
}

void ODSaveForWebDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  // Taken before the user can touch a control, because every later change goes straight to the
  // stored defaults and Cancel needs the earlier state.
  settings_.takeSnapshot();
  // The dialog may be shown more than once, so the bitmap of an earlier showing is given back
  // first.
  CGContextRelease(source_);
  source_ = nullptr;
  if (auto data = docData()) {
    source_ = data->cachedImageReadyToDrawContext();
    if (!source_) {
      // The bitmap is made with the first drawing; a window not drawn yet makes it now.
      CGImageRelease(data->newReadyToDrawImage());
      source_ = data->cachedImageReadyToDrawContext();
    }
    // The document only lends its cached bitmap; the extra reference keeps it alive for the dialog
    // and is balanced by the release above or in the destructor. A null context passes through
    // harmlessly.
    CGContextRetain(source_);
  }
  // From here on setSetting renders. Before this point, setters on a new dialog only store their
  // values.
  renderImage_ = true;
  preparePreview();
}

// The check stands here as well as on the button, since okClick can be called without the button.
// On refusal the dialog stays open; on success no settings need writing, as they were stored at
// each change.
void ODSaveForWebDialog::performOk() {
  // A web picture that could not be made is not confirmed.
  if (!canConfirm()) return;
  ODWindowController::performOk();
}

// The settings go back before the base class ends the dialog, so whoever reads the defaults after
// it closes sees the old values.
void ODSaveForWebDialog::performCancel() {
  settings_.restoreSnapshot();
  ODWindowController::performCancel();
}

// Copies the stored settings into the widgets. Setting a widget emits the same signal as a user's
// edit, and refreshing_ makes the handlers ignore it; without the flag each refresh would store
// values and start further renders.
void ODSaveForWebDialog::refreshControls() {
  if (refreshing_ || !isWindowLoaded()) return;
  refreshing_ = true;
  auto showNumber = [](QSpinBox* box, std::int64_t v) {
    if (box) box->setValue(int(v));
  };
  auto showFlag = [](QCheckBox* box, bool v) {
    if (box) box->setChecked(v);
  };
  // The combo's index is the format number, 0 for JPEG and 1 for PNG. A stored 7 reads as 0, so
  // JPEG is selected.
  if (format_) format_->setCurrentIndex(int(wwwFormat()));
  // Any mode other than 0 shows as Lossy: a stored mode of 3 is not clamped, and using it directly
  // as an index would point past the two entries.
  if (pngMode_) pngMode_->setCurrentIndex(settings_.value("ODWWWPNGMode") != 0 ? 1 : 0);
  showNumber(quality_, setting("ODWWWJPEGQuality"));
  showNumber(pngQuality_, setting("ODWWWPNGQuality"));
  showNumber(scaleToPixelVal_, setting("ODWWWScaleToPixelVal"));
  showNumber(sharpenVal_, setting("ODWWWSharpenVal"));
  showFlag(progressive_, settings_.flag("ODWWWJPEGProgressive"));
  showFlag(scaleToPixel_, settings_.flag("ODWWWScaleToPixel"));
  showFlag(sharpen_, settings_.flag("ODWWWSharpen"));
  showFlag(reduce72_, settings_.flag("ODWWWReduceTo72PPI"));
  showFlag(merge_, settings_.flag("ODWWWMergeColorProfile"));
  showFlag(embedXMP_, settings_.flag("ODWWWEmbedXMPIPTC"));
  showFlag(embedEXIF_, settings_.flag("ODWWWEmbedEXIF"));
  // A value field can be used only while its own switch is on, and the text passed along tells the
  // user which switch that is.
  if (scaleToPixelVal_)
    validateWithReason(scaleToPixelVal_, settings_.flag("ODWWWScaleToPixel"), QObject::tr("Turn on Scale to Pixels first"));
  if (sharpenVal_) validateWithReason(sharpenVal_, settings_.flag("ODWWWSharpen"), QObject::tr("Turn on Sharpen first"));
  // Format 0 shows the JPEG group and format 1 the PNG group, so the two are never visible
  // together.
  if (jpegOptions_) jpegOptions_->setVisible(!hideJPEGOptions());
  if (pngOptions_) pngOptions_->setVisible(!hidePNGOptions());
  if (info_) info_->setText(QString::fromStdString(wwwInfo()));
  if (ok_) validateWithReason(ok_, canConfirm(), QObject::tr("Wait for the preview to be made"));
  refreshing_ = false;
}

// Creates and wires the widgets but leaves their values to refreshControls. The window owns them
// through Qt parenting, and the QPointer members turn null when it is destroyed, which is why
// other methods test them before use.
bool ODSaveForWebDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(QObject::tr("Save for Web"));
  auto* column = new QVBoxLayout(window);
  auto* top = new QHBoxLayout;
  column->addLayout(top);

  view_ = new ODSaveForWebPreviewView(window);
  view_->setObjectName(QStringLiteral("saveForWebView"));
  view_->setMinimumSize(420, 320);
  top->addWidget(view_, 1);

  auto* options = new QVBoxLayout;
  top->addLayout(options);
  auto* form = new QFormLayout;
  options->addLayout(form);

  // The key is kept as a bare pointer inside the connected lambda, so callers must pass a string
  // literal or other storage that outlives the box.
  auto spin = [this, window](const char* name, const QString& title, const char* key, const ODNumberFormatter& range) {
    auto* box = new QSpinBox(window);
    box->setObjectName(QString::fromLatin1(name));
    box->setAccessibleName(title);
    // Set before the signal is connected: a new box holds 0, and a range of 1 to 100 moves it to
    // 1, which would otherwise be stored as if the user had chosen it.
    box->setRange(int(range.minValue()), int(range.maxValue()));
    // While typing, the box reports only the finished number, so entering 85 does not first render
    // at quality 8.
    box->setKeyboardTracking(false);
    QObject::connect(box, &QSpinBox::valueChanged, this, [this, key](int v) {
      if (!refreshing_) setSetting(key, v);
    });
    return box;
  };
  auto check = [this, window](const QString& title, const char* key) {
    auto* box = new QCheckBox(title, window);
    QObject::connect(box, &QCheckBox::toggled, this, [this, key](bool on) {
      if (!refreshing_) setSetting(key, on);
    });
    return box;
  };

  format_ = new QComboBox(window);
  format_->setObjectName(QStringLiteral("format"));
  format_->setAccessibleName(QObject::tr("Format"));
  // Filled before connecting, because the first entry added to an empty combo box changes its
  // index from -1 to 0 and would store JPEG over the user's format.
  format_->addItems({QObject::tr("JPEG"), QObject::tr("PNG")});
  QObject::connect(format_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!refreshing_ && i >= 0) setWWWFormat(i);
  });
  form->addRow(QObject::tr("Format:"), format_);

  // Each format's fields sit in a container of their own so that refreshControls can show or hide
  // the group in one call.
  jpegOptions_ = new QWidget(window);
  auto* jpeg = new QFormLayout(jpegOptions_);
  jpeg->setContentsMargins(0, 0, 0, 0);
  quality_ = spin("qualityStepper", QObject::tr("JPEG Quality"), "ODWWWJPEGQuality", qualityFormatter_);
  jpeg->addRow(QObject::tr("Quality:"), quality_);
  progressive_ = check(QObject::tr("Progressive"), "ODWWWJPEGProgressive");
  jpeg->addRow(QString(), progressive_);
  form->addRow(jpegOptions_);

  pngOptions_ = new QWidget(window);
  auto* png = new QFormLayout(pngOptions_);
  png->setContentsMargins(0, 0, 0, 0);
  pngMode_ = new QComboBox(window);
  pngMode_->setObjectName(QStringLiteral("pngMode"));
  pngMode_->setAccessibleName(QObject::tr("PNG Mode"));
  pngMode_->addItems({QObject::tr("Lossless"), QObject::tr("Lossy")});
  // The handler stores 0 or 1; an index of -1 means no selection and is skipped.
  QObject::connect(pngMode_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!refreshing_ && i >= 0) setWWWPNGMode(i);
  });
  png->addRow(QObject::tr("Mode:"), pngMode_);
  pngQuality_ = spin("pngQualityStepper", QObject::tr("PNG Quality"), "ODWWWPNGQuality", pngQualityFormatter_);
  png->addRow(QObject::tr("Quality:"), pngQuality_);
  form->addRow(pngOptions_);

  scaleToPixel_ = check(QObject::tr("Scale to Pixels:"), "ODWWWScaleToPixel");
  scaleToPixelVal_ = spin("scaleToPixelStepper", QObject::tr("Pixel Limit"), "ODWWWScaleToPixelVal", valFormatter_);
  form->addRow(scaleToPixel_, scaleToPixelVal_);
  sharpen_ = check(QObject::tr("Sharpen:"), "ODWWWSharpen");
  sharpenVal_ = spin("sharpenStepper", QObject::tr("Sharpen Strength"), "ODWWWSharpenVal", valFormatter_);
  form->addRow(sharpen_, sharpenVal_);
  reduce72_ = check(QObject::tr("Reduce to 72 ppi"), "ODWWWReduceTo72PPI");
  form->addRow(reduce72_);
  merge_ = check(QObject::tr("Merge Colour Profile"), "ODWWWMergeColorProfile");
  form->addRow(merge_);
  embedXMP_ = check(QObject::tr("Embed IPTC and XMP"), "ODWWWEmbedXMPIPTC");
  form->addRow(embedXMP_);
  embedEXIF_ = check(QObject::tr("Embed EXIF"), "ODWWWEmbedEXIF");
  form->addRow(embedEXIF_);

  auto* files = new QHBoxLayout;
  auto* open = new QPushButton(QObject::tr("Open Settings…"), window);
  auto* save = new QPushButton(QObject::tr("Save Settings…"), window);
  QObject::connect(open, &QPushButton::clicked, this, [this] { openSettings(); });
  QObject::connect(save, &QPushButton::clicked, this, [this] { saveSettings(); });
  files->addWidget(open);
  files->addWidget(save);
  options->addLayout(files);
  options->addStretch();

  info_ = new QLabel(window);
  info_->setObjectName(QStringLiteral("wwwInfo"));
  info_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(info_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, window);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  ok_->setDefault(true);
  // Both buttons go through the controller instead of closing the QDialog directly, so the check
  // in performOk and the restoring in performCancel are not bypassed.
  QObject::connect(buttons, &QDialogButtonBox::accepted, this, [this] { okClick(); });
  QObject::connect(buttons, &QDialogButtonBox::rejected, this, [this] { cancelClick(); });
  column->addWidget(buttons);
  return true;
}

// ---- The save panel of the web file ---------------------------------------------------

std::string chooseSaveForWebDestination(const std::string& proposedName) {
  // Shared by all calls for as long as the program runs; while it is empty the panel starts in the
  // home folder.
  static QString lastFolder;
  const QString name = QString::fromStdString(proposedName);
  // Taken without its dot: "photo.jpg" gives "jpg". A name without an extension gives an empty
  // string, and the suffix, filter and correction steps are then skipped.
  const QString extension = QString::fromStdString(std::filesystem::path(proposedName).extension().string()).mid(1);
  QFileDialog panel(nullptr, QObject::tr("Save Web Picture"));
  panel.setAcceptMode(QFileDialog::AcceptSave);
  panel.setFileMode(QFileDialog::AnyFile);
  panel.setOption(QFileDialog::ReadOnly, false);
  if (!extension.isEmpty()) {
    panel.setDefaultSuffix(extension);
    panel.setNameFilter(QObject::tr("%1 files (*.%2)").arg(extension.toUpper(), extension));
  }
  panel.setDirectory(lastFolder.isEmpty() ? QDir::homePath() : lastFolder);
  panel.selectFile(name);
  if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return {};
  // With "jpg" proposed, "a.png" becomes "a.png.jpg", while "a.JPG" stays as typed because case is
  // ignored.
  QString chosen = panel.selectedFiles().front();
  // Only the proposed extension is allowed: another one gets it added.
  if (!extension.isEmpty() && QFileInfo(chosen).suffix().compare(extension, Qt::CaseInsensitive) != 0)
    chosen += QStringLiteral(".") + extension;
  // Remembered only after a confirmed choice, so a cancelled panel does not move the next starting
  // folder.
  lastFolder = QFileInfo(chosen).absolutePath();
  return chosen.toStdString();
}

void installSaveForWebPanel(ODBExternalDialogImplementer& dialogs) {
  // Answers 1 with the file name and file reference in the result, or 0 with the result untouched
  // when the user cancels or the path cannot be turned into a reference.
  dialogs.showSaveForWebOpenDialog = [](const std::string& fileName, ODOrderedDictionary& result) -> SInt32 {
    const std::string path = chooseSaveForWebDestination(fileName);
    if (path.empty()) return 0;
    FSRef chosen{};
    if (FSRefFromPOSIXPathUnchecked(path, &chosen) != noErr) return 0;
    // The reference travels as its raw bytes, so the reader must take back exactly sizeof(FSRef)
    // of them. The name comes from the chosen path, not from fileName, since the user may have
    // changed it.
    const auto* bytes = reinterpret_cast<const UInt8*>(&chosen);
    result.setObject(PropertyValue(std::filesystem::path(path).filename().string()), "SaveForWebFileName");
    result.setObject(PropertyValue(PropertyValue::Data(bytes, bytes + sizeof chosen)), "SaveForWebDialogFileFSRef");
    return 1;
  };
}

}  // namespace od
