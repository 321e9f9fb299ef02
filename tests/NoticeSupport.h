// What a notice of files left out says about each file: the consumers of a selection name
// every file they left out once, and none they handed on.
#pragma once

#include <string>
#include <vector>

namespace od::test {

/// What is wrong with the notice: a name of `named` it lacks or gives twice, a name of
/// `unnamed` it gives; empty when it names exactly as it should.
inline std::string namingProblems(const std::string& notice, const std::vector<std::string>& named,
                                  const std::vector<std::string>& unnamed = {}) {
  std::string problems;
  for (const std::string& name : named) {
    const std::size_t at = notice.find(name);
    if (at == std::string::npos)
      problems += name + " missing; ";
    else if (notice.find(name, at + 1) != std::string::npos)
      problems += name + " twice; ";
  }
  for (const std::string& name : unnamed)
    if (notice.find(name) != std::string::npos) problems += name + " named; ";
  return problems.empty() ? problems : problems + "in: " + notice;
}

}  // namespace od::test
