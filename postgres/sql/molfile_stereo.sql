-- Stereo read from Molfiles, as the conversions give it: the InChI of relative centres (a
-- chiral flag of 0) and the way to the standard one, wedges that define no centre, and the
-- centres of a 3D structure whose wedges give only some of them.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;

-- Butan-2-ol with one wedged centre, under chiral flag 1 and 0, and the same centre in
-- SMILES as an and-group, an or-group and relative stereo.
CREATE TEMPORARY TABLE drawn (name text, m text);
INSERT INTO drawn VALUES
('chiral flag 1', $mol$
  test

  5  4  0  0  1  0  0  0  0  0999 V2000
    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    0.8660    0.5000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    1.7321    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    2.5981    0.5000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    0.8660    1.5000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0
  1  2  1  0
  2  3  1  0
  3  4  1  0
  2  5  1  1
M  END
$mol$),
('chiral flag 0', $mol$
  test

  5  4  0  0  0  0  0  0  0  0999 V2000
    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    0.8660    0.5000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    1.7321    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    2.5981    0.5000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    0.8660    1.5000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0
  1  2  1  0
  2  3  1  0
  3  4  1  0
  2  5  1  1
M  END
$mol$),
('and-group', 'C[C@@H](O)CC |&1:1|'),
('or-group', 'C[C@@H](O)CC |o1:1|'),
('relative', 'C[C@@H](O)CC |r|');
SELECT name, zolta.inchi(m, '') AS inchi, zolta.inchi(m, '/SNon') AS without_stereo FROM drawn;
SELECT zolta.inchi(zolta.standardize(m, 'set-stereo-from-coordinates'), '') AS standard
FROM drawn WHERE name = 'chiral flag 0';

-- Wedges that define no stereocentre: a wavy bond from a terminal atom, a wedge to a
-- hydrogen of a methyl, a wedge on a biaryl axis. Refused, then read with the option.
CREATE TEMPORARY TABLE meaningless (name text, m text);
INSERT INTO meaningless VALUES
('wavy from a terminal atom', $mol$
  test

  4  3  0  0  0  0  0  0  0  0999 V2000
    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    0.8660    0.5000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    1.7321    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    2.5981    0.5000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
  1  2  1  4
  2  3  2  0
  3  4  1  0
M  END
$mol$),
('wedge on a methyl hydrogen', $mol$
  test

  5  4  0  0  0  0  0  0  0  0999 V2000
    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    1.0000    0.0000    0.3000 C   0  0  0  0  0  0  0  0  0  0  0  0
   -0.5000    0.8000    0.3000 H   0  0  0  0  0  0  0  0  0  0  0  0
   -0.5000   -0.8000    0.3000 H   0  0  0  0  0  0  0  0  0  0  0  0
    0.0000    0.0000   -1.0000 H   0  0  0  0  0  0  0  0  0  0  0  0
  1  2  1  0
  1  3  1  1
  1  4  1  0
  1  5  1  0
M  END
$mol$),
('wedge on a biaryl axis', $mol$
  test

 14 15  0  0  1  0  0  0  0  0999 V2000
    1.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    0.5000    0.8660    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
   -0.5000    0.8660    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
   -1.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
   -0.5000   -0.8660    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    0.5000   -0.8660    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    2.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    2.5000   -0.8660    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    3.5000   -0.8660    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    4.0000   -0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    3.5000    0.8660    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    2.5000    0.8660    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    0.5000    1.8000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    2.5000    1.8000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
  1  2  2  0
  2  3  1  0
  3  4  2  0
  4  5  1  0
  5  6  2  0
  6  1  1  0
  7  8  2  0
  8  9  1  0
  9 10  2  0
 10 11  1  0
 11 12  2  0
 12  7  1  0
  1  7  1  1
  2 13  1  0
 12 14  1  0
M  END
$mol$);
SELECT name, zolta.cansmiles(m) FROM meaningless;
UPDATE zolta.zolta_config SET cvalue = '1' WHERE cname = 'ignore_stereocenter_errors';
SELECT name, zolta.cansmiles(m) FROM meaningless;
UPDATE zolta.zolta_config SET cvalue = '0' WHERE cname = 'ignore_stereocenter_errors';

