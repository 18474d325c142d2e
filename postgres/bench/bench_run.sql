-- bench_run(queries, cond): runs every query of the table through the condition (%L for
-- the query text), timed inside the server; a query that the core refuses counts as refused.
-- The query texts are read before the clock starts and before sequential scans are
-- disabled: a disabled scan of the query table would be costed so high that the server
-- compiles it (JIT), tens of milliseconds that have nothing to do with the index.
CREATE FUNCTION bench_run(queries regclass, cond text, OUT seconds float8, OUT hits bigint,
                          OUT ran int, OUT refused int, OUT first_refused text) LANGUAGE plpgsql AS $$
DECLARE texts text[]; query text; n bigint; started timestamptz;
BEGIN
  hits := 0; ran := 0; refused := 0;
  EXECUTE format('SELECT array_agg(smiles ORDER BY id) FROM %s', queries) INTO texts;
  PERFORM set_config('enable_seqscan', 'off', true);
  started := clock_timestamp();
  FOREACH query IN ARRAY coalesce(texts, '{}') LOOP
    BEGIN
      EXECUTE 'SELECT count(*) FROM znp WHERE ' || format(cond, query) INTO n;
      hits := hits + n;
      ran := ran + 1;
    EXCEPTION WHEN OTHERS THEN
      refused := refused + 1;
      first_refused := coalesce(first_refused, query || ': ' || SQLERRM);
    END;
  END LOOP;
  seconds := extract(epoch FROM clock_timestamp() - started);
END $$;
