/*
 * jixEvalCmds.cpp --
 *
 *	Commands that evaluate or build script text and that raise errors:
 *	eval, subst, time, concat, error, rename and exit. They are thin
 *	layers over evaluation and the command table; what they add is
 *	argument checking and their errorInfo lines. (`expr` lives beside the
 *	expression engine, `source` beside the channel commands.)
 */

#include "jixInt.h"
#include "interp/jixInterp.h"
#include "values/jixValues.h"
#include "values/jixValueSize.h"
#include "interp/jixParse.h"

#include <stdio.h>

#include <chrono>

namespace {

/* ------------------------------------------------------------------------
 * subst
 */

enum SubstFlags {
    // Each bit enables one kind of substitution and a switch clears its bit. With -nocommands, 7 &
    // ~2 leaves 5: backslashes and variables.
    SUBST_BACKSLASHES = 1,
    SUBST_COMMANDS = 2,
    SUBST_VARIABLES = 4,
    SUBST_ALL = 7,
};

constexpr const char *kSubstOptions[] = {"-nobackslashes", "-nocommands",
                                         "-novariables", nullptr};
// Runs parallel to kSubstOptions: the index found there selects the bit to clear here, so a new
// switch needs an entry at the same position in both.
constexpr int kSubstOptionFlags[] = {SUBST_BACKSLASHES, SUBST_COMMANDS,
                                     SUBST_VARIABLES};

/* The walk over one subst text; the substituted text grows in resultPtr. */
class SubstWalk {
  public:
    SubstWalk(Jix_Interp *interp, const char *start, int length, int flags)
        : interp_(interp), p_(start), end_(start + length), flags_(flags),
          resultPtr_(Jix_NewObj()) {
        Jix_IncrRefCount(resultPtr_);
    }
    ~SubstWalk() {
        Jix_DecrRefCount(resultPtr_);
        if (parsePtr_ != nullptr) {
            Jix_Free(reinterpret_cast<char *>(parsePtr_));
        }
    }
    SubstWalk(const SubstWalk &) = delete;
    SubstWalk &operator=(const SubstWalk &) = delete;

    int Run();
    Jix_Obj *Result() const { return resultPtr_; }

  private:
    int Flush(const char *upTo) {
        if (upTo > plain_) {
            if (Room() < uint64_t(upTo - plain_)) {
                return JixValueTooLargeError(interp_);
            }
            Jix_AppendToObj(resultPtr_, plain_, (int)(upTo - plain_));
        }
        return JIX_OK;
    }
    /* Bytes the result may still grow by. */
    uint64_t Room() const {
        return uint64_t(JixMaxValueLength()) - uint64_t(resultPtr_->length);
    }
    int AppendValue(Jix_Obj *valuePtr) {
        if (JixCheckAppendText(interp_, resultPtr_, 1, &valuePtr) != JIX_OK) {
            return JIX_ERROR;
        }
        Jix_AppendObjToObj(resultPtr_, valuePtr);
        return JIX_OK;
    }
    int Backslash();
    int Variable();
    int Command();
    int SkipToCloseBracket(const char *from);

