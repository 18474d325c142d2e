// The validate callback of the zolta access method: checks one operator class against the
// members the module reads (pg_common/zolta_pg_strategy.h). The first support function
// names the kind of the class (molecule or reaction); every operator must then carry a
// strategy number of that kind, take the class's input type on the left and the
// strategy's own query type on the right and answer a boolean; every support function
// must be the one of its number, with the matching operands; and no number of the kind
// may lack its operator or its support function. Each fault is reported as an INFO
// message and makes the answer false, as the server's own index methods do.
//
// The body talks to the catalog caches only and holds no C++ object, so a server error
// inside it (a catalog lookup that fails) leaves by the server's jump safely.
#include "pg_zolta_validate.h"

#include <strings.h>

#include "pg_common/zolta_pg_strategy.h"

// Judges an operator class in two passes over its family's catalog entries. zolta_validate copies
// what it needs from the class and family rows, fetches the family's operator and support lists,
// and has classKind pick the kind, which selects the expected members that checkOperators and
// checkSupport compare against. Those two walk the whole family but tick off in the presence
// arrays only the entries declared for the class's own input type; a last loop then reports the
// numbers left unticked. A fault does not stop the checking, so one call can report several.
extern "C"
{
#include "access/amvalidate.h"
#include "access/htup_details.h"
#include "catalog/pg_amop.h"
#include "catalog/pg_amproc.h"
#include "catalog/pg_opclass.h"
#include "catalog/pg_opfamily.h"
#include "utils/catcache.h"
#include "utils/syscache.h"
}

using zolta::ZoltaPgOpclassMember;

namespace
{
    constexpr const char* AM_NAME = "zolta";

    // The name of a type, without its schema; "" when the lookup finds none.
    const char* typeName(Oid type)
    {
        // The cache entry stays pinned until it is released, so the name is copied out first; the
        // returned copy belongs to the current memory context. An empty result matches no expected
        // type name, so a failed lookup surfaces as a type fault in the callers.
        HeapTuple tuple = SearchSysCache1(TYPEOID, ObjectIdGetDatum(type));
        if (!HeapTupleIsValid(tuple))
            return "";
        char* name = pstrdup(NameStr(reinterpret_cast<Form_pg_type>(GETSTRUCT(tuple))->typname));
        ReleaseSysCache(tuple);
        return name;
    }

    // Ignores case, and a null on either side counts as a mismatch, so a name lookup that finds
    // nothing can be passed in directly.
    bool sameName(const char* name, const char* expected)
    {
        return name != nullptr && expected != nullptr && strcasecmp(name, expected) == 0;
    }

    // One fault of a member: "operator family ... contains <text>".
    void fault(const char* family, const char* text)
    {
        ereport(INFO, (errcode(ERRCODE_INVALID_OBJECT_DEFINITION),
                       errmsg("operator family \"%s\" of access method %s contains %s", family, AM_NAME, text)));
    }

    // The kind the class's first support function names: 1 molecule, 0 reaction, -1 none.
    int classKind(CatCList* procs, Oid inputType)
    {
        // The list covers the whole family, so entries of other input types are passed over. An
        // entry under the right number whose function has neither expected name is passed over
        // too, which leads to -1 when nothing else matches. The results of zoltaPgOpclassMember
        // are used without a null test: the kind's support number must be a known member for both
        // kinds.
        for (int i = 0; i < procs->n_members; i++)
        {
            const Form_pg_amproc proc = reinterpret_cast<Form_pg_amproc>(GETSTRUCT(&procs->members[i]->tuple));
            if (proc->amprocnum != zolta::ZOLTA_PG_KIND_SUPPORT || proc->amproclefttype != inputType)
                continue;
            const char* name = get_func_name(proc->amproc);
            if (sameName(name, zolta::zoltaPgOpclassMember(zolta::ZOLTA_PG_KIND_SUPPORT, true)->supportFunction))
                return 1;
            if (sameName(name, zolta::zoltaPgOpclassMember(zolta::ZOLTA_PG_KIND_SUPPORT, false)->supportFunction))
                return 0;
        }
        return -1;
    }

