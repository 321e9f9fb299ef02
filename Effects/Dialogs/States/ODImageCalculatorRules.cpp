#include "Effects/Dialogs/States/ODImageCalculatorRules.h"

namespace od {

ODImageCalculatorRules::Operands ODImageCalculatorRules::operands(const std::vector<bool>& movie,
                                                                  std::size_t initial) {
  Operands o;
  bool metInitial = false, secondChosen = false;
  for (std::size_t i = 0; i < movie.size(); ++i) {
    if (movie[i]) continue;
    o.offered.push_back(i);
    const std::size_t at = o.offered.size() - 1;
    if (i == initial) {
      o.first = at;
      metInitial = true;
    } else if (metInitial) {
      // A later document replaces an earlier choice: the last one after the opener wins.
      o.second = at;
      secondChosen = true;
    }
  }
  if (!secondChosen) o.second = 0;
  return o;
}

}  // namespace od
