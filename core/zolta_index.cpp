#include "zolta_index.h"

#include <new>

#include "base/container_errors.h"
#include "formats/cmf_saver.h"
#include "formats/crf_saver.h"
#include "read_errors.h"

using namespace velmor;

namespace zolta
{
    namespace
    {
        bool inList(StructureKind kind, const std::exception_ptr& failure, Array<char>& message)
        {
            // catchReadErrors hands back every failure outside its list.
            try
            {
                return !catchReadErrors(kind, [&] { std::rethrow_exception(failure); }, message);
            }
            catch (...)
            {
                return false;
            }
        }
    }

    bool isRecordReadError(const std::exception_ptr& failure, RecordErrors kind, Array<char>& message)
    {
        try
        {
            std::rethrow_exception(failure);
        }
        catch (const CmfSaver::Error& e)
        {
            message.readString(e.message(), true);
            return true;
        }
        // A structure that needs more than a call may hold is refused like one that cannot
        // be read, wherever its preparation reaches the bound.
        catch (const ArrayMemoryError& e)
        {
            message.readString(e.message(), true);
            return true;
        }
        // The process itself may run out first (an address-space bound, the memory the
        // call's count leaves out): that structure is refused too, and the memory it took
        // is back once its preparation has unwound.
        catch (const std::bad_alloc&)
        {
            message.readString("out of memory: the server process could not allocate the memory that preparing this "
                               "structure takes",
                               true);
            return true;
        }
        catch (const CrfSaver::Error& e)
        {
            if (kind == RecordErrors::MOLECULE)
                return false;
            message.readString(e.message(), true);
            return true;
        }
        catch (...)
        {
        }
        if (kind != RecordErrors::REACTION && inList(StructureKind::MOLECULE, failure, message))
            return true;
        return kind != RecordErrors::MOLECULE && inList(StructureKind::REACTION, failure, message);
    }
}
