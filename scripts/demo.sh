#!/usr/bin/env bash
# From a fresh Debian 12 machine to a running server with the extension: installs the
# dependencies, builds the module and the libraries it links (not the tests), installs the
# module, starts a local cluster (as the postgres user when run as root, socket in the
# cluster's directory, port ZOLTA_DEMO_PORT or 55432), creates the extension, imports
# tests/data/nci-5k.smi and runs a few functions.
# The cluster lives in build/demo-cluster when the server's user can reach it there, else
# (a checkout under a private directory such as /root or a mktemp -d directory) in
# /var/tmp/zolta-demo-<hash of the checkout's path>; the last line printed is the psql
# command that connects to it (through sudo -u postgres for an account that ran the demo
# with sudo). A rerun keeps what the database zolta_demo holds.
# ZOLTA_DEMO_MODULE_DIR=dir takes zolta.so from an existing build (no build at all);
# ZOLTA_DEMO_NO_BUILD=1 the same with build/postgres.
# Stop the server with:  bash scripts/demo.sh stop
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
port="${ZOLTA_DEMO_PORT:-55432}"

as_postgres() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

# Whether every directory from / down to $1 lets other users pass, so that the server's
# user can reach what lies below it.
reachable_by_others() {
  local dir="$1"
  while [ -n "$dir" ] && [ "$dir" != / ]; do
    case "$(stat -c %A "$dir")" in
      *x | *t) ;;
      *) return 1 ;;
    esac
    dir="$(dirname "$dir")"
  done
}

