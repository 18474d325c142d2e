// Scanner throughput over a 10 MB in-memory text: lines (Array<char> and std::string),
// integers and decimals, and the same lines through a file and a gzip stream.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <string>

#include "base/array.h"
#include "base/buffer_scanner.h"
#include "base/file_scanner.h"
#include "base/gzip_scanner.h"

using namespace velmor;

namespace
{
    // Measures how fast the scanners get through about 10 MB of generated text, as whole lines,
    // integers and fixed-width decimals. lineText() builds one shared text that the line and
    // decimal benchmarks read from memory, from a temporary file or through gzip, so their figures
    // can be compared; makeIntText() supplies the integer text. Input is prepared before the state
    // loop, and each iteration opens a new scanner and reads to the end. Line and number counts
    // add up across iterations, while bytes are computed as iterations times the uncompressed
    // size.
    constexpr size_t TEXT_SIZE = 10 * 1024 * 1024;

    // Molfile-like lines: numbers separated by blanks, about 70 bytes each.
    const std::string& lineText()
    {
        // The lambda runs once, on the first call, and later calls return the same string.
        static const std::string text = [] {
            std::string t;
            // The loop stops after the first line that reaches TEXT_SIZE, and a line has at most
            // 127 characters, so the extra 128 bytes avoid a reallocation.
            t.reserve(TEXT_SIZE + 128);
            unsigned state = 1;
            char line[128];
            while (t.size() < TEXT_SIZE)
            {
                // Unsigned arithmetic wraps, and the fixed seed gives the same text on every run.
                // The first step from 1 gives 1103527590; shifted by 16 that is 16838, so a =
                // 6838, within the possible range of -10000 to 9999.
                state = state * 1103515245u + 12345u;
                const int a = static_cast<int>(state >> 16) % 20000 - 10000;
                // BM_ReadFloatFix relies on the three decimals being exactly 10 characters wide.
                // The widest value, -10000 / 333.0, prints as -30.0300 and still fits; a = 6838
                // gives 6.8380, 8.8005 and 20.5345, padded on the left.
                snprintf(line, sizeof(line), "%10.4f%10.4f%10.4f C   0  0  0  0  0  0  0  0  0 %5d\n", a / 1000.0,
                         a / 777.0, a / 333.0, a);
                t += line;
            }
            return t;
        }();
        return text;
    }

    // Blank-separated integers; signed ones when withSign (readInt takes a sign only as
    // the character it starts with, so its text has one blank and no sign before a number).
    std::string makeIntText(bool withSign)
    {
        std::string t;
        t.reserve(TEXT_SIZE + 32);
        unsigned state = 7;
        while (t.size() < TEXT_SIZE)
        {
            state = state * 1103515245u + 12345u;
            // The shift leaves 24 bits, so value is 0 to 16777215, and subtracting 8000000 yields
            // both signs. From seed 7 the first value is 13397077, or 5397077 in the signed text.
            const int value = static_cast<int>(state >> 8);
            t += std::to_string(withSign ? value - 8000000 : value);
            // The blank also follows the last number, which the end test in readIntegers depends
            // on.
            t += ' ';
        }
        return t;
    }

