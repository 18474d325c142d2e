-- Errors of the server inside guarded calls come back wrapped in the message of the code
-- that made the call; a cancel keeps the cancel code.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;
\set VERBOSITY default

-- A failed cursor opening: the server's message inside the cursor's.
SELECT zolta.exportsdf('pg_catalog.pg_class', 'no_such_column', NULL, 'bridge_missing.sdf');

-- A cancel during a guarded fetch reaches the client as a cancel (57014) with its text.
CREATE TEMP TABLE slow_rows AS SELECT E'methane\n  test\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n' ||
    E'    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\nM  END\n' AS m
    FROM pg_catalog.generate_series(1, 50);
CREATE TEMP VIEW slow AS SELECT m, pg_catalog.pg_sleep(0.05)::text AS pause FROM slow_rows;
\set VERBOSITY sqlstate
SET statement_timeout = '200ms';
SELECT zolta.exportsdf('slow', 'm', 'pause', 'bridge_slow.sdf');
RESET statement_timeout;
\set VERBOSITY default
SET statement_timeout = '200ms';
SELECT zolta.exportsdf('slow', 'm', 'pause', 'bridge_slow.sdf');
RESET statement_timeout;

-- After a wrapped error the session goes on normally, and SPI is left clean.
SELECT zolta.getname('CCO ethanol');
SELECT zolta.getname(x) FROM (VALUES ('C methane'), ('N'), (''), (E'title line\n  Mrv\n')) AS v(x);
SELECT zolta.getname(E'CC\\000O'::bytea) AS name_of_bytes;

-- The search path is never changed by a call.
SHOW search_path;
SELECT zolta.getname('O water');
SHOW search_path;
