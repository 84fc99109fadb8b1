/*
 * jixStringObj.cpp --
 *
 *	The "string" object type and the operations on plain string values:
 *	constructors and setters, character counting, indexing and substrings,
 *	and the appends that all other code uses to build results.
 *
 *	A string value keeps its UTF-8 bytes and, beside them, a String record
 *	(values/jixValues.h) that counts characters lazily and holds an array of
 *	Jix_UniChar only when the text has multi-byte characters. Either side
 *	may be the valid one after an append; the other is rebuilt on demand.
 *	The invariants:
 *	  - uallocated > 0: unicode[0 .. numChars-1] is the text and a zero
 *	    follows; bytes may be NULL.
 *	  - uallocated == 0 and numChars >= 0: every character is one byte, so
 *	    character i is byte i; bytes are valid.
 *	  - numChars == -1: only the bytes are valid (uallocated is then 0).
 *	  - allocated: bytes of room in `bytes` (not counting the NUL) that the
 *	    value owns; 0 for the shared empty string or when bytes is NULL.
 *	A record always has room for one zero character after `uallocated`
 *	bytes of array, so an empty or absent array still ends in a zero.
 *
 *	Growing a buffer reallocates it in place when nothing still reads the
 *	old one (the system can then move a large buffer without copying it or
 *	holding both); when the appended text comes from the value itself the
 *	new buffer is allocated before the old one is freed, so that text stays
 *	readable while it is copied.
 */

#include "values/jixObjInt.h"
#include "values/jixValues.h"

#include <stdarg.h>

