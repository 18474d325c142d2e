// The hand-written documents of the name dictionary: token types, alkane stems and
// suffixes, multipliers, separators, flags, trivial names and skeletal replacement prefixes.
#include "descriptors/name_dictionary_documents.h"

namespace velmor
{
    namespace name_dictionary_documents
    {
        // The position of an entry is its numeric code. The reader appends the names in document
        // order, and a table's type attribute is later turned into the index of the matching name,
        // so factor is 0, basic is 1, suffixes is 13 and trivial is 16. Inserting, removing or
        // reordering a line renumbers the entries after it, and any code that compares token types
        // by number has to agree with the new order. The spelling must match the type attributes
        // in the other documents exactly, including case and the underscore in skeletal_prefix. A
        // type not listed here becomes noType without raising an error.
        const char TOKEN_TYPES[] = R"xml(<?xml version="1.0" encoding="utf-8"?>
<tokenTypes>
    <tokenType>factor</tokenType>
    <tokenType>basic</tokenType>
    <tokenType>group</tokenType>
    <tokenType>ending</tokenType>
    <tokenType>ringAssembly</tokenType>
    <tokenType>punctuation</tokenType>
    <tokenType>openingBracket</tokenType>
    <tokenType>closingBracket</tokenType>
    <tokenType>prime</tokenType>
    <tokenType>locant</tokenType>
    <tokenType>basicElement</tokenType>
    <tokenType>text</tokenType>
    <tokenType>bases</tokenType>
    <tokenType>suffixes</tokenType>
    <tokenType>flag</tokenType>
    <tokenType>skeletal_prefix</tokenType>
    <tokenType>trivial</tokenType>
</tokenTypes>
)xml";

        // Both tables carry the name alkanes, so the type attribute is what separates a stem from
        // an ending. For bases the value is the number of carbon atoms, and for ane, ene and yne
        // it is the bond order. Propane, for example, is spelled as prop with value 3 followed by
        // ane with value 1, and ethyne as eth with 2 followed by yne with 3. The entry yne|yn
        // yields two dictionary keys with the same token, which covers spellings where the final e
        // is dropped. Stems stop at four carbons; number words from five upwards are in the
        // multiplier tables.
        const char ALKANES[] = R"xml(<?xml version="1.0" encoding="utf-8"?>
<tokenTables>
    <tokenTable name="alkanes" type="bases">
        <token value="1">meth</token>
        <token value="2">eth</token>
        <token value="3">prop</token>
        <token value="4">but</token>
    </tokenTable>
    <tokenTable name="alkanes" type="suffixes">
        <token value="1">ane</token>
        <token value="2">ene</token>
        <token value="3">yne|yn</token>
        <token value="">yl</token>
    </tokenTable>
</tokenTables>
)xml";

        // Values in factor are scales for a preceding unit, while those in basic are complete
        // numbers. Tetraconta is tetra, 4, followed by conta, 10, which gives 40, and tetracta is
        // 4 with cta, 100, which gives 400. Numbers such as deca, icosa and hecta have whole-word
        // entries of their own. Group multipliers work in two ways: bis and tris are stored whole,
        // but tetrakis is tetra followed by the ending kis. The value of kis is the text itself,
        // so a value may be converted to a number only after its token type has been checked.
        const char MULTIPLIERS[] = R"xml(<?xml version="1.0" encoding="utf-8"?>
<tokenTables>
    <tokenTable name="multiplier" type="factor">
        <token value="10">conta</token>
        <token value="100">cta</token>
        <token value="1000">lia</token>
    </tokenTable>
    <tokenTable name="multiplier" type="basic">
        <token value="1">mono|hen</token>
        <token value="2">di|do</token>
        <token value="3">tri</token>
        <token value="4">tetra</token>
        <token value="5">penta</token>
        <token value="6">hexa</token>
        <token value="7">hepta</token>
        <token value="8">octa</token>
        <token value="9">nona</token>
        <token value="10">deca</token>
        <token value="11">undeca</token>
        <token value="20">icosa</token>
        <token value="100">hecta</token>
        <token value="101">henhecta</token>
        <token value="1000">kilia</token>
        <token value="1001">henkilia</token>
    </tokenTable>
    <tokenTable name="multiplier" type="group">
        <token value="2">bis</token>
        <token value="3">tris</token>
    </tokenTable>
    <tokenTable name="multiplier" type="ending">
        <token value="kis">kis</token>
    </tokenTable>
    <tokenTable name="multiplier" type="ringAssembly">
        <token value="2">bi</token>
        <token value="3">ter</token>
        <token value="4">quater</token>
        <token value="5">quinque</token>
        <token value="6">sexi</token>
        <token value="7">septi</token>
        <token value="8">octi</token>
        <token value="9">novi</token>
        <token value="10">deci</token>
    </tokenTable>
