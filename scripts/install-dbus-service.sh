#!/usr/bin/env bash
# Installs the session bus's activation file for the scripting name (the bus starts the
# given ordalith on a script's first call) and the scripting definition: the program's
# and the windows' interfaces, as the program introspects them, under
# dbus-1/interfaces. Usage: install-dbus-service.sh PROGRAM
# PROGRAM may be a link to the built program (as an installed ~/.local/bin/ordalith is):
# the interface program is looked for beside the link's target. Nothing is installed
# unless that program runs and writes the definition.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: install-dbus-service.sh PROGRAM" >&2
  exit 2
fi
if [ ! -e "$1" ]; then
  echo "install-dbus-service.sh: $1 does not exist" >&2
  exit 1
fi
program="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
target="$(readlink -f -- "$program")"
app="$(dirname "$target")/ordalith-app"
if [ ! -x "$app" ]; then
  echo "install-dbus-service.sh: no ordalith-app beside $target (the program $1 names); nothing installed" >&2
  exit 1
fi
share="${XDG_DATA_HOME:-$HOME/.local/share}"
services="$share/dbus-1/services"
# The interface program beside ordalith writes the definition; only once it has, the
# activation file is written.
if ! "$app" --write-dbus-interfaces "$share/dbus-1/interfaces"; then
  echo "install-dbus-service.sh: $app could not write the interfaces; no activation file installed" >&2
  exit 1
fi
mkdir -p "$services"
# The bus splits Exec as a shell would: the path is quoted, its own quotes and
# backslashes escaped. The path given is kept, so a link moved to a new build follows it.
quoted=$(printf '%s' "$program" | sed 's/[\\"]/\\&/g')
printf '[D-BUS Service]\nName=com.quenbright.ordalith9\nExec="%s"\n' "$quoted" \
  >"$services/com.quenbright.ordalith9.service.new"
mv "$services/com.quenbright.ordalith9.service.new" "$services/com.quenbright.ordalith9.service"
