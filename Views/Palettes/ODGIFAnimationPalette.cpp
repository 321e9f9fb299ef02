/*
 * Shows the current frame's delay and transparency and the film's loop setting, and passes edits
 * to the document. The document holds the values: each setter checks that the change is allowed,
 * writes it, then calls refresh(), which reads everything back into the controls. An observer on
 * the current frame and the clipboard's change signal lead to the same refresh. The strip view is
 * a child that follows the same document and is kept as high as the scroll area's viewport.
 */
#include "Views/Palettes/ODGIFAnimationPalette.h"

#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Extensions/FoundationCore/ODValueReading.h"
#include "Views/Palettes/ODFilmFramesView.h"
#include "Views/Palettes/ODFilmStripRules.h"

namespace od {

namespace {
constexpr int kStripHeight = 90;
}

ODGIFAnimationPalette::ODGIFAnimationPalette() : ODPalette(kClassName) {
  setObjectName(QString::fromLatin1(kClassName));
  setWindowTitle(tr("Animation"));
  // The field takes its limits from the constants the millisecond conversion clamps to, so both
  // keep the same range.
  delayFormatter_.setMinValue(kFilmDelayMinimumSeconds);
  delayFormatter_.setMaxValue(kFilmDelayMaximumSeconds);
  delayFormatter_.setFractionDigits(kFilmDelayFractionDigits);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 6, 8, 6);
  strip_ = new QScrollArea(this);
  strip_->setObjectName(QStringLiteral("ODFilmStrip"));
  strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A bar that came and went would change the viewport's height, and with it the height of the
  // thumbnails.
  strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The view keeps its own width, so a long film scrolls; fitFramesToStrip() sets only its height.
  strip_->setWidgetResizable(false);
  filmFramesView_ = new ODFilmFramesView;
  filmFramesView_->resize(0, kStripHeight);
  // The scroll area takes ownership of the view, which was made without a parent.
  strip_->setWidget(filmFramesView_);
  strip_->viewport()->installEventFilter(this);
  strip_->setMinimumHeight(kStripHeight + strip_->horizontalScrollBar()->sizeHint().height() + 4);
  column->addWidget(strip_, 1);

  auto* delayRow = new QHBoxLayout;
  delayRow->addWidget(new QLabel(tr("Delay:"), this));
  delay_ = new QLineEdit(this);
  delay_->setAccessibleName(tr("Delay"));
  delay_->setFixedWidth(80);
  delayRow->addWidget(delay_);
  delayRow->addWidget(new QLabel(tr("s"), this));
  applyDelay_ = new QPushButton(tr("Apply to All Frames"), this);
  applyDelay_->setAccessibleName(tr("Apply Delay to All Frames"));
  delayRow->addWidget(applyDelay_);
  loop_ = new QCheckBox(tr("Loop"), this);
  delayRow->addStretch(1);
  delayRow->addWidget(loop_);
  column->addLayout(delayRow);

  auto* transparencyRow = new QHBoxLayout;
  transparent_ = new QCheckBox(tr("Transparent"), this);
  transparencyRow->addWidget(transparent_);
  allTransparent_ = new QPushButton(tr("Transparent in All Frames"), this);
  noneTransparent_ = new QPushButton(tr("Opaque in All Frames"), this);
  transparencyRow->addWidget(allTransparent_);
  transparencyRow->addWidget(noneTransparent_);
  transparencyRow->addStretch(1);
  column->addLayout(transparencyRow);

  auto* frameRow = new QHBoxLayout;
  removeFrame_ = new QPushButton(tr("Remove Frame"), this);
  insertFrame_ = new QPushButton(tr("Insert Frame from Clipboard"), this);
  frameRow->addWidget(removeFrame_);
  frameRow->addWidget(insertFrame_);
  frameRow->addStretch(1);
  column->addLayout(frameRow);

  // Clicking these buttons leaves the keyboard focus where it is, so the click itself does not end
  // editing in the delay field.
  for (QPushButton* b : {applyDelay_, allTransparent_, noneTransparent_, removeFrame_, insertFrame_})
    b->setFocusPolicy(Qt::NoFocus);
  // Fires on Return and on loss of focus, so it can arrive with the text unchanged; setDelayText()
  // then writes nothing.
  connect(delay_, &QLineEdit::editingFinished, this, [this] { setDelayText(delay_->text().toStdString()); });
  // clicked comes only from the user, not from setChecked(), so refresh() can set the boxes
  // without writing back to the document.
  connect(transparent_, &QCheckBox::clicked, this, [this](bool on) { setTransparent(on); });
  connect(loop_, &QCheckBox::clicked, this, [this](bool on) { setLoop(on); });
  connect(applyDelay_, &QPushButton::clicked, this, [this] { applyDelayToAllFrames(); });
  connect(allTransparent_, &QPushButton::clicked, this, [this] { applyTransparentToAllFrames(1); });
  connect(noneTransparent_, &QPushButton::clicked, this, [this] { applyTransparentToAllFrames(0); });
  connect(removeFrame_, &QPushButton::clicked, this, [this] { removeFrame(); });
  connect(insertFrame_, &QPushButton::clicked, this, [this] { insertFrameFromClipboard(); });
  // A copy made anywhere can change whether a frame can be inserted, so the button's state follows
  // the clipboard.
  if (QClipboard* clipboard = QGuiApplication::clipboard())
    connect(clipboard, &QClipboard::dataChanged, this, [this] { refresh(); });
  // The default size must not replace a stored one.
  if (!hasStoredFrame()) resize(520, 220);
  refresh();
}

