/*
 * jixVarCmds.cpp --
 *
 *	The script commands over the variable store: set, unset, append,
 *	lappend, array (with its searches), global, variable and upvar, and
 *	JixArraySet, through which other commands create arrays. They are
 *	thin: lookup, traces, links and every message come from the store.
 */

#include "jixInt.h"
#include "interp/jixInterp.h"
#include "values/jixValues.h"
#include "vars/jixProc.h"
#include "vars/jixVar.h"
#include "vars/jixVarInt.h"
#include "values/jixValueSize.h"

using namespace jixvar;

namespace {

inline bool IsDefinedArray(const Var *varPtr) {
    return (varPtr->flags & (VAR_ARRAY | VAR_UNDEFINED)) == VAR_ARRAY;
}

inline bool InProcFrame(Jix_Interp *interp) {
    CallFrame *framePtr = AsInterp(interp)->varFramePtr;
    return framePtr != nullptr && framePtr->isProcFrame;
}

void SetResultText(Jix_Interp *interp, const char *a, const char *b = "",
                   const char *c = "", const char *d = "", const char *e = "") {
    Jix_ResetResult(interp);
    Jix_AppendResult(interp, a, b, c, d, e, nullptr);
}

/* The local name `global` makes: after the last "::", less one ':'. */
const char *GlobalTail(const char *name) {
    const char *tail = name + strlen(name);
    while (tail > name && !(tail[0] == ':' && tail[-1] == ':')) {
        tail--;
    }
    if (*tail == ':') {
        tail++;
    }
    return tail;
}

/* The local name `variable` makes: after the last run of colons. */
const char *VariableTail(const char *name) {
    const char *tail = name + strlen(name);
    while (tail > name && !(tail[0] == ':' && tail[-1] == ':')) {
        tail--;
    }
    while (*tail == ':') {
        tail++;
    }
    return tail;
}

/* ------------------------------------------------------------------------
 * Array searches.
 */

/* Parses "s-<digits>-<arrayName>" and finds the search; NULL with a message. */
ArraySearch *FindArraySearch(Jix_Interp *interp, Var *varPtr,
                             const char *varName, Jix_Obj *handleObj) {
    const char *handle = Jix_GetString(handleObj);
    bool ok = handle[0] == 's' && handle[1] == '-' && handle[2] >= '0' &&
              handle[2] <= '9';
    const char *p = ok ? handle + 2 : handle;
    long long id = 0; /* past INT_MAX it matches no search */
    for (; ok && *p >= '0' && *p <= '9'; p++) {
        if (id <= INT_MAX) {
            id = id * 10 + (*p - '0');
        }
    }
    if (!ok || *p != '-') {
        SetResultText(interp, "illegal search identifier \"", handle, "\"");
        return nullptr;
    }
    if (strcmp(p + 1, varName) != 0) {
        SetResultText(interp, "search identifier \"", handle,
                      "\" isn't for variable \"", varName, "\"");
        return nullptr;
    }
    for (ArraySearch *searchPtr = varPtr->searches; searchPtr != nullptr;
         searchPtr = searchPtr->next) {
        if (searchPtr->id == id) {
            return searchPtr;
        }
    }
    SetResultText(interp, "couldn't find search \"", handle, "\"");
    return nullptr;
}

/* The next defined element of a search, or NULL; advances the search. */
Jix_HashEntry *NextDefined(ArraySearch *searchPtr, bool keep) {
    for (;;) {
        Jix_HashEntry *hPtr = searchPtr->nextEntry;
        searchPtr->nextEntry = nullptr;
        if (hPtr == nullptr) {
            hPtr = Jix_NextHashEntry(&searchPtr->search);
            if (hPtr == nullptr) {
                return nullptr;
            }
        }
        if (!JixIsVarUndefined(static_cast<Var *>(Jix_GetHashValue(hPtr)))) {
            if (keep) {
                searchPtr->nextEntry = hPtr;
            }
            return hPtr;
        }
    }
}

/* The names of the defined elements that match pattern (NULL: all). */
Jix_Obj *ElementNames(Var *varPtr, const char *pattern) {
    Jix_Obj *listPtr = Jix_NewObj();
    Jix_HashTable *tablePtr = varPtr->value.tablePtr;
    Jix_HashSearch search;
    for (Jix_HashEntry *hPtr = Jix_FirstHashEntry(tablePtr, &search);
         hPtr != nullptr; hPtr = Jix_NextHashEntry(&search)) {
        if (JixIsVarUndefined(static_cast<Var *>(Jix_GetHashValue(hPtr)))) {
            continue;
        }
        const char *name = Jix_GetHashKey(tablePtr, hPtr);
        if (pattern == nullptr || Jix_StringMatch(name, pattern)) {
            Jix_ListObjAppendElement(nullptr, listPtr,
                                     Jix_NewStringObj(name, -1));
        }
    }
    return listPtr;
}

/*
 * `array get`: the names are taken first, since the reads run traces
 * that may change or delete the array.
 */
int ArrayGet(Jix_Interp *interp, Jix_Obj *arrayNameObj, Var *varPtr,
             const char *pattern) {
    Jix_Obj *namesPtr = ElementNames(varPtr, pattern);
    Jix_IncrRefCount(namesPtr);
    int count;
    Jix_Obj **names;
    Jix_ListObjGetElements(nullptr, namesPtr, &count, &names);
    Jix_Obj *resultPtr = Jix_NewObj();
    Jix_IncrRefCount(resultPtr);
    int code = JIX_OK;
    for (int i = 0; i < count; i++) {
        Jix_Obj *valuePtr =
            Jix_ObjGetVar2(interp, arrayNameObj, names[i], JIX_LEAVE_ERR_MSG);
        if (valuePtr == nullptr) {
            code = JIX_ERROR;
            break;
        }
        Jix_ListObjAppendElement(nullptr, resultPtr, names[i]);
        Jix_ListObjAppendElement(nullptr, resultPtr, valuePtr);
    }
    if (code == JIX_OK) {
        code = JixCheckListText(interp, resultPtr);
    }
    if (code == JIX_OK) {
        Jix_SetObjResult(interp, resultPtr);
    }
    Jix_DecrRefCount(resultPtr);
    Jix_DecrRefCount(namesPtr);
    return code;
}

int ArraySize(Var *varPtr) {
    if (const ElementTable *packedPtr = PackedElements(varPtr)) {
        return packedPtr->runCount;
    }
    if (TableOwner(varPtr->value.tablePtr)->slim) {
        return varPtr->value.tablePtr->numEntries; /* all defined */
    }
    int size = 0;
    Jix_HashSearch search;
    for (Jix_HashEntry *hPtr =
             Jix_FirstHashEntry(varPtr->value.tablePtr, &search);
         hPtr != nullptr; hPtr = Jix_NextHashEntry(&search)) {
        size += !JixIsVarUndefined(static_cast<Var *>(Jix_GetHashValue(hPtr)));
    }
    return size;
}

int StartSearch(Jix_Interp *interp, Var *varPtr, const char *varName) {
    auto *searchPtr =
        reinterpret_cast<ArraySearch *>(Jix_Alloc(sizeof(ArraySearch)));
    searchPtr->id = varPtr->searches ? varPtr->searches->id + 1 : 1;
    searchPtr->var = varPtr;
    searchPtr->nextEntry =
        Jix_FirstHashEntry(varPtr->value.tablePtr, &searchPtr->search);
    searchPtr->next = varPtr->searches;
    varPtr->searches = searchPtr;
    char id[JIX_INTEGER_SPACE];
    JixFormatInt(id, searchPtr->id);
    SetResultText(interp, "s-", id, "-", varName);
    return JIX_OK;
}

void DoneSearch(Var *varPtr, ArraySearch *searchPtr) {
    for (ArraySearch **linkPtr = &varPtr->searches; *linkPtr != nullptr;
         linkPtr = &(*linkPtr)->next) {
        if (*linkPtr == searchPtr) {
            *linkPtr = searchPtr->next;
            break;
        }
    }
    Jix_Free(reinterpret_cast<char *>(searchPtr));
}

/*
 * The `array` options, in the order of their enum: the usage text after
 * the option, the word counts allowed, and whether the option works on a
 * search (and so fails with "isn't an array" on anything else).
 */
enum ArrayOption {
    ARRAY_ANYMORE,
    ARRAY_DONESEARCH,
    ARRAY_EXISTS,
    ARRAY_GET,
    ARRAY_NAMES,
    ARRAY_NEXTELEMENT,
    ARRAY_SET,
    ARRAY_SIZE,
    ARRAY_STARTSEARCH
};

struct ArrayOptionInfo {
    const char *name; /* first: the table is matched by name */
    const char *usage;
    int minWords, maxWords;
    bool searchesArray;
};

constexpr ArrayOptionInfo kArrayOptions[] = {
    {"anymore", "arrayName searchId", 4, 4, true},
    {"donesearch", "arrayName searchId", 4, 4, true},
    {"exists", "arrayName", 3, 3, false},
    {"get", "arrayName ?pattern?", 3, 4, false},
    {"names", "arrayName ?pattern?", 3, 4, false},
    {"nextelement", "arrayName searchId", 4, 4, true},
    {"set", "arrayName list", 4, 4, false},
    {"size", "arrayName", 3, 3, false},
    {"startsearch", "arrayName", 3, 3, true},
    {nullptr, nullptr, 0, 0, false},
};

} // namespace