    Jix_Interp *interp_;
    const char *p_;
    const char *end_;
    // Start of the text that has been passed over but not yet copied; p_ is the next character to
    // look at.
    const char *plain_ = nullptr;
    int flags_;
    Jix_Obj *resultPtr_;
    Jix_Parse *parsePtr_ = nullptr; /* made on the first variable */
};

int SubstWalk::Run() {
    plain_ = p_;
    while (p_ < end_) {
        char c = *p_;
        int (SubstWalk::*step)();
        if (c == '\\' && (flags_ & SUBST_BACKSLASHES)) {
            step = &SubstWalk::Backslash;
        } else if (c == '$' && (flags_ & SUBST_VARIABLES)) {
            step = &SubstWalk::Variable;
        } else if (c == '[' && (flags_ & SUBST_COMMANDS)) {
            step = &SubstWalk::Command;
        } else {
            p_++;
            continue;
        }
        int code = Flush(p_);
        if (code == JIX_OK) {
            code = (this->*step)();
        }
        if (code != JIX_OK) {
            return code;
        }
        plain_ = p_;
    }
    return Flush(p_);
}

int SubstWalk::Backslash() {
    char buf[JIX_UTF_MAX + 1];
    int numRead;
    int n = JixUtfBackslashN(p_, (int)(end_ - p_), &numRead, buf);
    if (Room() < uint64_t(n)) {
        return JixValueTooLargeError(interp_);
    }
    Jix_AppendToObj(resultPtr_, buf, n);
    p_ += numRead;
    return JIX_OK;
}

int SubstWalk::Variable() {
    if (parsePtr_ == nullptr) {
        parsePtr_ = reinterpret_cast<Jix_Parse *>(Jix_Alloc(sizeof(Jix_Parse)));
    }
    Jix_Parse *parsePtr = parsePtr_;
    if (Jix_ParseVarName(interp_, p_, (int)(end_ - p_), parsePtr, 0) !=
        JIX_OK) {
        return JIX_ERROR;
    }
    const Jix_Token *tokenPtr = parsePtr->tokenPtr;
    int size = tokenPtr->size;
    if (tokenPtr->type == JIX_TOKEN_TEXT) {
        /* A "$" that starts no variable name stays itself. */
        Jix_AppendToObj(resultPtr_, "$", 1);
    } else {
        Jix_Obj *valuePtr =
            Jix_EvalTokens(interp_, parsePtr->tokenPtr, parsePtr->numTokens);
        if (valuePtr == nullptr) {
            Jix_FreeParse(parsePtr);
            return JIX_ERROR;
        }
        const int code = AppendValue(valuePtr);
        Jix_DecrRefCount(valuePtr);
        if (code != JIX_OK) {
            Jix_FreeParse(parsePtr);
            return JIX_ERROR;
        }
    }
    Jix_FreeParse(parsePtr);
    p_ += size;
    return JIX_OK;
}

/*
 * A bracketed script runs up to its matching ']'. Codes other than error
 * are ignored; when one stopped the script before its end, the rest of the
 * script is skipped unevaluated up to that bracket.
 */
int SubstWalk::Command() {
    Interp *iPtr = AsInterp(interp_);
    const char *script = p_ + 1;
    iPtr->evalFlags = JIX_BRACKET_TERM;
    int code = Jix_EvalEx(interp_, script, (int)(end_ - script), 0);
    if (code == JIX_ERROR) {
        return JIX_ERROR;
    }
    if (AppendValue(Jix_GetObjResult(interp_)) != JIX_OK) {
        return JIX_ERROR;
    }
    Jix_ResetResult(interp_);
    const char *term = script + iPtr->termOffset;
    if (term > end_) {
        term = end_;
    }
    if (code != JIX_OK && term < end_ && *term != ']') {
        return SkipToCloseBracket(term);
    }
    p_ = (term < end_) ? term + 1 : end_;
    return JIX_OK;
}

int SubstWalk::SkipToCloseBracket(const char *from) {
    Jix_Parse *parsePtr = reinterpret_cast<Jix_Parse *>(
        Jix_Alloc(sizeof(Jix_Parse)));
    const char *p = from;
    int code = JIX_OK;
    while (p < end_) {
        if (Jix_ParseCommand(interp_, p, (int)(end_ - p), 1, parsePtr) !=
            JIX_OK) {
            code = JIX_ERROR;
            break;
        }
        const char *next = parsePtr->commandStart + parsePtr->commandSize;
        bool atBracket = parsePtr->term + 1 == next && *parsePtr->term == ']';
        Jix_FreeParse(parsePtr);
        if (atBracket) {
            p = next;
            break;
        }
        if (next <= p) {
            p = end_;
            break;
        }
        p = next;
    }
    Jix_Free(reinterpret_cast<char *>(parsePtr));
    p_ = p;
    return code;
}

/* ------------------------------------------------------------------------
 * time
 */

/* Wall-clock microseconds, from a clock that never steps backwards. */
double NowMicroseconds() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast truncates to whole microseconds before the value becomes a double.
    return (double)std::chrono::duration_cast<std::chrono::microseconds>(now)
        .count();
}

} // namespace

extern "C" {

int Jix_EvalObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                   Jix_Obj *const objv[]) {
    if (objc < 2) {
        Jix_WrongNumArgs(interp, 1, objv, "arg ?arg ...?");
        return JIX_ERROR;
    }
    int code;
    if (objc == 2) {
        code = Jix_EvalObjEx(interp, objv[1], 0);
    } else {
        Jix_Obj *scriptPtr = JixConcatObjChecked(interp, objc - 1, objv + 1);
        if (scriptPtr == nullptr) {
            return JIX_ERROR;
        }
        Jix_IncrRefCount(scriptPtr);
        code = Jix_EvalObjEx(interp, scriptPtr, 0);
        Jix_DecrRefCount(scriptPtr);
    }
    if (code == JIX_ERROR) {
        char msg[64];
        snprintf(msg, sizeof(msg), "\n    (\"eval\" body line %d)",
                 interp->errorLine);
        Jix_AddObjErrorInfo(interp, msg, -1);
    }
    return code;
}