-- beta-D-glucopyranose as a 3D chair with wedges on four of its five centres: the
-- coordinates give the anomeric centre too, as they do without any wedge.
SELECT zolta.cansmiles($mol$
  hand-made chair

 12 12  0  0  1  0  0  0  0  0999 V2000
    1.4500    0.0000   -0.2500 O   0  0  0  0  0  0  0  0  0  0  0  0
    0.7250    1.2557    0.2500 C   0  0  0  0  0  0  0  0  0  0  0  0
   -0.7250    1.2557   -0.2500 C   0  0  0  0  0  0  0  0  0  0  0  0
   -1.4500    0.0000    0.2500 C   0  0  0  0  0  0  0  0  0  0  0  0
   -0.7250   -1.2557   -0.2500 C   0  0  0  0  0  0  0  0  0  0  0  0
    0.7250   -1.2557    0.2500 C   0  0  0  0  0  0  0  0  0  0  0  0
    1.3971    2.4198   -0.2219 O   0  0  0  0  0  0  0  0  0  0  0  0
   -1.3971    2.4198    0.2219 O   0  0  0  0  0  0  0  0  0  0  0  0
   -2.7942    0.0000   -0.2219 O   0  0  0  0  0  0  0  0  0  0  0  0
   -1.3971   -2.4198    0.2219 O   0  0  0  0  0  0  0  0  0  0  0  0
    1.3971   -2.4198   -0.2219 C   0  0  0  0  0  0  0  0  0  0  0  0
    2.5971   -1.8198    0.2781 O   0  0  0  0  0  0  0  0  0  0  0  0
  1  2  1  0
  2  3  1  0
  3  4  1  0
  4  5  1  0
  5  6  1  0
  6  1  1  0
  2  7  1  0
  3  8  1  1
  4  9  1  6
  5 10  1  1
  6 11  1  6
 11 12  1  0
M  END
$mol$) AS wedges_on_four,
       zolta.cansmiles($mol$
  hand-made chair

 12 12  0  0  1  0  0  0  0  0999 V2000
    1.4500    0.0000   -0.2500 O   0  0  0  0  0  0  0  0  0  0  0  0
    0.7250    1.2557    0.2500 C   0  0  0  0  0  0  0  0  0  0  0  0
   -0.7250    1.2557   -0.2500 C   0  0  0  0  0  0  0  0  0  0  0  0
   -1.4500    0.0000    0.2500 C   0  0  0  0  0  0  0  0  0  0  0  0
   -0.7250   -1.2557   -0.2500 C   0  0  0  0  0  0  0  0  0  0  0  0
    0.7250   -1.2557    0.2500 C   0  0  0  0  0  0  0  0  0  0  0  0
    1.3971    2.4198   -0.2219 O   0  0  0  0  0  0  0  0  0  0  0  0
   -1.3971    2.4198    0.2219 O   0  0  0  0  0  0  0  0  0  0  0  0
   -2.7942    0.0000   -0.2219 O   0  0  0  0  0  0  0  0  0  0  0  0
   -1.3971   -2.4198    0.2219 O   0  0  0  0  0  0  0  0  0  0  0  0
    1.3971   -2.4198   -0.2219 C   0  0  0  0  0  0  0  0  0  0  0  0
    2.5971   -1.8198    0.2781 O   0  0  0  0  0  0  0  0  0  0  0  0
  1  2  1  0
  2  3  1  0
  3  4  1  0
  4  5  1  0
  5  6  1  0
  6  1  1  0
  2  7  1  0
  3  8  1  0
  4  9  1  0
  5 10  1  0
  6 11  1  0
 11 12  1  0
M  END
$mol$) AS no_wedges;
