#!/usr/bin/env bash
# Started by WebKitWebDriver in place of the app: runs it and records how it ended (its exit code, or
# 128 + the signal that ended it) and its process id. The recording runs in a subshell of its own, so
# it still happens when the driver kills this wrapper at the end of a session.
(
  "$QUORIVO_APP_BINARY" "$@" &
  app=$!
  if [[ -n ${QUORIVO_EXIT_FILE:-} ]]; then echo "$app" > "$QUORIVO_EXIT_FILE.pid"; fi
  wait "$app"
  code=$?
  # Written whole, then renamed: a reader never sees a half-written record.
  if [[ -n ${QUORIVO_EXIT_FILE:-} ]]; then echo "$code" > "$QUORIVO_EXIT_FILE.tmp" && mv "$QUORIVO_EXIT_FILE.tmp" "$QUORIVO_EXIT_FILE"; fi
  exit "$code"
) &
wait $!