extern "C" {

/* ------------------------------------------------------------------------
 * set, unset, append, lappend.
 */

int Jix_SetObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                  Jix_Obj *const objv[]) {
    Jix_Obj *valuePtr;
    if (objc == 2) {
        valuePtr = Jix_ObjGetVar2(interp, objv[1], nullptr, JIX_LEAVE_ERR_MSG);
    } else if (objc == 3) {
        valuePtr = Jix_ObjSetVar2(interp, objv[1], nullptr, objv[2],
                                  JIX_LEAVE_ERR_MSG);
    } else {
        Jix_WrongNumArgs(interp, 1, objv, "varName ?newValue?");
        return JIX_ERROR;
    }
    if (valuePtr == nullptr) {
        return JIX_ERROR;
    }
    Jix_SetObjResult(interp, valuePtr);
    return JIX_OK;
}

int Jix_UnsetObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                    Jix_Obj *const objv[]) {
    if (objc < 2) {
        Jix_WrongNumArgs(interp, 1, objv, "varName ?varName ...?");
        return JIX_ERROR;
    }
    for (int i = 1; i < objc; i++) {
        if (Jix_UnsetVar2(interp, Jix_GetString(objv[i]), nullptr,
                          JIX_LEAVE_ERR_MSG) != JIX_OK) {
            return JIX_ERROR;
        }
    }
    return JIX_OK;
}

