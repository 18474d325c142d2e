// Test helpers shared by the scanner tests: one byte string served through every kind of
// scanner (file, memory, base64, gzip), and gzip compression through zlib.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/array.h"
#include "base/base64.h"
#include "base/buffer_scanner.h"
#include "base/file_scanner.h"
#include "base/gzip_scanner.h"

namespace velmor
{
    namespace testing_sources
    {
        // Compresses everything in one deflate call, so the output buffer must hold the whole
        // result up front. Throws std::runtime_error if zlib refuses the settings or does not
        // finish the stream.
        inline std::string gzipCompress(const std::string& data, int level = Z_DEFAULT_COMPRESSION)
        {
            z_stream zs{};
            // Window bits 31 are 15 for the largest window plus 16, which makes zlib write a gzip
            // header and trailer instead of its own.
            if (deflateInit2(&zs, level, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                throw std::runtime_error("deflateInit2 failed");
            // deflateBound depends on the stream's settings, so it can only be asked after
            // deflateInit2. The surplus is cut off below by total_out.
            std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 32, '\0');
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
            zs.avail_in = static_cast<uInt>(data.size());
            zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
            zs.avail_out = static_cast<uInt>(out.size());
            const int rc = deflate(&zs, Z_FINISH);
            // Ended before rc is checked, so the zlib state is released on the throwing path too.
            deflateEnd(&zs);
            if (rc != Z_STREAM_END)
                throw std::runtime_error("deflate failed");
            out.resize(zs.total_out);
            return out;
        }

        inline std::string tempPath(const std::string& name)
        {
            return ::testing::TempDir() + name;
        }

        // The ASSERT macros return from the function they stand in, which must therefore be void.
        // A failure ends only this helper, and the caller runs on.
        inline void writeFile(const std::string& path, const std::string& bytes)
        {
            FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr) << path;
            ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
            std::fclose(f);
        }

        enum class Kind
        {
            File,
            Memory,
            Base64,
            GZip
        };

        inline const char* kindName(Kind kind)
        {
            switch (kind)
            {
            case Kind::File:
                return "File";
            case Kind::Memory:
                return "Memory";
            case Kind::Base64:
                return "Base64";
            case Kind::GZip:
                return "GZip";
            }
            return "?";
        }

        // The given bytes as seen through one kind of scanner. Owns whatever the scanner
        // reads from (a temporary file, the encoded or compressed bytes, the inner scanner).
        class Source
        {
        public:
            // Works on its own copy of the bytes, so a caller may pass a temporary while the
            // memory scanner reads from _bytes.
            Source(Kind kind, const std::string& bytes) : _bytes(bytes)
            {
                switch (kind)
                {
                case Kind::File:
                    // The counter gives each file source in the process a name of its own, even
                    // when several are alive together.
                    _path = tempPath("velmor_scanner_source_" + std::to_string(_counter()++));
                    writeFile(_path, _bytes);
                    _scanner.reset(new FileScanner("%s", _path.c_str()));
                    break;
                case Kind::Memory:
                    _scanner.reset(new BufferScanner(_bytes.data(), static_cast<int>(_bytes.size())));
                    break;
                case Kind::Base64:
                    Base64::encode(_bytes.data(), static_cast<int>(_bytes.size()), _encoded);
                    _scanner.reset(new BufferScanner(_encoded, true));
                    break;
                case Kind::GZip:
                    _compressed = gzipCompress(_bytes);
                    // Two scanners are chained here: _inner serves the compressed bytes and the
                    // GZipScanner unpacks what it reads from it. Both _compressed and _inner must
                    // outlive _scanner.
                    _inner.reset(new BufferScanner(_compressed.data(), static_cast<int>(_compressed.size())));
                    _scanner.reset(new GZipScanner(*_inner));
                    break;
                }
            }

            ~Source()
            {
                // The scanner goes first, because some platforms refuse to delete a file that is
                // still open.
                _scanner.reset();
                if (!_path.empty())
                    std::remove(_path.c_str());
            }

            Scanner& scanner()
            {
                return *_scanner;
            }

        private:
            static int& _counter()
            {
                static int counter = 0;
                return counter;
            }

            // Members are destroyed in reverse order, so the scanners declared last go before the
            // buffers they read from. Keep the buffers above them.
            std::string _bytes;
            std::string _path;
            std::string _compressed;
            Array<char> _encoded;
            std::unique_ptr<Scanner> _inner;
            std::unique_ptr<Scanner> _scanner;
        };
    }
}
