/*
 * jixEncoding.cpp --
 *
 *	The encoding registry and the conversion entry points, with the three
 *	built-in encodings: "identity" (bytes unchanged), "utf-8" (canonical
 *	re-encoding) and "unicode" (16-bit little-endian units). The system
 *	encoding is the one used wherever an encoding argument is NULL.
 *
 *	Encodings are reference counted; a newer encoding of a name takes the
 *	registry entry while holders of the older one keep using it. Names
 *	that are not registered are loaded from encoding files; until the
 *	file loader is in place here, such a name is an unknown encoding.
 */

#include "io/jixEncodingInt.h"

#include <string.h>

namespace {

Jix_HashTable encodingTable;
bool encodingsInitialized = false;
Encoding *systemEncoding = nullptr;
Encoding *defaultEncoding = nullptr;
char *defaultEncodingDir = nullptr;

inline Encoding *AsRecord(Jix_Encoding encoding) {
    return reinterpret_cast<Encoding *>(encoding);
}

inline Jix_Encoding AsHandle(Encoding *encodingPtr) {
    return reinterpret_cast<Jix_Encoding>(encodingPtr);
}

int ByteLength(const char *src) { return static_cast<int>(strlen(src)); }

int UnicodeLength(const char *src) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(src);
    int n = 0;
    while (p[n] != 0 || p[n + 1] != 0) {
        n += 2;
    }
    return n;
}

/* Bytes pass unchanged: the room keeps two bytes in reserve. */
int IdentityProc(ClientData, const char *src, int srcLen, int,
                 Jix_EncodingState *, char *dst, int dstLen, int *srcReadPtr,
                 int *dstWrotePtr, int *dstCharsPtr) {
    int room = dstLen < 2 ? 0 : dstLen - 2;
    int result = JIX_OK;
    if (srcLen > room) {
        srcLen = room;
        result = JIX_CONVERT_NOSPACE;
    }
    memcpy(dst, src, static_cast<size_t>(srcLen));
    *srcReadPtr = srcLen;
    *dstWrotePtr = srcLen;
    *dstCharsPtr = srcLen;
    return result;
}

/*
 * Reads one character of at most `avail` bytes without looking past
 * them: an incomplete sequence at the very end is decoded from a
 * zero-padded copy, which yields its lead byte alone.
 */
int ReadUtfChar(const char *src, int avail, Jix_UniChar *chPtr) {
    if (avail >= JIX_UTF_MAX) {
        return Jix_UtfToUniChar(src, chPtr);
    }
    char tail[JIX_UTF_MAX + 1] = {0, 0, 0, 0};
    memcpy(tail, src, static_cast<size_t>(avail));
    int n = Jix_UtfToUniChar(tail, chPtr);
    return n > avail ? avail : n;
}

/* True when the source ends inside a character and more may follow. */
inline bool WaitsForMore(const char *src, const char *srcEnd, int flags) {
    int avail = static_cast<int>(srcEnd - src);
    return !(flags & JIX_ENCODING_END) && avail < JIX_UTF_MAX &&
           !Jix_UtfCharComplete(src, avail);
}

int Utf8Proc(ClientData, const char *src, int srcLen, int flags,
             Jix_EncodingState *, char *dst, int dstLen, int *srcReadPtr,
             int *dstWrotePtr, int *dstCharsPtr) {
    const char *srcStart = src, *srcEnd = src + srcLen;
    char *dstStart = dst, *dstEnd = dst + dstLen;
    int result = JIX_OK, numChars = 0;
    while (src < srcEnd) {
        if (WaitsForMore(src, srcEnd, flags)) {
            result = JIX_CONVERT_MULTIBYTE;
            break;
        }
        if (dstEnd - dst < JIX_UTF_MAX) {
            result = JIX_CONVERT_NOSPACE;
            break;
        }
        Jix_UniChar ch;
        src += ReadUtfChar(src, static_cast<int>(srcEnd - src), &ch);
        dst += Jix_UniCharToUtf(ch, dst);
        numChars++;
    }
    *srcReadPtr = static_cast<int>(src - srcStart);
    *dstWrotePtr = static_cast<int>(dst - dstStart);
    *dstCharsPtr = numChars;
    return result;
}

int UnicodeToUtfProc(ClientData, const char *src, int srcLen, int,
                     Jix_EncodingState *, char *dst, int dstLen,
                     int *srcReadPtr, int *dstWrotePtr, int *dstCharsPtr) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(src);
    int result = JIX_OK, numChars = 0, i = 0, written = 0;
    int whole = srcLen & ~1;
    if (whole != srcLen) {
        result = JIX_CONVERT_MULTIBYTE;
    }
    for (; i < whole; i += 2) {
        if (dstLen - written < JIX_UTF_MAX) {
            result = JIX_CONVERT_NOSPACE;
            break;
        }
        int ch = p[i] | (p[i + 1] << 8);
        written += Jix_UniCharToUtf(ch, dst + written);
        numChars++;
    }
    *srcReadPtr = i;
    *dstWrotePtr = written;
    *dstCharsPtr = numChars;
    return result;
}

