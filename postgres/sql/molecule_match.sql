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

-- The operators' functions set a query up once per call site and keep it while the query
-- and the options stay the same: rows that change them get the answer of a fresh call, two
-- operators in one statement keep their own, and a NULL text field of the operand is the
-- empty text (a NULL bound of a similarity operand gives NULL).
SELECT n, t, q, o, t OPERATOR(zolta.@) ROW(q, '')::zolta.sub AS sub, zolta._sub_internal(q, t, '') AS fresh_sub,
       t OPERATOR(zolta.@) ROW(q, o)::zolta.exact AS exact, zolta._exact_internal(q, t, o) AS fresh_exact,
       t OPERATOR(zolta.@) ROW('c1ccccc1', '')::zolta.sub AS benzene, t OPERATOR(zolta.@) ROW('O', NULL)::zolta.sub AS oxygen,
       t OPERATOR(zolta.@) ROW('>=', f)::zolta.formula AS gross, zolta._gross_internal('>=', f, t) AS fresh_gross,
       t OPERATOR(zolta.@) ROW(0.5, 1, q, NULL)::zolta.sim AS sim, zolta._sim_internal(0.5, 1, q, t, '') AS fresh_sim,
       t OPERATOR(zolta.<) '20'::zolta.mass AS light
FROM (VALUES (1, 'Oc1ccccc1', 'c1ccccc1', '', 'C6'), (2, 'Oc1ccccc1', 'CCO', '', 'C7'), (3, 'CCO', 'CCO', '', 'C2 O'),
             (4, '[13CH4]', 'C', '', 'C'), (5, '[13CH4]', 'C', 'ELE', 'C'), (6, '[13CH4]', 'C', '', 'C2'),
             (7, 'CCO', 'OCC', '', 'C2 O'), (8, 'C1CC', 'CCO', '', 'C'), (9, 'c1ccccc1C', 'c1ccccc1', '', 'C6')) AS v(n, t, q, o, f)
ORDER BY n;
SELECT zolta.matchsub('CCO', NULL::zolta.sub) AS null_operand, zolta.matchsmarts('CCO', ROW('[OX2H]', NULL)::zolta.smarts) AS smarts,
       zolta.matchsim('CCO', ROW(NULL, 1, 'CCO', '')::zolta.sim) AS no_bound;
SELECT zolta.matchsub('CCO', ROW(NULL, NULL)::zolta.sub) AS null_query;
SELECT 'CCO'::text OPERATOR(zolta.@) ROW('C1CC', '')::zolta.sub;
