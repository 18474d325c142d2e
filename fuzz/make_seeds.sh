#!/usr/bin/env bash
# Builds the seed corpora of the fuzz targets from tests/data and fuzz/seeds into DIR
# (one sub-folder per target); nothing generated here is committed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
data="$root/tests/data"
hand="$root/fuzz/seeds"
out="${1:?usage: make_seeds.sh DIR}"
rm -rf "$out"
mkdir -p "$out"/{smiles,smarts,molfile,sdf_rdf,auto_loader,roundtrip,query_roundtrip,reaction,cml,inchi,name,cdx,cdxml}

# One file per line of a list, named prefix-N.
lines_to_files() {
  local dir="$1" prefix="$2"
  awk -v dir="$dir" -v prefix="$prefix" 'NF { f = dir "/" prefix "-" NR; printf "%s", $0 > f; close(f) }'
}
first_field() { cut -f1 | cut -d' ' -f1; }
# The first n lines of a gzip file (zcat stopped early by head is no error).
zhead() { (zcat "$1" || true) | head -n "$2"; }

# SMILES: drug-like molecules, fragments, small PubChem fragments with explicit hydrogens, and the
# hand-written extended-block sample.
head -n 150 "$data/nci-5k.smi" | first_field | lines_to_files "$out/smiles" nci
zhead "$data/znp.50k.smi.gz" 100 | first_field | lines_to_files "$out/smiles" znp
head -n 50 "$data/zinc.frags.500.q.smi" | first_field | lines_to_files "$out/smiles" frag
zhead "$data/pubchem.pieces.823.smi.gz" 50 | first_field | lines_to_files "$out/smiles" piece
cp "$hand/extended.smi" "$out/smiles/"

# SMARTS: the query sets plus hand-written SMARTS with the primitives the sets lack.
head -n 80 "$data/zinc.leads.500.q.smi" | first_field | lines_to_files "$out/smarts" lead
zhead "$data/pubchem.pieces.823.smi.gz" 180 | tail -n 81 | first_field | lines_to_files "$out/smarts" piece
lines_to_files "$out/smarts" hand < "$hand/smarts.txt"