int UtfToUnicodeProc(ClientData, const char *src, int srcLen, int flags,
                     Jix_EncodingState *, char *dst, int dstLen,
                     int *srcReadPtr, int *dstWrotePtr, int *dstCharsPtr) {
    const char *srcStart = src, *srcEnd = src + srcLen;
    int result = JIX_OK, numChars = 0, written = 0;
    while (src < srcEnd) {
        if (WaitsForMore(src, srcEnd, flags)) {
            result = JIX_CONVERT_MULTIBYTE;
            break;
        }
        if (dstLen - written < 2) {
            result = JIX_CONVERT_NOSPACE;
            break;
        }
        Jix_UniChar ch;
        src += ReadUtfChar(src, static_cast<int>(srcEnd - src), &ch);
        dst[written++] = static_cast<char>(ch & 0xFF);
        dst[written++] = static_cast<char>(ch >> 8);
        numChars++;
    }
    *srcReadPtr = static_cast<int>(src - srcStart);
    *dstWrotePtr = written;
    *dstCharsPtr = numChars;
    return result;
}

void FreeEncodingRecord(Encoding *encodingPtr) {
    if (encodingPtr->freeProc != nullptr) {
        encodingPtr->freeProc(encodingPtr->clientData);
    }
    if (encodingPtr->hPtr != nullptr) {
        Jix_DeleteHashEntry(encodingPtr->hPtr);
    }
    ckfree(encodingPtr->name);
    ckfree(reinterpret_cast<char *>(encodingPtr));
}

struct Conversion {
    Encoding *encodingPtr;
    int srcLen;
    int flags;
    Jix_EncodingState state;
    Jix_EncodingState *statePtr;
    int srcRead, dstWrote, dstChars;
};

/* The single-call conventions shared by both directions. */
void PrepareConversion(Conversion &c, Jix_Encoding encoding, const char *src,
                       int srcLen, int flags, Jix_EncodingState *statePtr,
                       bool external) {
    c.encodingPtr = encoding != nullptr ? AsRecord(encoding) : systemEncoding;
    if (src == nullptr) {
        c.srcLen = 0;
    } else if (srcLen < 0) {
        c.srcLen = external ? c.encodingPtr->lengthProc(src) : ByteLength(src);
    } else {
        c.srcLen = srcLen;
    }
    c.flags = flags;
    c.state = 0;
    c.statePtr = statePtr;
    if (statePtr == nullptr) {
        c.flags |= JIX_ENCODING_START | JIX_ENCODING_END;
        c.statePtr = &c.state;
    }
    c.srcRead = c.dstWrote = c.dstChars = 0;
}

void FinishConversion(const Conversion &c, int *srcReadPtr, int *dstWrotePtr,
                      int *dstCharsPtr) {
    if (srcReadPtr != nullptr) {
        *srcReadPtr = c.srcRead;
    }
    if (dstWrotePtr != nullptr) {
        *dstWrotePtr = c.dstWrote;
    }
    if (dstCharsPtr != nullptr) {
        *dstCharsPtr = c.dstChars;
    }
}

constexpr Jix_EncodingType builtinEncodings[] = {
    {"identity", IdentityProc, IdentityProc, nullptr, nullptr, 1},
    {"utf-8", Utf8Proc, Utf8Proc, nullptr, nullptr, 1},
    {"unicode", UnicodeToUtfProc, UtfToUnicodeProc, nullptr, nullptr, 2},
};

} // namespace