ODGIFAnimationPalette::~ODGIFAnimationPalette() { unobserve(); }

// Needs documentData_ to point still at the document the token came from, so it runs before that
// pointer is replaced. If the document is already gone there is nothing to remove and only the
// token is cleared; 0 stands for no observer.
void ODGIFAnimationPalette::unobserve() {
  if (auto old = documentData_.lock(); old && currentFrameToken_) old->removeObserver(currentFrameToken_);
  currentFrameToken_ = 0;
}

void ODGIFAnimationPalette::setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data) {
  // Null is never taken as unchanged: a weak pointer to a destroyed document also locks to null,
  // and the controls and strip must still be cleared then.
  if (data && data == documentData_.lock()) return;
  unobserve();
  documentData_ = data;
  if (data) {
    QPointer<ODGIFAnimationPalette> self = this;
    // The callback holds the document weakly, so observing does not keep it alive, and compares it
    // with the present one, so a notification from an earlier document is ignored.
    std::weak_ptr<ODImageDocumentDataBridge> weak = data;
    // The controls show the values of whichever frame becomes current.
    currentFrameToken_ = data->addObserver("currentFilmFrame", [self, weak](const std::string&, KeyValueChange change) {
      if (self && change == KeyValueChange::didChange && weak.lock() == self->documentData_.lock()) self->refresh();
    });
  }
  refresh();
  filmFramesView_->setDocumentData(data);
  strip_->horizontalScrollBar()->setValue(0);
}

bool ODGIFAnimationPalette::isGIF() const {
  auto data = documentData_.lock();
  return data && data->isFilmWorksLikeGIF();
}

double ODGIFAnimationPalette::delay() const {
  auto data = documentData_.lock();
  return data ? data->currentFilmFrameDelay() : 0;
}

bool ODGIFAnimationPalette::transparent() const {
  auto data = documentData_.lock();
  return data && data->isCurrentFilmFrameTransparent();
}

bool ODGIFAnimationPalette::loop() const {
  auto data = documentData_.lock();
  return data && data->isFilmLoop();
}

bool ODGIFAnimationPalette::isFirstFilmFrame() const { return currentFilmFrame() == 0; }

// The view keeps this index; the palette has no copy that could differ from it.
std::int64_t ODGIFAnimationPalette::currentFilmFrame() const { return filmFramesView_->currentFilmFrame(); }

// Parses the text, converts it to whole milliseconds and writes it for the current frame only.
// Text that does not parse to a number writes nothing, and the closing refresh() puts the stored
// delay back unless the field still has the focus.
void ODGIFAnimationPalette::setDelayText(const std::string& text) {
  auto data = documentData_.lock();
  PropertyValue value;
  if (data && isGIF() && delayFormatter_.getObjectValue(&value, text, nullptr) && isNumberValue(value)) {
    const std::int32_t milliseconds = filmDelayMillisecondsFromSeconds(doubleValueOf(value));
    // Compared as whole milliseconds, since the film gives a double: a stored 0.1 rounds to 100,
    // so leaving "0.1" in the field makes no edit, while "0.125" gives 125 and is written.
    if (std::lround(data->currentFilmFrameDelay() * 1000) != milliseconds)
      data->setCurrentFilmFrameDelay(filmDelaySecondsFromMilliseconds(milliseconds), false);
  }
  refresh();
}

// The click has already flipped the box, so refresh() runs even when nothing was written and
// returns it to the document's value.
void ODGIFAnimationPalette::setTransparent(bool on) {
  auto data = documentData_.lock();
  if (data && isGIF() && data->isCurrentFilmFrameTransparent() != on) data->setCurrentFilmFrameTransparent(on, false);
  refresh();
}

void ODGIFAnimationPalette::setLoop(bool on) {
  auto data = documentData_.lock();
  if (data && isGIF() && data->isFilmLoop() != on) data->setFilmLoop(on);
  refresh();
}