</tokenTables>
)xml";

        // The table name separator is significant here: the reader compares it literally and, on a
        // match, adds the first character of each entry to the separator set. Every entry must
        // therefore be one character long, and a vertical bar could not be added because the
        // reader uses it to split alternatives. Locants are listed digit by digit, so 12 is
        // covered by the entries 1 and 2. The entity in the prime entry is decoded during parsing,
        // which makes its value the same apostrophe as its text. The xml delimiter on the raw
        // string is needed because a closing bracket followed by a quote occurs inside the
        // document.
        const char SEPARATORS[] = R"xml(<?xml version="1.0" encoding="utf-8"?>
<tokenTables>
    <tokenTable name="separator" type="punctuation">
        <token value=",">,</token>
        <token value=".">.</token>
        <token value=":">:</token>
        <token value=";">;</token>
        <token value="-">-</token>
    </tokenTable>
    <tokenTable name="separator" type="openingBracket">
        <token value="(">(</token>
        <token value="[">[</token>
        <token value="{">{</token>
    </tokenTable>
    <tokenTable name="separator" type="closingBracket">
        <token value=")">)</token>
        <token value="]">]</token>
        <token value="}">}</token>
    </tokenTable>
    <tokenTable name="separator" type="prime">
        <token value="&apos;">'</token>
    </tokenTable>
    <tokenTable name="separator" type="locant">
        <token value="1">1</token>
        <token value="2">2</token>
        <token value="3">3</token>
        <token value="4">4</token>
        <token value="5">5</token>
        <token value="6">6</token>
        <token value="7">7</token>
        <token value="8">8</token>
        <token value="9">9</token>
        <token value="0">0</token>
    </tokenTable>
</tokenTables>
)xml";

        // The numbers are identifiers, not quantities: 1 marks a ring, 2 and 3 the two geometric
        // arrangements. The same digits are used as carbon counts and bond orders in the alkane
        // tables, so a value has meaning only together with its token type, here flag. A new flag
        // needs a number that no other entry of this table uses, and existing numbers should stay
        // put because consumers can tell flags apart only by value or by spelling. These words go
        // into the trie as well as the map, since they are letters that run directly into the next
        // part of a name, as in cyclopropane.
        const char FLAGS[] = R"xml(<?xml version="1.0" encoding="utf-8"?>
<tokenTables>
    <tokenTable name="flags" type="flag">
        <token value="1">cyclo</token>
        <token value="2">cis</token>
        <token value="3">trans</token>
    </tokenTable>
</tokenTables>
)xml";

        // Each value is a complete structure in SMILES notation, stored as plain text; loading
        // does not check its chemistry. Benzene, C1C=CC=CC=1, has six carbons, two double bonds
        // along the chain and a third in the ring closure written =1. Table names differ by
        // family, but the shared type trivial gives all entries one token type. Only a vertical
        // bar splits a name, so benzol|benzene makes two keys, while formic acid and p-cymene stay
        // whole with their space or hyphen. The raw string keeps the backslash bond in aconitic
        // acid intact, and its xml delimiter is required because many values end in a bracket
        // followed by a quote.
        const char TRIVIAL[] = R"xml(<?xml version="1.0" encoding="utf-8"?>