    void BM_ReadLineArray(benchmark::State& state)
    {
        const std::string& text = lineText();
        Array<char> line;
        long long lines = 0;
        for (auto _ : state)
        {
            BufferScanner s(text.data(), static_cast<int>(text.size()));
            while (!s.isEOF())
            {
                s.readLine(line, true);
                lines++;
            }
            benchmark::DoNotOptimize(line.ptr());
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
        // lines already covers all iterations, so unlike the byte count it is not multiplied.
        state.SetItemsProcessed(lines);
    }
    BENCHMARK(BM_ReadLineArray)->Unit(benchmark::kMillisecond);

    void BM_ReadLineString(benchmark::State& state)
    {
        const std::string& text = lineText();
        std::string line;
        long long lines = 0;
        for (auto _ : state)
        {
            BufferScanner s(text.data(), static_cast<int>(text.size()));
            while (!s.isEOF())
            {
                s.readLine(line);
                lines++;
            }
            benchmark::DoNotOptimize(line.data());
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
        state.SetItemsProcessed(lines);
    }
    BENCHMARK(BM_ReadLineString)->Unit(benchmark::kMillisecond);

    template <bool withSign> void readIntegers(benchmark::State& state)
    {
        const std::string text = makeIntText(withSign);
        long long items = 0;
        for (auto _ : state)
        {
            BufferScanner s(text.data(), static_cast<int>(text.size()));
            // Over a million values of up to 16777215 would overflow a 32-bit sum.
            long long sum = 0;
            // readInt drops the blank before each number; readInt1 consumes the one after it.
            while (!s.isEOF())
            {
                sum += withSign ? s.readInt1() : s.readInt();
                items++;
                // After the last number readInt leaves the cursor on the final blank, at length()
                // - 1, where isEOF() is still false; stopping here avoids reading a number from
                // that blank alone.
                if (!withSign && s.tell() + 1 >= s.length())
                    break;
            }
            benchmark::DoNotOptimize(sum);
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
        state.SetItemsProcessed(items);
    }

    void BM_ReadInt(benchmark::State& state)
    {
        readIntegers<false>(state);
    }
    BENCHMARK(BM_ReadInt)->Unit(benchmark::kMillisecond);

    void BM_ReadInt1(benchmark::State& state)
    {
        readIntegers<true>(state);
    }
    BENCHMARK(BM_ReadInt1)->Unit(benchmark::kMillisecond);

    void BM_ReadFloatFix(benchmark::State& state)
    {
        const std::string& text = lineText();
        long long items = 0;
        for (auto _ : state)
        {
            BufferScanner s(text.data(), static_cast<int>(text.size()));
            double sum = 0;
            while (!s.isEOF())
            {
                // C++ leaves the order of the three calls open, which is harmless because each
                // takes the next 10 characters and only the sum is used.
                sum += s.readFloatFix(10) + s.readFloatFix(10) + s.readFloatFix(10);
                // Drops the rest of the line, from the atom letter on, so the next read starts at
                // a first decimal.
                s.skipLine();
                items += 3;
            }
            benchmark::DoNotOptimize(sum);
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
        state.SetItemsProcessed(items);
    }
    BENCHMARK(BM_ReadFloatFix)->Unit(benchmark::kMillisecond);

    void BM_ReadLineFile(benchmark::State& state)
    {
        const std::string& text = lineText();
        const std::string path = "/tmp/velmor_scanner_bench.txt";
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        Array<char> line;
        long long lines = 0;
        for (auto _ : state)
        {
            // Constructed inside the loop, so opening the file is part of the measured time.
            FileScanner s("%s", path.c_str());
            while (!s.isEOF())
            {
                s.readLine(line, true);
                lines++;
            }
        }
        std::remove(path.c_str());
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
        state.SetItemsProcessed(lines);
    }
    BENCHMARK(BM_ReadLineFile)->Unit(benchmark::kMillisecond);

    void BM_ReadLineGZip(benchmark::State& state)
    {
        const std::string& text = lineText();
        // compressBound assumes the zlib wrapper; the gzip header and trailer are a little larger,
        // and the 64 spare bytes let one deflate call with Z_FINISH hold the whole stream.
        std::string compressed(compressBound(static_cast<uLong>(text.size())) + 64, '\0');
        z_stream zs{};
        // Window bits 31 means 15 + 16: the largest window, with a gzip wrapper instead of a zlib
        // one.
        deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        zs.avail_in = static_cast<uInt>(text.size());
        zs.next_out = reinterpret_cast<Bytef*>(&compressed[0]);
        zs.avail_out = static_cast<uInt>(compressed.size());
        deflate(&zs, Z_FINISH);
        // Trims the buffer to the bytes written, so the scanner does not meet the unused zeros
        // after the stream.
        compressed.resize(zs.total_out);
        deflateEnd(&zs);
        Array<char> line;
        long long lines = 0;
        for (auto _ : state)
        {
            BufferScanner source(compressed.data(), static_cast<int>(compressed.size()));
            GZipScanner s(source);
            while (!s.isEOF())
            {
                s.readLine(line, true);
                lines++;
            }
        }
        // Uses the uncompressed size, so the rate is comparable with the plain line benchmarks.
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
        state.SetItemsProcessed(lines);
    }
    BENCHMARK(BM_ReadLineGZip)->Unit(benchmark::kMillisecond);
}
