#!/usr/bin/env bash
# Started by WebKitWebDriver in place of the app: runs it and records how it ended.
"$QUORIVO_APP_BINARY" "$@"
code=$?
if [[ -n ${QUORIVO_EXIT_FILE:-} ]]; then echo "$code" > "$QUORIVO_EXIT_FILE"; fi
exit "$code"