<tokenTables>
    <tokenTable name="trivial_alkenes" type="trivial">
        <token value="C=C=C">allene</token>
    </tokenTable>
    <tokenTable name="trivial_alkynes" type="trivial">
        <token value="C#C">acetylene</token>
    </tokenTable>
    <tokenTable name="trivial_aromatic" type="trivial">
        <token value="C1C=CC=CC=1">benzol|benzene</token>
        <token value="C1(C)C=CC=CC=1">toluene|toluol</token>
        <token value="C1(C)C(C)=CC=CC=1">xylol</token>
        <token value="CC1C=C(C)C=C(C)C=1">mezytylen</token>
        <token value="C=CC1C=CC=CC=1">styrol</token>
        <token value="C1(C(C)C)C=CC=CC=1">cumene</token>
        <token value="C1(C(C)C)C=CC(C)=CC=1">p-cymene</token>
    </tokenTable>
    <tokenTable name="trivial_policyclic_aromatic" type="trivial">
        <token value="C1C2C(C=CC=2)=CC=1">pentalene</token>
        <token value="C1C2C(=CC=CC=2)C=C1">indene</token>
        <token value="C1C2C(=CC=CC=2)C=CC=1">naphthalene</token>
        <token value="C1C2C(C=CC=CC=2)=CC=1">azulene</token>
        <token value="C1C2C(C=C3C(C=2)=CC=C3)=CC=1">s-indacene</token>
        <token value="C1C2C(C=CC3C=2C=CC=3)=CC=1">as-indacene</token>
        <token value="C1C2C3C(=CC=CC=3)C=2C=CC=1">biphenylene</token>
        <token value="C1C2=C3C(=CC=C2)C=CC=C3C=1">acenaphthylene</token>
        <token value="C1C2CC3C(=CC=CC=3)C=2C=CC=1">fluorene</token>
        <token value="C1C2=C3C(=CC=C2)C=CC=C3C=C1">phenalene</token>
        <token value="C1C2C(C=CC=CC=2)=CC=CC=1">heptalene</token>
        <token value="C1C2C=CC3C(=CC=CC=3)C=2C=CC=1">phenanthrene</token>
        <token value="C1C2C(=CC3C(C=2)=CC=CC=3)C=CC=1">anthracene</token>
        <token value="C1C2=C3C(C4C2=CC=CC=4)=CC=CC3=CC=1">fluoranthene</token>
        <token value="C1C2=C3C(=CC4C2=CC=CC=4)C=CC3=CC=1">acephenanthrylene</token>
        <token value="C1C2=C3C(=CC4C2=CC=CC=4)C=CC=C3C=1">aceanthrylene</token>
        <token value="C1C2C3C(=CC=CC=3)C3C(=CC=CC=3)C=2C=CC=1">triphenylene</token>
        <token value="C1C2C3=C4C(=CC=2)C=CC=C4C=CC3=CC=1">pyrene</token>
        <token value="C1C2C=CC3C(=CC=C4C=3C=CC=C4)C=2C=CC=1">chrysene</token>
        <token value="C1C2C(=CC3C(C=2)=CC2C(=CC=CC=2)C=3)C=CC=1">naphthacene|tetracene</token>
        <token value="C1C2C(=CC=C3C=2C=CC2C3=CC=C3C=2C=CC=C3)C=CC=1">picene</token>
        <token value="C1C2=C3C(C4C5C(=CC=CC2=5)C=CC=4)=CC=CC3=CC=1">perylene</token>
        <token value="C1C2C3C4C(=CC=C5C=4C4C(=CC=C6C=4C=3C(=CC=2)C=C6)C=C5)C=1">coronene</token>
        <token value="C1C2C3C4C5=C6C7=C8C=4C(C=2)=CC=C8C=CC7=CC=C6C=C2C5=C4C(C=C2)=CC=C(C=34)C=1">ovalene</token>
        <token value="C1C2C=C3C4=C5C6=C7C(C=C5C=C3)=C3C(C=CC=C3)=CC7=CC=C6C=C4C=2C=CC=1">pyranthrene</token>
        <token value="C1C2C3C(C4C(C=3C3C5C=2C2C(=CC=CC=2)C=5C=CC=3)=CC=CC=4)=CC=1">rubicene</token>
        <token value="C1C2=C3C(C=C4C(=C2)C=CC=C4)=CC=CC3=CC=1">pleiadene</token>
    </tokenTable>
    <tokenTable name="trivial_heterocyclic" type="trivial">
        <token value="N1C=CC=C1">pyrrol</token>
        <token value="N1CCC=C1">pyrroline</token>
        <token value="N1C=NC=C1">imidazol</token>
        <token value="N1N=CC=C1">pyrazol</token>
        <token value="N1CCCC1">pyrrolidine</token>
        <token value="S1C=CC=C1">thiophen</token>
        <token value="N1C=NCC1">imidazoline</token>
        <token value="N1NCCC1">pyrazolidine</token>
        <token value="N1NC=CC1">pyrazoline</token>
        <token value="N1=CC=CC=C1">pyridine</token>
        <token value="N1=CC=NC=C1">pyrazine</token>
        <token value="N1=CN=CC=C1">pyrimidine</token>
        <token value="N1=NC=CC=C1">pyridazine</token>
        <token value="N12CCC(CC1)CC2">quinuclidine</token>
        <token value="N1CCCCC1">piperidine</token>
        <token value="N1CCNCC1">piperazine</token>
        <token value="C1C=CN2C=1C=CC=C2">indolizine</token>
        <token value="N1C2C(=CC=CC=2)C=C1">indol</token>
        <token value="C1NC=C2C=1C=CC=C2">isoindol</token>
        <token value="N1C2C(=CC=CN=2)C=CC=1">naphthyridine</token>
        <token value="C1C2C(=CC=CC=2)C=NN=1">phthalazine</token>
        <token value="N1C2C(=CC=CC=2)C=CC=1">quinoline</token>
        <token value="C1C2C(=CC=CC=2)C=CN=1">isoquinoline</token>
        <token value="N1C2C(=CC=CC=2)C=N1">indazol</token>
        <token value="N1C=C2C(N=CN2)=NC=1">purine</token>
        <token value="N1C2C(=CC=CC=2)CC1">indoline</token>
        <token value="C1C2C(=CC=CC=2)CN1">isoindoline</token>
        <token value="C1C=CCN2C=1C=CC=C2">quinolizine</token>
        <token value="N1C2C(=CC=CC=2)C=CN=1">cinnoline</token>
        <token value="N1C2C(=NC=CN=2)C=NC=1">pteridine</token>
        <token value="N1C2=C3C(=CC=C2)C=CC=C3N=C1">perimidine</token>
        <token value="N1C2C(=CC=CC=2)C=NC=1">quinazoline</token>
        <token value="C1C2C(=NC=C3C=2C=CC=C3)C=CC=1">phenanthridine</token>
        <token value="C1C2NC3C(=CC=CC=3)C=2C=CC=1">carbazol</token>
        <token value="C1C2NC3C(=CC=CC=3)C=2C=CN=1">beta-carboline</token>
        <token value="O1C=CC=C1">furane</token>
        <token value="O1N=CC=N1">furazane</token>
        <token value="C1C2C(=NC3C(C=2)=CC=CC=3)C=CC=1">acridine</token>
        <token value="N1C2C(=CC=C3C=2N=CC=C3)C=CC=1">phenanthroline</token>
        <token value="C1C2C(=NC3C(N=2)=CC=CC=3)C=CC=1">phenazine</token>
        <token value="O1C=CC=CC1">pyrane</token>
        <token value="C1C2SC3C(=CC=CC=3)SC=2C=CC=1">thianthren</token>
        <token value="O1C2C(=CC=CC=2)C=CC1">chromen</token>
        <token value="C1=CC=CC2OC3C=CC=CC=3CC1=2">xanthene</token>
        <token value="C1C2SC3C(=CC=CC=3)OC=2C=CC=1">phenoxathiine</token>
        <token value="C1C2C(=NC3C([As]=2)=CC=CC=3)C=CC=1">phenarsazine</token>
        <token value="C1C2NC3C(=CC=CC=3)SC=2C=CC=1">phenothiazine</token>
        <token value="S1C=CN=C1">thiazol</token>
        <token value="S1C=CC=N1">isothiazol</token>
        <token value="O1C=CN=C1">oxazol</token>
        <token value="O1C=CC=N1">isooxazol</token>
        <token value="C1C2NC3C(=CC=CC=3)OC=2C=CC=1">phenoxazin</token>
        <token value="O1C2C(=CC=CC=2)CCC1">chroman</token>
        <token value="N1CCOCC1">morpholine</token>
    </tokenTable>
    <tokenTable name="trivial_carboxylic_acids" type="trivial">
        <token value="C(O)=O">formic acid</token>
        <token value="CC(O)(=O)">acetic acid</token>
        <token value="CCC(O)(=O)">propionic acid</token>
        <token value="CCCC(O)(=O)">butyric acid</token>
        <token value="CCCCC(O)(=O)">valeric acid</token>
        <token value="CCCCCC(O)(=O)">caproic acid</token>
        <token value="CCCCCCC(O)(=O)">enanthic acid</token>
        <token value="CCCCCCCC(O)(=O)">caprylic acid</token>
        <token value="CCCCCCCCC(O)(=O)">pelargonic acid</token>
        <token value="CCCCCCCCCC(O)(=O)">capric acid</token>
        <token value="CCCCCCCCCCC(O)(=O)">undecylic acid</token>
        <token value="CCCCCCCCCCCC(O)(=O)">lauric acid</token>
        <token value="CCCCCCCCCCCCC(O)(=O)">tridecylic acid</token>
        <token value="CCCCCCCCCCCCCC(O)(=O)">myristic acid</token>
        <token value="CCCCCCCCCCCCCCCC(O)(=O)">palmitic acid</token>
        <token value="CCCCCCCCCCCCCCCCC(O)(=O)">margaric acid</token>
        <token value="CCCCCCCCCCCCCCCCCC(O)(=O)">stearic acid</token>
        <token value="CCCCCCCCCCCCCCCCCCCC(O)(=O)">arachidic acid</token>
        <token value="CCCCCCCCCCCCCCCCCCCCCC(O)(=O)">behenic acid</token>
        <token value="CCCCCCCCCCCCCCCCCCCCCCCC(O)(=O)">lignoceric acid</token>
        <token value="CCCCCCCCCCCCCCCCCCCCCCCCCC(O)(=O)">cerotic acid</token>
        <token value="CCCCCCCCCCCCCCCCCCCCCCCCCCCC(O)(=O)">montanic acid</token>
        <token value="CCCCCCCCCCCCCCCCCCCCCCCCCCCCCC(O)(=O)">melissic acid</token>
        <token value="CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC(O)(=O)">psyllic acid</token>
        <token value="CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC(O)(=O)">ceromelissic acid</token>
    </tokenTable>
    <tokenTable name="trivial_dicarboxylic_acids" type="trivial">
        <token value="C(O)(=O)C(O)=O">oxalic acid</token>
        <token value="C(O)(=O)CC(O)=O">malonic acid</token>
        <token value="C(O)(=O)CCC(O)=O">succinic acid</token>
        <token value="C(O)(=O)CCCC(O)=O">glutaric acid</token>
        <token value="C(O)(=O)CCCCC(O)=O">adipic acid</token>
        <token value="C(O)(=O)CCCCCC(O)=O">pimelic acid</token>
        <token value="C(O)(=O)CCCCCCC(O)=O">suberic acid</token>
        <token value="C(O)(=O)CCCCCCCC(O)=O">azelaic acid</token>
        <token value="C(O)(=O)CCCCCCCCC(O)=O">sebacic acid</token>
        <token value="C(O)(=O)CCCCCCCCCC(O)=O">brassilic acid</token>
        <token value="C(O)(=O)CCCCCCCCCCCCCCC(O)=O">thapsic acid</token>
        <token value="C(O)(=O)/C=C/C(O)=O">fumaric acid</token>
    </tokenTable>
    <tokenTable name="trivial_tricarboxylic_acids" type="trivial">
        <token value="OC(CC(CC(O)=O)(C(O)=O)O)=O">citric acid</token>
        <token value="O=C(C(C(C(O)=O)O)CC(O)=O)O">isocitric acid</token>
        <token value="O=C(C/C(/C(O)=O)=C\C(O)=O)O">aconitic acid</token>
        <token value="C(O)(=O)C1C=C(C(O)=O)C=C(C(O)=O)C=1">trimesic acid</token>
        <token value="C(O)(=O)C(CC(O)=O)O">malic acid</token>
        <token value="C(O)(=O)C(C(C(O)=O)O)O">tartaric acid</token>
    </tokenTable>
    <tokenTable name="trivial_alpha_amino_acids" type="trivial">
        <token value="N[C@H](C(O)=O)C">alanine</token>
        <token value="N[C@H](C(O)=O)CCCNC(=N)N">arginine</token>
        <token value="N[C@H](C(O)=O)CC(=O)N">asparagine</token>
        <token value="N[C@H](C(O)=O)CC(O)=O">aspartic acid</token>
        <token value="N[C@H](C(O)=O)CS">cysteine</token>
        <token value="N[C@H](C(O)=O)CCC(=O)N">glutamine</token>
        <token value="N[C@H](C(O)=O)CCC(O)=O">glutamic acid</token>
        <token value="N[C@H](C(O)=O)CC1N=CNC=1">histidine</token>
        <token value="N[C@H](C(O)=O)CC(C)C">leucine</token>
        <token value="N[C@H](C(O)=O)[C@H](CC)C">isoleucine</token>
        <token value="N[C@H](C(O)=O)CCCCN">lysine</token>
        <token value="N[C@H](C(O)=O)CCSC">methionine</token>
        <token value="N[C@H](C(O)=O)CC1C=CC=CC=1">phenylalanine</token>
        <token value="N[C@H](C(O)=O)CO">serine</token>
        <token value="N[C@H](C(O)=O)[C@@H](C)O">threonine</token>
        <token value="N[C@H](C(O)=O)CC1C2C(=CC=CC=2)NC=1">tryptophan</token>
        <token value="N[C@H](C(O)=O)CC1C=CC(O)=CC=1">tyrosine</token>
        <token value="N[C@H](C(O)=O)C(C)C">valine</token>
        <token value="NCC(O)=O">glycine</token>
        <token value="N1CCC[C@H]1C(O)=O">proline</token>
    </tokenTable>
