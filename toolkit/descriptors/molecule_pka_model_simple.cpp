// The simple pKa model: 58 SMARTS patterns of acids and of their conjugate bases, each
// with one pKa, matched in row order.
#include <memory>
#include <mutex>

#include "base/buffer_scanner.h"
#include "base/ptr_array.h"
#include "descriptors/molecule_ionizer_options.h"
#include "descriptors/molecule_pka_model.h"
#include "formats/smiles_loader.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "search/molecule_substructure_matcher.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    struct SimplePkaRow
    {
        const char* acid;
        float pka;
        const char* base;
    };

    // An atom takes the pKa of the first row that reaches it, so the specific patterns
    // stand before the general ones. 99.99 and -99.99 decide the same way at any pH.
    const SimplePkaRow SIMPLE_ROWS[] = {
        {"[F;!H0]", 3.18f, "[F-]"},
        {"[Cl;!H0]", -6.5f, "[Cl-]"},
        {"[Br;!H0]", -8.5f, "[Br-]"},
        {"[I;!H0]", -9.0f, "[I-]"},
        {"[c;!H0]", 43.0f, "[c-]"},
        {"[$([C]#N);!H0]", 9.3f, "[$([C-]#N)]"},
        {"[C;!H0]", 50.0f, "[C-]"},
        {"[nH;!H0]", 16.5f, "[n-]"},
        {"[$([N]=N=*);!H0]", -99.99f, "[$([N-]=N=*)]"},
        {"[$([N]C=O);!H0]", 22.0f, "[$([N-]C=O)]"},
        {"[$([N]S(=O)=O);!H0]", 10.1f, "[$([N-]S(=O)=O)]"},
        {"[N;!H0]", 32.5f, "[N-]"},
        {"[nH2+;!H0]", -3.8f, "[nH]"},
        {"[nH+;!H0]", 5.23f, "[n]"},
        {"[$([NH+]#*);!H0]", -12.0f, "[$([N]#*)]"},
        {"[$([NH+]=C(N)N);!H0]", 14.4f, "[$([N]=C(N)N)]"},
        {"[$([NH+]=C(N)a);!H0]", 11.6f, "[$([N]=C(N)a)]"},
        {"[$([NH+]=CN);!H0]", 12.4f, "[$([N]=CN)]"},
        {"[$([NH+]=*);!H0]", -99.99f, "[$([N]=*)]"},
        {"[$([NH+]a);!H0]", 4.69f, "[$([N]a)]"},
        {"[$([NH+]C=O);!H0]", 4.74f, "[$([N]C=O)]"},
        {"[$([NH+]C=N);!H0]", -99.99f, "[$([N]C=N)]"},
        {"[$([NH+]S(=O)=O);!H0]", -99.99f, "[$([N]S(=O)=O)]"},
        {"[NH+;!H0]", 10.5f, "[N]"},
        {"[NH2+;!H0]", 11.1f, "[$([N](C)C)]"},
        {"[NH3+;!H0]", 10.6f, "[NH2]"},
        {"[NH4+;!H0]", 9.25f, "[NH3]"},
        {"[OH2;!H0]", 15.7f, "[OH-]"},
        {"[$([O]c);!H0]", 10.0f, "[O-]a"},
        {"[$([O]C(=O)[O-]);!H0]", 10.33f, "[$([O-]C(=O)[O-])]"},
        {"[$([O]C(=O)a);!H0]", 4.2f, "[$([O-]C(=O)a)]"},
        {"[$([O]C=O);!H0]", 4.8f, "[$([O-]C=O)]"},
        {"[$([O]C);!H0]", 15.5f, "[$([O-]C)]"},
        {"[$([O]N(=O)=O);!H0]", -1.4f, "[$([O-]N(=O)=O)]"},
        {"[$([O][N+]=O);!H0]", -12.0f, "[$([O-][N+]=O)]"},
        {"[$([O]NC=O);!H0]", 9.4f, "[$([O-]NC=O)]"},
        {"[$([O]N=*);!H0]", 12.34f, "[$([O-]N=*)]"},
        {"[$([O]N(*)*);!H0]", 5.2f, "[$([O-]N(*)*)]"},
        {"[$([O]N);!H0]", 5.96f, "[$([O-]N)]"},
        {"[$([O]P([O-])([O-]));!H0]", 12.5f, "[$([O-]P([O-])([O-]))]"},
        {"[$([O]P([O-])=O);!H0]", 6.7f, "[$([O-]P([O-])=O)]"},
        {"[$([O]P=O);!H0]", 2.0f, "[$([O-]P=O)]"},
        {"[$([O]P[O-]);!H0]", 99.99f, "[$([O-]P[O-])]"},
        {"[$([O]Pa);!H0]", 2.1f, "[$([O-]Pa)]"},
        {"[$([O]P);!H0]", 3.08f, "[$([O-]P)]"},
        {"[$([O]S(=O)(=O)[O-]);!H0]", 2.0f, "[$([O-]S(=O)(=O)[O-])]"},
        {"[$([O]S(=O)(=O));!H0]", -99.99f, "[$([O-]S(=O)(=O))]"},
        {"[$([O]S(=O)[O-]);!H0]", 7.2f, "[$([O-]S(=O)[O-])]"},
        {"[$([O]S(=O));!H0]", 1.8f, "[$([O-]S(=O))]"},
        {"[O;!H0]", 99.99f, "[O-]"},
        {"[OH+;!H0]", -1.74f, "[O]"},
        {"[P;!H0]", 29.0f, "[P-]"},
        {"[P+;!H0]", -13.0f, "[P]"},
        {"[$([S]*=O);!H0]", 3.52f, "[$([S-]*=O)]"},
        {"[$([S]a);!H0]", 6.52f, "[$([S-]a)]"},
        {"[SH2;!H0]", 7.0f, "[SH-]"},
        {"[S;!H0]", 12.0f, "[S-]"},
        {"[SH+;!H0]", -7.0f, "[S]"},
    };

    struct SimplePkaModelData
    {
        PtrArray<QueryMolecule> acids;
        PtrArray<QueryMolecule> bases;
        Array<float> acidPkas;
        Array<float> basicPkas;
        bool loaded = false;
        std::once_flag once;
    };

    SimplePkaModelData& simpleModel()
    {
        static SimplePkaModelData data;
        return data;
    }

    void loadPattern(const char* smarts, PtrArray<QueryMolecule>& patterns)
    {
        auto query = std::make_unique<QueryMolecule>();
        BufferScanner scanner(smarts);
        SmilesLoader loader(scanner);
        loader.loadSMARTS(*query);
        patterns.add(std::move(query));
    }

    // One pass of the simple model: every atom takes the first pattern that reaches it.
    // Only the first atom of a pattern is the site: of "[O-]a" the oxygen is basic, and
    // the ring atom next to it is only context.
    void matchSites(Molecule& mol, const PtrArray<QueryMolecule>& patterns, const Array<float>& pkas, Array<int>& sites,
                    Array<float>& sitePkas)
    {
        MoleculeSubstructureMatcher::FragmentMatchCache cache;
        Array<char> assigned;
        assigned.expandFill(mol.vertexEnd(), 0);
        Array<int> assignedList;
        for (int i = 0; i < patterns.size(); i++)
        {
            // A search fills hydrogen caches inside its query, so every call matches its own
            // copy and the shared patterns are only ever read.
            QueryMolecule pattern;
            pattern.clone_KeepIndices(*patterns.getPtr(i));
            MoleculeSubstructureMatcher matcher(mol);
            matcher.useAromaticityMatcher = true;
            matcher.fragmentMatchCache = &cache;
            matcher.setQuery(pattern);
            for (int k = 0; k < assignedList.size(); k++)
                matcher.ignoreTargetAtom(assignedList[k]);
            const int siteAtom = pattern.vertexBegin();
            for (bool found = matcher.find(); found; found = matcher.findNext())
            {
                const int target = matcher.getQueryMapping()[siteAtom];
                // A site atom met again by a later embedding of the same pattern stays
                // one site, so it is never charged twice.
                if (target < 0 || assigned[target])
                    continue;
                sites.push(target);
                sitePkas.push(pkas[i]);
                assigned[target] = 1;
                assignedList.push(target);
            }
        }
    }
}

