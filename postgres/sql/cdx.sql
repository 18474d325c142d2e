-- Chemical drawings in CDXML text and in binary CDX: the conversions take them like any
-- other input, a reaction drawing converts to reaction SMILES, and checkmolecule reports
-- the reader's errors.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS zolta;
RESET client_min_messages;

-- Ethanol drawn in CDXML, and the same drawing as a binary CDX file.
SELECT zolta.cansmiles('<?xml version="1.0" encoding="UTF-8" ?>
<CDXML BondLength="30.00"><page id="1"><fragment id="2">
<n id="3" p="100.00 200.00"/><n id="4" p="126.00 185.00"/><n id="5" p="152.00 200.00" Element="8" NumHydrogens="1"/>
<b id="6" B="3" E="4"/><b id="7" B="4" E="5" Order="1"/>
</fragment></page></CDXML>') AS cdxml_text;
SELECT zolta.cansmiles('\x566a434430313030040302010000000000000000000000800000000003000d0000007a6f6c74612074657374730508040000001e000180010000000402100000000000000000000000d00200001c02038002000000048003000000000208000000c800000064000000048004000000000208000000b90000007e000000048005000000000208000000c800000098000204020008002b04020001000000058006000000040604000300000005060400040000000000058007000000040604000400000005060400050000000006020001000000000000000000'::bytea) AS cdx_binary;

-- A stereocentre from a wedge, and an aromatic ring.
SELECT zolta.cansmiles('<CDXML><page id="1"><fragment id="2">
<n id="1" p="100 100"/><n id="2" p="126 85" Element="9"/><n id="3" p="74 85" Element="17"/><n id="4" p="100 130" Element="35"/>
<b id="11" B="1" E="2" Display="WedgeBegin"/><b id="12" B="1" E="3"/><b id="13" B="1" E="4"/>
</fragment></page></CDXML>') AS wedge,
  zolta.cansmiles('<CDXML><page id="1"><fragment id="2">
<n id="1" p="100 85"/><n id="2" p="126 100"/><n id="3" p="126 130"/><n id="4" p="100 145"/><n id="5" p="74 130"/><n id="6" p="74 100"/>
<b id="11" B="1" E="2" Order="1.5"/><b id="12" B="2" E="3" Order="1.5"/><b id="13" B="3" E="4" Order="1.5"/>
<b id="14" B="4" E="5" Order="1.5"/><b id="15" B="5" E="6" Order="1.5"/><b id="16" B="6" E="1" Order="1.5"/>
</fragment></page></CDXML>') AS ring;

-- A reaction drawing: formaldehyde to methanol, with its arrow and step.
SELECT zolta.rsmiles('<CDXML><page id="1">
<fragment id="2"><n id="3" p="100 100"/><n id="4" p="126 100" Element="8"/><b id="5" B="3" E="4" Order="2"/></fragment>
<arrow id="7" Head3D="200 100 0" Tail3D="150 100 0"/>
<fragment id="8"><n id="9" p="230 100"/><n id="10" p="256 100" Element="8"/><b id="11" B="9" E="10"/></fragment>
<scheme id="13"><step id="14" ReactionStepReactants="2" ReactionStepProducts="8" ReactionStepArrows="7"/></scheme>
</page></CDXML>') AS reaction;

-- Drawings the reader refuses.
SELECT zolta.checkmolecule(doc) AS problem FROM (VALUES
  ('<CDXML><page id="1"><fragment id="2"><n id="3" Element="200"/></fragment></page></CDXML>'),
  ('<CDXML><page id="1"><fragment id="2"><n id="3" p="1"/></fragment></page></CDXML>'),
  ('<CDXML><page id="1"><fragment id="2"><n id="x"/></fragment></page></CDXML>'),
  ('<CDXML><page id="1"><arrow id="5" Head3D="1 1 0" Tail3D="0 0 0"/><scheme id="6"/></page></CDXML>'),
  ('<CDXML><page>')) AS v(doc);
SELECT zolta.checkmolecule('\x566a434430313030040302010000000000000000000000800000000003000d0000007a6f6c74612074657374730508040000001e0001800100000004'::bytea) AS cut_binary;