extern "C" {

void JixInitEncodingSubsystem(void) {
    if (encodingsInitialized) {
        return;
    }
    encodingsInitialized = true;
    Jix_InitHashTable(&encodingTable, JIX_STRING_KEYS);
    for (const Jix_EncodingType &type : builtinEncodings) {
        Jix_Encoding encoding = Jix_CreateEncoding(&type);
        if (defaultEncoding == nullptr) {
            /* The creation reference keeps "identity" as the default. */
            defaultEncoding = AsRecord(encoding);
            systemEncoding = AsRecord(Jix_GetEncoding(nullptr, "identity"));
        }
        /* The others keep their creation reference for the subsystem. */
    }
}

void JixFinalizeEncodingSubsystem(void) {
    if (!encodingsInitialized) {
        return;
    }
    encodingsInitialized = false;
    Jix_HashSearch search;
    Jix_HashEntry *hPtr;
    while ((hPtr = Jix_FirstHashEntry(&encodingTable, &search)) != nullptr) {
        Encoding *encodingPtr = static_cast<Encoding *>(Jix_GetHashValue(hPtr));
        FreeEncodingRecord(encodingPtr);
    }
    Jix_DeleteHashTable(&encodingTable);
    systemEncoding = defaultEncoding = nullptr;
    ckfree(defaultEncodingDir);
    defaultEncodingDir = nullptr;
}

Jix_Encoding Jix_GetEncoding(Jix_Interp *interp, const char *name) {
    if (name == nullptr) {
        systemEncoding->refCount++;
        return AsHandle(systemEncoding);
    }
    Jix_HashEntry *hPtr = Jix_FindHashEntry(&encodingTable, name);
    if (hPtr != nullptr) {
        Encoding *encodingPtr = static_cast<Encoding *>(Jix_GetHashValue(hPtr));
        encodingPtr->refCount++;
        return AsHandle(encodingPtr);
    }
    if (interp != nullptr) {
        Jix_AppendResult(interp, "unknown encoding \"", name, "\"", nullptr);
    }
    return nullptr;
}

void Jix_FreeEncoding(Jix_Encoding encoding) {
    Encoding *encodingPtr = AsRecord(encoding);
    if (encodingPtr == nullptr) {
        return;
    }
    if (--encodingPtr->refCount <= 0) {
        FreeEncodingRecord(encodingPtr);
    }
}

const char *Jix_GetEncodingName(Jix_Encoding encoding) {
    Encoding *encodingPtr =
        encoding != nullptr ? AsRecord(encoding) : systemEncoding;
    return encodingPtr->name;
}

void Jix_GetEncodingNames(Jix_Interp *interp) {
    Jix_Obj *listPtr = Jix_NewObj();
    Jix_HashSearch search;
    for (Jix_HashEntry *hPtr = Jix_FirstHashEntry(&encodingTable, &search);
         hPtr != nullptr; hPtr = Jix_NextHashEntry(&search)) {
        Encoding *encodingPtr = static_cast<Encoding *>(Jix_GetHashValue(hPtr));
        Jix_ListObjAppendElement(nullptr, listPtr,
                                 Jix_NewStringObj(encodingPtr->name, -1));
    }
    Jix_SetObjResult(interp, listPtr);
}

Jix_Encoding Jix_CreateEncoding(const Jix_EncodingType *typePtr) {
    int isNew;
    Jix_HashEntry *hPtr =
        Jix_CreateHashEntry(&encodingTable, typePtr->encodingName, &isNew);
    if (!isNew) {
        /* The old one lives on for its holders, out of the registry. */
        static_cast<Encoding *>(Jix_GetHashValue(hPtr))->hPtr = nullptr;
    }
    Encoding *encodingPtr =
        reinterpret_cast<Encoding *>(ckalloc(sizeof(Encoding)));
    size_t nameLength = strlen(typePtr->encodingName);
    encodingPtr->name = ckalloc(static_cast<unsigned>(nameLength + 1));
    memcpy(encodingPtr->name, typePtr->encodingName, nameLength + 1);
    encodingPtr->toUtfProc = typePtr->toUtfProc;
    encodingPtr->fromUtfProc = typePtr->fromUtfProc;
    encodingPtr->freeProc = typePtr->freeProc;
    encodingPtr->nullSize = typePtr->nullSize == 2 ? 2 : 1;
    encodingPtr->clientData = typePtr->clientData;
    encodingPtr->lengthProc =
        encodingPtr->nullSize == 2 ? UnicodeLength : ByteLength;
    encodingPtr->refCount = 1;
    encodingPtr->hPtr = hPtr;
    Jix_SetHashValue(hPtr, encodingPtr);
    return AsHandle(encodingPtr);
}

int Jix_SetSystemEncoding(Jix_Interp *interp, const char *name) {
    Encoding *encodingPtr;
    if (name == nullptr) {
        encodingPtr = defaultEncoding;
        encodingPtr->refCount++;
    } else {
        encodingPtr = AsRecord(Jix_GetEncoding(interp, name));
        if (encodingPtr == nullptr) {
            return JIX_ERROR;
        }
    }
    Jix_FreeEncoding(AsHandle(systemEncoding));
    systemEncoding = encodingPtr;
    return JIX_OK;
}

void Jix_SetDefaultEncodingDir(const char *path) {
    ckfree(defaultEncodingDir);
    size_t length = strlen(path);
    defaultEncodingDir = ckalloc(static_cast<unsigned>(length + 1));
    memcpy(defaultEncodingDir, path, length + 1);
}

const char *Jix_GetDefaultEncodingDir(void) { return defaultEncodingDir; }

int Jix_ExternalToUtf(Jix_Interp *, Jix_Encoding encoding, const char *src,
                      int srcLen, int flags, Jix_EncodingState *statePtr,
                      char *dst, int dstLen, int *srcReadPtr,
                      int *dstWrotePtr, int *dstCharsPtr) {
    Conversion c;
    PrepareConversion(c, encoding, src, srcLen, flags, statePtr, true);
    int room = dstLen - 1;
    int result = c.encodingPtr->toUtfProc(
        c.encodingPtr->clientData, src, c.srcLen, c.flags, c.statePtr, dst,
        room < 0 ? 0 : room, &c.srcRead, &c.dstWrote, &c.dstChars);
    if (dstLen > 0) {
        dst[c.dstWrote] = '\0';
    }
    FinishConversion(c, srcReadPtr, dstWrotePtr, dstCharsPtr);
    return result;
}

int Jix_UtfToExternal(Jix_Interp *, Jix_Encoding encoding, const char *src,
                      int srcLen, int flags, Jix_EncodingState *statePtr,
                      char *dst, int dstLen, int *srcReadPtr,
                      int *dstWrotePtr, int *dstCharsPtr) {
    Conversion c;
    PrepareConversion(c, encoding, src, srcLen, flags, statePtr, false);
    int nullSize = c.encodingPtr->nullSize;
    int room = dstLen - nullSize;
    int result = c.encodingPtr->fromUtfProc(
        c.encodingPtr->clientData, src, c.srcLen, c.flags, c.statePtr, dst,
        room < 0 ? 0 : room, &c.srcRead, &c.dstWrote, &c.dstChars);
    if (dstLen >= c.dstWrote + nullSize) {
        memset(dst + c.dstWrote, 0, static_cast<size_t>(nullSize));
    }
    FinishConversion(c, srcReadPtr, dstWrotePtr, dstCharsPtr);
    return result;
}

} // extern "C"

