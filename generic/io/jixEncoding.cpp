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
 *	that are not registered are loaded from the "encoding" directories
 *	of the library path (tables in jixEncTable.cpp, escape-driven
 *	encodings in jixEncEscape.cpp).
 */

#include "io/jixEncLoadInt.h"
#include "io/jixEncodingInt.h"
#include "io/jixIO.h"
#include "platform/jixPlatform.h"
#include "startup/jixStartup.h"
#include "values/jixValueSize.h"


#include <stdlib.h>

#include <algorithm>
#include <string.h>

namespace {

// Keyed by encoding name, with the current Encoding record of that name as the value. The record
// points back through hPtr, so it can remove its own entry when it is freed.
Jix_HashTable encodingTable;
bool encodingsInitialized = false;
// Owns one counted reference, which Jix_SetSystemEncoding moves from the old encoding to the new
// one.
Encoding *systemEncoding = nullptr;
Encoding *defaultEncoding = nullptr;
// A ckalloc'ed copy made by Jix_SetDefaultEncodingDir, NULL while no directory is set.
char *defaultEncodingDir = nullptr;

inline Encoding *AsRecord(Jix_Encoding encoding) {
    return reinterpret_cast<Encoding *>(encoding);
}

inline Jix_Encoding AsHandle(Encoding *encodingPtr) {
    return reinterpret_cast<Jix_Encoding>(encodingPtr);
}

int ByteLength(const char *src) { return static_cast<int>(strlen(src)); }

// Steps in whole 16-bit units, so two zero bytes that straddle a unit boundary do not end the
// string. For the bytes 41 00 00 01 00 00 the pairs are 41 00, 00 01 and 00 00, and the result is
// 4.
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
    // Clamping to 0 keeps the size given to memcpy from going negative. With dstLen 10 and srcLen
    // 12, room is 8: eight bytes are copied, JIX_CONVERT_NOSPACE is returned, and srcRead tells
    // the caller that four bytes remain. Bytes count as characters here.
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

// Serves both directions of "utf-8": each character is decoded and written again, apart from runs
// of plain ASCII, which are copied in bulk.
int Utf8Proc(ClientData, const char *src, int srcLen, int flags,
             Jix_EncodingState *, char *dst, int dstLen, int *srcReadPtr,
             int *dstWrotePtr, int *dstCharsPtr) {
    const char *srcStart = src, *srcEnd = src + srcLen;
    char *dstStart = dst, *dstEnd = dst + dstLen;
    int result = JIX_OK, numChars = 0;
    while (src < srcEnd) {
        if (JixIsPlainAscii(*src)) {
            int n = JixCopyPlainAscii(src, srcEnd, dst, dstEnd);
            src += n;
            dst += n;
            numChars += n;
            // Leaving here keeps the checks below from looking at a byte past the source. If
            // source remains, the run ended at another kind of byte or at the end of the room, and
            // the checks below settle which.
            if (src == srcEnd) {
                break;
            }
        }
        // Tested before the room, so a cut-off sequence at the end is reported as
        // JIX_CONVERT_MULTIBYTE even when dst is full; more room would not help the caller there.
        if (JixUtfWaitsForMore(src, srcEnd, flags)) {
            result = JIX_CONVERT_MULTIBYTE;
            break;
        }
        // The encoded length is known only after writing, so room for the longest form is required
        // up front. JIX_CONVERT_NOSPACE can therefore come back with a few bytes of dst unused.
        if (dstEnd - dst < JIX_UTF_MAX) {
            result = JIX_CONVERT_NOSPACE;
            break;
        }
        Jix_UniChar ch;
        src += JixReadUtfChar(src, static_cast<int>(srcEnd - src), &ch);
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
    // Rounds down to whole units: for srcLen 7, whole is 6 and the last byte stays unread. The
    // JIX_CONVERT_MULTIBYTE set for it is replaced by JIX_CONVERT_NOSPACE if the loop runs out of
    // room first, so a caller that grows its buffer carries on.
    int whole = srcLen & ~1;
    if (whole != srcLen) {
        result = JIX_CONVERT_MULTIBYTE;
    }
    for (; i < whole; i += 2) {
        if (dstLen - written < JIX_UTF_MAX) {
            result = JIX_CONVERT_NOSPACE;
            break;
        }
        // Low byte first: the bytes 3A 04 give 0x3A | 0x0400 = 0x043A. Each unit is converted as a
        // character by itself, so surrogate halves are not joined.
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
        if (JixUtfWaitsForMore(src, srcEnd, flags)) {
            result = JIX_CONVERT_MULTIBYTE;
            break;
        }
        // A character takes exactly one 16-bit unit on output, so two free bytes are enough
        // whatever its UTF-8 length was.
        if (dstLen - written < 2) {
            result = JIX_CONVERT_NOSPACE;
            break;
        }
        Jix_UniChar ch;
        src += JixReadUtfChar(src, static_cast<int>(srcEnd - src), &ch);
        // The mirror of UnicodeToUtfProc: 0x20AC is stored as AC, then 20.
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
    Jix_Free(encodingPtr->name);
    Jix_Free(reinterpret_cast<char *>(encodingPtr));
}

// The working values of one conversion call, filled by PrepareConversion and read back by
// FinishConversion. statePtr may point at the state member of the same struct, so a Conversion
// must not be copied between the two.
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
    // The system encoding is borrowed here without raising its refCount.
    c.encodingPtr = encoding != nullptr ? AsRecord(encoding) : systemEncoding;
    if (src == nullptr) {
        c.srcLen = 0;
    } else if (srcLen < 0) {
        // A negative length means "up to the terminator". External text uses the terminator of its
        // encoding, possibly two bytes wide, while the UTF-8 side ends at a single zero byte.
        c.srcLen = external ? c.encodingPtr->lengthProc(src) : ByteLength(src);
    } else {
        c.srcLen = srcLen;
    }
    c.flags = flags;
    c.state = 0;
    c.statePtr = statePtr;
    // Without a caller's state the call has to be a complete conversion, so it is marked as both
    // start and end and works on the local state. A caller converting in pieces passes its own
    // state and sets these flags itself.
    if (statePtr == nullptr) {
        c.flags |= JIX_ENCODING_START | JIX_ENCODING_END;
        c.statePtr = &c.state;
    }
    c.srcRead = c.dstWrote = c.dstChars = 0;
}

// Copies out the counts the caller asked for; a NULL pointer means that count is not wanted. The
// converters themselves store through all three pointers, which is why they are given the fields
// of the Conversion.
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

// "identity" must stay first: JixInitEncodingSubsystem makes the first entry the default and
// system encoding. The last number is the size of the terminator, two bytes for "unicode".
constexpr Jix_EncodingType builtinEncodings[] = {
    {"identity", IdentityProc, IdentityProc, nullptr, nullptr, 1},
    {"utf-8", Utf8Proc, Utf8Proc, nullptr, nullptr, 1},
    {"unicode", UnicodeToUtfProc, UtfToUnicodeProc, nullptr, nullptr, 2},
};


/*
 * The directories searched for encoding files: the library path, or
 * before the process has built one, the candidates it starts with (the
 * default encoding directory and the JIX_LIBRARY value). `visit` returns
 * true to stop the search.
 */
template <typename Visit>
void ForEachLibraryDir(Visit &&visit) {
    Jix_Obj *pathPtr = JixGetLibraryPath();
    int objc = 0;
    Jix_Obj **objv = nullptr;
    if (pathPtr != nullptr &&
        Jix_ListObjGetElements(nullptr, pathPtr, &objc, &objv) == JIX_OK &&
        objc > 0) {
        for (int i = 0; i < objc; i++) {
            if (visit(Jix_GetString(objv[i]))) {
                return;
            }
        }
        return;
    }
    if (defaultEncodingDir != nullptr && *defaultEncodingDir != '\0' &&
        visit(defaultEncodingDir)) {
        return;
    }
    /* The environment is in the system encoding; names are UTF-8. */
    const char *value = getenv("JIX_LIBRARY");
    if (value != nullptr && *value != '\0') {
        Jix_DString ds;
        visit(Jix_ExternalToUtfDString(nullptr, value, -1, &ds));
        Jix_DStringFree(&ds);
    }
}

/* D/"encoding", with a trailing name and extension when given. */
void EncodingPath(Jix_DString *dsPtr, const char *dir, const char *name) {
    // The string is initialized here and left for the caller to free. For dir "/lib/jix" and name
    // "cp1251" it becomes "/lib/jix/encoding/cp1251.enc".
    Jix_DStringInit(dsPtr);
    Jix_DStringAppend(dsPtr, dir, -1);
    Jix_DStringAppend(dsPtr, "/encoding", -1);
    if (name != nullptr) {
        Jix_DStringAppend(dsPtr, "/", 1);
        Jix_DStringAppend(dsPtr, name, -1);
        Jix_DStringAppend(dsPtr, ".enc", 4);
    }
}

/* A name that could escape the encoding directory names no file. */
bool IsFileName(const char *name) {
    // Refusing both slashes and the colon stops names such as "../x" or "c:x", since the name is
    // pasted into a path unchanged.
    return *name != '\0' && strpbrk(name, "/\\:") == nullptr;
}

// Returns the channel of the first directory where the file opens, so earlier directories shadow
// later ones. The opens get no interpreter, since a miss in one directory is normal;
// LoadEncodingFile reports the final outcome.
Jix_Channel OpenEncodingFile(const char *name) {
    Jix_Channel chan = nullptr;
    if (!IsFileName(name)) {
        return nullptr;
    }
    ForEachLibraryDir([&](const char *dir) {
        Jix_DString path;
        EncodingPath(&path, dir, name);
        chan = Jix_OpenFileChannel(nullptr, Jix_DStringValue(&path), "r", 0);
        Jix_DStringFree(&path);
        return chan != nullptr;
    });
    return chan;
}

/* Builds the encoding from the file's text; NULL when it is malformed. */
Jix_Encoding LoadFromText(const char *name, std::string_view rest) {
    std::string_view line;
    // Skips leading "#" lines, with JixNextLine taking each line off rest. For "# note", "S" and
    // then data, line ends as "S" and rest starts at the data. Text with nothing but such lines
    // runs out and gives NULL.
    do {
        if (rest.empty()) {
            return nullptr;
        }
        line = JixNextLine(rest);
    } while (!line.empty() && line[0] == '#');
    // A blank line in place of the type letter becomes '\0' and is refused by the default case.
    char type = line.empty() ? '\0' : line[0];
    switch (type) {
    case 'S':
    case 'D':
    case 'M':
        return JixLoadTableEncoding(name, type, rest);
    case 'E':
        // Refuses an escape encoding while another one is being loaded, so escape files cannot
        // nest or name each other in a circle.
        return JixEscapeLoadInProgress() ? nullptr
                                         : JixLoadEscapeEncoding(name, rest);
    default:
        return nullptr;
    }
}

// Separates two failures in the message: no file of that name could be opened, or a file was found
// but could not be read or parsed. A NULL interp suppresses both.
Jix_Encoding LoadEncodingFile(Jix_Interp *interp, const char *name) {
    Jix_Channel chan = OpenEncodingFile(name);
    if (chan == nullptr) {
        if (interp != nullptr) {
            Jix_AppendResult(interp, "unknown encoding \"", name, "\"", nullptr);
        }
        return nullptr;
    }
    Jix_Obj *textPtr = Jix_NewObj();
    Jix_IncrRefCount(textPtr);
    Jix_Encoding encoding = nullptr;
    // The file is read as "utf-8", a built-in encoding, so its decoding depends neither on the
    // system encoding nor on another encoding file.
    if (Jix_SetChannelOption(nullptr, chan, "-encoding", "utf-8") == JIX_OK &&
        Jix_ReadChars(chan, textPtr, -1, 0) >= 0) {
        int length;
        // text points into textPtr, so the reference is dropped only after LoadFromText is done
        // with the view.
        const char *text = Jix_GetStringFromObj(textPtr, &length);
        encoding = LoadFromText(name, std::string_view(text, length));
    }
    Jix_Close(nullptr, chan);
    Jix_DecrRefCount(textPtr);
    if (encoding == nullptr && interp != nullptr) {
        Jix_AppendResult(interp, "invalid encoding file \"", name, "\"",
                         nullptr);
    }
    return encoding;
}

/* Adds the name of an "*.enc" file, without its extension, to a table. */
void AddFileName(ClientData clientData, const char *fileName) {
    size_t length = strlen(fileName);
    if (length > 4 && strcmp(fileName + length - 4, ".enc") == 0) {
        Jix_DString ds;
        Jix_DStringInit(&ds);
        Jix_DStringAppend(&ds, fileName, static_cast<int>(length - 4));
        int isNew;
        Jix_CreateHashEntry(static_cast<Jix_HashTable *>(clientData),
                            Jix_DStringValue(&ds), &isNew);
        Jix_DStringFree(&ds);
    }
}

/* Adds the names of the "*.enc" files of `dir` to `namesPtr`. */
void AddFileNames(Jix_HashTable *namesPtr, const char *dir) {
    Jix_DString path, native;
    EncodingPath(&path, dir, nullptr);
    if (Jix_TranslateFileName(nullptr, Jix_DStringValue(&path), &native) !=
        nullptr) {
        JixpListDirectory(Jix_DStringValue(&native), AddFileName, namesPtr);
    }
    Jix_DStringFree(&native);
    Jix_DStringFree(&path);
}

} // namespace

// Decodes one character when fewer than JIX_UTF_MAX bytes may be left, where Jix_UtfToUniChar
// could otherwise read past the end of the source. Returns the number of bytes used.
int JixReadUtfCharSlow(const char *src, int avail, Jix_UniChar *chPtr) {
    if (avail >= JIX_UTF_MAX) {
        return Jix_UtfToUniChar(src, chPtr);
    }
    /*
     * An incomplete sequence at the very end is decoded from a zero-padded
     * copy, which yields its lead byte alone.
     */
    char tail[JIX_UTF_MAX + 1] = {0, 0, 0, 0};
    memcpy(tail, src, static_cast<size_t>(avail));
    int n = Jix_UtfToUniChar(tail, chPtr);
    // The count must not include padding bytes, or the caller's src would move past its end.
    return n > avail ? avail : n;
}

extern "C" {

void JixInitEncodingSubsystem(void) {
    // A repeated call must not initialize the table again, as that would lose the registered
    // encodings.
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
            // A second reference to "identity", separate from the default's. When
            // Jix_SetSystemEncoding releases it, the default still holds its own, so the record
            // survives.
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
    /* Escape encodings hold their sub-tables: let go of those first. */
    JixReleaseEscapeEncodings(&encodingTable);
    Jix_HashSearch search;
    Jix_HashEntry *hPtr;
    while ((hPtr = Jix_FirstHashEntry(&encodingTable, &search)) != nullptr) {
        Encoding *encodingPtr = static_cast<Encoding *>(Jix_GetHashValue(hPtr));
        FreeEncodingRecord(encodingPtr);
    }
    Jix_DeleteHashTable(&encodingTable);
    systemEncoding = defaultEncoding = nullptr;
    Jix_Free(defaultEncodingDir);
    defaultEncodingDir = nullptr;
}

// Hands out a counted reference that the caller gives back with Jix_FreeEncoding. A registered
// name costs a hash lookup; an unknown one is searched for on disk. NULL is returned when that
// fails, with a message if interp is given.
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
    return LoadEncodingFile(interp, name);
}

void Jix_FreeEncoding(Jix_Encoding encoding) {
    Encoding *encodingPtr = AsRecord(encoding);
    if (encodingPtr == nullptr) {
        return;
    }
    // The last release frees the record and, if it still owns its name, the registry entry. A
    // loaded encoding is then read from its file again on the next request.
    if (--encodingPtr->refCount <= 0) {
        FreeEncodingRecord(encodingPtr);
    }
}

// The string belongs to the record, so it is valid only as long as the encoding is.
const char *Jix_GetEncodingName(Jix_Encoding encoding) {
    Encoding *encodingPtr =
        encoding != nullptr ? AsRecord(encoding) : systemEncoding;
    return encodingPtr->name;
}

/* Registered names and encoding files, each once, in hash-table order. */
void Jix_GetEncodingNames(Jix_Interp *interp) {
    // A scratch table used as a set: an encoding that is both registered and present as a file is
    // listed once.
    Jix_HashTable names;
    Jix_InitHashTable(&names, JIX_STRING_KEYS);
    Jix_HashSearch search;
    for (Jix_HashEntry *hPtr = Jix_FirstHashEntry(&encodingTable, &search);
         hPtr != nullptr; hPtr = Jix_NextHashEntry(&search)) {
        int isNew;
        Jix_CreateHashEntry(&names, static_cast<Encoding *>(
                                        Jix_GetHashValue(hPtr))->name, &isNew);
    }
    ForEachLibraryDir([&names](const char *dir) {
        AddFileNames(&names, dir);
        // Returning false keeps the search going, so files from all the directories are collected.
        return false;
    });
    Jix_Obj *listPtr = Jix_NewObj();
    for (Jix_HashEntry *hPtr = Jix_FirstHashEntry(&names, &search);
         hPtr != nullptr; hPtr = Jix_NextHashEntry(&search)) {
        Jix_ListObjAppendElement(
            nullptr, listPtr,
            Jix_NewStringObj(static_cast<const char *>(
                                 Jix_GetHashKey(&names, hPtr)), -1));
    }
    Jix_DeleteHashTable(&names);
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
        reinterpret_cast<Encoding *>(Jix_Alloc(sizeof(Encoding)));
    size_t nameLength = strlen(typePtr->encodingName);
    encodingPtr->name = Jix_Alloc(static_cast<unsigned>(nameLength + 1));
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
    encodingPtr->keepsAscii = typePtr->toUtfProc == IdentityProc ||
                              typePtr->toUtfProc == Utf8Proc;
    encodingPtr->keepsUtf8 = typePtr->toUtfProc == Utf8Proc;
    encodingPtr->keepsAsciiOut = typePtr->fromUtfProc == IdentityProc ||
                                 typePtr->fromUtfProc == Utf8Proc;
    Jix_SetHashValue(hPtr, encodingPtr);
    return AsHandle(encodingPtr);
}

int Jix_SetSystemEncoding(Jix_Interp *interp, const char *name) {
    Encoding *encodingPtr;
    if (name == nullptr) {
        encodingPtr = defaultEncoding;
        encodingPtr->refCount++;
    } else {
        // The new encoding is obtained before the old one is released. If the lookup fails the
        // system encoding is unchanged, and if both are the same record its count goes up before
        // it comes down.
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
    Jix_Free(defaultEncodingDir);
    size_t length = strlen(path);
    defaultEncodingDir = Jix_Alloc(static_cast<unsigned>(length + 1));
    memcpy(defaultEncodingDir, path, length + 1);
}

// The pointer is the stored copy itself, valid until the directory is set again or the subsystem
// is finalized; NULL if none was set.
const char *Jix_GetDefaultEncodingDir(void) { return defaultEncodingDir; }

int Jix_ExternalToUtf(Jix_Interp *, Jix_Encoding encoding, const char *src,
                      int srcLen, int flags, Jix_EncodingState *statePtr,
                      char *dst, int dstLen, int *srcReadPtr,
                      int *dstWrotePtr, int *dstCharsPtr) {
    Conversion c;
    PrepareConversion(c, encoding, src, srcLen, flags, statePtr, true);
    // One byte is held back for the terminator, which dstWrote does not count. With dstLen 16 the
    // converter is offered 15, and IdentityProc, keeping its own two in reserve, copies at most
    // 13.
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
    // A buffer too small for the terminator is left untouched: for a two-byte terminator and
    // dstLen 1, room becomes 0, nothing is written, and 1 >= 2 fails.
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

/* The longest length a dynamic string can be set to: its room, the NUL
 * included, is an int. */
constexpr int64_t kMaxDStringLength = INT_MAX - 2;

/*
 * Grows the string until the whole source is converted: to twice its
 * length plus one each time, but never past room for `maxLength` bytes of
 * output (beside the terminator). False when the output needs more: the
 * string then holds what was converted.
 */
bool ConvertToDString(ConvertFn convert, Jix_Encoding encoding,
                      const char *src, int srcLen, Jix_DString *dsPtr,
                      bool external, int nullSize, int maxLength) {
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
            if (soFar > maxLength) {
                return false;
            }
            if (nullSize == 2) {
                Jix_DStringSetLength(dsPtr, soFar + 1);
                Jix_DStringValue(dsPtr)[soFar] = '\0';
                dsPtr->length = soFar;
            }
            return true;
        }
        flags &= ~JIX_ENCODING_START;
        if (Jix_DStringLength(dsPtr) == 0) {
            Jix_DStringSetLength(dsPtr, dstLen);
        }
        const int64_t room = std::min<int64_t>(int64_t(maxLength) + nullSize,
                                               kMaxDStringLength);
        if (Jix_DStringLength(dsPtr) >= room) {
            Jix_DStringSetLength(dsPtr, soFar);
            return false;
        }
        Jix_DStringSetLength(
            dsPtr, static_cast<int>(std::min<int64_t>(
                       2 * int64_t(Jix_DStringLength(dsPtr)) + 1, room)));
        dst = Jix_DStringValue(dsPtr) + soFar;
        dstLen = Jix_DStringLength(dsPtr) - soFar - 1;
    }
}

int NullSize(Jix_Encoding encoding) {
    return (encoding != nullptr ? AsRecord(encoding) : systemEncoding)->nullSize;
}

} // namespace

