/*
 * io_bench.cpp --
 *
 *	The channel data paths over an in-memory driver, so that only the
 *	generic layer is timed: reading lines in the common translations and
 *	encodings, reading a whole buffer of characters, and writing lines.
 */

#include <benchmark/benchmark.h>

#include <string.h>

#include <string>

#include "jixWhiteBox.h"

namespace {

/* Serves the same text over and over; output is counted and dropped. */
struct Source {
    std::string text;
    size_t pos = 0;
    long long written = 0;
};

// Hands out the text from pos and starts again once it is used up, since returning 0 would signal
// end of file. A read stops at the end of the text: with 7090 bytes and room for 4096, calls
// return 4096, then 2994, then 4096 again. The text ends in a line ending, so no line is broken by
// the wrap.
int SrcInput(ClientData cd, char *buf, int toRead, int *) {
    Source *s = static_cast<Source *>(cd);
    if (s->pos == s->text.size()) {
        s->pos = 0;
    }
    size_t n = s->text.size() - s->pos;
    if (n > static_cast<size_t>(toRead)) {
        n = static_cast<size_t>(toRead);
    }
    memcpy(buf, s->text.data() + s->pos, n);
    s->pos += n;
    return static_cast<int>(n);
}

// Takes everything it is offered, so the generic layer never has a partial write to retry.
int SrcOutput(ClientData cd, const char *, int toWrite, int *) {
    static_cast<Source *>(cd)->written += toWrite;
    return toWrite;
}

int SrcClose(ClientData, Jix_Interp *) { return 0; }
// Memory is always ready, so there is nothing to watch, and SrcHandle below fails because no
// system handle stands behind the channel.
void SrcWatch(ClientData, int) {}
int SrcHandle(ClientData, int, ClientData *) { return JIX_ERROR; }

Jix_ChannelType srcType = {
    "bench",  nullptr, SrcClose, SrcInput, SrcOutput, nullptr,
    nullptr,  nullptr, SrcWatch, SrcHandle, nullptr,
};

// Makes 200 lines of 33 to 35 characters plus the ending, 7090 bytes in total with a one-byte
// ending. The text is plain ASCII.
std::string Lines(const char *eol) {
    std::string text;
    for (int i = 0; i < 200; i++) {
        text += "a line of ordinary text, number " + std::to_string(i) + eol;
    }
    return text;
}

// The interpreter exists only so that fconfigure can find the channel by name. The channel keeps
// the pointer s, so the Source must outlive it, and the caller must drop the remaining
// registration with Jix_UnregisterChannel and a null interpreter.
Jix_Channel OpenSource(Source *s, const char *options) {
    Jix_Interp *interp = Jix_CreateInterp();
    Jix_Channel chan = Jix_CreateChannel(&srcType, "bench0", s,
                                         JIX_READABLE | JIX_WRITABLE);
    Jix_RegisterChannel(interp, chan);
    std::string script = std::string("fconfigure bench0 ") + options;
    Jix_Eval(interp, script.c_str());
    Jix_RegisterChannel(nullptr, chan); /* keep it past the interpreter */
    Jix_DeleteInterp(interp);
    return chan;
}

void ReadLines(benchmark::State &state, const char *eol, const char *options) {
    Source s;
    s.text = Lines(eol);
    Jix_Channel chan = OpenSource(&s, options);
    Jix_Obj *line = Jix_NewObj();
    Jix_IncrRefCount(line);
    for (auto _ : state) {
        // Empties the value before each read so that lines do not pile up in it, while the same
        // value is used throughout.
        Jix_SetObjLength(line, 0);
        benchmark::DoNotOptimize(Jix_GetsObj(chan, line));
    }
    Jix_DecrRefCount(line);
    Jix_UnregisterChannel(nullptr, chan);
    state.SetItemsProcessed(state.iterations());
}

void BM_GetsAuto(benchmark::State &state) {
    ReadLines(state, "\n", "-translation auto");
}
BENCHMARK(BM_GetsAuto);

// Same translation setting as BM_GetsAuto, but each line ends in two bytes that must be recognised
// as one ending, including when a buffer boundary falls between them.
void BM_GetsCrlfText(benchmark::State &state) {
    ReadLines(state, "\r\n", "-translation auto");
}
BENCHMARK(BM_GetsCrlfText);

void BM_GetsUtf8(benchmark::State &state) {
    ReadLines(state, "\n", "-translation lf -encoding utf-8");
}
BENCHMARK(BM_GetsUtf8);

// Asks for 4096 characters at a time. The text is ASCII, so characters and bytes are the same
// number and the byte count below holds.
void BM_ReadChars(benchmark::State &state) {
    Source s;
    s.text = Lines("\n");
    Jix_Channel chan = OpenSource(&s, "-translation auto -encoding utf-8");
    Jix_Obj *data = Jix_NewObj();
    Jix_IncrRefCount(data);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Jix_ReadChars(chan, data, 4096, 0));
    }
    Jix_DecrRefCount(data);
    Jix_UnregisterChannel(nullptr, chan);
    state.SetBytesProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_ReadChars);

// Only writes, so the Source needs no text. The newline becomes two bytes, making 36 per line, and
// full buffering means the driver is called when a buffer fills and not for each line.
void BM_PutsLine(benchmark::State &state) {
    Source s;
    Jix_Channel chan = OpenSource(&s, "-translation crlf -buffering full");
    Jix_Obj *line = Jix_NewStringObj("a line of ordinary text, number 42", -1);
    Jix_IncrRefCount(line);
    for (auto _ : state) {
        Jix_WriteObj(chan, line);
        Jix_WriteChars(chan, "\n", 1);
    }
    Jix_DecrRefCount(line);
    // Drops the last registration, which closes the channel and flushes what is still buffered
    // through SrcOutput. The Source is a local declared earlier, so it is still alive at this
    // point.
    Jix_UnregisterChannel(nullptr, chan);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PutsLine);

} // namespace