    // Checks the operators of every input type in the family, all against the kind of the class
    // being validated. An entry may collect several faults; the loop moves on early only where no
    // expected member can be determined to compare with.
    bool checkOperators(CatCList* operators, const char* family, Oid inputType, bool molecule, bool* present)
    {
        bool result = true;
        for (int i = 0; i < operators->n_members; i++)
        {
            const Form_pg_amop op = reinterpret_cast<Form_pg_amop>(GETSTRUCT(&operators->members[i]->tuple));
            const char* what = psprintf("operator %s", format_operator(op->amopopr));
            if (op->amoppurpose != AMOP_SEARCH)
            {
                fault(family, psprintf("an ORDER BY entry for %s, which this access method cannot order by", what));
                result = false;
                continue;
            }
            const ZoltaPgOpclassMember* member = zolta::zoltaPgOpclassMember(op->amopstrategy, molecule);
            if (member == nullptr)
            {
                fault(family, psprintf("%s with invalid strategy number %d", what, op->amopstrategy));
                result = false;
                continue;
            }
            // This tests the entry's declared left type against the two storage types, not against
            // inputType, because a family may hold entries for text and for bytea side by side.
            if (op->amoplefttype != TEXTOID && op->amoplefttype != BYTEAOID)
            {
                fault(family, psprintf("%s under strategy %d, whose left operand should be text or bytea", what,
                                       op->amopstrategy));
                result = false;
            }
            if (!sameName(typeName(op->amoprighttype), member->rightType))
            {
                fault(family, psprintf("%s under strategy %d, whose right operand should be of type %s", what,
                                       op->amopstrategy, member->rightType));
                result = false;
            }
            // The name alone would accept a namesake with other operands, so the signature check
            // also requires the operator itself to return boolean and to take the very types its
            // catalog entry declares.
            if (!sameName(get_opname(op->amopopr), member->operatorName) ||
                !check_amop_signature(op->amopopr, BOOLOID, op->amoplefttype, op->amoprighttype))
            {
                fault(family, psprintf("%s under strategy %d, which should be the boolean operator %s", what,
                                       op->amopstrategy, member->operatorName));
                result = false;
            }
            // Ticked even when the entry had faults above, so a wrong operator is not reported a
            // second time as missing. For a text class, a bytea entry under strategy 2 is checked
            // but leaves present[2] false.
            if (op->amoplefttype == inputType)
                present[member->number] = true;
        }
        return result;
    }

    // Works like checkOperators on the support list, with the support number looked up in the same
    // member table as the strategies.
    bool checkSupport(CatCList* procs, const char* family, Oid inputType, bool molecule, bool* present)
    {
        bool result = true;
        for (int i = 0; i < procs->n_members; i++)
        {
            const Form_pg_amproc proc = reinterpret_cast<Form_pg_amproc>(GETSTRUCT(&procs->members[i]->tuple));
            const char* what = psprintf("function %s", format_procedure(proc->amproc));
            const ZoltaPgOpclassMember* member = zolta::zoltaPgOpclassMember(proc->amprocnum, molecule);
            if (member == nullptr)
            {
                fault(family, psprintf("%s with invalid support number %d", what, proc->amprocnum));
                result = false;
                continue;
            }
            if (!sameName(get_func_name(proc->amproc), member->supportFunction))
            {
                fault(family, psprintf("%s under support number %d, which should be %s", what, proc->amprocnum,
                                       member->supportFunction));
                result = false;
            }
            Oid* arguments = nullptr;
            int count = 0;
            const Oid returns = get_func_signature(proc->amproc, &arguments, &count);
            // The order of the tests matters: the count is compared before either argument is
            // read, so a function with one argument never has arguments[1] looked at.
            if (returns != BOOLOID || count != 2 || arguments[0] != proc->amproclefttype ||
                !sameName(typeName(arguments[1]), member->rightType))
            {
                fault(family, psprintf("%s under support number %d, which should take (%s, %s) and return boolean",
                                       what, proc->amprocnum, typeName(proc->amproclefttype), member->rightType));
                result = false;
            }
            // As with operators, a faulty entry still counts as present. A function under number 2
            // with a wrong second argument gives the signature message but no message about a
            // missing function 2.
            if (proc->amproclefttype == inputType)
                present[member->number] = true;
        }
        return result;
    }
}

