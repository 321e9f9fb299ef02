/*
 * Holds one process-wide set of questions, empty until installed; each install replaces the whole
 * set, with no lock.
 */
#include "Backend/Utils/ImportQuestions.h"

namespace od {
namespace {

ImportQuestions& installedQuestions() {
  static ImportQuestions questions;
  return questions;
}

}  // namespace

void installImportQuestions(ImportQuestions questions) { installedQuestions() = std::move(questions); }

const ImportQuestions& importQuestions() { return installedQuestions(); }

}  // namespace od
