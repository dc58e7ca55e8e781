# Sourced by scripts/run and scripts/dev: starts the stand-in report server
# (tools/report-server) at the report-server address built into the program
# of a build folder, with its request log in that folder.
#
#   start_stand_in_server BUILD_DIR   # sets stand_in_pid, empty when none started

start_stand_in_server() {
  local build=$1
  stand_in_pid=
  local url
  url=$(sed -n 's/^QUORVEL_REPORT_SERVER_URL:[A-Z]*=//p' "$build/CMakeCache.txt")
  if [[ ! $url =~ ^http://(127\.0\.0\.1|localhost):([0-9]+)$ ]]; then
    echo "The built-in report server $url is not a local address: no stand-in server started."
    return 0
  fi
  local host=${BASH_REMATCH[1]} port=${BASH_REMATCH[2]}
  local log=$build/report-server.log
  node tools/report-server/server.mjs --host "$host" --port "$port" >"$log" 2>&1 &
  stand_in_pid=$!
  # It writes its first line once it accepts connections, or ends (a port in use).
  until grep -q '^report-server listening on' "$log"; do
    if ! kill -0 "$stand_in_pid" 2>/dev/null; then
      echo "The stand-in report server did not start:" >&2
      cat "$log" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "Stand-in report server on $url (log: $log)"
}