int Jix_SubstObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                    Jix_Obj *const objv[]) {
    int flags = SUBST_ALL;
    int i = 1;
    // The last word is left out because it is the text even when it starts with a dash: "subst
    // -nocommands" substitutes the string "-nocommands".
    for (; i < objc - 1; i++) {
        if (Jix_GetString(objv[i])[0] != '-') {
            break;
        }
        int index;
        if (Jix_GetIndexFromObj(interp, objv[i], kSubstOptions, "switch", 0,
                                &index) != JIX_OK) {
            return JIX_ERROR;
        }
        flags &= ~kSubstOptionFlags[index];
    }
    // Catches both a missing string, where i is 1 and objc - 1 is 0, and extra words after the
    // first one without a dash.
    if (i != objc - 1) {
        Jix_WrongNumArgs(interp, 1, objv,
                         "?-nobackslashes? ?-nocommands? ?-novariables? "
                         "string");
        return JIX_ERROR;
    }
    /* Held: the text is read while scripts run. */
    Jix_Obj *textPtr = objv[i];
    Jix_IncrRefCount(textPtr);
    int length;
    const char *text = Jix_GetStringFromObj(textPtr, &length);
    int code;
    {
        // The inner scope ends the walk before textPtr is released, since the walk points into
        // that text. The result is handed over inside it for the same reason: the destructor drops
        // the walk's reference.
        SubstWalk walk(interp, text, length, flags);
        code = walk.Run();
        if (code == JIX_OK) {
            Jix_SetObjResult(interp, walk.Result());
        }
    }
    Jix_DecrRefCount(textPtr);
    return code;
}

int Jix_TimeObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                   Jix_Obj *const objv[]) {
    if (objc != 2 && objc != 3) {
        Jix_WrongNumArgs(interp, 1, objv, "command ?count?");
        return JIX_ERROR;
    }
    int count = 1;
    if (objc == 3 && Jix_GetIntFromObj(interp, objv[2], &count) != JIX_OK) {
        return JIX_ERROR;
    }
    double start = NowMicroseconds();
    for (int i = count; i > 0; i--) {
        int code = Jix_EvalObjEx(interp, objv[1], 0);
        // Any code but ok ends the timing and is returned unchanged, so break and continue reach
        // the caller as well.
        if (code != JIX_OK) {
            return code;
        }
    }
    double elapsed = NowMicroseconds() - start;
    // A zero or negative count runs nothing and reports 0 instead of dividing by it. Otherwise
    // 1000 microseconds over 4 runs gives 250.
    double perIteration = (count > 0) ? elapsed / count : 0.0;
    char buf[JIX_DOUBLE_SPACE + 64];
    snprintf(buf, sizeof(buf), "%.0f microseconds per iteration",
             perIteration);
    Jix_ResetResult(interp);
    Jix_SetObjResult(interp, Jix_NewStringObj(buf, -1));
    return JIX_OK;
}

int Jix_ConcatObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                     Jix_Obj *const objv[]) {
    if (objc >= 2) {
        Jix_Obj *resultPtr = JixConcatObjChecked(interp, objc - 1, objv + 1);
        if (resultPtr == nullptr) {
            return JIX_ERROR;
        }
        Jix_SetObjResult(interp, resultPtr);
    }
    return JIX_OK;
}

int Jix_ErrorObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                    Jix_Obj *const objv[]) {
    if (objc < 2 || objc > 4) {
        Jix_WrongNumArgs(interp, 1, objv, "message ?errorInfo? ?errorCode?");
        return JIX_ERROR;
    }
    Interp *iPtr = AsInterp(interp);
    if (objc >= 3) {
        int length;
        const char *info = Jix_GetStringFromObj(objv[2], &length);
        // An empty errorInfo counts as not given, so a caller can supply an errorCode without a
        // trace.
        if (length > 0) {
            /* The given trace replaces this command's own first line. */
            Jix_AddObjErrorInfo(interp, info, length);
            iPtr->flags |= ERR_ALREADY_LOGGED;
        }
    }
    if (objc == 4) {
        // Stored as a global, so it lands in the same variable when the command runs inside a
        // procedure.
        Jix_SetVar2Ex(interp, "errorCode", nullptr, objv[3], JIX_GLOBAL_ONLY);
        iPtr->flags |= ERROR_CODE_SET;
    }
    Jix_SetObjResult(interp, objv[1]);
    // Returning an error is this command's normal outcome, with the message as its result.
    return JIX_ERROR;
}

int Jix_RenameObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                     Jix_Obj *const objv[]) {
    if (objc != 3) {
        Jix_WrongNumArgs(interp, 1, objv, "oldName newName");
        return JIX_ERROR;
    }
    return JixRenameCommand(interp, Jix_GetString(objv[1]),
                            Jix_GetString(objv[2]));
}

int Jix_ExitObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                   Jix_Obj *const objv[]) {
    if (objc > 2) {
        Jix_WrongNumArgs(interp, 1, objv, "?returnCode?");
        return JIX_ERROR;
    }
    int value = 0;
    // A return code that is not an integer is reported as an error and the process keeps running;
    // without one it exits with 0.
    if (objc == 2 && Jix_GetIntFromObj(interp, objv[1], &value) != JIX_OK) {
        return JIX_ERROR;
    }
    Jix_Exit(value);
    return JIX_OK; /* not reached */
}

} // extern "C"