int Jix_AppendObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                     Jix_Obj *const objv[]) {
    if (objc < 2) {
        Jix_WrongNumArgs(interp, 1, objv, "varName ?value value ...?");
        return JIX_ERROR;
    }
    if (objc > 2) {
        int code = AppendUntraced(interp, objv[1], objc - 2, objv + 2);
        if (code >= 0) {
            return code;
        }
    }
    Jix_Obj *valuePtr = nullptr;
    if (objc == 2) {
        valuePtr = Jix_ObjGetVar2(interp, objv[1], nullptr, JIX_LEAVE_ERR_MSG);
    }
    for (int i = 2; i < objc; i++) {
        valuePtr = Jix_ObjSetVar2(interp, objv[1], nullptr, objv[i],
                                  JIX_APPEND_VALUE | JIX_LEAVE_ERR_MSG);
        if (valuePtr == nullptr) {
            break;
        }
    }
    if (valuePtr == nullptr) {
        return JIX_ERROR;
    }
    Jix_SetObjResult(interp, valuePtr);
    return JIX_OK;
}

int Jix_LappendObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                      Jix_Obj *const objv[]) {
    if (objc < 2) {
        Jix_WrongNumArgs(interp, 1, objv, "varName ?value value ...?");
        return JIX_ERROR;
    }
    Jix_Obj *newValuePtr;
    if (objc == 2) {
        newValuePtr =
            Jix_ObjGetVar2(interp, objv[1], nullptr, JIX_LEAVE_ERR_MSG);
        if (newValuePtr == nullptr) {
            newValuePtr = Jix_ObjSetVar2(interp, objv[1], nullptr, Jix_NewObj(),
                                         JIX_LEAVE_ERR_MSG);
        }
    } else {
        int code = LappendUntraced(interp, objv[1], objc - 2, objv + 2);
        if (code >= 0) {
            return code;
        }
        Jix_Obj *varValuePtr = Jix_ObjGetVar2(interp, objv[1], nullptr, 0);
        bool fresh = false;
        if (varValuePtr == nullptr) {
            varValuePtr = Jix_NewObj();
            fresh = true;
        } else if (Jix_IsShared(varValuePtr)) {
            varValuePtr = Jix_DuplicateObj(varValuePtr);
            fresh = true;
        }
        if (JixListAppendChecked(interp, varValuePtr, objc - 2, objv + 2) !=
            JIX_OK) {
            if (fresh) {
                Jix_IncrRefCount(varValuePtr);
                Jix_DecrRefCount(varValuePtr);
            }
            return JIX_ERROR;
        }
        /* One store, so the write traces fire once for all the values. */
        newValuePtr = Jix_ObjSetVar2(interp, objv[1], nullptr, varValuePtr,
                                     JIX_LEAVE_ERR_MSG);
    }
    if (newValuePtr == nullptr) {
        return JIX_ERROR;
    }
    Jix_SetObjResult(interp, newValuePtr);
    return JIX_OK;
}

