-- Index scans with more keys than a search takes: every strategy that takes one key
-- refuses a second one with the message that names the function for a secondary
-- condition, and a scan of three keys is refused by the molecule and the reaction
-- engine alike.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;

CREATE TABLE key_mols (id integer PRIMARY KEY, smiles text);
INSERT INTO key_mols VALUES (1, 'c1ccccc1'), (2, 'c1ccccc1Cl'), (3, 'CCO');
CREATE INDEX key_mols_idx ON key_mols USING zolta (smiles);
CREATE TABLE key_reacts (id integer PRIMARY KEY, rsmiles text);
INSERT INTO key_reacts VALUES (1, 'CC>>CC'), (2, 'C.O>>CO');
CREATE INDEX key_reacts_idx ON key_reacts USING zolta (rsmiles zolta.reaction_text_ops);

-- The outcome of a count through the index: its result, or the error's message.
CREATE FUNCTION key_count_outcome(statement text) RETURNS text LANGUAGE plpgsql
    SET enable_seqscan = off SET enable_bitmapscan = off AS $$
DECLARE
    found bigint;
BEGIN
    EXECUTE statement INTO found;
    RETURN 'count ' || found;
EXCEPTION WHEN OTHERS THEN
    RETURN SQLERRM;
END
$$;

SELECT search, key_count_outcome(statement) AS outcome FROM (VALUES
    ('sub', $$SELECT count(*) FROM key_mols WHERE smiles OPERATOR(zolta.@) ROW('c1ccccc1', '')::zolta.sub
                AND smiles OPERATOR(zolta.@) ROW('Cl', '')::zolta.sub$$),
    ('smarts', $$SELECT count(*) FROM key_mols WHERE smiles OPERATOR(zolta.@) ROW('[#6]', '')::zolta.smarts
                AND smiles OPERATOR(zolta.@) ROW('Cl', '')::zolta.sub$$),
    ('exact', $$SELECT count(*) FROM key_mols WHERE smiles OPERATOR(zolta.@) ROW('CCO', '')::zolta.exact
                AND smiles OPERATOR(zolta.@) ROW('C', '')::zolta.sub$$),
    ('formula', $$SELECT count(*) FROM key_mols WHERE smiles OPERATOR(zolta.@) ROW('>=', 'C6')::zolta.formula
                AND smiles OPERATOR(zolta.@) ROW('C', '')::zolta.sub$$),
    ('sim', $$SELECT count(*) FROM key_mols WHERE smiles OPERATOR(zolta.@) ROW(0.1, 1, 'c1ccccc1', '')::zolta.sim
                AND smiles OPERATOR(zolta.@) ROW('C', '')::zolta.sub$$),
    ('three keys', $$SELECT count(*) FROM key_mols WHERE smiles OPERATOR(zolta.@) ROW('c1ccccc1', '')::zolta.sub
                AND smiles OPERATOR(zolta.@) ROW('Cl', '')::zolta.sub AND smiles OPERATOR(zolta.@) ROW('C', '')::zolta.sub$$),
    ('rsub', $$SELECT count(*) FROM key_reacts WHERE rsmiles OPERATOR(zolta.@) ROW('C>>', '')::zolta.rsub
                AND rsmiles OPERATOR(zolta.@) ROW('>>C', '')::zolta.rsub$$),
    ('rsmarts', $$SELECT count(*) FROM key_reacts WHERE rsmiles OPERATOR(zolta.@) ROW('[#6]>>', '')::zolta.rsmarts
                AND rsmiles OPERATOR(zolta.@) ROW('>>C', '')::zolta.rsub$$),
    ('rexact', $$SELECT count(*) FROM key_reacts WHERE rsmiles OPERATOR(zolta.@) ROW('CC>>CC', '')::zolta.rexact
                AND rsmiles OPERATOR(zolta.@) ROW('C>>', '')::zolta.rsub$$),
    ('reaction three keys', $$SELECT count(*) FROM key_reacts WHERE rsmiles OPERATOR(zolta.@) ROW('C>>', '')::zolta.rsub
                AND rsmiles OPERATOR(zolta.@) ROW('>>C', '')::zolta.rsub AND rsmiles OPERATOR(zolta.@) ROW('C>>C', '')::zolta.rsub$$)
) AS cases(search, statement);

DROP FUNCTION key_count_outcome(text);
DROP TABLE key_mols, key_reacts;
