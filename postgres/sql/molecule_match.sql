-- Row-by-row molecule matches: true and false, false with a warning for a target that
-- cannot be read (whatever reject_invalid_structures says), ERROR for a bad query or an
-- option word the function does not know.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;

SELECT t, zolta._sub_internal('c1ccccc1', t, '') AS sub, zolta._exact_internal('Oc1ccccc1', t, '') AS exact,
       zolta._smarts_internal('[OX2H]', t, '') AS smarts
FROM (VALUES ('Oc1ccccc1'), ('c1ccccc1C'), ('CCO'), ('C1CC')) AS v(t);
SELECT zolta._sub_internal('C', E'named molecule\n  broken\n', '') AS long_warning;
UPDATE zolta.zolta_config SET cvalue = '1' WHERE cname = 'reject_invalid_structures';
SELECT zolta._exact_internal('C', 'C1CC', '') AS still_a_warning;
UPDATE zolta.zolta_config SET cvalue = '0' WHERE cname = 'reject_invalid_structures';
SELECT zolta._sub_internal('C1CC', 'CCO', '');
SELECT zolta._sub_internal('C', 'CCO', 'NO_SUCH_OPTION');
SELECT zolta._sub_internal('C', zolta.compactmolecule('CCO', false), '') AS compact_target;

-- Gross formula: the sign, one blank and the formula make the query.
SELECT zolta._gross_internal('=', 'C2 H6 O', 'CCO') AS equal, zolta._gross_internal('>=', 'C2', 'CCO') AS more,
       zolta._gross_internal('<=', 'C', 'CCO') AS less, zolta._gross_internal('=', 'C2 H6 O', 'C1CC') AS unreadable;
SELECT zolta._gross_internal('~', 'C2', 'CCO');

-- Similarity: inclusive bounds; the score is 0, not NULL, for no match.
SELECT zolta.getsimilarity('CCO', 'CCO', '') AS same, zolta.getsimilarity('c1ccccc1', 'CCO', '') AS different,
       zolta.getsimilarity('C1CC', 'CCO', '') AS unreadable;
SELECT zolta._sim_internal(1, 1, 'CCO', 'CCO', '') AS exactly_one,
       zolta._sim_internal(0.9, 0.1, 'CCO', 'CCO', '') AS empty_range,
       zolta._sim_internal(0, 1, 'CCO', 'c1ccccc1', 'tanimoto') AS any_score;
SELECT zolta.getsimilarity('CCO', 'CCO', 'no-such-metric');

-- Mass comparisons are strict, and read the operand's leading number when compared.
SELECT zolta.getmass('O') AS water, zolta.getweight('O', '') AS same_weight,
       zolta.getweight('O', 'MONOISOTOPIC-MASS') AS monoisotopic, zolta.getweight('O', NULL) AS null_specifier;
SELECT zolta.getweight('O', 'heaviest');
SELECT zolta._match_mass_less('O', '100.5abc') AS less, zolta._match_mass_great('O', ' 10') AS great,
       zolta._match_mass_less('O', '18.015') AS equal_is_not_less;
SELECT zolta._match_mass_less('O', 'no number');
SELECT zolta._match_mass_great('C1CC', '10');