bool zolta_validate(Oid opclassoid)
{
    // The error raised for a missing row does not return, so the code below can rely on a valid
    // tuple.
    HeapTuple classTuple = SearchSysCache1(CLAOID, ObjectIdGetDatum(opclassoid));
    if (!HeapTupleIsValid(classTuple))
        elog(ERROR, "cache lookup failed for operator class %u", opclassoid);
    const Form_pg_opclass opclass = reinterpret_cast<Form_pg_opclass>(GETSTRUCT(classTuple));
    const Oid familyOid = opclass->opcfamily;
    const Oid inputType = opclass->opcintype;
    // The name lives inside the cached tuple and is needed for messages after the release, hence
    // the copy; the two Oids are plain values.
    const char* className = pstrdup(NameStr(opclass->opcname));
    ReleaseSysCache(classTuple);

    HeapTuple familyTuple = SearchSysCache1(OPFAMILYOID, ObjectIdGetDatum(familyOid));
    if (!HeapTupleIsValid(familyTuple))
        elog(ERROR, "cache lookup failed for operator family %u", familyOid);
    const char* family = pstrdup(NameStr(reinterpret_cast<Form_pg_opfamily>(GETSTRUCT(familyTuple))->opfname));
    ReleaseSysCache(familyTuple);

    // Searching by the family alone, the first key of both caches, yields its entries for all
    // input types and numbers. The lists stay pinned until the end of the function, since the
    // checks read the tuples in place.
    CatCList* operators = SearchSysCacheList1(AMOPSTRATEGY, ObjectIdGetDatum(familyOid));
    CatCList* procs = SearchSysCacheList1(AMPROCNUM, ObjectIdGetDatum(familyOid));
    bool result = true;
    // Without a kind there is no set of expected members to compare with, so the operator and
    // support checks are skipped and the missing kind is the one fault reported.
    const int kind = classKind(procs, inputType);
    if (kind < 0)
    {
        ereport(INFO, (errcode(ERRCODE_INVALID_OBJECT_DEFINITION),
                       errmsg("operator class \"%s\" of access method %s lacks support function %d, %s or %s, which "
                              "tells a molecule class from a reaction class",
                              className, AM_NAME, zolta::ZOLTA_PG_KIND_SUPPORT,
                              zolta::zoltaPgOpclassMember(zolta::ZOLTA_PG_KIND_SUPPORT, true)->supportFunction,
                              zolta::zoltaPgOpclassMember(zolta::ZOLTA_PG_KIND_SUPPORT, false)->supportFunction)));
        result = false;
    }
    else
    {
        const bool molecule = kind == 1;
        const int count = zolta::zoltaPgStrategyCount(molecule);
        // Numbers start at 1 and index the arrays directly, hence the extra element. Both arrays
        // start out false, and count must not exceed either size, since the loop below reads both
        // up to it.
        bool operatorPresent[zolta::ZOLTA_PG_STRATEGY_NUMBERS + 1] = {};
        bool supportPresent[zolta::ZOLTA_PG_SUPPORT_NUMBERS + 1] = {};
        result = checkOperators(operators, family, inputType, molecule, operatorPresent) && result;
        // The call stands to the left of && so that it runs even when the operators already
        // failed; with the operands swapped, a bad operator would hide the faults of the support
        // functions.
        result = checkSupport(procs, family, inputType, molecule, supportPresent) && result;
        // One number stands for both an operator and its support function, so each is tested
        // separately: with operatorPresent[3] false and supportPresent[3] true, only the operator
        // message appears. Each number from 1 to count must have a member, as the pointer is used
        // unchecked.
        for (int number = 1; number <= count; number++)
        {
            const ZoltaPgOpclassMember* member = zolta::zoltaPgOpclassMember(number, molecule);
            if (!operatorPresent[number])
            {
                ereport(INFO, (errcode(ERRCODE_INVALID_OBJECT_DEFINITION),
                               errmsg("operator class \"%s\" of access method %s is missing operator %s for "
                                      "strategy %d (type %s)",
                                      className, AM_NAME, member->operatorName, number, member->rightType)));
                result = false;
            }
            if (!supportPresent[number])
            {
                ereport(INFO, (errcode(ERRCODE_INVALID_OBJECT_DEFINITION),
                               errmsg("operator class \"%s\" of access method %s is missing support function %d (%s)",
                                      className, AM_NAME, number, member->supportFunction)));
                result = false;
            }
        }
    }
    // Released only after the last use of the list entries. If a server error leaves the function
    // earlier, the server's own cleanup drops these pins.
    ReleaseSysCacheList(procs);
    ReleaseSysCacheList(operators);
    return result;
}