namespace {

void FreeStringInternalRep(Jix_Obj *objPtr);
void DupStringInternalRep(Jix_Obj *srcPtr, Jix_Obj *copyPtr);
void UpdateStringOfString(Jix_Obj *objPtr);
int SetStringFromAny(Jix_Interp *interp, Jix_Obj *objPtr);

constexpr uint64_t kMaxLength = JIX_MAX_VALUE_LENGTH;
constexpr uint64_t kMaxRoom = 0xFFFFFFFFull - 64; /* array bytes */
constexpr size_t kHeaderSize = offsetof(String, unicode);

inline String *GetStringRep(Jix_Obj *objPtr) {
    return static_cast<String *>(objPtr->internalRep.otherValuePtr);
}

inline void SetStringRep(Jix_Obj *objPtr, String *stringPtr) {
    objPtr->internalRep.otherValuePtr = stringPtr;
}

/* Bytes of a record with `room` bytes of array and its zero character. */
inline unsigned StringSize(uint64_t room) {
    return static_cast<unsigned>(kHeaderSize + room + sizeof(Jix_UniChar));
}

String *AllocStringRep(uint64_t room) {
    auto *stringPtr = reinterpret_cast<String *>(Jix_Alloc(StringSize(room)));
    stringPtr->numChars = -1;
    stringPtr->allocated = 0;
    stringPtr->uallocated = static_cast<unsigned>(room);
    stringPtr->unicode[0] = 0;
    return stringPtr;
}

inline int UtfLength(Jix_UniChar ch) {
    return (ch > 0 && ch < 0x80) ? 1 : (ch < 0x800 ? 2 : 3);
}

inline char *EncodeChar(Jix_UniChar ch, char *dst) {
    if (ch > 0 && ch < 0x80) {
        *dst = static_cast<char>(ch);
        return dst + 1;
    }
    return dst + Jix_UniCharToUtf(ch, dst);
}

uint64_t EncodedLength(const Jix_UniChar *unicode, int numChars) {
    uint64_t size = 0;
    for (int i = 0; i < numChars; i++) {
        size += static_cast<uint64_t>(UtfLength(unicode[i]));
    }
    return size;
}

/* Decodes one character without looking past end. */
inline int DecodeChar(const char *p, const char *end, Jix_UniChar *chPtr) {
    auto b = static_cast<unsigned char>(*p);
    if (b < 0x80 || !Jix_UtfCharComplete(p, static_cast<int>(end - p))) {
        *chPtr = b;
        return 1;
    }
    return Jix_UtfToUniChar(p, chPtr);
}

int CountUtf(const char *bytes, int numBytes) {
    const char *end = bytes + numBytes;
    int n = 0;
    Jix_UniChar ch;
    for (const char *p = bytes; p < end; n++) {
        p += DecodeChar(p, end, &ch);
    }
    return n;
}

/* Decodes up to maxChars characters of bytes; returns how many. */
int DecodeUtf(const char *bytes, int numBytes, Jix_UniChar *dst, int maxChars) {
    const char *end = bytes + numBytes;
    int n = 0;
    for (const char *p = bytes; p < end && n < maxChars; n++) {
        p += DecodeChar(p, end, dst + n);
    }
    return n;
}

inline int AddLengths(uint64_t a, uint64_t b) {
    if (a + b > kMaxLength) {
        JixPanicValueTooLarge();
    }
    return static_cast<int>(a + b);
}

inline int CStringLength(const char *bytes) {
    return bytes == nullptr ? 0 : AddLengths(0, strlen(bytes));
}

/* Whether [from, from + numBytes) overlaps the value's own buffer. */
bool InsideBytes(const Jix_Obj *objPtr, const String *stringPtr,
                 const char *from, uint64_t numBytes) {
    const char *bytes = objPtr->bytes;
    if (bytes == nullptr || bytes == jixEmptyStringRep) {
        return false;
    }
    const unsigned length = static_cast<unsigned>(objPtr->length);
    const unsigned room =
        stringPtr->allocated > length ? stringPtr->allocated : length;
    const auto lo = reinterpret_cast<uintptr_t>(bytes);
    const auto hi = lo + uintptr_t(room) + 1;
    const auto first = reinterpret_cast<uintptr_t>(from);
    return first < hi && first + numBytes > lo;
}

/*
 * Replaces the byte buffer by one of `room` bytes holding the old text.
 * With `keepOld` the old buffer stays valid and is returned for the caller
 * to free after copying (its sources lie inside it); otherwise the buffer
 * is reallocated and NULL returned, as it is for the shared empty string.
 */
char *GrowBytes(Jix_Obj *objPtr, String *stringPtr, int room, bool keepOld) {
    char *old = objPtr->bytes;
    int keep =
        old == nullptr ? 0 : (objPtr->length < room ? objPtr->length : room);
    char *bytes;
    if (old == nullptr || old == jixEmptyStringRep || keepOld) {
        bytes = Jix_Alloc(static_cast<unsigned>(room) + 1);
        memcpy(bytes, old, static_cast<size_t>(keep));
    } else {
        bytes = Jix_Realloc(old, static_cast<unsigned>(room) + 1);
        old = nullptr;
    }
    bytes[keep] = '\0';
    objPtr->bytes = bytes;
    stringPtr->allocated = static_cast<unsigned>(room);
    return old != jixEmptyStringRep ? old : nullptr;
}

/* Room for an append of numBytes to the bytes of a value without array. */
struct Reservation {
    char *dst;       /* where the new bytes go */
    char *oldBuffer; /* free after copying, or NULL */
    int newLength;
};

/*
 * `source`: the appended bytes, checked against the value's own buffer
 * when it must grow; NULL when they are not bytes of any value, and
 * kUnknownSource when they may lie anywhere.
 */
const char *const kUnknownSource = reinterpret_cast<const char *>(1);

/* The growing part of ReserveAppend, kept out of its common path. */
[[gnu::noinline]] char *GrowForAppend(Jix_Obj *objPtr, String *stringPtr,
                                      uint64_t room, const char *source,
                                      uint64_t numBytes) {
    const bool keepOld =
        source == kUnknownSource ||
        (source != nullptr && InsideBytes(objPtr, stringPtr, source, numBytes));
    return GrowBytes(objPtr, stringPtr,
                     static_cast<int>(room < kMaxLength ? room : kMaxLength),
                     keepOld);
}

Reservation ReserveAppend(Jix_Obj *objPtr, String *stringPtr, uint64_t numBytes,
                          bool exactWhenEmpty, const char *source) {
    int oldLength = objPtr->length;
    int newLength = AddLengths(static_cast<uint64_t>(oldLength), numBytes);
    char *oldBuffer = nullptr;
    if (static_cast<unsigned>(newLength) > stringPtr->allocated) {
        uint64_t room = (exactWhenEmpty && oldLength == 0)
                            ? static_cast<uint64_t>(newLength)
                            : 2 * static_cast<uint64_t>(newLength);
        oldBuffer = GrowForAppend(objPtr, stringPtr, room, source, numBytes);
    }
    stringPtr->numChars = -1;
    stringPtr->uallocated = 0;
    return {objPtr->bytes + oldLength, oldBuffer, newLength};
}

void FinishAppend(Jix_Obj *objPtr, const Reservation &r) {
    objPtr->bytes[r.newLength] = '\0';
    objPtr->length = r.newLength;
    if (r.oldBuffer != nullptr) {
        Jix_Free(r.oldBuffer);
    }
}

/*
 * Makes the array hold the text decoded from the bytes. A first array
 * gets exactly the room it needs; an existing one grows by doubling.
 */
String *FillUnicodeRep(Jix_Obj *objPtr) {
    const char *bytes = Jix_GetString(objPtr);
    String *stringPtr = GetStringRep(objPtr);
    if (stringPtr->numChars == -1) {
        stringPtr->numChars = Jix_NumUtfChars(bytes, objPtr->length);
    }
    uint64_t needed = 2 * static_cast<uint64_t>(stringPtr->numChars);
    if (needed > stringPtr->uallocated) {
        if (needed > kMaxRoom) {
            JixPanicValueTooLarge();
        }
        uint64_t room = stringPtr->uallocated == 0 ? needed : 2 * needed;
        room = room < kMaxRoom ? room : kMaxRoom;
        stringPtr = reinterpret_cast<String *>(
            Jix_Realloc(reinterpret_cast<char *>(stringPtr), StringSize(room)));
        SetStringRep(objPtr, stringPtr);
        stringPtr->uallocated = static_cast<unsigned>(room);
    }
    int n = DecodeUtf(bytes, objPtr->length, stringPtr->unicode,
                      stringPtr->numChars);
    stringPtr->unicode[n] = 0;
    stringPtr->numChars = n;
    return stringPtr;
}

/* Converts to a string value and makes sure its count is known. */
String *CountedStringRep(Jix_Obj *objPtr) {
    SetStringFromAny(nullptr, objPtr);
    String *stringPtr = GetStringRep(objPtr);
    if (stringPtr->numChars == -1) {
        const char *bytes = Jix_GetString(objPtr);
        stringPtr->numChars = Jix_NumUtfChars(bytes, objPtr->length);
        if (stringPtr->numChars == objPtr->length) {
            stringPtr->uallocated = 0;
        } else {
            stringPtr = FillUnicodeRep(objPtr);
        }
    }
    return stringPtr;
}

/* Makes room in the array for numChars more characters and the zero. */
String *GrowUnicode(Jix_Obj *objPtr, int numChars) {
    String *stringPtr = GetStringRep(objPtr);
    uint64_t total = static_cast<uint64_t>(stringPtr->numChars) +
                     static_cast<uint64_t>(numChars);
    if (total > kMaxLength) {
        JixPanicValueTooLarge();
    }
    uint64_t needed = 2 * (total + 1);
    if (needed > stringPtr->uallocated) {
        if (needed > kMaxRoom) {
            JixPanicValueTooLarge();
        }
        uint64_t room = 2 * needed < kMaxRoom ? 2 * needed : kMaxRoom;
        stringPtr = reinterpret_cast<String *>(
            Jix_Realloc(reinterpret_cast<char *>(stringPtr), StringSize(room)));
        SetStringRep(objPtr, stringPtr);
        stringPtr->uallocated = static_cast<unsigned>(room);
    }
    return stringPtr;
}

/* The array became the valid side: the bytes are rebuilt on demand. */
void DropBytes(Jix_Obj *objPtr, String *stringPtr) {
    Jix_InvalidateStringRep(objPtr);
    stringPtr->allocated = 0;
}

void AppendUnicodeToUnicodeRep(Jix_Obj *objPtr, const Jix_UniChar *unicode,
                               int numChars) {
    if (numChars == 0) {
        return;
    }
    /* The characters may come from this very array, which may move. */
    String *stringPtr = GetStringRep(objPtr);
    auto base = reinterpret_cast<uintptr_t>(stringPtr->unicode);
    auto from = reinterpret_cast<uintptr_t>(unicode);
    bool inside = from >= base && from <= base + stringPtr->uallocated;
    size_t offset = (from - base) / sizeof(Jix_UniChar);

    stringPtr = GrowUnicode(objPtr, numChars);
    if (inside) {
        unicode = stringPtr->unicode + offset;
    }
    memmove(stringPtr->unicode + stringPtr->numChars, unicode,
            static_cast<size_t>(numChars) * sizeof(Jix_UniChar));
    stringPtr->numChars += numChars;
    stringPtr->unicode[stringPtr->numChars] = 0;
    DropBytes(objPtr, stringPtr);
}

void AppendUtfToUnicodeRep(Jix_Obj *objPtr, const char *bytes, int numBytes) {
    if (numBytes == 0) {
        return;
    }
    int numChars = CountUtf(bytes, numBytes);
    String *stringPtr = GrowUnicode(objPtr, numChars);
    DecodeUtf(bytes, numBytes, stringPtr->unicode + stringPtr->numChars,
              numChars);
    stringPtr->numChars += numChars;
    stringPtr->unicode[stringPtr->numChars] = 0;
    DropBytes(objPtr, stringPtr); /* after decoding: bytes may be our own */
}

void AppendUtfToUtfRep(Jix_Obj *objPtr, const char *bytes, int numBytes) {
    if (numBytes == 0) {
        return;
    }
    Jix_GetString(objPtr);
    Reservation r = ReserveAppend(objPtr, GetStringRep(objPtr),
                                  static_cast<uint64_t>(numBytes), false, bytes);
    memmove(r.dst, bytes, static_cast<size_t>(numBytes));
    FinishAppend(objPtr, r);
}

void AppendUnicodeToUtfRep(Jix_Obj *objPtr, const Jix_UniChar *unicode,
                           int numChars) {
    Jix_GetString(objPtr);
    uint64_t numBytes = EncodedLength(unicode, numChars);
    /* The characters are never in the byte buffer. */
    Reservation r =
        ReserveAppend(objPtr, GetStringRep(objPtr), numBytes, false, nullptr);
    char *dst = r.dst;
    for (int i = 0; i < numChars; i++) {
        dst = EncodeChar(unicode[i], dst);
    }
    FinishAppend(objPtr, r);
}

/* ---- type procedures ---- */

void FreeStringInternalRep(Jix_Obj *objPtr) {
    Jix_Free(reinterpret_cast<char *>(GetStringRep(objPtr)));
}

void DupStringInternalRep(Jix_Obj *srcPtr, Jix_Obj *copyPtr) {
    String *srcRep = GetStringRep(srcPtr);
    String *copyRep;
    if (srcRep->uallocated == 0) {
        copyRep = AllocStringRep(0);
    } else {
        copyRep = AllocStringRep(srcRep->uallocated);
        memcpy(copyRep->unicode, srcRep->unicode,
               static_cast<size_t>(srcRep->numChars) * sizeof(Jix_UniChar));
        copyRep->unicode[srcRep->numChars] = 0;
    }
    copyRep->numChars = srcRep->numChars;
    /* The generic duplication copied exactly the bytes. */
    copyRep->allocated =
        (copyPtr->bytes != nullptr && copyPtr->bytes != jixEmptyStringRep)
            ? static_cast<unsigned>(copyPtr->length)
            : 0;
    SetStringRep(copyPtr, copyRep);
    copyPtr->typePtr = &jixStringType;
}

void UpdateStringOfString(Jix_Obj *objPtr) {
    if (objPtr->bytes != nullptr) {
        return;
    }
    String *stringPtr = GetStringRep(objPtr);
    if (stringPtr->uallocated == 0 || stringPtr->numChars <= 0) {
        objPtr->bytes = jixEmptyStringRep;
        objPtr->length = 0;
        stringPtr->allocated = 0;
        return;
    }
    int length =
        AddLengths(0, EncodedLength(stringPtr->unicode, stringPtr->numChars));
    char *bytes = Jix_Alloc(static_cast<unsigned>(length) + 1);
    char *dst = bytes;
    for (int i = 0; i < stringPtr->numChars; i++) {
        dst = EncodeChar(stringPtr->unicode[i], dst);
    }
    *dst = '\0';
    objPtr->bytes = bytes;
    objPtr->length = length;
    stringPtr->allocated = static_cast<unsigned>(length);
}

/* Never fails; the bytes stay as they were. */
int SetStringFromAny(Jix_Interp *interp, Jix_Obj *objPtr) {
    if (objPtr->typePtr == &jixStringType) {
        return JIX_OK;
    }
    if (objPtr->bytes == nullptr) {
        Jix_GetString(objPtr);
    }
    JixFreeIntRep(objPtr);
    String *stringPtr = AllocStringRep(0);
    if (objPtr->bytes != jixEmptyStringRep) {
        stringPtr->allocated = static_cast<unsigned>(objPtr->length);
        objPtr->bytes[objPtr->length] = '\0';
    }
    SetStringRep(objPtr, stringPtr);
    objPtr->typePtr = &jixStringType;
    return JIX_OK;
}

inline bool PanicIfShared(Jix_Obj *objPtr, const char *who) {
    if (Jix_IsShared(objPtr)) {
        Jix_Panic("%s called with shared object", who);
        return true;
    }
    return false;
}

char *CopyBytes(const char *bytes, int length) {
    if (length == 0) {
        return jixEmptyStringRep;
    }
    char *copy = Jix_Alloc(static_cast<unsigned>(length) + 1);
    memcpy(copy, bytes, static_cast<size_t>(length));
    copy[length] = '\0';
    return copy;
}

/*
 * A value's text length, or for one held only as characters a bound on
 * it, so that asking does not rebuild the bytes of a string being grown
 * character by character.
 */
inline uint64_t TextLengthBound(Jix_Obj *objPtr) {
    if (objPtr->bytes != nullptr) [[likely]] {
        return uint64_t(objPtr->length);
    }
    if (objPtr->typePtr == &jixStringType) {
        return JIX_UTF_MAX * uint64_t(Jix_GetCharLength(objPtr));
    }
    int length;
    Jix_GetStringFromObj(objPtr, &length);
    return uint64_t(length);
}

/* The exact length, counted from the characters when only they exist. */
uint64_t TextLength(Jix_Obj *objPtr) {
    if (objPtr->bytes == nullptr && objPtr->typePtr == &jixStringType) {
        const String *stringPtr = GetStringRep(objPtr);
        if (stringPtr->uallocated > 0) {
            return EncodedLength(stringPtr->unicode, stringPtr->numChars);
        }
    }
    int length;
    Jix_GetStringFromObj(objPtr, &length);
    return uint64_t(length);
}

template <uint64_t (*Measure)(Jix_Obj *)>
uint64_t SumOfTexts(Jix_Obj *targetPtr, int objc, Jix_Obj *const objv[]) {
    uint64_t sum = targetPtr != nullptr ? Measure(targetPtr) : 0;
    for (int i = 0; i < objc; i++) {
        sum += Measure(objv[i]);
    }
    return sum;
}

} // namespace

