-- An option word that a function does not know is an error in every function that takes
-- options, molecule or reaction, match or conversion, through the index too; it is found
-- before the structure is read, so that a bad option is never taken for a bad structure
-- (which is a warning and NULL unless reject_invalid_structures is set).
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;
SET search_path = public, zolta;

-- What a call gives: a value, NULL, or its error.
CREATE FUNCTION ow_outcome(call text) RETURNS text LANGUAGE plpgsql AS $$
DECLARE
    result text;
BEGIN
    EXECUTE 'SELECT (' || call || ')::text' INTO result;
    RETURN CASE WHEN result IS NULL THEN 'NULL' ELSE 'value' END;
EXCEPTION WHEN OTHERS THEN
    RETURN 'ERROR: ' || SQLERRM;
END
$$;

SET client_min_messages = error;
SELECT call, ow_outcome(call) AS outcome
FROM (VALUES ($$_sub_internal('C', 'CCO', 'RES')$$),
             ($$_sub_internal('C', 'CCO', 'garbage')$$),
             ($$_exact_internal('CCO', 'CCO', 'ELE')$$),
             ($$_exact_internal('CCO', 'CCO', 'garbage')$$),
             ($$_smarts_internal('[#6]', 'CCO', 'garbage')$$),
             ($$_sim_internal(0, 1, 'C', 'CCO', 'tversky 0.3 0.7')$$),
             ($$_sim_internal(0, 1, 'C', 'CCO', 'garbage')$$),
             ($$getsimilarity('CCO', 'C', 'garbage')$$),
             ($$_rsub_internal('C>>', 'CCO>>CC=O', '')$$),
             ($$_rsub_internal('C>>', 'CCO>>CC=O', 'garbage')$$),
             ($$_rsmarts_internal('[#6]>>', 'CCO>>CC=O', 'garbage')$$),
             ($$_rexact_internal('CCO>>CC=O', 'CCO>>CC=O', 'garbage')$$),
             ($$fingerprint('CCO', 'sub')$$),
             ($$fingerprint('CCO', 'garbage')$$),
             ($$fingerprint('C1CC', 'garbage')$$),
             ($$rfingerprint('CCO>>CC=O', 'full')$$),
             ($$rfingerprint('CCO>>CC=O', 'garbage')$$),
             ($$aam('CCO>>CC=O', 'clear')$$),
             ($$aam('CCO>>CC=O', 'garbage')$$),
             ($$aam('C1CC>>C', 'garbage')$$),
             ($$getweight('CCO', 'monoisotopic-mass')$$),
             ($$getweight('CCO', 'garbage')$$),
             ($$standardize('CCO', 'standardize-charges keep-largest-fragment')$$),
             ($$standardize('CCO', 'standardize-charges garbage')$$),
             ($$standardize('C1CC', 'garbage')$$),
             ($$inchi('CCO', '-SNon')$$),
             ($$inchi('CCO', 'garbage')$$),
             ($$inchi('C1CC', '/Bogus')$$)) AS c(call);

-- Through a reaction index: the same error as row by row.
CREATE TABLE ow_rxns (id integer, rxn text);
INSERT INTO ow_rxns VALUES (1, 'CCO>>CC=O');
CREATE INDEX ow_rxns_idx ON ow_rxns USING zolta (rxn zolta.reaction_text_ops);
SET enable_seqscan = off;
SELECT id FROM ow_rxns WHERE rxn @ ('C>>', '')::rsub;
SELECT id FROM ow_rxns WHERE rxn @ ('C>>', 'garbage')::rsub;
RESET enable_seqscan;
RESET client_min_messages;

DROP TABLE ow_rxns;
DROP FUNCTION ow_outcome(text);