void ODGIFAnimationPalette::applyDelayToAllFrames() {
  auto data = documentData_.lock();
  // With no confirm_ set the answer counts as no. The GIF check comes first, so the question is
  // not asked when nothing could be applied.
  if (!data || !isGIF() || !confirm_ || !confirm_(kApplyDelayQuestion, "Apply")) return;
  // The value the film holds for the current frame, not the field's text.
  data->setCurrentFilmFrameDelay(data->currentFilmFrameDelay(), true);
  refresh();
}

// The two buttons share this method: tag 1 makes every frame transparent, 0 makes every frame
// opaque.
void ODGIFAnimationPalette::applyTransparentToAllFrames(int tag) {
  auto data = documentData_.lock();
  if (!data || !isGIF() || !confirm_ || !confirm_(kApplyTransparencyQuestion, "Change")) return;
  data->setCurrentFilmFrameTransparent(tag != 0, true);
  refresh();
}

// Asks only for two or more frames, not for a GIF.
bool ODGIFAnimationPalette::canRemoveFrame() const {
  auto data = documentData_.lock();
  return data && canRemoveFilmFrame(data->filmFrameCount());
}

bool ODGIFAnimationPalette::canInsertFrameFromClipboard() const {
  auto data = documentData_.lock();
  return data && data->canInsertFrameFromClipboard();
}

void ODGIFAnimationPalette::removeFrame() {
  auto data = documentData_.lock();
  // Checked again here, not left to the button's state, which dates from the last refresh().
  if (data && canRemoveFrame()) data->removeCurrentFilmFrame();
  refresh();
}

void ODGIFAnimationPalette::insertFrameFromClipboard() {
  auto data = documentData_.lock();
  if (data && canInsertFrameFromClipboard()) data->insertFrameFromClipboard();
  refresh();
}

// Goes through the usual change of document, so the observer is removed and the strip lets go of
// the film too.
void ODGIFAnimationPalette::prepareToTerminate() { setDocumentData(nullptr); }

void ODGIFAnimationPalette::resizeEvent(QResizeEvent* event) {
  ODPalette::resizeEvent(event);
  fitFramesToStrip();
}

bool ODGIFAnimationPalette::eventFilter(QObject* watched, QEvent* event) {
  if (strip_ && watched == strip_->viewport() && event->type() == QEvent::Resize) fitFramesToStrip();
  // The event is passed on, so the viewport still handles its own resize.
  return ODPalette::eventFilter(watched, event);
}

void ODGIFAnimationPalette::fitFramesToStrip() {
  // The strip's thumbnails follow its height. The viewport takes its size when the
  // layout settles, which may come after the palette's own resize: both are heard, or
  // the frames would stay a thin band at the top of a taller strip.
  if (strip_ && filmFramesView_) {
    // At least 1, so a collapsed strip does not give the view a height of zero.
    const int h = std::max(1, strip_->viewport()->height());
    // Skipped at equal height, as both resize paths often report the same size.
    if (filmFramesView_->height() != h) filmFramesView_->resize(filmFramesView_->width(), h);
  }
}

// Safe to call at any time, with or without a document: the getters then give 0 or false, the
// controls are disabled and the delay field is emptied.
void ODGIFAnimationPalette::refresh() {
  const bool gif = isGIF();
  auto data = documentData_.lock();
  // The delay, the transparency and the loop are a GIF animation's; frames come and go
  // in one too.
  const QString needsGIF = !data ? tr("Open a GIF animation first")
                                 : tr("Only a GIF animation has frame delays, transparency and a loop: save the "
                                      "picture as GIF and open it again");
  validateWithReason(delay_, gif, needsGIF);
  const std::string shown = delayFormatter_.stringForObjectValue(PropertyValue(delay())).value_or(std::string());
  // A field being edited keeps its text, so a change of frame or clipboard does not overwrite
  // typing; without a GIF it is cleared even then.
  if (!delay_->hasFocus() || !gif) delay_->setText(gif ? QString::fromStdString(shown) : QString());
  for (QWidget* w : {static_cast<QWidget*>(transparent_), static_cast<QWidget*>(loop_),
                     static_cast<QWidget*>(applyDelay_), static_cast<QWidget*>(allTransparent_),
                     static_cast<QWidget*>(noneTransparent_)})
    validateWithReason(w, gif, needsGIF);
  transparent_->setChecked(transparent());
  loop_->setChecked(loop());
  validateWithReason(removeFrame_, canRemoveFrame(),
                     !data ? needsGIF : tr("Needs at least two frames: the last frame cannot be removed"));
  // The missing GIF is named before the empty clipboard, since copying a picture would not help
  // without one.
  validateWithReason(insertFrame_, canInsertFrameFromClipboard(),
                     !gif ? needsGIF : tr("Copy a picture first: the frame is inserted from the clipboard"));
}

}  // namespace od
