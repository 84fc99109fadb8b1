/*
 * jixIndexObj.cpp --
 *
 *	Keyword lookup (Jix_GetIndexFromObj and its struct-table form), the
 *	"index" object type that caches a lookup, and the "wrong # args"
 *	message builder, which prints a cached keyword spelled out.
 *
 *	An index value keeps the table's address in ptr1 and the address of
 *	the matched entry in ptr2. The position is the distance between them
 *	divided by the entry size the caller passes again on every lookup; the
 *	entry's address alone is enough for Jix_WrongNumArgs to find the
 *	keyword's name, whatever the size of the table's records.
 */

#include "values/jixObjInt.h"
#include "values/jixValues.h"

namespace {

int SetIndexFromAny(Jix_Interp *interp, Jix_Obj *objPtr);

bool indexTypeRegistered = false;

inline const char *EntryName(const void *entryPtr) {
    return *static_cast<const char *const *>(entryPtr);
}

inline const void *EntryAt(const void *tablePtr, int offset, int index) {
    return static_cast<const char *>(tablePtr) +
           static_cast<ptrdiff_t>(offset) * index;
}

/* Length of the key's common prefix with name, up to keyLength bytes. */
inline int CommonPrefix(const char *key, int keyLength, const char *name) {
    int i = 0;
    while (i < keyLength && name[i] != '\0' && name[i] == key[i]) {
        i++;
    }
    return i;
}

/*
 * Appends: bad|ambiguous <noun> "<key>": must be a, b, or c. The choices
 * are joined with ", ", the last one with " or " after exactly one other
 * and with ", or " after several.
 */
void AppendBadKeyword(Jix_Interp *interp, const char *key, const void *tablePtr,
                      int offset, const char *msg, bool ambiguous) {
    Jix_Obj *resultPtr = JixResultForAppend(interp);
    Jix_AppendStringsToObj(resultPtr, ambiguous ? "ambiguous " : "bad ", msg,
                           " \"", key, "\": must be ",
                           static_cast<char *>(nullptr));
    const char *first = EntryName(tablePtr);
    if (first == nullptr) {
        return;
    }
    Jix_AppendToObj(resultPtr, first, -1);
    for (int i = 1; EntryName(EntryAt(tablePtr, offset, i)) != nullptr; i++) {
        bool last = EntryName(EntryAt(tablePtr, offset, i + 1)) == nullptr;
        const char *separator = !last ? ", " : (i == 1 ? " or " : ", or ");
        Jix_AppendStringsToObj(resultPtr, separator,
                               EntryName(EntryAt(tablePtr, offset, i)),
                               static_cast<char *>(nullptr));
    }
}

int SetIndexFromAny(Jix_Interp *interp, Jix_Obj *objPtr) {
    if (interp != nullptr) {
        Jix_AppendToObj(JixResultForAppend(interp),
                        "can't convert value to index except via "
                        "Jix_GetIndexFromObj API",
                        -1);
    }
    return JIX_ERROR;
}

} // namespace

extern "C" {

Jix_ObjType jixIndexType = {"index", nullptr, nullptr, nullptr,
                            SetIndexFromAny};

void JixForgetIndexType(void) { indexTypeRegistered = false; }

int Jix_GetIndexFromObj(Jix_Interp *interp, Jix_Obj *objPtr,
                        const char *const *tablePtr, const char *msg, int flags,
                        int *indexPtr) {
    return Jix_GetIndexFromObjStruct(interp, objPtr, tablePtr,
                                     static_cast<int>(sizeof(char *)), msg,
                                     flags, indexPtr);
}

int Jix_GetIndexFromObjStruct(Jix_Interp *interp, Jix_Obj *objPtr,
                              const void *tablePtr, int offset, const char *msg,
                              int flags, int *indexPtr) {
    if (offset <= 0) {
        offset = static_cast<int>(sizeof(char *)); /* never step in place */
    }
    if (objPtr->typePtr == &jixIndexType &&
        objPtr->internalRep.twoPtrValue.ptr1 == tablePtr) {
        auto distance =
            static_cast<const char *>(objPtr->internalRep.twoPtrValue.ptr2) -
            static_cast<const char *>(tablePtr);
        *indexPtr = static_cast<int>(distance / offset);
        return JIX_OK;
    }
    if (!indexTypeRegistered) {
        Jix_RegisterObjType(&jixIndexType);
        indexTypeRegistered = true;
    }

    int keyLength;
    const char *key = Jix_GetStringFromObj(objPtr, &keyLength);
    int index = -1;
    int numAbbrev = 0;
    bool exact = false;
    if (keyLength > 0) {
        for (int i = 0;; i++) {
            const char *name = EntryName(EntryAt(tablePtr, offset, i));
            if (name == nullptr) {
                break;
            }
            if (CommonPrefix(key, keyLength, name) < keyLength) {
                continue;
            }
            index = i;
            if (name[keyLength] == '\0') {
                exact = true;
                break;
            }
            numAbbrev++;
        }
    }
    if (!exact && ((flags & JIX_EXACT) || numAbbrev != 1)) {
        if (interp != nullptr) {
            AppendBadKeyword(interp, key, tablePtr, offset, msg, numAbbrev > 1);
        }
        return JIX_ERROR;
    }

    JixFreeIntRep(objPtr);
    objPtr->internalRep.twoPtrValue.ptr1 = const_cast<void *>(tablePtr);
    objPtr->internalRep.twoPtrValue.ptr2 =
        const_cast<void *>(EntryAt(tablePtr, offset, index));
    objPtr->typePtr = &jixIndexType;
    *indexPtr = index;
    return JIX_OK;
}

void Jix_WrongNumArgs(Jix_Interp *interp, int objc, Jix_Obj *const objv[],
                      const char *message) {
    Jix_Obj *resultPtr = JixResultForAppend(interp);
    Jix_AppendToObj(resultPtr, "wrong # args: should be \"", -1);
    for (int i = 0; i < objc; i++) {
        const char *word =
            objv[i]->typePtr == &jixIndexType
                ? EntryName(objv[i]->internalRep.twoPtrValue.ptr2)
                : Jix_GetString(objv[i]);
        Jix_AppendStringsToObj(resultPtr, word, i < objc - 1 ? " " : "",
                               static_cast<char *>(nullptr));
    }
    if (message != nullptr) {
        Jix_AppendStringsToObj(resultPtr, " ", message,
                               static_cast<char *>(nullptr));
    }
    Jix_AppendToObj(resultPtr, "\"", 1);
}

} // extern "C"