# The server runs as the postgres user when we are root, and a socket path is limited to
# about 100 bytes: the cluster goes where both hold.
in_checkout="$root/build/demo-cluster"
outside="/var/tmp/zolta-demo-$(printf '%s' "$root" | md5sum | cut -c1-12)"
cluster="$in_checkout"
if { [ "$(id -u)" -eq 0 ] && ! reachable_by_others "$root"; } || [ ${#cluster} -gt 80 ]; then
  cluster="$outside"
fi

fail() {
  echo "demo: $*" >&2
  exit 1
}

# The cluster was made by whoever ran the demo, root or not, so it is looked for in both
# places; one made by root belongs to the postgres user, whom only root may stop.
if [ "${1:-}" = stop ]; then
  cd /
  for candidate in "$cluster" "$in_checkout" "$outside"; do
    if [ -d "$candidate/data" ]; then
      cluster="$candidate"
      break
    fi
  done
  [ -d "$cluster/data" ] || fail "no demo cluster in $in_checkout or $outside"
  if [ "$(id -u)" -ne 0 ] && [ "$(stat -c %u "$cluster/data")" != "$(id -u)" ]; then
    fail "the demo server in $cluster runs as the $(stat -c %U "$cluster/data") user; stop it with: sudo bash scripts/demo.sh stop"
  fi
  as_postgres "$(pg_config --bindir)/pg_ctl" -D "$cluster/data" stop
  exit 0
fi

# What can fail without the build fails before it.
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v pg_config >/dev/null \
     || [ ! -w "$(pg_config --pkglibdir)" ] || [ ! -w "$(pg_config --sharedir)/extension" ]; then
    fail "run as root (sudo bash scripts/demo.sh): the demo installs packages, and the module into PostgreSQL's directories"
  fi
fi
case "$port" in
  '' | *[!0-9]*) fail "ZOLTA_DEMO_PORT must be a port number, not '$port'" ;;
esac
[ "$port" -ge 1024 ] && [ "$port" -le 65535 ] || fail "ZOLTA_DEMO_PORT must lie in 1024..65535, not $port"
server_running() {
  [ -f "$cluster/data/postmaster.pid" ] && command -v pg_config >/dev/null \
    && (cd / && as_postgres "$(pg_config --bindir)/pg_ctl" -D "$cluster/data" status >/dev/null 2>&1)
}
if server_running; then
  running_port="$(sed -n 4p "$cluster/data/postmaster.pid")"
  [ "$running_port" = "$port" ] \
    || fail "the demo server already runs on port $running_port; stop it (bash scripts/demo.sh stop) or set ZOLTA_DEMO_PORT=$running_port"
elif (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  fail "port $port is taken by another program; choose another with ZOLTA_DEMO_PORT"
fi

module_dir="${ZOLTA_DEMO_MODULE_DIR:-$root/build/postgres}"
# Only the module and the libraries it links: the tests are built by scripts/test.sh.
if [ -z "${ZOLTA_DEMO_MODULE_DIR:-}" ] && [ -z "${ZOLTA_DEMO_NO_BUILD:-}" ]; then
  bash "$root/scripts/build.sh" default zolta_pg
fi
[ -f "$module_dir/zolta.so" ] || fail "no zolta.so in $module_dir"
bindir="$(pg_config --bindir)"
install -m 755 "$module_dir/zolta.so" "$(pg_config --pkglibdir)/zolta.so"
install -m 644 "$root/postgres/zolta.control" "$root"/postgres/zolta--*.sql "$(pg_config --sharedir)/extension/"

mkdir -p "$cluster"
[ "$(id -u)" -ne 0 ] || chown postgres: "$cluster"
# The server's user may not be able to enter the caller's directory.
cd "$cluster"
# Trusted logins, but only over a socket that no other local user may open.
if [ ! -d "$cluster/data" ]; then
  as_postgres "$bindir/initdb" -D "$cluster/data" -A trust -U postgres >"$cluster/initdb.log"
fi
if ! server_running; then
  as_postgres "$bindir/pg_ctl" -D "$cluster/data" -w -l "$cluster/server.log" \
    -o "-p $port -k $cluster -c listen_addresses='' -c unix_socket_permissions=0700" start
fi

# The server reads the file itself, so it gets a copy it can open.
smiles="$root/tests/data/nci-5k.smi"
[ -f "$smiles" ] || smiles="$root/../shared/data/nci-5k.smi"
cp "$smiles" "$cluster/nci-5k.smi"
[ "$(id -u)" -ne 0 ] || chown postgres: "$cluster/nci-5k.smi"

psql=("$bindir/psql" -X -v ON_ERROR_STOP=1 -h "$cluster" -p "$port" -U postgres)
# A rerun keeps what is in zolta_demo: the user's tables, indexes, views and configuration
# live beside the demo's own, and they depend on the extension, so it is made only where
# it is missing, and the table nci is filled only when it is new.
"${psql[@]}" -c "CREATE DATABASE zolta_demo" 2>/dev/null || true
existing="$("${psql[@]}" -d zolta_demo -Atq -c "SELECT count(*) FROM pg_extension WHERE extname = 'zolta'")"
"${psql[@]}" -d zolta_demo -q -c "SET client_min_messages = warning" -c "CREATE EXTENSION IF NOT EXISTS zolta" \
  -c "CREATE TABLE IF NOT EXISTS nci (smiles text, id text)"
if [ "$("${psql[@]}" -d zolta_demo -Atq -c "SELECT count(*) FROM (SELECT FROM nci LIMIT 1) r")" = 0 ]; then
  "${psql[@]}" -d zolta_demo -c "SELECT zolta.importsmiles('nci', 'smiles', 'id', '$cluster/nci-5k.smi')"
fi
"${psql[@]}" -d zolta_demo <<'SQL'
SELECT count(*) AS molecules FROM nci;
SELECT id, zolta.cansmiles(smiles) AS canonical, zolta.gross(smiles) AS formula,
       round(zolta.getmass(smiles)::numeric, 2) AS mass
FROM nci ORDER BY id::int LIMIT 5;
SELECT count(*) AS with_benzene_ring FROM nci WHERE smiles OPERATOR(zolta.@) ('c1ccccc1', '')::zolta.sub;
-- An SD file holds Molfiles: the first hundred structures, converted.
DO $$
BEGIN
    IF pg_catalog.to_regclass('public.nci_first') IS NULL THEN
        CREATE VIEW public.nci_first AS
            SELECT zolta.molfile(smiles) AS molfile, id FROM public.nci ORDER BY id::int LIMIT 100;
    END IF;
END
$$;
SELECT zolta.exportsdf('nci_first', 'molfile', 'id', 'nci-first.sdf');
SELECT pg_catalog.left(zolta.filetotext('nci-first.sdf'), 120) AS exported_start;
SQL
if [ "$existing" = 1 ]; then
  echo "zolta_demo is kept as it was, with the extension as it was first made; for a fresh one drop the database (DROP DATABASE zolta_demo) and run the demo again."
fi
# The socket is open to the server's user alone: an account that ran the demo through
# sudo connects as that user.
connect="psql -h $cluster -p $port -U postgres zolta_demo"
stop="bash scripts/demo.sh stop"
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  connect="sudo -u postgres $connect"
  stop="sudo $stop"
fi
# The command alone on the last line, to be pasted as it is.
echo "Server running; stop it with: $stop. Connect with:"
echo "$connect"
