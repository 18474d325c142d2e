// ZoltaImportHandler: one import of a server structure file (SD, RD or SMILES, plain or
// gzip) into a table: the core's reader splits the file, the handler converts each value
// to its column's type and runs one parameterised INSERT per record through SPI.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pg_common/zolta_pg_common.h"
#include "pg_common/zolta_pg_text.h"

namespace zolta
{
    struct ZoltaImportColumn
    {
        std::string name;
        unsigned int type = 0;
    };

    class ZoltaImportHandler : public ZoltaPgCommon::ZoltaSessionHandler
    {
    public:
        // One value of the current record, in the form its column takes.
        class ImportData
        {
        public:
            virtual ~ImportData() = default;
            // 0 with present false when the value is absent (SQL NULL).
            virtual uintptr_t getData(bool& present) = 0;
            // A null text makes the value absent.
            virtual void setData(const char* text) = 0;
        };

        // A text or bytea column; a text column's value gets its invalid bytes escaped.
        class ImportTextData : public ImportData
        {
        public:
            explicit ImportTextData(bool text) : _isText(text)
            {
            }
            uintptr_t getData(bool& present) override;
            void setData(const char* text) override;

        private:
            const bool _isText;
            ZoltaPgText _text;
        };

        class ImportInt4Data : public ImportData
        {
        public:
            uintptr_t getData(bool& present) override;
            void setData(const char* text) override;

        private:
            bool _present = false;
            int _value = 0;
        };

        class ImportInt8Data : public ImportData
        {
        public:
            uintptr_t getData(bool& present) override;
            void setData(const char* text) override;

        private:
            bool _present = false;
            long long _value = 0;
        };

        ZoltaImportHandler(unsigned int functionOid, bool parseFieldList, const char* functionName);
        ~ZoltaImportHandler() override;

        void init(const char* table, const char* column, const char* fieldList);
        void import();

    protected:
        virtual bool hasNext() = 0;
        // The text of column i of the next record: the record itself for column 0.
        virtual const char* readColumn(int i) = 0;
        // The label of the reader's messages ("importSDF", ...), and of per-record warnings.
        virtual const char* label() const = 0;
        virtual const char* warningLabel() const = 0;

        // Opens the reader with the label's messages; a relative name that cannot be opened
        // says where the server looked for it.
        void openReader(const char* fileName, const std::function<void()>& open);
        // The values of the next record, which is record number record of the file.
        void getNextData(int record);

    private:
        void _checkColumnTypes();
        void _reportFieldsNoRecordHas();

        bool _parseFieldList;
        // Per column: whether any record had its data field (SD and RD).
        std::vector<bool> _fieldSeen;
        std::string _table;
        std::vector<ZoltaImportColumn> _columns;
        std::vector<std::unique_ptr<ImportData>> _values;
    };

    // The three readers of the core behind the handler.
    std::unique_ptr<ZoltaImportHandler> makeSdfImportHandler(unsigned int functionOid, const char* fileName);
    std::unique_ptr<ZoltaImportHandler> makeRdfImportHandler(unsigned int functionOid, const char* fileName);
    std::unique_ptr<ZoltaImportHandler> makeSmilesImportHandler(unsigned int functionOid, const char* fileName);
}