/* ------------------------------------------------------------------------
 * array.
 */

int Jix_ArrayObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                    Jix_Obj *const objv[]) {
    if (objc < 3) {
        Jix_WrongNumArgs(interp, 1, objv, "option arrayName ?arg ...?");
        return JIX_ERROR;
    }
    int index;
    if (Jix_GetIndexFromObjStruct(interp, objv[1], kArrayOptions,
                                  static_cast<int>(sizeof(ArrayOptionInfo)),
                                  "option", 0, &index) != JIX_OK) {
        return JIX_ERROR;
    }
    const char *varName = Jix_GetString(objv[2]);
    Var *arrayPtr;
    Var *varPtr =
        JixLookupVar(interp, varName, nullptr, 0, "array", 0, 0, &arrayPtr);
    if (varPtr != nullptr && varPtr->traces != nullptr) {
        char *msg =
            CallVarTraces(AsInterp(interp), arrayPtr, varPtr, varName, nullptr,
                          JIX_TRACE_ARRAY | JIX_LEAVE_ERR_MSG |
                              JIX_GLOBAL_ONLY | JIX_NAMESPACE_ONLY);
        if (msg != nullptr) {
            ReportVarError(interp, varName, nullptr, "trace array", msg);
            if (JixIsVarUndefined(varPtr)) {
                ReleaseIdleVar(varPtr, arrayPtr);
            }
            return JIX_ERROR;
        }
    }
    /* Not an array from here on: a record is not touched any more. */
    if (varPtr != nullptr && !IsDefinedArray(varPtr)) {
        if (JixIsVarUndefined(varPtr)) {
            ReleaseIdleVar(varPtr, arrayPtr);
        }
        varPtr = nullptr;
    }

    /* The options below walk or search the element table. */
    if (varPtr != nullptr && index != ARRAY_EXISTS && index != ARRAY_SIZE) {
        UnpackElements(varPtr);
    }

    const ArrayOptionInfo &info = kArrayOptions[index];
    if (objc < info.minWords || objc > info.maxWords) {
        Jix_WrongNumArgs(interp, 2, objv, info.usage);
        return JIX_ERROR;
    }
    if (info.searchesArray && varPtr == nullptr) {
        SetResultText(interp, "\"", varName, "\" isn't an array");
        return JIX_ERROR;
    }
    const char *pattern = objc == 4 ? Jix_GetString(objv[3]) : nullptr;
    switch (index) {
    case ARRAY_ANYMORE:
    case ARRAY_DONESEARCH:
    case ARRAY_NEXTELEMENT: {
        ArraySearch *searchPtr =
            FindArraySearch(interp, varPtr, varName, objv[3]);
        if (searchPtr == nullptr) {
            return JIX_ERROR;
        }
        if (index == ARRAY_DONESEARCH) {
            DoneSearch(varPtr, searchPtr);
            Jix_ResetResult(interp);
        } else if (index == ARRAY_ANYMORE) {
            Jix_SetObjResult(interp,
                             Jix_NewIntObj(NextDefined(searchPtr, true) != 0));
        } else {
            Jix_HashEntry *hPtr = NextDefined(searchPtr, false);
            Jix_ResetResult(interp);
            if (hPtr != nullptr) {
                Jix_SetObjResult(
                    interp,
                    Jix_NewStringObj(
                        Jix_GetHashKey(varPtr->value.tablePtr, hPtr), -1));
            }
        }
        return JIX_OK;
    }
    case ARRAY_EXISTS:
        Jix_SetObjResult(interp, Jix_NewIntObj(varPtr != nullptr));
        return JIX_OK;
    case ARRAY_GET:
        if (varPtr == nullptr) {
            Jix_ResetResult(interp);
            return JIX_OK;
        }
        return ArrayGet(interp, objv[2], varPtr, pattern);
    case ARRAY_NAMES:
        if (varPtr == nullptr) {
            Jix_ResetResult(interp);
            return JIX_OK;
        }
        Jix_SetObjResult(interp, ElementNames(varPtr, pattern));
        return JIX_OK;
    case ARRAY_SET:
        return JixArraySet(interp, objv[2], objv[3]);
    case ARRAY_SIZE:
        Jix_SetObjResult(interp, Jix_NewIntObj(varPtr ? ArraySize(varPtr) : 0));
        return JIX_OK;
    case ARRAY_STARTSEARCH:
        return StartSearch(interp, varPtr, varName);
    }
    return JIX_OK;
}

