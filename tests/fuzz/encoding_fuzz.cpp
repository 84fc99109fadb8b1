/*
 * encoding_fuzz.cpp --
 *
 *	libFuzzer target for the encodings: converts the input in both
 *	directions through one of the library's encodings, whole and in
 *	pieces of random destination sizes, and loads it as the text of an
 *	encoding file. Checks what must hold of every conversion: counts stay
 *	inside the buffers, terminators are written, a full destination is
 *	the only reason to stop early without an error flag, and piecewise
 *	conversion gives the same bytes as a single call.
 *
 *	Input: one byte choosing the encoding (or the loader), one byte of
 *	flags and destination size, then the data.
 *
 *	The encoding files come from JIX_LIBRARY when it is set, else from
 *	the library directory of the build tree beside the program. See
 *	README.md for the build and run commands.
 */

#include "io/jixEncLoadInt.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <string_view>

namespace {

constexpr const char *kEncodings[] = {
    "identity", "utf-8",   "unicode",  "iso8859-1", "cp1252",  "koi8-r",
    "shiftjis", "euc-jp",  "gb2312",   "big5",      "euc-kr",  "cp932",
    "jis0208",  "jis0212", "iso2022-jp", "iso2022", "jis0201", "macRoman",
    "iso2022-kr",
};
constexpr int kNumEncodings = sizeof(kEncodings) / sizeof(kEncodings[0]);

Jix_Encoding encodings[kNumEncodings];

void Check(bool ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "encoding_fuzz: %s\n", what);
        abort();
    }
}

using ConvertFn = int (*)(Jix_Interp *, Jix_Encoding, const char *, int, int,
                          Jix_EncodingState *, char *, int, int *, int *,
                          int *);

/* Converts in pieces of at most `dstLen` bytes; returns the output. */
std::string Pieces(ConvertFn convert, Jix_Encoding encoding, int nullSize,
                   std::string_view src, int flags, int dstLen, bool *stopped) {
    std::string out;
    Jix_EncodingState state = 0;
    int pieceFlags = flags | JIX_ENCODING_START | JIX_ENCODING_END;
    char dst[300];
    *stopped = false;
    for (int round = 0; round < 100000; round++) {
        int srcRead = -1, dstWrote = -1, dstChars = -1;
        memset(dst, 0x5A, sizeof(dst));
        int result = convert(nullptr, encoding, src.data(),
                             static_cast<int>(src.size()), pieceFlags, &state,
                             dst, dstLen, &srcRead, &dstWrote, &dstChars);
        Check(srcRead >= 0 && srcRead <= static_cast<int>(src.size()),
              "source count out of range");
        Check(dstWrote >= 0 && dstWrote + nullSize <= dstLen,
              "destination count out of range");
        Check(dstChars >= 0 && dstChars <= dstWrote + 1, "character count");
        for (int i = 0; i < nullSize; i++) {
            Check(dst[dstWrote + i] == 0, "missing terminator");
        }
        Check(dst[dstLen] == 0x5A, "wrote past the destination");
        out.append(dst, static_cast<size_t>(dstWrote));
        src.remove_prefix(static_cast<size_t>(srcRead));
        if (result != JIX_CONVERT_NOSPACE) {
            Check(result == JIX_OK || result == JIX_CONVERT_MULTIBYTE ||
                      result == JIX_CONVERT_SYNTAX ||
                      result == JIX_CONVERT_UNKNOWN,
                  "unexpected result");
            *stopped = result != JIX_OK;
            return out;
        }
        if (srcRead == 0 && dstWrote == 0) {
            /*
             * No room for even one character (or an escape encoding's
             * opening sequences): nothing more to compare.
             */
            *stopped = true;
            return out;
        }
        pieceFlags &= ~JIX_ENCODING_START;
    }
    Check(false, "conversion does not end");
    return out;
}

void FuzzConversions(Jix_Encoding encoding, int control,
                     std::string_view data) {
    int flags = (control & 1) ? JIX_ENCODING_STOPONERROR : 0;
    int dstLen = 4 + ((control >> 1) & 0x7F) * 2;
    const Encoding *encodingPtr = reinterpret_cast<const Encoding *>(encoding);
    int nullSize = encodingPtr->nullSize;

    /* External to UTF-8. */
    Jix_DString ds;
    Jix_ExternalToUtfDString(encoding, data.data(),
                             static_cast<int>(data.size()), &ds);
    std::string whole(Jix_DStringValue(&ds),
                      static_cast<size_t>(Jix_DStringLength(&ds)));
    Jix_DStringFree(&ds);
    bool stopped;
    std::string pieces = Pieces(Jix_ExternalToUtf, encoding, 1, data, flags,
                                dstLen, &stopped);
    if (!stopped && flags == 0) {
        Check(pieces == whole, "pieces differ from one conversion (to UTF)");
    }

    /* UTF-8 (the input itself and the converted text) to external. */
    std::string_view texts[2] = {data, whole};
    for (std::string_view text : texts) {
        Jix_UtfToExternalDString(encoding, text.data(),
                                 static_cast<int>(text.size()), &ds);
        std::string external(Jix_DStringValue(&ds),
                             static_cast<size_t>(Jix_DStringLength(&ds)));
        for (int i = 0; i < nullSize; i++) {
            Check(Jix_DStringValue(&ds)[external.size() + i] == 0,
                  "dynamic string terminator");
        }
        Jix_DStringFree(&ds);
        pieces = Pieces(Jix_UtfToExternal, encoding, nullSize, text, flags,
                        dstLen, &stopped);
        if (!stopped && flags == 0) {
            Check(pieces == external,
                  "pieces differ from one conversion (from UTF)");
        }
    }
}

/* The input as an encoding file's text, after its type character. */
void FuzzLoader(int control, std::string_view data) {
    constexpr char kTypes[] = {'S', 'D', 'M', 'E'};
    char type = kTypes[control & 3];
    Jix_Encoding encoding =
        type == 'E' ? JixLoadEscapeEncoding("fuzz-loaded", data)
                    : JixLoadTableEncoding("fuzz-loaded", type, data);
    if (encoding != nullptr) {
        FuzzConversions(encoding, control >> 2, data.substr(0, 256));
        Jix_FreeEncoding(encoding);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***argvPtr) {
    Jix_FindExecutable((*argvPtr)[0]);
    Jix_DeleteInterp(Jix_CreateInterp());
    for (int i = 0; i < kNumEncodings; i++) {
        encodings[i] = Jix_GetEncoding(nullptr, kEncodings[i]);
        if (encodings[i] == nullptr) {
            fprintf(stderr, "encoding_fuzz: cannot load %s (JIX_LIBRARY names "
                            "the library directory)\n", kEncodings[i]);
            exit(1);
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    if (size < 2 || size > 4096) {
        return 0;
    }
    std::string_view data(reinterpret_cast<const char *>(bytes) + 2, size - 2);
    int which = bytes[0] % (kNumEncodings + 1);
    if (which == kNumEncodings) {
        FuzzLoader(bytes[1], data);
    } else {
        FuzzConversions(encodings[which], bytes[1], data);
    }
    return 0;
}
