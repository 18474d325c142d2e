#include "zolta_pg_shadow_batch.h"

#include "zolta_pg_shadow_table.h"

namespace zolta
{
    void ZoltaPgShadowBatch::open(const char* qualified, const char* columns, unsigned int owner)
    {
        _owner = owner;
        velmor::ArrayOutput prefix(_prefix);
        prefix.printf("INSERT INTO %s %s VALUES ", qualified, columns);
        _sql.clear();
        _rows = 0;
    }

    velmor::ArrayOutput& ZoltaPgShadowBatch::beginRow()
    {
        if (_rows == 0)
        {
            _sql.clear();
            _sql.concat(_prefix);
        }
        else
            _output.writeChar(',');
        _output.writeChar('(');
        return _output;
    }

    void ZoltaPgShadowBatch::endRow()
    {
        _output.writeChar(')');
        _rows++;
        if (_rows >= ROWS_PER_STATEMENT)
            flush();
    }

    void ZoltaPgShadowBatch::flush()
    {
        if (_rows == 0)
            return;
        _output.writeChar(0);
        _rows = 0;
        ZoltaPgShadowTable::executeAs(_owner, _sql.ptr());
        _sql.clear();
    }
}
