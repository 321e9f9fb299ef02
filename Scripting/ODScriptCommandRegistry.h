// The script commands by name: each family of commands adds its own.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include <QString>

#include "Scripting/ODScriptCommand.h"

namespace od {

// Keeps a map from a command's name to a maker, filled through add by the register functions, from
// which make builds a new command on every call, owned by the caller.
class ODScriptCommandRegistry {
 public:
  template <typename Command>
  void add(const char* name) {
    // Command must be default-constructible; adding a name twice keeps the later maker.
    makers_[QString::fromLatin1(name)] = [] { return std::unique_ptr<ODScriptCommand>(new Command); };
  }
  std::unique_ptr<ODScriptCommand> make(const QString& name) const {
    // Unlike operator[], find leaves no empty maker behind for an unknown name.
    const auto it = makers_.find(name);
    return it == makers_.end() ? nullptr : it->second();
  }

 private:
  std::map<QString, std::function<std::unique_ptr<ODScriptCommand>()>> makers_;
};

void registerFileScriptCommands(ODScriptCommandRegistry& registry);
void registerSilentScriptCommands(ODScriptCommandRegistry& registry);

}  // namespace od
