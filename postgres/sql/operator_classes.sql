-- The access method checks its operator classes: the install script's four pass.
SELECT opcname, amvalidate(oid) FROM pg_opclass
WHERE opcmethod = (SELECT oid FROM pg_am WHERE amname = 'zolta') ORDER BY opcname;

-- A class is told member by member what is wrong with it, and fails.
CREATE SCHEMA opclass_checks;
SET search_path = opclass_checks, public;
CREATE TABLE opclass_cases (name text, definition text);
INSERT INTO opclass_cases VALUES
-- A reaction class (its first support function says so) with the gross-formula operator
-- under a number reactions lack, and its other members missing.
('reaction_with_gross',
 'OPERATOR 1 zolta.@ (text, zolta.rsub), OPERATOR 4 zolta.@ (text, zolta.formula), '
 'FUNCTION 1 zolta.matchrsub(text, zolta.rsub)'),
-- A molecule class with the exact and SMARTS operators under each other's numbers and
-- the SMARTS support function under the exact one's.
('molecule_crossed',
 'OPERATOR 1 zolta.@ (text, zolta.sub), OPERATOR 2 zolta.@ (text, zolta.smarts), '
 'OPERATOR 3 zolta.@ (text, zolta.exact), OPERATOR 4 zolta.@ (text, zolta.formula), '
 'OPERATOR 5 zolta.< (text, zolta.mass), OPERATOR 6 zolta.> (text, zolta.mass), '
 'OPERATOR 7 zolta.@ (text, zolta.sim), '
 'FUNCTION 1 zolta.matchsub(text, zolta.sub), FUNCTION 2 zolta.matchsmarts(text, zolta.smarts), '
 'FUNCTION 3 zolta.matchsmarts(text, zolta.smarts), FUNCTION 4 zolta.matchgross(text, zolta.formula), '
 'FUNCTION 5 zolta._match_mass_less(text, zolta.mass), FUNCTION 6 zolta._match_mass_great(text, zolta.mass), '
 'FUNCTION 7 zolta.matchsim(text, zolta.sim)'),
-- The mass operators swapped: the lower bound under the upper bound's number.
('molecule_mass_swapped',
 'OPERATOR 1 zolta.@ (text, zolta.sub), OPERATOR 2 zolta.@ (text, zolta.exact), '
 'OPERATOR 3 zolta.@ (text, zolta.smarts), OPERATOR 4 zolta.@ (text, zolta.formula), '
 'OPERATOR 5 zolta.> (text, zolta.mass), OPERATOR 6 zolta.< (text, zolta.mass), '
 'OPERATOR 7 zolta.@ (text, zolta.sim), '
 'FUNCTION 1 zolta.matchsub(text, zolta.sub), FUNCTION 2 zolta.matchexact(text, zolta.exact), '
 'FUNCTION 3 zolta.matchsmarts(text, zolta.smarts), FUNCTION 4 zolta.matchgross(text, zolta.formula), '
 'FUNCTION 5 zolta._match_mass_less(text, zolta.mass), FUNCTION 6 zolta._match_mass_great(text, zolta.mass), '
 'FUNCTION 7 zolta.matchsim(text, zolta.sim)'),
-- No first support function: the kind of the class is unknown.
('without_kind', 'OPERATOR 1 zolta.@ (text, zolta.sub), FUNCTION 2 zolta.matchexact(text, zolta.exact)'),
-- Complete: nothing to tell.
('reaction_complete',
 'OPERATOR 1 zolta.@ (bytea, zolta.rsub), OPERATOR 2 zolta.@ (bytea, zolta.rexact), '
 'OPERATOR 3 zolta.@ (bytea, zolta.rsmarts), FUNCTION 1 zolta.matchrsub(bytea, zolta.rsub), '
 'FUNCTION 2 zolta.matchrexact(bytea, zolta.rexact), FUNCTION 3 zolta.matchrsmarts(bytea, zolta.rsmarts)');
DO $$
DECLARE c record;
BEGIN
    FOR c IN SELECT * FROM opclass_cases LOOP
        EXECUTE format('CREATE OPERATOR CLASS opclass_checks.%I FOR TYPE %s USING zolta AS %s', c.name,
                       CASE WHEN c.definition LIKE '%bytea%' THEN 'bytea' ELSE 'text' END, c.definition);
    END LOOP;
END
$$;
-- Checked in name order, so that the messages come in that order too.
SELECT name, amvalidate(oid) FROM (
    SELECT c.name, o.oid FROM opclass_cases c
    JOIN pg_opclass o ON o.opcname = c.name AND o.opcnamespace = 'opclass_checks'::regnamespace
    ORDER BY c.name OFFSET 0) checked;
RESET search_path;
SET client_min_messages = warning;
DROP SCHEMA opclass_checks CASCADE;
RESET client_min_messages;