int JixArraySet(Jix_Interp *interp, Jix_Obj *arrayNameObj,
                Jix_Obj *arrayElemObj) {
    const char *varName = Jix_GetString(arrayNameObj);
    if (ParseVarName(varName).elemName != nullptr) {
        ReportVarError(interp, varName, nullptr, "set", jixNeedArray);
        return JIX_ERROR;
    }
    Var *arrayPtr;
    Var *varPtr =
        JixLookupVar(interp, varName, nullptr, 0, "set", 0, 0, &arrayPtr);
    if (arrayElemObj != nullptr) {
        int count;
        Jix_Obj **elems;
        if (Jix_ListObjGetElements(interp, arrayElemObj, &count, &elems) !=
            JIX_OK) {
            return JIX_ERROR;
        }
        if (count & 1) {
            SetResultText(interp, "list must have an even number of elements");
            return JIX_ERROR;
        }
        if (count > 0) {
            /* A private copy: the stores run traces that may shimmer it. */
            Jix_Obj *copyPtr = Jix_DuplicateObj(arrayElemObj);
            Jix_IncrRefCount(copyPtr);
            Jix_ListObjGetElements(nullptr, copyPtr, &count, &elems);
            int code = JIX_OK;
            for (int i = 0; i < count; i += 2) {
                if (Jix_ObjSetVar2(interp, arrayNameObj, elems[i], elems[i + 1],
                                   JIX_LEAVE_ERR_MSG) == nullptr) {
                    code = JIX_ERROR;
                    break;
                }
            }
            Jix_DecrRefCount(copyPtr);
            return code;
        }
    }
    if (varPtr != nullptr) {
        if (IsDefinedArray(varPtr)) {
            return JIX_OK;
        }
        if (JixIsVarArrayElement(varPtr) || !JixIsVarUndefined(varPtr)) {
            ReportVarError(interp, varName, nullptr, "array set", jixNeedArray);
            return JIX_ERROR;
        }
    } else {
        varPtr = JixLookupVar(interp, varName, nullptr, JIX_LEAVE_ERR_MSG,
                              "set", 1, 0, &arrayPtr);
        if (varPtr == nullptr) {
            return JIX_ERROR;
        }
    }
    if ((varPtr->flags & VAR_IN_HASHTABLE) && varPtr->entry == nullptr) {
        ReportVarError(interp, varName, nullptr, "array set", jixDanglingVar);
        return JIX_ERROR;
    }
    MakeArrayVar(varPtr);
    return JIX_OK;
}

