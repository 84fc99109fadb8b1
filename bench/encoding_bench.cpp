/*
 * encoding_bench.cpp --
 *
 *	Micro-benchmarks of the encodings: 64 KB of text through the UTF-8
 *	re-encoder, a single-byte table and a multi-byte table, in both
 *	directions. Table encodings come from the library directory named by
 *	JIX_LIBRARY; without it those cases are skipped.
 */

#include <benchmark/benchmark.h>

#include "jixWhiteBox.h"

#include <string>

namespace {

// Appends whole copies until the size reaches 65536, so a multi-byte character is never cut. The
// 17-byte Latin-1 unit gives 3856 copies, or 65552 bytes, because 3855 copies stop one byte short.
// The unit must not be empty, or the loop would not end.
std::string SampleText(const char *unit) {
    std::string text;
    while (text.size() < 65536) {
        text += unit;
    }
    return text;
}

void Convert(benchmark::State &state, const char *name, const char *unit,
             bool toUtf) {
    // Nothing keeps this interpreter. It is created for the process-wide setup that goes with it,
    // since the encoding lookup below is given no interpreter.
    Jix_DeleteInterp(Jix_CreateInterp());
    Jix_Encoding encoding = Jix_GetEncoding(nullptr, name);
    if (encoding == nullptr) {
        state.SkipWithError("encoding not found (set JIX_LIBRARY)");
        return;
    }
    std::string text = SampleText(unit);
    Jix_DString ds;
    // For the decoding direction the sample is first encoded, outside the timed loop. The bytes
    // are copied out with their explicit length before the string is freed, because ds is used
    // again for the output of each pass.
    if (toUtf) {
        Jix_UtfToExternalDString(encoding, text.data(),
                                 static_cast<int>(text.size()), &ds);
        text.assign(Jix_DStringValue(&ds), Jix_DStringLength(&ds));
        Jix_DStringFree(&ds);
    }
    for (auto _ : state) {
        if (toUtf) {
            Jix_ExternalToUtfDString(encoding, text.data(),
                                     static_cast<int>(text.size()), &ds);
        } else {
            Jix_UtfToExternalDString(encoding, text.data(),
                                     static_cast<int>(text.size()), &ds);
        }
        benchmark::DoNotOptimize(Jix_DStringValue(&ds));
        Jix_DStringFree(&ds);
    }
    // Counts input bytes in whatever form the loop reads. Decoding Latin-1 therefore reports 61696
    // bytes per pass rather than 65552, as each of the 3856 accented letters shrinks from two
    // bytes to one.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
    Jix_FreeEncoding(encoding);
}

void BM_EncodingUtf8FromUtf(benchmark::State &state) {
    Convert(state, "utf-8", "caf\xC3\xA9 \xE6\x97\xA5 text ", false);
}
void BM_EncodingLatin1FromUtf(benchmark::State &state) {
    Convert(state, "iso8859-1", "caf\xC3\xA9 plain text ", false);
}
void BM_EncodingLatin1ToUtf(benchmark::State &state) {
    Convert(state, "iso8859-1", "caf\xC3\xA9 plain text ", true);
}
void BM_EncodingShiftJisFromUtf(benchmark::State &state) {
    Convert(state, "shiftjis", "\xE6\x97\xA5\xE6\x9C\xAC text ", false);
}
// The 12-byte unit becomes 10 bytes in Shift-JIS, two for each of the two kanji, so both the
// one-byte and the two-byte paths are taken.
void BM_EncodingShiftJisToUtf(benchmark::State &state) {
    Convert(state, "shiftjis", "\xE6\x97\xA5\xE6\x9C\xAC text ", true);
}

BENCHMARK(BM_EncodingUtf8FromUtf);
BENCHMARK(BM_EncodingLatin1FromUtf);
BENCHMARK(BM_EncodingLatin1ToUtf);
BENCHMARK(BM_EncodingShiftJisFromUtf);
BENCHMARK(BM_EncodingShiftJisToUtf);

} // namespace
