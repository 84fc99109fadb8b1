/*
 * jixResult.cpp --
 *
 *	The interpreter's result and error information. A result lives either
 *	as a string (`result` with its `freeProc`) or as a value
 *	(`objResultPtr`); when the string side is non-empty it is the result,
 *	otherwise the value is. Reading one side moves the result across when
 *	needed. String appends grow one buffer (`appendResult`) by doubling.
 *	Errors also build the global variables errorInfo and errorCode, guided
 *	by the interpreter flags ERR_IN_PROGRESS, ERR_ALREADY_LOGGED and
 *	ERROR_CODE_SET.
 */

#include "jixInt.h"
#include "interp/jixInterp.h"
#include "values/jixValues.h"
#include "values/jixValueSize.h"
#include <algorithm>

#include <stdlib.h>

#include <initializer_list>

namespace {

/* Empties the object result: in place when only the interpreter holds it. */
void ResetObjResult(Interp *iPtr) {
    Jix_Obj *objResultPtr = iPtr->objResultPtr;
    if (Jix_IsShared(objResultPtr)) {
        Jix_DecrRefCount(objResultPtr);
        objResultPtr = Jix_NewObj();
        Jix_IncrRefCount(objResultPtr);
        iPtr->objResultPtr = objResultPtr;
        return;
    }
    if (objResultPtr->bytes != nullptr &&
        objResultPtr->bytes != jixEmptyStringRep) {
        Jix_Free(objResultPtr->bytes);
    }
    objResultPtr->bytes = jixEmptyStringRep;
    objResultPtr->length = 0;
    if (objResultPtr->typePtr != nullptr &&
        objResultPtr->typePtr->freeIntRepProc != nullptr) {
        objResultPtr->typePtr->freeIntRepProc(objResultPtr);
    }
    objResultPtr->typePtr = nullptr;
}

/* Releases the string result according to its free procedure. */
void FreeStringResult(Interp *iPtr) {
    Jix_FreeProc *freeProc = iPtr->freeProc;
    if (freeProc == nullptr) {
        return;
    }
    if (freeProc == JIX_DYNAMIC ||
        freeProc == reinterpret_cast<Jix_FreeProc *>(free)) {
        Jix_Free(iPtr->result);
    } else {
        freeProc(iPtr->result);
    }
    iPtr->freeProc = nullptr;
}

// Only redirects the result to the built-in buffer. It neither frees the old text nor clears
// freeProc, so callers deal with those themselves, before or after the call.
inline void EmptyStringResult(Interp *iPtr) {
    iPtr->resultSpace[0] = 0;
    iPtr->result = iPtr->resultSpace;
}

/*
 * Makes the append buffer hold the current result with room for
 * `newSpace` more bytes, and makes it the result.
 */
void SetupAppendBuffer(Interp *iPtr, int newSpace) {
    if (iPtr->result != iPtr->appendResult) {
        if (iPtr->appendAvl > 500) {
            Jix_Free(iPtr->appendResult);
            iPtr->appendResult = nullptr;
            iPtr->appendAvl = 0;
        }
        iPtr->appendUsed = (int)strlen(iPtr->result);
    } else if (iPtr->result[iPtr->appendUsed] != 0) {
        /* Somebody changed the text behind our back. */
        iPtr->appendUsed = (int)strlen(iPtr->result);
    }
    long long totalSpace = (long long)newSpace + iPtr->appendUsed;
    if (totalSpace >= iPtr->appendAvl) {
        if (totalSpace > JIX_MAX_VALUE_LENGTH) {
            JixPanicValueTooLarge();
        }
        int avl = (totalSpace < 100) ? 200
                                     : (int)std::min(2 * totalSpace,
                                                     (long long)INT_MAX);
        char *newBuf = Jix_Alloc((unsigned)avl);
        memcpy(newBuf, iPtr->result, (size_t)iPtr->appendUsed + 1);
        if (iPtr->appendResult != nullptr) {
            Jix_Free(iPtr->appendResult);
        }
        iPtr->appendResult = newBuf;
        iPtr->appendAvl = avl;
    } else if (iPtr->result != iPtr->appendResult) {
        memcpy(iPtr->appendResult, iPtr->result,
               (size_t)iPtr->appendUsed + 1);
    }
    if (iPtr->result != iPtr->appendResult) {
        FreeStringResult(iPtr);
    }
    ResetObjResult(iPtr);
    iPtr->result = iPtr->appendResult;
}

/* Before appending: an empty string result takes the object result's text. */
void MoveObjResultToString(Interp *iPtr) {
    if (iPtr->result[0] == 0) {
        Jix_SetResult(AsPublic(iPtr),
                      Jix_GetString(iPtr->objResultPtr), JIX_VOLATILE);
    }
}

void AppendStrings(Interp *iPtr, va_list argList) {
    MoveObjResultToString(iPtr);
    long long newSpace = 0;
    va_list scan;
    va_copy(scan, argList);
    for (const char *s; (s = va_arg(scan, const char *)) != nullptr;) {
        newSpace += (long long)strlen(s);
    }
    va_end(scan);
    if (newSpace > JIX_MAX_VALUE_LENGTH) {
        JixPanicValueTooLarge();
    }
    if (iPtr->result != iPtr->appendResult ||
        iPtr->result[iPtr->appendUsed] != 0 ||
        newSpace + iPtr->appendUsed >= iPtr->appendAvl) {
        SetupAppendBuffer(iPtr, (int)newSpace);
    }
    for (const char *s; (s = va_arg(argList, const char *)) != nullptr;) {
        size_t n = strlen(s);
        memcpy(iPtr->appendResult + iPtr->appendUsed, s, n);
        iPtr->appendUsed += (int)n;
    }
    iPtr->appendResult[iPtr->appendUsed] = 0;
}

} // namespace