# SD records, one per file: the record with its data items, and the Molfile alone.
split_sd() {
  local sdf="$1" dir="$2" prefix="$3" count="$4" molonly="$5"
  awk -v dir="$dir" -v prefix="$prefix" -v count="$count" -v molonly="$molonly" '
    BEGIN { n = 1; skip = 0 }
    n > count { exit }
    { f = dir "/" prefix "-" n }
    !skip { print > f }
    molonly && /^M  END/ { skip = 1 }
    /^\$\$\$\$/ { close(f); n++; skip = 0 }' "$sdf"
}
split_sd "$data/nci-200.sdf" "$out/molfile" nci 25 1
split_sd "$data/pubchem-200.sdf" "$out/molfile" pubchem 25 1
cp "$hand"/*.mol "$out/molfile/"

# SD and RD files of a few records each, plain and gzip.
for i in 0 1 2 3 4; do
  awk -v from=$((i * 3)) -v to=$((i * 3 + 3)) 'n >= from && n < to { print } /^\$\$\$\$/ { n++ }' \
    "$data/nci-200.sdf" > "$out/sdf_rdf/nci-$i.sdf"
  awk -v from=$((i * 2)) -v to=$((i * 2 + 2)) 'n >= from && n < to { print } /^\$\$\$\$/ { n++ }' \
    "$data/pubchem-200.sdf" > "$out/sdf_rdf/pubchem-$i.sdf"
done
gzip -c "$out/sdf_rdf/nci-0.sdf" > "$out/sdf_rdf/nci-0.sdf.gz"
# An RD file: each SD record becomes a $MFMT record whose data items become fields.
for i in 0 1 2; do
  {
    echo '$RDFILE 1'
    echo '$DATM 12/15/26 10:00'
    awk 'BEGIN { start = 1 }
      start { print "$MFMT $MIREG " NR; start = 0 }
      inmol { print }
      /^M  END/ { inmol = 0 }
      !inmol && /^> / { match($0, /<[^>]*>/); name = substr($0, RSTART + 1, RLENGTH - 2); next }
      !inmol && name != "" && NF { print "$DTYPE " name; print "$DATUM " $0; name = ""; next }
      /^\$\$\$\$/ { start = 1; inmol = 1 }
      NR == 1 { inmol = 1; print }' "$out/sdf_rdf/nci-$i.sdf"
  } > "$out/sdf_rdf/nci-$i.rdf"
done
cp "$hand/rgfile.mol" "$out/sdf_rdf/"

# The auto loader sees everything the other readers see, plus encoded forms: base64,
# gzip and base64 of gzip.
for f in "$out"/smiles/nci-{1..40} "$out"/smiles/extended.smi "$out"/smarts/hand-{1..14} \
         "$out"/molfile/nci-{1..10} "$out"/molfile/pubchem-{1..5} "$out"/molfile/*.mol \
         "$out"/sdf_rdf/nci-0.sdf; do
  cp "$f" "$out/auto_loader/"
done
# CML: the golden documents of the writer's tests, molecules and a reaction.
cp "$data"/cml/*.cml "$out/cml/"
cp "$data"/cml/*.cml "$out/auto_loader/"
for f in "$out"/molfile/nci-{1..3} "$out"/smiles/nci-{1..3}; do
  base=$(basename "$f")
  base64 -w0 "$f" > "$out/auto_loader/$base.b64"
  gzip -c "$f" > "$out/auto_loader/$base.gz"
  gzip -c "$f" | base64 -w0 > "$out/auto_loader/$base.gz.b64"
done

# The round trip starts from what loads: the molecules the auto loader gets, without the
# query-only samples.
cp "$out"/auto_loader/* "$out/roundtrip/"
rm -f "$out"/roundtrip/hand-* "$out/roundtrip/query_v2000.mol"
cp "$out"/smiles/{znp,frag}-{1..20} "$out/roundtrip/"

# The query round trip starts from the auto loader seeds, query-only samples included.
cp "$out"/auto_loader/* "$out/query_roundtrip/"

# Reactions: the sample reaction SMILES lines and Rxnfiles, and a few molecule SMILES read
# as one-sided text.
lines_to_files "$out/reaction" rsmi < "$data/reaction/samples.rsmi"
cp "$data"/reaction/*.rxn "$out/reaction/"
head -n 20 "$data/nci-5k.smi" | first_field | awk '{ print $0 ">>" $0 }' | lines_to_files "$out/reaction" nci

# Import field lists: well-formed and refused lists, one per file.
mkdir -p "$out/import_fields"
lines_to_files "$out/import_fields" hand < "$hand/import_fields.txt"

# InChI and AuxInfo texts, one per file: the library's own texts of a range of structures
# (charges, isotopes, radicals, stereo, several components, coordinates) and hand-made ones
# the reader must refuse or mend.
lines_to_files "$out/inchi" hand < "$hand/inchi.txt"

# Chemical names, one per file: chains, substituents, brackets, rings, replacement prefixes,
# bond positions and trivial names.
lines_to_files "$out/name" hand < "$hand/names.txt"

# Editor JSON: molecules of the other seed sets written by our own editor JSON writer (built
# beside the fuzz targets), plus hand-written documents with drawing objects and queries.
mkdir -p "$out/editor_json"
seeds_writer="$(dirname "$out")/fuzz/editor_json_seeds"
if [ -x "$seeds_writer" ]; then
  "$seeds_writer" "$out/editor_json" "$out"/molfile/nci-{1..15} "$out"/molfile/pubchem-{1..10} \
    "$out"/smiles/{nci,znp,frag}-{1..15} >/dev/null 2>&1 || true
fi
cp "$hand"/*.json "$out/editor_json/" 2>/dev/null || true

# CDX and CDXML: the hand-written CDXML drawings and their binary twins, written by the
# tests' byte builder and kept beside them.
cp "$data"/cdx/*.cdx "$out/cdx/"
cp "$data"/cdx/*.cdxml "$out/cdxml/"

# Monomer templates: hand-written template documents.
mkdir -p "$out/monomer_template"
cp "$hand"/monomer_templates/*.json "$out/monomer_template/" 2>/dev/null || true

# Editor documents: hand-written macromolecule documents, and the template documents.
mkdir -p "$out/document_json"
cp "$hand"/documents/*.json "$out/document_json/" 2>/dev/null || true
cp "$hand"/monomer_templates/*.json "$out/document_json/" 2>/dev/null || true

# Sequences: hand-written inputs, each naming its reader before the first ':'.
mkdir -p "$out/sequences"
cp "$hand"/sequences/*.txt "$out/sequences/" 2>/dev/null || true