</tokenTables>
)xml";

        // Entries here carry bonding and symbol attributes instead of value, so they must go
        // through the symbol table reader; the ordinary table reader would throw on the first one.
        // The two attributes are joined with an underscore to form the token value: oxa becomes
        // 2_O, aza becomes 3_N and sila becomes 4_Si. Bonding is the number of bonds the
        // replacement atom is taken to form, which is why boron and its group are listed with 3
        // although they follow the elements with 4. Each text is stored whole, without splitting
        // at a vertical bar, so an alternative spelling needs a separate entry with the same
        // attributes.
        const char SKELETAL[] = R"xml(<?xml version="1.0" encoding="utf-8"?>
<tokenTables>
    <tokenTable name="skeletal" type="skeletal_prefix">
        <token bonding="1" symbol="F">fluora</token>
        <token bonding="1" symbol="Cl">chlora</token>
        <token bonding="1" symbol="Br">broma</token>
        <token bonding="1" symbol="I">ioda</token>
        <token bonding="1" symbol="At">astata</token>
        <token bonding="2" symbol="O">oxa</token>
        <token bonding="2" symbol="S">thia</token>
        <token bonding="2" symbol="Se">selena</token>
        <token bonding="2" symbol="Te">tellura</token>
        <token bonding="2" symbol="Po">polona</token>
        <token bonding="3" symbol="N">aza</token>
        <token bonding="3" symbol="P">phospha</token>
        <token bonding="3" symbol="As">arsa</token>
        <token bonding="3" symbol="Sb">stiba</token>
        <token bonding="3" symbol="Bi">bisma</token>
        <token bonding="4" symbol="C">carba</token>
        <token bonding="4" symbol="Si">sila</token>
        <token bonding="4" symbol="Ge">germa</token>
        <token bonding="4" symbol="Sn">stanna</token>
        <token bonding="4" symbol="Pb">plumba</token>
        <token bonding="3" symbol="B">bora</token>
        <token bonding="3" symbol="Al">alumina</token>
        <token bonding="3" symbol="Ga">galla</token>
        <token bonding="3" symbol="In">inda</token>
        <token bonding="3" symbol="Tl">thalla</token>
    </tokenTable>
</tokenTables>
)xml";
    }
}
