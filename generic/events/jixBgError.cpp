/*
 * jixBgError.cpp --
 *
 *	Background errors: an error raised by a script that runs from the
 *	event loop has nobody to return to, so it is recorded with its
 *	errorInfo and errorCode and reported later, from an idle callback,
 *	through the script-level command `bgerror`. When that command is
 *	missing or fails, the report goes to the standard error channel.
 *	Errors are kept per interpreter in a FIFO (association "jixBgError").
 */

#include "events/jixEventInt.h"

namespace {

struct BgError {
    Jix_Interp *interp; /* null: drop this error unreported */
    char *errorMsg;
    char *errorInfo;
    char *errorCode;
    BgError *nextPtr;
};

struct ErrAssocData {
    BgError *firstBgPtr;
    BgError *lastBgPtr;
};

constexpr char kAssocKey[] = "jixBgError";
/*
 * What a failed call of a missing bgerror leaves: the older wording, and
 * the one the evaluator of this core gives.
 */
constexpr const char *kNoBgerror[] = {
    "\"bgerror\" is an invalid command name or ambiguous abbreviation",
    "invalid command name \"bgerror\"",
};

bool IsMissingBgerror(const char *result) {
    for (const char *text : kNoBgerror) {
        if (strcmp(result, text) == 0) {
            return true;
        }
    }
    return false;
}

char *CopyText(const char *text) {
    size_t length = strlen(text);
    char *copy = ckalloc(static_cast<unsigned>(length + 1));
    memcpy(copy, text, length + 1);
    return copy;
}

void FreeBgError(BgError *errPtr) {
    ckfree(errPtr->errorMsg);
    ckfree(errPtr->errorInfo);
    ckfree(errPtr->errorCode);
    ckfree(reinterpret_cast<char *>(errPtr));
}

bool IsSafe(Jix_Interp *interp) {
    return (reinterpret_cast<Interp *>(interp)->flags & SAFE_INTERP) != 0;
}

/* The fallback report on the standard error channel. */
void WriteFallback(const BgError *errPtr, const char *bgerrorResult) {
    Jix_Channel errChannel = Jix_GetStdChannel(JIX_STDERR);
    if (errChannel == nullptr) {
        return;
    }
    if (IsMissingBgerror(bgerrorResult)) {
        Jix_Write(errChannel, errPtr->errorInfo, -1);
        Jix_Write(errChannel, "\n", -1);
    } else {
        Jix_Write(errChannel, "bgerror failed to handle background error.\n", -1);
        Jix_Write(errChannel, "    Original error: ", -1);
        Jix_Write(errChannel, errPtr->errorMsg, -1);
        Jix_Write(errChannel, "\n", -1);
        Jix_Write(errChannel, "    Error in bgerror: ", -1);
        Jix_Write(errChannel, bgerrorResult, -1);
        Jix_Write(errChannel, "\n", -1);
    }
    Jix_Flush(errChannel);
}

int InvokeBgerror(Jix_Interp *interp, const BgError *errPtr, int flags) {
    const char *argv[] = {"bgerror", errPtr->errorMsg, nullptr};
    Jix_AllowExceptions(interp);
    return JixGlobalInvoke(interp, 2, argv, flags);
}

/* Drops the queued errors of an interpreter whose bgerror said break. */
void DiscardErrorsOf(ErrAssocData *assocPtr, Jix_Interp *interp) {
    for (BgError *errPtr = assocPtr->firstBgPtr; errPtr != nullptr;
         errPtr = errPtr->nextPtr) {
        if (errPtr->interp == interp) {
            errPtr->interp = nullptr;
        }
    }
}

void ReportOne(ErrAssocData *assocPtr, BgError *errPtr) {
    Jix_Interp *interp = errPtr->interp;
    Jix_SetVar(interp, "errorInfo", errPtr->errorInfo, JIX_GLOBAL_ONLY);
    Jix_SetVar(interp, "errorCode", errPtr->errorCode, JIX_GLOBAL_ONLY);
    jixev::PreserveGuard keep(interp);
    int code = InvokeBgerror(interp, errPtr, 0);
    if (code == JIX_ERROR) {
        if (IsSafe(interp)) {
            Jix_SavedResult saved;
            Jix_SaveResult(interp, &saved);
            InvokeBgerror(interp, errPtr, JIX_INVOKE_HIDDEN);
            Jix_RestoreResult(interp, &saved);
        } else {
            WriteFallback(errPtr, Jix_GetStringResult(interp));
        }
    } else if (code == JIX_BREAK) {
        DiscardErrorsOf(assocPtr, interp);
    }
}

void HandleBgErrors(ClientData clientData) {
    ErrAssocData *assocPtr = static_cast<ErrAssocData *>(clientData);
    jixev::PreserveGuard keepAssoc(assocPtr);
    while (assocPtr->firstBgPtr != nullptr) {
        BgError *errPtr = assocPtr->firstBgPtr;
        if (errPtr->interp != nullptr) {
            ReportOne(assocPtr, errPtr);
        }
        /* The report may have deleted the interpreter, and its errors. */
        if (assocPtr->firstBgPtr == errPtr) {
            assocPtr->firstBgPtr = errPtr->nextPtr;
            FreeBgError(errPtr);
        }
    }
    assocPtr->lastBgPtr = nullptr;
}

void FreeAssoc(char *blockPtr) { ckfree(blockPtr); }

void BgErrorDeleteProc(ClientData clientData, Jix_Interp *) {
    ErrAssocData *assocPtr = static_cast<ErrAssocData *>(clientData);
    while (assocPtr->firstBgPtr != nullptr) {
        BgError *errPtr = assocPtr->firstBgPtr;
        assocPtr->firstBgPtr = errPtr->nextPtr;
        FreeBgError(errPtr);
    }
    assocPtr->lastBgPtr = nullptr;
    Jix_CancelIdleCall(HandleBgErrors, assocPtr);
    Jix_EventuallyFree(assocPtr, FreeAssoc);
}

ErrAssocData *GetAssoc(Jix_Interp *interp) {
    ErrAssocData *assocPtr =
        static_cast<ErrAssocData *>(Jix_GetAssocData(interp, kAssocKey, nullptr));
    if (assocPtr == nullptr) {
        assocPtr = reinterpret_cast<ErrAssocData *>(ckalloc(sizeof(ErrAssocData)));
        assocPtr->firstBgPtr = nullptr;
        assocPtr->lastBgPtr = nullptr;
        Jix_SetAssocData(interp, kAssocKey, BgErrorDeleteProc, assocPtr);
    }
    return assocPtr;
}

} // namespace

extern "C" {

void Jix_BackgroundError(Jix_Interp *interp) {
    Jix_AddErrorInfo(interp, "");
    BgError *errPtr = reinterpret_cast<BgError *>(ckalloc(sizeof(BgError)));
    errPtr->interp = interp;
    errPtr->errorMsg = CopyText(Jix_GetStringResult(interp));
    const char *info = Jix_GetVar(interp, "errorInfo", JIX_GLOBAL_ONLY);
    errPtr->errorInfo = CopyText(info != nullptr ? info : errPtr->errorMsg);
    const char *code = Jix_GetVar(interp, "errorCode", JIX_GLOBAL_ONLY);
    errPtr->errorCode = CopyText(code != nullptr ? code : "");
    errPtr->nextPtr = nullptr;

    ErrAssocData *assocPtr = GetAssoc(interp);
    if (assocPtr->firstBgPtr == nullptr) {
        assocPtr->firstBgPtr = errPtr;
        Jix_DoWhenIdle(HandleBgErrors, assocPtr);
    } else {
        assocPtr->lastBgPtr->nextPtr = errPtr;
    }
    assocPtr->lastBgPtr = errPtr;
    Jix_ResetResult(interp);
}

} // extern "C"
