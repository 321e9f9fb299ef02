// The image window's layer commands: the five undoable changes of the layer list (each
// registers its inverse before it changes the list) and the Layer menu's commands that
// compose them over the current layer and name the undo step.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Controllers/ImageWindow/ODLayerCommandRules.h"

class QMenuBar;

namespace od {

class ODImageDocumentDataBridge;
class ODImageDocumentWindowController;
class ODUndoManager;

/// The document a layer change applies to and the undo manager that takes its inverse.
struct ODLayerTarget {
  std::weak_ptr<ODImageDocumentDataBridge> data;
  std::weak_ptr<ODUndoManager> undo;
};

void insertLayers(const ODLayerTarget& target, const ODLayerList& layers, const ODLayerIndexes& indexes);
void deleteLayersAtIndexes(const ODLayerTarget& target, const ODLayerIndexes& indexes);
void moveLayersAtIndexes(const ODLayerTarget& target, const ODLayerIndexes& from, const ODLayerIndexes& to);
void replaceLayersAtIndexes(const ODLayerTarget& target, const ODLayerIndexes& oldIndexes, const ODLayerList& layers,
                            const ODLayerIndexes& newIndexes);
/// Sets the layers' visibility; its undo gives each layer back the visibility it had.
void makeLayersVisible(const ODLayerTarget& target, bool visible, const ODLayerIndexes& indexes);

/// The facts the Layer menu's items depend on, with the selection given.
ODLayerFacts layerFactsOf(ODImageDocumentDataBridge& data, const ODLayerIndexes& selected);

/// Runs a layer command of the action ("insertNewLayer:", "mergeLayers:" …) on the
/// selected layers; false when the action is none of them or changes nothing.
bool performLayerAction(ODImageDocumentWindowController& window, const std::string& action,
                        const ODLayerIndexes& selected);

/// The dragged layers dropped between rows before the row: one undo step "Drag Layer(s)";
/// false (and no step) when the block would stay where it is or the rows are not the
/// image's.
bool dragLayersToRow(ODImageDocumentWindowController& window, const ODLayerIndexes& dragged, long row);

/// The Layer menu, its items acting on the current layer of the window the function answers.
void addLayerMenu(QMenuBar* bar, std::function<ODImageDocumentWindowController*()> currentWindow);

}  // namespace od