extern "C" {

Jix_ObjType jixStringType = {"string", FreeStringInternalRep,
                             DupStringInternalRep, UpdateStringOfString,
                             SetStringFromAny};

/* ---- constructors and setters ---- */

Jix_Obj *Jix_NewStringObj(const char *bytes, int length) {
    if (bytes == nullptr) {
        length = 0;
    } else if (length < 0) {
        length = CStringLength(bytes);
    }
    Jix_Obj *objPtr = Jix_NewObj();
    if (length > 0) {
        objPtr->bytes = CopyBytes(bytes, length);
        objPtr->length = length;
    }
    return objPtr;
}

int JixCheckAppendTextSlowly(Jix_Interp *interp, Jix_Obj *targetPtr,
                             int objc, Jix_Obj *const objv[]) {
    const uint64_t limit = uint64_t(JixMaxValueLength());
    if (SumOfTexts<TextLengthBound>(targetPtr, objc, objv) <= limit ||
        SumOfTexts<TextLength>(targetPtr, objc, objv) <= limit) {
        return JIX_OK;
    }
    return JixValueTooLargeError(interp);
}

Jix_Obj *Jix_DbNewStringObj(const char *bytes, int length, const char *file,
                            int line) {
    return Jix_NewStringObj(bytes, length);
}

Jix_Obj *Jix_NewUnicodeObj(const Jix_UniChar *unicode, int numChars) {
    Jix_Obj *objPtr = Jix_NewObj();
    Jix_SetUnicodeObj(objPtr, unicode, numChars);
    return objPtr;
}

void Jix_SetStringObj(Jix_Obj *objPtr, const char *bytes, int length) {
    if (PanicIfShared(objPtr, "Jix_SetStringObj")) {
        return;
    }
    if (bytes == nullptr) {
        length = 0;
    } else if (length < 0) {
        length = CStringLength(bytes);
    }
    /* Copy first: the new text may come from the old representation. */
    char *copy = CopyBytes(bytes, length);
    JixFreeIntRep(objPtr);
    Jix_InvalidateStringRep(objPtr);
    objPtr->bytes = copy;
    objPtr->length = length;
}

void Jix_SetUnicodeObj(Jix_Obj *objPtr, const Jix_UniChar *unicode,
                       int numChars) {
    if (unicode == nullptr) {
        numChars = 0;
    } else if (numChars < 0) {
        numChars = Jix_UniCharLen(unicode);
    }
    uint64_t room = 2 * (static_cast<uint64_t>(numChars) + 1);
    if (room > kMaxRoom) {
        JixPanicValueTooLarge();
    }
    String *stringPtr = AllocStringRep(room);
    if (numChars > 0) {
        memcpy(stringPtr->unicode, unicode,
               static_cast<size_t>(numChars) * sizeof(Jix_UniChar));
    }
    stringPtr->unicode[numChars] = 0;
    stringPtr->numChars = numChars;
    JixFreeIntRep(objPtr);
    Jix_InvalidateStringRep(objPtr);
    SetStringRep(objPtr, stringPtr);
    objPtr->typePtr = &jixStringType;
}

/*
 * A shared value still gets its length after the panic: callers go on to
 * fill the bytes, and must not write past the buffer.
 */
void Jix_SetObjLength(Jix_Obj *objPtr, int length) {
    PanicIfShared(objPtr, "Jix_SetObjLength");
    if (length < 0) {
        length = 0;
    }
    SetStringFromAny(nullptr, objPtr);
    Jix_GetString(objPtr);
    String *stringPtr = GetStringRep(objPtr);
    stringPtr->numChars = -1;
    stringPtr->uallocated = 0;
    if (static_cast<unsigned>(length) > stringPtr->allocated) {
        GrowBytes(objPtr, stringPtr, AddLengths(0, length), false);
    }
    objPtr->length = length;
    if (objPtr->bytes != jixEmptyStringRep) {
        objPtr->bytes[length] = '\0';
    }
}

/* ---- characters ---- */

int Jix_GetCharLength(Jix_Obj *objPtr) {
    return CountedStringRep(objPtr)->numChars;
}

Jix_UniChar Jix_GetUniChar(Jix_Obj *objPtr, int index) {
    String *stringPtr = CountedStringRep(objPtr);
    if (index < 0 || index >= stringPtr->numChars) {
        return 0;
    }
    if (stringPtr->uallocated == 0) {
        Jix_UniChar ch;
        Jix_UtfToUniChar(objPtr->bytes + index, &ch);
        return ch;
    }
    return stringPtr->unicode[index];
}

Jix_UniChar *Jix_GetUnicode(Jix_Obj *objPtr) {
    SetStringFromAny(nullptr, objPtr);
    String *stringPtr = GetStringRep(objPtr);
    if (stringPtr->numChars == -1 || stringPtr->uallocated == 0) {
        stringPtr = FillUnicodeRep(objPtr);
    }
    return stringPtr->unicode;
}

Jix_Obj *Jix_GetRange(Jix_Obj *objPtr, int first, int last) {
    String *stringPtr = CountedStringRep(objPtr);
    if (first < 0) {
        first = 0;
    }
    if (last >= stringPtr->numChars) {
        last = stringPtr->numChars - 1;
    }
    int count = last >= first ? last - first + 1 : 0;
    if (objPtr->bytes != nullptr && stringPtr->numChars == objPtr->length) {
        Jix_Obj *newObjPtr = Jix_NewStringObj(objPtr->bytes + first, count);
        SetStringFromAny(nullptr, newObjPtr);
        GetStringRep(newObjPtr)->numChars = count;
        return newObjPtr;
    }
    if (stringPtr->uallocated == 0) {
        stringPtr = FillUnicodeRep(objPtr);
    }
    return Jix_NewUnicodeObj(stringPtr->unicode + first, count);
}

/* ---- appends ---- */

void Jix_AppendToObj(Jix_Obj *objPtr, const char *bytes, int length) {
    if (PanicIfShared(objPtr, "Jix_AppendToObj")) {
        return;
    }
    SetStringFromAny(nullptr, objPtr);
    if (bytes == nullptr) {
        length = 0;
    } else if (length < 0) {
        length = CStringLength(bytes);
    }
    if (length == 0) {
        return;
    }
    if (GetStringRep(objPtr)->uallocated > 0) {
        AppendUtfToUnicodeRep(objPtr, bytes, length);
    } else {
        AppendUtfToUtfRep(objPtr, bytes, length);
    }
}

void Jix_AppendUnicodeToObj(Jix_Obj *objPtr, const Jix_UniChar *unicode,
                            int length) {
    if (PanicIfShared(objPtr, "Jix_AppendUnicodeToObj")) {
        return;
    }
    if (unicode == nullptr) {
        length = 0;
    } else if (length < 0) {
        length = Jix_UniCharLen(unicode);
    }
    if (length == 0) {
        return;
    }
    SetStringFromAny(nullptr, objPtr);
    if (GetStringRep(objPtr)->uallocated > 0) {
        AppendUnicodeToUnicodeRep(objPtr, unicode, length);
    } else {
        AppendUnicodeToUtfRep(objPtr, unicode, length);
    }
}

void Jix_AppendObjToObj(Jix_Obj *objPtr, Jix_Obj *appendObjPtr) {
    if (PanicIfShared(objPtr, "Jix_AppendObjToObj")) {
        return;
    }
    SetStringFromAny(nullptr, objPtr);
    String *stringPtr = GetStringRep(objPtr);
    bool appendIsString = appendObjPtr->typePtr == &jixStringType;

    if (stringPtr->uallocated > 0) {
        if (appendIsString) {
            String *appendRep = GetStringRep(appendObjPtr);
            if (appendRep->numChars == -1 || appendRep->uallocated == 0) {
                appendRep = FillUnicodeRep(appendObjPtr);
            }
            AppendUnicodeToUnicodeRep(objPtr, appendRep->unicode,
                                      appendRep->numChars);
        } else {
            int length;
            const char *bytes = Jix_GetStringFromObj(appendObjPtr, &length);
            AppendUtfToUnicodeRep(objPtr, bytes, length);
        }
        return;
    }

    /* Both sides all one-byte characters: the sum is the new count. */
    int length;
    const char *bytes = Jix_GetStringFromObj(appendObjPtr, &length);
    int oldNumChars = stringPtr->numChars;
    int appendNumChars = -1;
    if (appendIsString && GetStringRep(appendObjPtr)->numChars == length) {
        appendNumChars = length;
    }
    AppendUtfToUtfRep(objPtr, bytes, length);
    if (oldNumChars >= 0 && appendNumChars >= 0) {
        GetStringRep(objPtr)->numChars = oldNumChars + appendNumChars;
    }
}

void Jix_AppendStringsToObjVA(Jix_Obj *objPtr, va_list argList) {
    if (PanicIfShared(objPtr, "Jix_AppendStringsToObj")) {
        return;
    }
    SetStringFromAny(nullptr, objPtr);
    Jix_GetString(objPtr);

    uint64_t total = 0;
    va_list counting;
    va_copy(counting, argList);
    for (const char *s; (s = va_arg(counting, const char *)) != nullptr;) {
        total += strlen(s);
    }
    va_end(counting);
    if (total == 0) {
        return;
    }

    /* Any of the strings may lie in the value's own buffer. */
    Reservation r = ReserveAppend(objPtr, GetStringRep(objPtr), total, true,
                                  kUnknownSource);
    char *dst = r.dst;
    for (const char *s; (s = va_arg(argList, const char *)) != nullptr;) {
        size_t n = strlen(s);
        memcpy(dst, s, n);
        dst += n;
    }
    FinishAppend(objPtr, r);
}

void Jix_AppendStringsToObj(Jix_Obj *objPtr, ...) {
    va_list argList;
    va_start(argList, objPtr);
    Jix_AppendStringsToObjVA(objPtr, argList);
    va_end(argList);
}

} // extern "C"
