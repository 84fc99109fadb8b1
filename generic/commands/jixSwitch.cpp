/*
 * jixSwitch.cpp --
 *
 *	The two multi-way branches: `switch` (exact, glob or regular-expression
 *	patterns, arms given as words or as one list, "-" bodies falling
 *	through to the next arm) and its older form `case` (glob patterns,
 *	each arm naming one pattern or a list of them, "default" anywhere).
 *
 *	Arms given as one list word are elements of that list. Matching a
 *	regular expression can change the internal form of a value, the list
 *	itself included, so the elements are fetched again after each such
 *	match; and the pattern named in an error line is held while its body
 *	runs, since the body may do the same.
 */

#include "interp/jixInterp.h"

#include <stdio.h>

namespace {

void SetMessage(Jix_Interp *interp, const char *a, const char *b = "",
                const char *c = "") {
    Jix_ResetResult(interp);
    Jix_AppendResult(interp, a, b, c, nullptr);
}

/* Patterns and bodies usually have their text already: no call then. */
inline bool IsText(Jix_Obj *objPtr, const char *text, int textLength) {
    int length;
    const char *bytes = objPtr->bytes;
    if (bytes != nullptr) {
        length = objPtr->length;
    } else {
        bytes = Jix_GetStringFromObj(objPtr, &length);
    }
    return length == textLength && memcmp(bytes, text, (size_t)length) == 0;
}

/*
 * Length of the longest prefix of text of at most maxBytes bytes that
 * does not split a UTF-8 character.
 */
int ExcerptLength(const char *text, int length, int maxBytes) {
    if (length <= maxBytes) {
        return length;
    }
    int n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
        n--;
    }
    return n;
}

/* Runs the body of an arm; an error names the arm's pattern text. */
int RunArm(Jix_Interp *interp, Jix_Obj *patternPtr, Jix_Obj *bodyPtr) {
    Jix_IncrRefCount(patternPtr);
    int code = Jix_EvalObjEx(interp, bodyPtr, 0);
    if (code == JIX_ERROR) {
        int length;
        const char *pattern = Jix_GetStringFromObj(patternPtr, &length);
        char msg[100];
        snprintf(msg, sizeof(msg), "\n    (\"%.*s\" arm line %d)",
                 ExcerptLength(pattern, length, 50), pattern,
                 interp->errorLine);
        Jix_AddObjErrorInfo(interp, msg, -1);
    }
    Jix_DecrRefCount(patternPtr);
    return code;
}

/* ------------------------------------------------------------------------
 * switch
 */

enum SwitchMode { SWITCH_EXACT, SWITCH_GLOB, SWITCH_REGEXP, SWITCH_LAST };

constexpr const char *kSwitchOptions[] = {"-exact", "-glob", "-regexp", "--",
                                          nullptr};

/*
 * The string being matched. Its text is taken once for the exact and glob
 * modes; a regular-expression match may change the value's forms, so
 * that mode reads the value itself each time.
 */
struct Subject {
    Jix_Obj *objPtr;
    const char *bytes;
    int length;
};

/* 1 for a match, 0 for none, -1 for an error. */
int MatchPattern(Jix_Interp *interp, SwitchMode mode,
                 const Subject &subject, Jix_Obj *patternPtr) {
    switch (mode) {
    case SWITCH_GLOB:
        return Jix_StringMatch(subject.bytes, Jix_GetString(patternPtr)) ? 1
                                                                        : 0;
    case SWITCH_REGEXP:
        return Jix_RegExpMatchObj(interp, subject.objPtr, patternPtr);
    default:
        return IsText(patternPtr, subject.bytes, subject.length) ? 1 : 0;
    }
}

/* The arms: words of the command, or the elements of one list word. */
struct Arms {
    Jix_Obj *listPtr; /* the list they come from, or NULL */
    int count;
    Jix_Obj **words;

    int Refetch(Jix_Interp *interp) {
        if (listPtr == nullptr) {
            return JIX_OK;
        }
        return Jix_ListObjGetElements(interp, listPtr, &count, &words);
    }
};

int SwitchArms(Jix_Interp *interp, SwitchMode mode, Jix_Obj *stringPtr,
               Arms *armsPtr) {
    Subject subject = {stringPtr, nullptr, 0};
    if (mode != SWITCH_REGEXP) {
        subject.bytes = Jix_GetStringFromObj(stringPtr, &subject.length);
    }
    for (int j = 0; j < armsPtr->count; j += 2) {
        if (j + 1 >= armsPtr->count) {
            SetMessage(interp, "extra switch pattern with no body");
            return JIX_ERROR;
        }
        Jix_Obj *patternPtr = armsPtr->words[j];
        int matched = 1;
        if (j != armsPtr->count - 2 || !IsText(patternPtr, "default", 7)) {
            matched = MatchPattern(interp, mode, subject, patternPtr);
            if (matched < 0) {
                return JIX_ERROR;
            }
            if (mode == SWITCH_REGEXP &&
                armsPtr->Refetch(interp) != JIX_OK) {
                return JIX_ERROR;
            }
            patternPtr = armsPtr->words[j];
        }
        if (!matched) {
            continue;
        }
        /* A body of "-" falls through to the next arm's body. */
        for (int k = j + 1; k < armsPtr->count; k += 2) {
            if (!IsText(armsPtr->words[k], "-", 1)) {
                return RunArm(interp, patternPtr, armsPtr->words[k]);
            }
        }
        SetMessage(interp, "no body specified for pattern \"",
                   Jix_GetString(patternPtr), "\"");
        return JIX_ERROR;
    }
    Jix_ResetResult(interp);
    return JIX_OK;
}