namespace {

using ConvertFn = int (*)(Jix_Interp *, Jix_Encoding, const char *, int, int,
                          Jix_EncodingState *, char *, int, int *, int *,
                          int *);

/* Grows the string until the whole source is converted. */
char *ConvertToDString(ConvertFn convert, Jix_Encoding encoding,
                       const char *src, int srcLen, Jix_DString *dsPtr,
                       bool external, int nullSize) {
    Jix_DStringInit(dsPtr);
    if (src == nullptr) {
        srcLen = 0;
    } else if (srcLen < 0) {
        Encoding *encodingPtr =
            encoding != nullptr ? AsRecord(encoding) : systemEncoding;
        srcLen = external ? encodingPtr->lengthProc(src) : ByteLength(src);
    }
    int flags = JIX_ENCODING_START | JIX_ENCODING_END;
    Jix_EncodingState state = 0;
    char *dst = Jix_DStringValue(dsPtr);
    int dstLen = dsPtr->spaceAvl - 1;
    int soFar = 0;
    for (;;) {
        int srcRead, dstWrote, dstChars;
        int result = convert(nullptr, encoding, src, srcLen, flags, &state,
                             dst, dstLen, &srcRead, &dstWrote, &dstChars);
        soFar += dstWrote;
        src += srcRead;
        srcLen -= srcRead;
        if (result != JIX_CONVERT_NOSPACE) {
            Jix_DStringSetLength(dsPtr, soFar);
            if (nullSize == 2) {
                Jix_DStringSetLength(dsPtr, soFar + 1);
                Jix_DStringValue(dsPtr)[soFar] = '\0';
                dsPtr->length = soFar;
            }
            return Jix_DStringValue(dsPtr);
        }
        flags &= ~JIX_ENCODING_START;
        if (Jix_DStringLength(dsPtr) == 0) {
            Jix_DStringSetLength(dsPtr, dstLen);
        }
        Jix_DStringSetLength(dsPtr, 2 * Jix_DStringLength(dsPtr) + 1);
        dst = Jix_DStringValue(dsPtr) + soFar;
        dstLen = Jix_DStringLength(dsPtr) - soFar - 1;
    }
}

} // namespace

extern "C" {

char *Jix_ExternalToUtfDString(Jix_Encoding encoding, const char *src,
                               int srcLen, Jix_DString *dsPtr) {
    return ConvertToDString(Jix_ExternalToUtf, encoding, src, srcLen, dsPtr,
                            true, 1);
}

char *Jix_UtfToExternalDString(Jix_Encoding encoding, const char *src,
                               int srcLen, Jix_DString *dsPtr) {
    Encoding *encodingPtr =
        encoding != nullptr ? AsRecord(encoding) : systemEncoding;
    return ConvertToDString(Jix_UtfToExternal, encoding, src, srcLen, dsPtr,
                            false, encodingPtr->nullSize);
}

} // extern "C"
