-- What the messages of the module say: whole however long (a report is formatted into a
-- buffer that grows), the texts the functions give, and where the server adds context, a
-- DETAIL line that quotes the start of the offending value (escaped, bounded) and names
-- the row or record; a HINT where a remedy is known.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;

-- A long name is quoted by a bounded prefix, and the WARNING keeps its end (the reason after the name).
SELECT zolta.matchsub('C1CC ' || pg_catalog.repeat('n', 1100), ('C', '')::zolta.sub) AS long_name;

-- Conversions quote their input: the whole of a short one, the start of a long one, with
-- line feeds and bytes that are no text escaped.
SELECT zolta.cansmiles('hello world');
SELECT zolta.cansmiles('C' || pg_catalog.repeat('C', 2000) || '(');
SELECT zolta.molfile(E'not\na molfile');
SELECT zolta.smiles('\x01ff'::bytea);

-- A query or options that cannot be set up: the function's text, with the query and the
-- options quoted.
SELECT zolta.getsimilarity('CCO', 'CCO', 'dice');
SELECT zolta.matchexact('CCO', ('CCO', 'FOO')::zolta.exact);
SELECT zolta.matchsub('CCO', ('C1CC', '')::zolta.sub);

-- A formula condition is the sign and the formula read as one text: a sign that starts
-- with none of <=, >=, = gives the parser's "expected one of" with the first character it
-- read; a sign with more after its =, the formula's error for that character. The DETAIL
-- shows both fields, the HINT what they take.
SELECT zolta.matchgross('CCO', ('=<', 'C2H6O')::zolta.formula);
SELECT zolta.matchgross('CCO', ('==', 'C2H6O')::zolta.formula);
SELECT zolta.matchgross('CCO', ('', 'C2H6O')::zolta.formula);
SELECT zolta.matchgross('CCO', ('>', 'C2H6O')::zolta.formula);
SELECT zolta.matchgross('CCO', ('<=', 'C2H6O')::zolta.formula) AS well_formed;

-- A mass operand keeps its text; a comparison reads its leading number and quotes an
-- operand that has none.
SELECT '100.5abc'::zolta.mass AS kept, 'CCO' OPERATOR(zolta.<) '100.5abc'::zolta.mass AS lighter;
SELECT 'CCO' OPERATOR(zolta.<) 'abc'::zolta.mass;

-- The same through an index: the index's own texts with the same context.
CREATE TABLE msg_mols (id integer PRIMARY KEY, smiles text);
INSERT INTO msg_mols VALUES (1, 'CCO'), (2, 'C(C)(C)(C)(C)C'), (3, 'c1ccccc1O');
CREATE INDEX msg_idx ON msg_mols USING zolta (smiles);
INSERT INTO msg_mols VALUES (4, 'C1CC');
SET enable_seqscan = off;
SELECT id FROM msg_mols WHERE smiles OPERATOR(zolta.@) ('C1CC', '')::zolta.sub;
SELECT id FROM msg_mols WHERE smiles OPERATOR(zolta.@) ('=<', 'C2')::zolta.formula;
SELECT id FROM msg_mols WHERE smiles OPERATOR(zolta.@) (0.5, 1, 'CCO', 'dice')::zolta.sim;
SELECT id FROM msg_mols WHERE smiles OPERATOR(zolta.<) 'abc'::zolta.mass;
RESET enable_seqscan;
DROP TABLE msg_mols;

-- The module keeps no server settings: the prefix zolta is reserved, so a mistyped
-- setting is an error once the module is loaded (it is, after the calls above).
SET zolta.timeout = 1000;
SELECT pg_catalog.set_config('zolta.anything', '1', false);
