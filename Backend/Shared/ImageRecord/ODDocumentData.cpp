#include "Backend/Shared/ImageRecord/ODDocumentData.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Backend/Shared/ImageRecord/ImageRecordMetadata.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/GlobalLock.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

void releaseContext(CGContextRef* slot) {
  if (*slot) CGContextRelease(*slot);
  *slot = nullptr;
}

void freeMetadataRecords(T_BildRecS* r, bool iptc, bool exif, bool xmp) {
  const ImageRecordMetadataReleasers& m = imageRecordMetadataReleasers();
  if (iptc && r->IPTCPtr && m.freeIPTCRecord) m.freeIPTCRecord(&r->IPTCPtr);
  if (exif && r->EXIFDataPtr && m.freeEXIFStruct) m.freeEXIFStruct(&r->EXIFDataPtr);
  if (xmp && r->XMPClassPtr && m.releaseXMPObject) m.releaseXMPObject(&r->XMPClassPtr);
}

/// The second half of disposal: the XMP packet and the ExifTool text.
/// The upper-cased extension of the path's last component ("" without one).
std::string upperExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

void disposeImageRecordTail(T_BildRecS* r) {
  if (r->XMPHdl) freeHandleAndClearRef(&r->XMPHdl);
  if (r->EXIFTOOLPtr) freeSizedBlock(&r->EXIFTOOLPtr);
}

}  // namespace

// ---- The object ---------------------------------------------------------------------------

ODDocumentData::ODDocumentData(ODBContextManager* context) {
  // record_ is value-initialised (all zero), so the defaults need no clearing.
  initImageRecord(context, &record_, false);
}

std::shared_ptr<ODDocumentData> ODDocumentData::create(ODBContextManager* context) {
  return std::make_shared<ODDocumentData>(context);
}

ODDocumentData::~ODDocumentData() {
  releaseContext(&record_.ImageReadyToDraw);
  record_.ImageReadyAllocated = 0;
  disposeImageRecord(this);
  // The properties go with the members, in reverse order of their declaration.
}

// ---- Defaults -------------------------------------------------------------------------------

void initImageRecord(ODBContextManager* /*context*/, T_BildRecS* r, bool clearFirst) {
  if (!r) return;
  if (clearFirst) std::memset(static_cast<void*>(r), 0, sizeof(T_BildRecS));
  r->FilmTyp = kBlankFourCharCode;
  r->TransparentAktiv = 0;
  r->Xdpi = 72.0;
  r->Ydpi = 72.0;
  r->Format = kBlankFourCharCode;
  r->Verfahren[0] = 1;
  r->Verfahren[1] = '-';
  r->Orientierung = 1;
  r->Geaendert = 0;
  r->FrameGeaendert = 0;
  r->FilmLoop = 0;
  r->FilmLoopAnz = 1;
  r->OrgIndex = -1;
  r->AnchorValid = 0;
  const UserDefaults& defaults = UserDefaults::standardUserDefaults();
  r->MNC = SInt16(defaults.integerForKey("ODSaveOptionNetworkIDMNC"));
  r->MCC = SInt16(defaults.integerForKey("ODSaveOptionCountryIDMCC"));
  r->Sender = kBlankFourCharCode;
  r->SpecGueltig = 0;
  r->CMYKtoRGBWandlung = 0;
  r->ResourceValid = 0;
  r->ProfileValid = 0;
  r->CMYKProfileValid = 0;
  r->Sonderfunktion = 0;
  r->JPEG2000Qualitaet = SInt32(defaults.integerForKey("ODSaveOptionJPEG2000Quality"));
  r->StampX = -1.0;
  r->StampY = -1.0;
  r->LossLessSaveMoeglich = 0;
  r->GeoValid = 0;
  static constexpr SInt32 kNeutralAdjustments[7] = {100, 0, 100, 100, 100, 100, 100};
  std::copy(std::begin(kNeutralAdjustments), std::end(kNeutralAdjustments), r->curVal);
  r->fileCreationDateValid = 0;
  r->showGrid = 0;
  r->curHighlights = 0.0;
  r->curShadows = 0.0;
  r->LetztesWerkzeug = -1;
  r->MessenModus = 2;
  r->MessenFak = 1.0;
  r->MessenUnit = 1;
  if (defaults.boolForKey("ODCaliperRulerUseAsDefault")) {
    r->MessenModus = SInt32(defaults.integerForKey("ODCaliperRulerMode"));
    r->MessenUnit = SInt32(defaults.integerForKey("ODCaliperRulerUnit"));
    r->MessenFak = defaults.doubleForKey("ODCaliperRulerFactor");
  }
  // The protractor lines come from the preferences; before the core start there are none.
  const T_ParameterRec* params = currentParameterRecord();
  for (int i = 0; i < 8; ++i) r->Goniometer[i] = params ? getParamCaliperAngleLineCoordinate(params, i) : 0;
  r->FuellMuster = 1;
}

