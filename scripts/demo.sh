#!/usr/bin/env bash
# From a fresh Debian 12 machine to a running server with the extension: installs the
# dependencies, builds, installs the module, starts a local cluster (as the postgres user,
# data in build/demo-cluster, socket in that directory, port ZOLTA_DEMO_PORT or 55432),
# creates the extension, imports tests/data/nci-5k.smi and runs a few functions.
# Stop the server with:  bash scripts/demo.sh stop
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cluster="$root/build/demo-cluster"
port="${ZOLTA_DEMO_PORT:-55432}"

as_postgres() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

if [ "${1:-}" = stop ]; then
  as_postgres "$(pg_config --bindir)/pg_ctl" -D "$cluster/data" stop
  exit 0
fi

# ZOLTA_DEMO_NO_BUILD=1 takes the module from an existing build/.
[ -n "${ZOLTA_DEMO_NO_BUILD:-}" ] || bash "$root/scripts/build.sh"
bindir="$(pg_config --bindir)"
install -m 755 "$root/build/postgres/zolta.so" "$(pg_config --pkglibdir)/zolta.so"
install -m 644 "$root/postgres/zolta.control" "$root"/postgres/zolta--*.sql "$(pg_config --sharedir)/extension/"

mkdir -p "$cluster"
[ "$(id -u)" -ne 0 ] || chown postgres: "$cluster"
# Trusted logins, but only over a socket that no other local user may open.
if [ ! -d "$cluster/data" ]; then
  as_postgres "$bindir/initdb" -D "$cluster/data" -A trust -U postgres >"$cluster/initdb.log"
fi
if ! as_postgres "$bindir/pg_ctl" -D "$cluster/data" status >/dev/null 2>&1; then
  as_postgres "$bindir/pg_ctl" -D "$cluster/data" -w -l "$cluster/server.log" \
    -o "-p $port -k $cluster -c listen_addresses='' -c unix_socket_permissions=0700" start
fi

# The server reads the file itself, so it gets a copy it can open.
smiles="$root/tests/data/nci-5k.smi"
[ -f "$smiles" ] || smiles="$root/../shared/data/nci-5k.smi"
cp "$smiles" "$cluster/nci-5k.smi"
[ "$(id -u)" -ne 0 ] || chown postgres: "$cluster/nci-5k.smi"

psql=("$bindir/psql" -X -v ON_ERROR_STOP=1 -h "$cluster" -p "$port" -U postgres)
"${psql[@]}" -c "CREATE DATABASE zolta_demo" 2>/dev/null || true
# Made again, so that a rerun after a rebuild has every function of the new install script.
"${psql[@]}" -d zolta_demo -q -c "DROP EXTENSION IF EXISTS zolta CASCADE" -c "CREATE EXTENSION zolta" \
  -c "DROP TABLE IF EXISTS nci" -c "CREATE TABLE nci (smiles text, id text)"
has_import="$("${psql[@]}" -d zolta_demo -Atc \
  "SELECT pg_catalog.to_regprocedure('zolta.importsmiles(text,text,text,text)') IS NOT NULL")"
if [ "$has_import" = t ]; then
  "${psql[@]}" -d zolta_demo -c "SELECT zolta.importsmiles('nci', 'smiles', 'id', '$cluster/nci-5k.smi')"
else
  # Until the module has its SMILES import, the file goes in through COPY.
  "${psql[@]}" -d zolta_demo -c "\\copy nci FROM '$smiles' WITH (FORMAT text)"
fi
"${psql[@]}" -d zolta_demo <<'SQL'
SELECT count(*) AS molecules FROM nci;
SELECT id, zolta.cansmiles(smiles) AS canonical, zolta.gross(smiles) AS formula,
       round(zolta.getmass(smiles)::numeric, 2) AS mass
FROM nci ORDER BY id::int LIMIT 5;
SELECT count(*) AS with_benzene_ring FROM nci WHERE zolta._sub_internal('c1ccccc1', smiles, '');
SELECT zolta.exportsdf('nci', 'smiles', 'id', 'nci-first.sdf');
SELECT pg_catalog.left(zolta.filetotext('nci-first.sdf'), 120) AS exported_start;
SQL
echo "Server running: psql -h $cluster -p $port -U postgres zolta_demo   (stop: bash scripts/demo.sh stop)"