void MoleculePkaModel::_loadSimplePkaModel()
{
    SimplePkaModelData& data = simpleModel();
    data.acids.clear();
    data.bases.clear();
    data.acidPkas.clear();
    data.basicPkas.clear();
    for (const SimplePkaRow& row : SIMPLE_ROWS)
    {
        loadPattern(row.acid, data.acids);
        data.acidPkas.push(row.pka);
    }
    for (const SimplePkaRow& row : SIMPLE_ROWS)
    {
        loadPattern(row.base, data.bases);
        data.basicPkas.push(row.pka);
    }
    data.loaded = true;
}

void MoleculePkaModel::_ensureSimplePkaModel()
{
    SimplePkaModelData& data = simpleModel();
    std::call_once(data.once, _loadSimplePkaModel);
}

void MoleculePkaModel::_estimatePkaSimple(Molecule& mol, const IonizeOptions& /*options*/, Array<int>& acidSites,
                                          Array<int>& basicSites, Array<float>& acidPkas, Array<float>& basicPkas)
{
    _ensureSimplePkaModel();
    if (!mol.isAromatized())
        mol.aromatize(AromaticityOptions());
    SimplePkaModelData& data = simpleModel();
    matchSites(mol, data.acids, data.acidPkas, acidSites, acidPkas);
    matchSites(mol, data.bases, data.basicPkas, basicSites, basicPkas);
    // A pattern such as "[O]N(*)*" has the matcher unfold and remove the target's
    // hydrogens, which drops the molecule's aromatized mark though its bonds stay aromatic.
    if (!mol.isAromatized())
        mol.aromatize(AromaticityOptions());
}