// ---- Working copies -------------------------------------------------------------------------

void copyImageRecord(ODDocumentData* target, ODDocumentData* source) {
  if (!target || !source || target == source) return;
  T_BildRecS* t = target->bildPtr();
  std::memcpy(static_cast<void*>(t), source->bildPtr(), sizeof(T_BildRecS));
  target->setDisplayName(source->displayName());
  t->ImageReadyAllocated = 0;
  t->ImageReadyToDraw = nullptr;
  target->setLayers(nullptr);
  target->setTextObjects(nullptr);
  target->setEditedText(nullptr);
  t->editedTextIndex = -1;
  // The target has no layer list, so the first call makes one background layer
  // (currentLayer 0) that then holds the source's current contexts.
  setCurrentImageContext(target, getCurrentImageContext(source));
  setCurrentAlphaContext(target, getCurrentAlphaContext(source));
  if (t->selectionContext) CGContextRetain(t->selectionContext);
  if (t->selectionMaskContext) CGContextRetain(t->selectionMaskContext);
  target->setSelectionRegion(nullptr);
  target->setProfileURL(source->profileURL());
  target->setCmykProfileURL(source->cmykProfileURL());
  target->setMovie(source->movie());
  target->setKeptFileChunks(source->keptFileChunks());
  if (t->CMYKContext) CGContextRetain(t->CMYKContext);
}

void detachImageRecordCopy(ODDocumentData* copy) {
  if (!copy) return;
  T_BildRecS* r = copy->bildPtr();
  r->BildODGWorldPtr = nullptr;
  copy->setLayers(nullptr);
  copy->setTextObjects(nullptr);
  copy->setEditedText(nullptr);
  releaseContext(&r->selectionContext);
  releaseContext(&r->selectionMaskContext);
  copy->setProfileURL({});
  copy->setCmykProfileURL({});
  r->FilmPtr = nullptr;
  r->KommentarPtr = nullptr;
  r->IPTCPtr = nullptr;
  {
    ODGlobalLockScope lock(ODGlobalLock::movieLock());
    copy->setMovie(nullptr);
  }
  r->ProfilPtr = nullptr;
  r->OrgProfilPtr = nullptr;
  r->OrgDateiProfilPtr = nullptr;
  r->EXIFDataPtr = nullptr;
  releaseContext(&r->CMYKContext);
  r->orgEXIFPtr = nullptr;
  r->EXIFTOOLPtr = nullptr;
  r->XMPClassPtr = nullptr;
  r->XMPHdl = nullptr;
  r->flirDataPtr = nullptr;
  r->mp3DataPtr = nullptr;
  r->gifDataPtr = nullptr;
  r->PathAnz = 0;  // the path Handles stay with the source
  for (T_PSResPathRecS& p : r->PathArr) p.NameHdl = p.DataHdl = nullptr;
  // Disposal frees the slice strings too, and those also stay with the source.
  for (T_SliceRecS& s : r->SliceArr) s.URLStr = s.NameStr = nullptr;
  disposeImageRecordTail(r);
}

// ---- Disposal -------------------------------------------------------------------------------

void disposeFilmFrames(T_FilmRecS** film, SInt32* frameCount, OSType* filmType) {
  if (!film || !*film) return;
  // The count comes from the record (and from files): never past the table.
  const int n = clampFilmFrameCount(frameCount ? *frameCount : 0);
  for (int i = 0; i < n; ++i) {
    T_FrameRecS& f = (*film)->BildArr[i];
    releaseContext(&f.frameContext);
    freeSizedBlock(&f.FramePalettePtr);
  }
  freeSizedBlock(film);
  if (filmType) *filmType = kBlankFourCharCode;
  if (frameCount) *frameCount = 0;
}

