// LzwEncoder: compresses the bytes of compact records into LZW codes over a shared
// dictionary, extending the dictionary as it goes. The caller serialises every encoder of
// one dictionary; neither the dictionary nor the output belong to the encoder.
#pragma once

#include "base/exception.h"
#include "formats/lzw_bit_out_worker.h"

namespace velmor
{
    class LzwDict;
    class Output;

    class LzwEncoder
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "LZW encoder: ");

        // The dictionary must be initialised: its code width is taken here.
        LzwEncoder(LzwDict& dict, Output& out);
        ~LzwEncoder();

        LzwEncoder(const LzwEncoder&) = delete;
        LzwEncoder& operator=(const LzwEncoder&) = delete;

        void start();
        void send(int byte);
        // Emits the pending code and pads the last byte; a second call does nothing.
        void finish();

    private:
        LzwDict& _dict;
        BitOutWorker _bitOut;
        int _pending = -1;
        unsigned char _last = 0;
        bool _finished = false;
    };
}
