# Sourced by the SQL tests and the benchmark: install the built module into
# pg_config's directories and run a throwaway cluster as the postgres user (the server
# refuses root) in a temporary directory, on a free port, with its socket there too.
#   zolta_pg_install MODULE_DIR   copies zolta.so, the control file and the install script
#   zolta_pg_start                sets ZOLTA_PG_WORK and ZOLTA_PG_PORT, enters ZOLTA_PG_WORK;
#                                 the cluster is stopped and removed at exit
#   zolta_pg_start_another NAME PORT  one more cluster, in ZOLTA_PG_WORK/NAME on PORT (log in
#                                 ZOLTA_PG_WORK/NAME.log), stopped and removed with the first
#   zolta_pg_as_postgres CMD...   runs CMD as the postgres user when we are root
#   zolta_pg_free_port            prints a free TCP port of the loopback address
#   zolta_pg_install_lock         takes the machine-wide install lock (unless the caller holds
#                                 it: ZOLTA_PG_LOCKED), zolta_pg_install_unlock gives it back
#   zolta_bench_dirs [MODULE_DIR] [DATA_DIR]  sets module_dir (default: the bench build's
#                                 module, else the default build's) and data_dir (default:
#                                 ../shared/data beside the clone) for the benchmarks
#   zolta_bench_need_data FILE... ends the script, as skipped, when a data file is missing
#   zolta_bench_run_script FILE PSQL... runs FILE with the client command PSQL... in the
#                                 background (output in $ZOLTA_PG_WORK/bench.log), frees the
#                                 install lock once FILE has touched $ZOLTA_PG_WORK/loaded,
#                                 and prints the load average before and after; a failing
#                                 FILE ends the script with its output
# ZOLTA_PG_OPTIONS adds server options (-c name=value ...) to the cluster's start. Further
# clusters that a script keeps in ZOLTA_PG_WORK (a standby, say) are stopped at exit too.
ZOLTA_PG_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
ZOLTA_PG_BIN="$(pg_config --bindir)"

zolta_pg_as_postgres() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

zolta_pg_install_lock() {
  # The lock's descriptor is 9; servers are started with it closed (9>&-), so that one left
  # running cannot hold the lock for every later test of the machine.
  if [ -z "${ZOLTA_PG_LOCKED:-}" ] && command -v flock >/dev/null; then
    exec 9>>/tmp/zolta-pg-install.lock
    flock 9
  fi
}

zolta_pg_install_unlock() {
  if [ -z "${ZOLTA_PG_LOCKED:-}" ] && command -v flock >/dev/null; then
    flock -u 9
    exec 9>&-
  fi
}

zolta_pg_install() {
  install -m 755 "$1/zolta.so" "$(pg_config --pkglibdir)/zolta.so"
  install -m 644 "$ZOLTA_PG_ROOT/postgres/zolta.control" "$ZOLTA_PG_ROOT"/postgres/zolta--*.sql \
    "$(pg_config --sharedir)/extension/"
}

zolta_pg_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

zolta_pg_stop() {
  local pid_file
  for pid_file in "$ZOLTA_PG_WORK"/*/postmaster.pid; do
    [ -f "$pid_file" ] || continue
    zolta_pg_as_postgres "$ZOLTA_PG_BIN/pg_ctl" -D "$(dirname "$pid_file")" -m immediate stop >/dev/null 2>&1 || true
  done
  rm -rf "$ZOLTA_PG_WORK"
}

zolta_pg_start() {
  ZOLTA_PG_WORK="$(mktemp -d /tmp/zolta-pg.XXXXXX)"
  chmod 755 "$ZOLTA_PG_WORK"
  [ "$(id -u)" -ne 0 ] || chown postgres: "$ZOLTA_PG_WORK"
  trap zolta_pg_stop EXIT
  # The postgres user may not be able to enter the caller's directory.
  cd "$ZOLTA_PG_WORK"
  ZOLTA_PG_PORT="$(zolta_pg_free_port)"
  # Trusted logins, but only over a socket that no other local user may open.
  zolta_pg_as_postgres "$ZOLTA_PG_BIN/initdb" -D "$ZOLTA_PG_WORK/data" -A trust -U postgres --no-sync \
    >"$ZOLTA_PG_WORK/initdb.log" 2>&1 || { cat "$ZOLTA_PG_WORK/initdb.log"; return 1; }
  zolta_pg_as_postgres "$ZOLTA_PG_BIN/pg_ctl" -D "$ZOLTA_PG_WORK/data" -w -l "$ZOLTA_PG_WORK/server.log" \
    -o "-p $ZOLTA_PG_PORT -k $ZOLTA_PG_WORK -c listen_addresses='' -c unix_socket_permissions=0700 -c fsync=off ${ZOLTA_PG_OPTIONS:-}" start >/dev/null 9>&- \
    || { cat "$ZOLTA_PG_WORK/server.log"; return 1; }
}

zolta_pg_start_another() {
  local name="$1" port="$2"
  zolta_pg_as_postgres "$ZOLTA_PG_BIN/initdb" -D "$ZOLTA_PG_WORK/$name" -A trust -U postgres --no-sync \
    >"$ZOLTA_PG_WORK/$name-initdb.log" 2>&1 || { cat "$ZOLTA_PG_WORK/$name-initdb.log"; return 1; }
  zolta_pg_as_postgres "$ZOLTA_PG_BIN/pg_ctl" -D "$ZOLTA_PG_WORK/$name" -w -l "$ZOLTA_PG_WORK/$name.log" \
    -o "-p $port -k $ZOLTA_PG_WORK -c listen_addresses='' -c unix_socket_permissions=0700 -c fsync=off ${ZOLTA_PG_OPTIONS:-}" start >/dev/null 9>&- \
    || { cat "$ZOLTA_PG_WORK/$name.log"; return 1; }
}

zolta_bench_dirs() {
  local build="$ZOLTA_PG_ROOT/build-bench/postgres"
  [ -f "$build/zolta.so" ] || build="$ZOLTA_PG_ROOT/build/postgres"
  module_dir="$(cd "${1:-$build}" && pwd)"
  data_dir="$(cd "${2:-$ZOLTA_PG_ROOT/../shared/data}" && pwd)"
}

zolta_bench_need_data() {
  local f
  for f in "$@"; do
    [ -f "$data_dir/$f" ] || { echo "skipped: $data_dir/$f is missing"; exit 0; }
  done
}

zolta_bench_run_script() {
  local file="$1" log="$ZOLTA_PG_WORK/bench.log" pid
  shift
  echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  "$@" -f "$file" >"$log" 2>&1 &
  pid=$!
  while [ ! -f "$ZOLTA_PG_WORK/loaded" ] && kill -0 "$pid" 2>/dev/null; do sleep 0.2; done
  zolta_pg_install_unlock
  if ! wait "$pid"; then
    cat "$log"
    exit 1
  fi
  echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
}