/* ------------------------------------------------------------------------
 * case
 */

/* A patList without white space or backslashes is a single pattern. */
bool IsSinglePattern(const char *patList) {
    for (const char *p = patList; *p != '\0'; p++) {
        switch (*p) {
        case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
        case '\\':
            return false;
        default:
            break;
        }
    }
    return true;
}

/* Whether string matches one of the elements of patList; -1 on error. */
int MatchPatList(Jix_Interp *interp, const char *string,
                 const char *patList) {
    int patc;
    char **patv;
    if (Jix_SplitList(interp, patList, &patc, &patv) != JIX_OK) {
        return -1;
    }
    int matched = 0;
    for (int k = 0; k < patc && !matched; k++) {
        matched = Jix_StringMatch(string, patv[k]) ? 1 : 0;
    }
    Jix_Free(reinterpret_cast<char *>(patv));
    return matched;
}

int CaseArms(Jix_Interp *interp, const char *string, int armc,
             Jix_Obj *const armv[]) {
    int chosen = -1;
    int fallback = -1;
    for (int j = 0; j < armc; j += 2) {
        if (j + 1 >= armc) {
            SetMessage(interp, "extra case pattern with no body");
            return JIX_ERROR;
        }
        const char *patList = Jix_GetString(armv[j]);
        if (IsSinglePattern(patList)) {
            if (strcmp(patList, "default") == 0) {
                fallback = j;
            }
            if (Jix_StringMatch(string, patList)) {
                chosen = j;
                break;
            }
            continue;
        }
        int matched = MatchPatList(interp, string, patList);
        if (matched < 0) {
            return JIX_ERROR;
        }
        if (matched) {
            chosen = j;
            break;
        }
    }
    if (chosen < 0) {
        chosen = fallback;
    }
    if (chosen < 0) {
        Jix_ResetResult(interp);
        return JIX_OK;
    }
    return RunArm(interp, armv[chosen], armv[chosen + 1]);
}

} // namespace

extern "C" {

int Jix_SwitchObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                     Jix_Obj *const objv[]) {
    SwitchMode mode = SWITCH_EXACT;
    int i = 1;
    for (; i < objc && Jix_GetString(objv[i])[0] == '-'; i++) {
        int index;
        if (Jix_GetIndexFromObj(interp, objv[i], kSwitchOptions, "option", 0,
                                &index) != JIX_OK) {
            return JIX_ERROR;
        }
        if (index == SWITCH_LAST) {
            i++;
            break;
        }
        mode = static_cast<SwitchMode>(index);
    }
    if (objc - i < 2) {
        Jix_WrongNumArgs(interp, 1, objv,
                         "?switches? string pattern body ... ?default body?");
        return JIX_ERROR;
    }
    Jix_Obj *stringPtr = objv[i];
    Arms arms = {nullptr, objc - i - 1, const_cast<Jix_Obj **>(objv + i + 1)};
    if (arms.count == 1) {
        arms.listPtr = objv[i + 1];
        if (arms.Refetch(interp) != JIX_OK) {
            return JIX_ERROR;
        }
    }
    Jix_IncrRefCount(stringPtr);
    if (arms.listPtr != nullptr) {
        Jix_IncrRefCount(arms.listPtr);
    }
    int code = SwitchArms(interp, mode, stringPtr, &arms);
    if (arms.listPtr != nullptr) {
        Jix_DecrRefCount(arms.listPtr);
    }
    Jix_DecrRefCount(stringPtr);
    return code;
}

int Jix_CaseObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                   Jix_Obj *const objv[]) {
    if (objc < 3) {
        Jix_WrongNumArgs(interp, 1, objv,
                         "string ?in? patList body ... ?default body?");
        return JIX_ERROR;
    }
    int i = IsText(objv[2], "in", 2) ? 3 : 2;
    int armc = objc - i;
    Jix_Obj **armv = const_cast<Jix_Obj **>(objv + i);
    Jix_Obj *listPtr = nullptr;
    if (armc == 1) {
        int count;
        Jix_Obj **elements;
        /* A word that is not a list stays one (bodiless) pattern. */
        if (Jix_ListObjGetElements(nullptr, armv[0], &count, &elements) ==
            JIX_OK) {
            listPtr = armv[0];
            armc = count;
            armv = elements;
        }
    }
    Jix_Obj *stringPtr = objv[1];
    Jix_IncrRefCount(stringPtr);
    if (listPtr != nullptr) {
        Jix_IncrRefCount(listPtr);
    }
    int code = CaseArms(interp, Jix_GetString(stringPtr), armc, armv);
    if (listPtr != nullptr) {
        Jix_DecrRefCount(listPtr);
    }
    Jix_DecrRefCount(stringPtr);
    return code;
}

} // extern "C"