extern "C" {

/* These cannot fail: output beyond a dynamic string stops the process. */
char *Jix_ExternalToUtfDString(Jix_Encoding encoding, const char *src,
                               int srcLen, Jix_DString *dsPtr) {
    if (!ConvertToDString(Jix_ExternalToUtf, encoding, src, srcLen, dsPtr,
                          true, 1, JIX_MAX_VALUE_LENGTH)) {
        JixPanicValueTooLarge();
    }
    return Jix_DStringValue(dsPtr);
}

char *Jix_UtfToExternalDString(Jix_Encoding encoding, const char *src,
                               int srcLen, Jix_DString *dsPtr) {
    if (!ConvertToDString(Jix_UtfToExternal, encoding, src, srcLen, dsPtr,
                          false, NullSize(encoding), JIX_MAX_VALUE_LENGTH)) {
        JixPanicValueTooLarge();
    }
    return Jix_DStringValue(dsPtr);
}

int JixConvertToDStringChecked(Jix_Interp *interp, Jix_Encoding encoding,
                               const char *src, int srcLen, int toUtf,
                               Jix_DString *dsPtr) {
    const bool done =
        toUtf ? ConvertToDString(Jix_ExternalToUtf, encoding, src, srcLen,
                                 dsPtr, true, 1, JixMaxValueLength())
              : ConvertToDString(Jix_UtfToExternal, encoding, src, srcLen,
                                 dsPtr, false, NullSize(encoding),
                                 JixMaxValueLength());
    if (!done) {
        Jix_DStringFree(dsPtr);
        return JixValueTooLargeError(interp);
    }
    return JIX_OK;
}

} // extern "C"