extern "C" {

void Jix_SetResult(Jix_Interp *interp, char *string, Jix_FreeProc *freeProc) {
    Interp *iPtr = AsInterp(interp);
    char *oldResult = iPtr->result;
    Jix_FreeProc *oldFreeProc = iPtr->freeProc;

    if (string == nullptr) {
        EmptyStringResult(iPtr);
        iPtr->freeProc = nullptr;
    } else if (freeProc == JIX_VOLATILE) {
        size_t length = strlen(string);
        if (length > JIX_RESULT_SIZE) {
            iPtr->result = Jix_Alloc((unsigned)length + 1);
            iPtr->freeProc = JIX_DYNAMIC;
        } else {
            iPtr->result = iPtr->resultSpace;
            iPtr->freeProc = nullptr;
        }
        memmove(iPtr->result, string, length + 1);
    } else {
        iPtr->result = string;
        iPtr->freeProc = freeProc;
    }

    /* Only now free the old text: the new text may have come from it. */
    if (oldFreeProc != nullptr) {
        if (oldFreeProc == JIX_DYNAMIC ||
            oldFreeProc == reinterpret_cast<Jix_FreeProc *>(free)) {
            Jix_Free(oldResult);
        } else {
            oldFreeProc(oldResult);
        }
    }
    ResetObjResult(iPtr);
}

const char *Jix_GetStringResult(Jix_Interp *interp) {
    Interp *iPtr = AsInterp(interp);
    if (iPtr->result[0] == 0) {
        // Moving the text across empties the object side, so a typed value held there is reduced
        // to its string form.
        Jix_SetResult(interp, Jix_GetString(iPtr->objResultPtr), JIX_VOLATILE);
    }
    return iPtr->result;
}

void Jix_SetObjResult(Jix_Interp *interp, Jix_Obj *objPtr) {
    Interp *iPtr = AsInterp(interp);
    Jix_Obj *oldObjResult = iPtr->objResultPtr;
    iPtr->objResultPtr = objPtr;
    // The new reference is taken before the old one is dropped; otherwise setting the object that
    // is already the result could free it.
    Jix_IncrRefCount(objPtr);
    Jix_DecrRefCount(oldObjResult);
    FreeStringResult(iPtr);
    EmptyStringResult(iPtr);
}

Jix_Obj *Jix_GetObjResult(Jix_Interp *interp) {
    Interp *iPtr = AsInterp(interp);
    if (iPtr->result[0] != 0) {
        ResetObjResult(iPtr);
        Jix_Obj *objResultPtr = iPtr->objResultPtr;
        size_t length = strlen(iPtr->result);
        if (length == 0) {
            objResultPtr->bytes = jixEmptyStringRep;
            objResultPtr->length = 0;
        } else {
            objResultPtr->bytes = Jix_Alloc((unsigned)length + 1);
            memcpy(objResultPtr->bytes, iPtr->result, length + 1);
            objResultPtr->length = (int)length;
        }
        FreeStringResult(iPtr);
        EmptyStringResult(iPtr);
    }
    return iPtr->objResultPtr;
}

void Jix_AppendResultVA(Jix_Interp *interp, va_list argList) {
    AppendStrings(AsInterp(interp), argList);
}

// The arguments must end with a null character pointer, which is the only thing that stops the
// scan.
void Jix_AppendResult(Jix_Interp *interp, ...) {
    va_list argList;
    va_start(argList, interp);
    AppendStrings(AsInterp(interp), argList);
    va_end(argList);
}

void Jix_AppendElement(Jix_Interp *interp, const char *string) {
    Interp *iPtr = AsInterp(interp);
    MoveObjResultToString(iPtr);
    int flags;
    /* The element, a separating space and the NUL. */
    long long size = (long long)Jix_ScanElement(string, &flags) + 2;
    if (size > JIX_MAX_VALUE_LENGTH) {
        JixPanicValueTooLarge();
    }
    if (iPtr->result != iPtr->appendResult ||
        iPtr->result[iPtr->appendUsed] != 0 ||
        size + iPtr->appendUsed >= iPtr->appendAvl) {
        SetupAppendBuffer(iPtr, (int)size);
    }
    char *dst = iPtr->appendResult + iPtr->appendUsed;
    if (JixNeedSpace(iPtr->appendResult, dst)) {
        iPtr->appendUsed++;
        *dst++ = ' ';
    }
    iPtr->appendUsed += Jix_ConvertElement(string, dst, flags);
}

void Jix_ResetResult(Jix_Interp *interp) {
    Interp *iPtr = AsInterp(interp);
    ResetObjResult(iPtr);
    FreeStringResult(iPtr);
    EmptyStringResult(iPtr);
    // With these flags cleared, the next call of Jix_AddObjErrorInfo starts a new errorInfo
    // instead of adding to the old one.
    iPtr->flags &= ~(ERR_ALREADY_LOGGED | ERR_IN_PROGRESS | ERROR_CODE_SET);
}

void Jix_FreeResult(Jix_Interp *interp) {
    Interp *iPtr = AsInterp(interp);
    FreeStringResult(iPtr);
    EmptyStringResult(iPtr);
    ResetObjResult(iPtr);
}

void Jix_SaveResult(Jix_Interp *interp, Jix_SavedResult *statePtr) {
    Interp *iPtr = AsInterp(interp);

    // The interpreter's reference passes to the saved state, with no change of count, and the
    // interpreter gets a new empty object. Each saved state must then go to either
    // Jix_RestoreResult or Jix_DiscardResult, once. The error flags are not saved.
    statePtr->objResultPtr = iPtr->objResultPtr;
    iPtr->objResultPtr = Jix_NewObj();
    Jix_IncrRefCount(iPtr->objResultPtr);

    statePtr->freeProc = iPtr->freeProc;
    if (iPtr->result == iPtr->resultSpace) {
        // The saved result now points into the state record itself, so the record must not be
        // copied or moved before it is used.
        statePtr->result = statePtr->resultSpace;
        strcpy(statePtr->result, iPtr->result);
        // Later code tells the cases apart by comparing result with appendResult, so the latter
        // must be null unless the append buffer was taken.
        statePtr->appendResult = nullptr;
    } else if (iPtr->result == iPtr->appendResult) {
        statePtr->appendResult = iPtr->appendResult;
        statePtr->appendAvl = iPtr->appendAvl;
        statePtr->appendUsed = iPtr->appendUsed;
        statePtr->result = statePtr->appendResult;
        // The buffer now belongs to the saved state; forgetting it here keeps later appends from
        // writing into or freeing it.
        iPtr->appendResult = nullptr;
        iPtr->appendAvl = 0;
        iPtr->appendUsed = 0;
    } else {
        statePtr->result = iPtr->result;
        statePtr->appendResult = nullptr;
    }
    EmptyStringResult(iPtr);
    iPtr->freeProc = nullptr;
}

void Jix_RestoreResult(Jix_Interp *interp, Jix_SavedResult *statePtr) {
    Interp *iPtr = AsInterp(interp);
    Jix_ResetResult(interp);

    iPtr->freeProc = statePtr->freeProc;
    if (statePtr->result == statePtr->resultSpace) {
        iPtr->result = iPtr->resultSpace;
        strcpy(iPtr->result, statePtr->result);
    } else if (statePtr->result == statePtr->appendResult) {
        if (iPtr->appendResult != nullptr) {
            Jix_Free(iPtr->appendResult);
        }
        iPtr->appendResult = statePtr->appendResult;
        iPtr->appendAvl = statePtr->appendAvl;
        iPtr->appendUsed = statePtr->appendUsed;
        iPtr->result = iPtr->appendResult;
    } else {
        iPtr->result = statePtr->result;
    }

    Jix_DecrRefCount(iPtr->objResultPtr);
    iPtr->objResultPtr = statePtr->objResultPtr;
}

void Jix_DiscardResult(Jix_SavedResult *statePtr) {
    Jix_DecrRefCount(statePtr->objResultPtr);
    if (statePtr->result == statePtr->appendResult) {
        Jix_Free(statePtr->appendResult);
    } else if (statePtr->freeProc == JIX_DYNAMIC ||
               statePtr->freeProc ==
                   reinterpret_cast<Jix_FreeProc *>(free)) {
        Jix_Free(statePtr->result);
    } else if (statePtr->freeProc != nullptr) {
        statePtr->freeProc(statePtr->result);
    }
}

void Jix_SetErrorCodeVA(Jix_Interp *interp, va_list argList) {
    Interp *iPtr = AsInterp(interp);
    int flags = JIX_GLOBAL_ONLY | JIX_LIST_ELEMENT;
    for (const char *s; (s = va_arg(argList, const char *)) != nullptr;) {
        Jix_SetVar2Ex(interp, "errorCode", nullptr, Jix_NewStringObj(s, -1),
                      flags);
        // The first string replaces the old errorCode and later ones are appended as list
        // elements, so "POSIX" and "ENOENT" give the list "POSIX ENOENT".
        flags |= JIX_APPEND_VALUE;
    }
    iPtr->flags |= ERROR_CODE_SET;
}

void Jix_SetErrorCode(Jix_Interp *interp, ...) {
    va_list argList;
    va_start(argList, interp);
    Jix_SetErrorCodeVA(interp, argList);
    va_end(argList);
}

void Jix_SetObjErrorCode(Jix_Interp *interp, Jix_Obj *errorObjPtr) {
    Interp *iPtr = AsInterp(interp);
    Jix_SetVar2Ex(interp, "errorCode", nullptr, errorObjPtr, JIX_GLOBAL_ONLY);
    iPtr->flags |= ERROR_CODE_SET;
}

void Jix_AddObjErrorInfo(Jix_Interp *interp, const char *message,
                         int length) {
    Interp *iPtr = AsInterp(interp);

    /* The first piece of a new error starts errorInfo with the message. */
    if (!(iPtr->flags & ERR_IN_PROGRESS)) {
        iPtr->flags |= ERR_IN_PROGRESS;
        if (iPtr->result[0] == 0) {
            Jix_SetVar2Ex(interp, "errorInfo", nullptr, iPtr->objResultPtr,
                          JIX_GLOBAL_ONLY);
        } else {
            Jix_SetVar2Ex(interp, "errorInfo", nullptr,
                          Jix_NewStringObj(iPtr->result, -1),
                          JIX_GLOBAL_ONLY);
        }
        // An error code set explicitly for this error is kept; otherwise NONE replaces a value
        // left by an earlier error.
        if (!(iPtr->flags & ERROR_CODE_SET)) {
            Jix_SetVar2Ex(interp, "errorCode", nullptr,
                          Jix_NewStringObj("NONE", -1), JIX_GLOBAL_ONLY);
        }
    }
    // A zero length only starts errorInfo. A negative one takes the message up to its NUL.
    if (length != 0) {
        Jix_SetVar2Ex(interp, "errorInfo", nullptr,
                      Jix_NewStringObj(message, length),
                      JIX_GLOBAL_ONLY | JIX_APPEND_VALUE);
    }
}

void Jix_AddErrorInfo(Jix_Interp *interp, const char *message) {
    Jix_AddObjErrorInfo(interp, message, -1);
}

void JixTransferResult(Jix_Interp *sourceInterp, int result,
                       Jix_Interp *targetInterp) {
    // For a single interpreter, the resets below would wipe out the very result being transferred.
    if (sourceInterp == targetInterp) {
        return;
    }
    Interp *src = AsInterp(sourceInterp);
    Interp *dst = AsInterp(targetInterp);
    if (result == JIX_ERROR) {
        if (!(src->flags & ERR_ALREADY_LOGGED)) {
            // The empty message adds no text, but makes sure errorInfo and errorCode are set up in
            // the source before they are copied.
            Jix_AddErrorInfo(sourceInterp, "");
        }
        src->flags &= ~ERR_ALREADY_LOGGED;
        Jix_ResetResult(targetInterp);
        for (const char *name : {"errorInfo", "errorCode"}) {
            Jix_Obj *valuePtr =
                Jix_GetVar2Ex(sourceInterp, name, nullptr, JIX_GLOBAL_ONLY);
            if (valuePtr != nullptr) {
                Jix_SetVar2Ex(targetInterp, name, nullptr, valuePtr,
                              JIX_GLOBAL_ONLY);
            }
        }
        // Set after Jix_ResetResult, which clears these flags. They make later error information
        // extend the copied errorInfo and keep the copied errorCode from being overwritten with
        // NONE.
        dst->flags |= ERR_IN_PROGRESS | ERROR_CODE_SET;
    }
    dst->returnCode = src->returnCode;
    Jix_SetObjResult(targetInterp, Jix_GetObjResult(sourceInterp));
    // The target must already hold its reference here: the object is then shared, so resetting the
    // source gives it a new object and leaves the transferred value intact.
    Jix_ResetResult(sourceInterp);
}

} // extern "C"
