#include "Effects/FilterMatrices.h"

namespace od {
namespace {

UserFilterMatrix* gHead = nullptr;

}  // namespace

void loadFilterMatrices() {
  disposeFilterMatrixList();
  // The reader of the matrix text files joins here; until it does, no matrix exists
  // and the list stays empty, which the filter menu and the filters take as "none".
}

UserFilterMatrix* disposeFilterMatrixList() {
  while (gHead) {
    UserFilterMatrix* next = gHead->next;
    delete gHead;
    gHead = next;
  }
  return nullptr;
}

UserFilterMatrix* getUserFilterMatrixList() { return gHead; }

}  // namespace od