void discardUndoHistory(ODDocumentData* document) {
  if (!document) return;
  const std::shared_ptr<ODImageDocumentData> bridge = document->imageDataBackRef();
  ODUndoManaging* undo = bridge ? bridge->undoManager() : nullptr;
  if (!undo || undo->isUndoing() || undo->isRedoing()) return;
  if (undo->groupingLevel() > 0) undo->endUndoGrouping();
  undo->removeAllActions();
}

void disposeImageRecordContents(ODDocumentData* document) {
  if (!document) return;
  T_BildRecS* r = document->bildPtr();
  if (document->selectionRegion()) document->setSelectionRegion(nullptr);
  // The floating selection's contexts are released whether or not a region is left:
  // they are owned by the record either way.
  setSelectionContext(document, nullptr);
  setSelectionMaskContext(document, nullptr);
  setCMYKContext(document, nullptr);
  // A document without a layer list has no layer contexts to let go of.
  if (document->layers()) {
    if (ODBitmapLayer* layer = getCurrentLayer(document)) {
      layer->setImageContext(nullptr);
      layer->setImageAlphaContext(nullptr);
    }
  }
  discardUndoHistory(document);
  if (r->FilmTyp != kBlankFourCharCode && r->FilmPtr) disposeFilmFrames(&r->FilmPtr, &r->FilmBilderAnz, &r->FilmTyp);
  freeSizedBlock(&r->KommentarPtr);
  freeMetadataRecords(r, true, false, false);
  if (document->movie()) {
    ODGlobalLockScope lock(ODGlobalLock::movieLock());
    document->setMovie(nullptr);
  }
  freeMetadataRecords(r, false, true, false);
  freeSizedBlock(&r->orgEXIFPtr);
  freeSizedBlock(&r->flirDataPtr);
  freeSizedBlock(&r->mp3DataPtr);
  freeSizedBlock(&r->gifDataPtr);
  // PathAnz may come from a file: never past the array.
  const int paths = std::clamp<SInt32>(r->PathAnz, 0, kMaxPaths);
  for (int i = 0; i < paths; ++i) {
    freeHandleAndClearRef(&r->PathArr[i].NameHdl);
    freeHandleAndClearRef(&r->PathArr[i].DataHdl);
  }
  r->PathAnz = 0;
  freeMetadataRecords(r, false, false, true);
  // Owned as well, and freed here so that a document leaves nothing behind: the slice
  // strings, the three profile buffers and pixels a reader never handed over.
  const int slices = std::clamp<SInt32>(r->SliceAnz, 0, kMaxSlices);
  for (int i = 0; i < slices; ++i) {
    freeHandleAndClearRef(&r->SliceArr[i].URLStr);
    freeHandleAndClearRef(&r->SliceArr[i].NameStr);
  }
  freeSizedBlock(&r->ProfilPtr);
  freeSizedBlock(&r->OrgProfilPtr);
  freeSizedBlock(&r->OrgDateiProfilPtr);
  if (r->BildODGWorldPtr) disposeODGWorld(&r->BildODGWorldPtr);
}

void disposeImageRecord(ODDocumentData* document) {
  if (!document) return;
  disposeImageRecordContents(document);
  disposeImageRecordTail(document->bildPtr());
}

void removeDocAlphaMask(ODDocumentData* document) {
  if (getCurrentAlphaContext(document)) setCurrentAlphaContext(document, nullptr);
}

void setDocFileURL(ODDocumentData* document, const std::string& url) {
  if (!document || url == document->fileURL()) return;
  const std::string oldExtension = upperExtension(document->fileURL());
  const std::string newExtension = upperExtension(url);
  document->setFileURL(url);
  T_BildRecS* r = document->bildPtr();
  if (r->Seiten >= 2 && oldExtension == "PDF" && newExtension != "PDF") return;
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(url, error);
  if (error) resolved = url;
  FSRef ref{};
  if (FSRefFromPOSIXPathUnchecked(resolved.string(), &ref) == noErr) r->originalRef = ref;
}

void clearLayerAlphaContexts(ODDocumentData* document) {
  ODLayerList* list = getLayerList(document);
  if (!list) return;
  for (const std::shared_ptr<ODBitmapLayer>& layer : *list)
    if (layer) layer->setImageAlphaContext(nullptr);
}

}  // namespace od
