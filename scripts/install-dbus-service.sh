#!/usr/bin/env bash
# Installs the session bus's activation file for the scripting name (the bus starts the
# given ordalith on a script's first call) and the scripting definition: the program's
# and the windows' interfaces, as the program introspects them, under
# dbus-1/interfaces. Usage: install-dbus-service.sh PROGRAM
set -euo pipefail
program="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
share="${XDG_DATA_HOME:-$HOME/.local/share}"
services="$share/dbus-1/services"
mkdir -p "$services"
# The bus splits Exec as a shell would: the path is quoted, its own quotes and
# backslashes escaped.
quoted=$(printf '%s' "$program" | sed 's/[\\"]/\\&/g')
printf '[D-BUS Service]\nName=com.quenbright.ordalith9\nExec="%s"\n' "$quoted" \
  >"$services/com.quenbright.ordalith9.service"
# The interface program beside ordalith writes the definition.
"$(dirname "$program")/ordalith-app" --write-dbus-interfaces "$share/dbus-1/interfaces"