/* ------------------------------------------------------------------------
 * global, variable, upvar.
 */

int Jix_GlobalObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                     Jix_Obj *const objv[]) {
    if (objc < 2) {
        Jix_WrongNumArgs(interp, 1, objv, "varName ?varName ...?");
        return JIX_ERROR;
    }
    if (!InProcFrame(interp)) {
        return JIX_OK;
    }
    for (int i = 1; i < objc; i++) {
        const char *name = Jix_GetString(objv[i]);
        if (MakeVarLink(interp, nullptr, name, nullptr, JIX_GLOBAL_ONLY,
                        GlobalTail(name), 0) != JIX_OK) {
            return JIX_ERROR;
        }
    }
    return JIX_OK;
}

int Jix_VariableObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                       Jix_Obj *const objv[]) {
    for (int i = 1; i < objc; i += 2) {
        const char *name = Jix_GetString(objv[i]);
        Var *arrayPtr;
        Var *varPtr = JixLookupVar(interp, name, nullptr,
                                   JIX_NAMESPACE_ONLY | JIX_LEAVE_ERR_MSG,
                                   "define", 1, 0, &arrayPtr);
        if (varPtr == nullptr) {
            return JIX_ERROR;
        }
        /*
         * Declared: the record stays in its table while undefined. One whose
         * table is gone (reached through a link) has no table to stay in.
         */
        bool dangling =
            (varPtr->flags & VAR_IN_HASHTABLE) && varPtr->entry == nullptr;
        if (!(varPtr->flags & VAR_NAMESPACE_VAR) && !dangling) {
            varPtr->flags |= VAR_NAMESPACE_VAR;
            varPtr->refCount++;
        }
        if (i + 1 < objc &&
            Jix_ObjSetVar2(interp, objv[i], nullptr, objv[i + 1],
                           JIX_NAMESPACE_ONLY | JIX_LEAVE_ERR_MSG) == nullptr) {
            return JIX_ERROR;
        }
        if (InProcFrame(interp) &&
            MakeVarLink(interp, nullptr, name, nullptr, JIX_NAMESPACE_ONLY,
                        VariableTail(name), 0) != JIX_OK) {
            return JIX_ERROR;
        }
    }
    return JIX_OK;
}

int Jix_UpvarObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                    Jix_Obj *const objv[]) {
    constexpr const char *kUsage =
        "?level? otherVar localVar ?otherVar localVar ...?";
    CallFrame *framePtr;
    int first = JixLevelAndWords(interp, objc, objv, 2, kUsage, &framePtr);
    if (first == -1) {
        return JIX_ERROR;
    }
    if ((objc - first) & 1) {
        Jix_WrongNumArgs(interp, 1, objv, kUsage);
        return JIX_ERROR;
    }
    for (int i = first; i < objc; i += 2) {
        SplitName other(Jix_GetString(objv[i]), nullptr);
        if (MakeVarLink(interp, framePtr, other.part1, other.part2, 0,
                        Jix_GetString(objv[i + 1]), 0) != JIX_OK) {
            return JIX_ERROR;
        }
    }
    return JIX_OK;
}

} // extern "C"
