# Sourced by the demo tests after server_test_prelude.sh: demo_private_checkout PRIVATE
# copies the files the demo needs, as a clone has them (no build directories), into
# PRIVATE/zolta and sets checkout to it; at exit the demo's cluster (the variable cluster,
# once the test has found it) is stopped and removed, and PRIVATE with it.
demo_private_checkout() {
  private="$1"
  checkout="$private/zolta"
  cluster=""
  trap demo_checkout_cleanup EXIT
  mkdir -p "$checkout"
  (cd "$root" && tar -cf - scripts postgres/zolta.control postgres/zolta--1.0.sql tests/data/nci-5k.smi) \
    | (cd "$checkout" && tar -xf -)
}

demo_checkout_cleanup() {
  if [ -n "$cluster" ] && [ -f "$cluster/data/postmaster.pid" ]; then
    (cd / && zolta_pg_as_postgres "$ZOLTA_PG_BIN/pg_ctl" -D "$cluster/data" -m immediate stop >/dev/null 2>&1) || true
  fi
  [ -z "$cluster" ] || [ "$cluster" = / ] || rm -rf "$cluster"
  rm -rf "$private"
}
