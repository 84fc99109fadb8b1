/*
 * jixGlob.cpp --
 *
 *	The glob command: patterns over the file system with "*", "?",
 *	bracketed sets, backslash escapes, "{a,b}" alternatives and "~" home
 *	directories. A pattern is taken one path element at a time: literal
 *	elements extend the head, brace groups expand into one pattern per
 *	alternative, and elements with wildcards are matched against the
 *	directory the head names by the platform layer (JixpMatchFiles), which
 *	calls back into JixDoGlob for the rest of the pattern. Element
 *	matching is Jix_StringMatch, so glob shares the core's one matcher.
 *
 *	The invariant: on entry to JixDoGlob the head is a directory name in
 *	script form (or empty) and the tail is what is left of the pattern,
 *	starting with the separators that follow the head.
 */

#include "files/jixFile.h"
#include "interp/jixInterp.h"
#include "io/jixIO.h"
#include "values/jixValues.h"
#include "platform/jixPlatform.h"
#include "values/jixList.h"
#include "values/jixValueSize.h"
#include "interp/jixParse.h"
#include "interp/jixChild.h"
#include "vars/jixVar.h"
#include "vars/jixProc.h"
#include "vars/jixNamespace.h"

#include <string.h>

#include <string_view>

namespace {

using std::string_view;

bool IsSeparator(const char *separators, char c) {
    return c != '\0' && strchr(separators, c) != nullptr;
}

bool WindowsRules() { return JixGetPathRules() == JIX_PATH_RULES_WINDOWS; }

/* Finds the "}" closing the "{" at open, honouring nesting and escapes. */
const char *MatchingBrace(const char *open) {
    int depth = 0;
    for (const char *p = open; *p != '\0'; p++) {
        if (*p == '\\' && p[1] != '\0') {
            p++;
        } else if (*p == '{') {
            depth++;
        } else if (*p == '}' && --depth == 0) {
            return p;
        }
    }
    return nullptr;
}

/* Ends an alternative inside a group: the next "," or "}" at its level. */
const char *AlternativeEnd(const char *p) {
    int depth = 0;
    for (; *p != '\0'; p++) {
        if (*p == '\\' && p[1] != '\0') {
            p++;
        } else if (*p == '{') {
            depth++;
        } else if (*p == '}') {
            if (depth-- == 0) {
                return p;
            }
        } else if (*p == ',' && depth == 0) {
            return p;
        }
    }
    return p;
}

void SetMessage(Jix_Interp *interp, const char *message) {
    Jix_ResetResult(interp);
    Jix_AppendResult(interp, message, nullptr);
}

/* Expands each alternative of the group open..close in its own pattern. */
int ExpandBraces(Jix_Interp *interp, const char *separators,
                 Jix_DString *headPtr, int headLength, const char *tail,
                 const char *open, const char *close) {
    JixDString pattern;
    for (const char *alt = open + 1; alt <= close; ) {
        const char *end = AlternativeEnd(alt);
        pattern.setLength(0);
        pattern.append(tail, static_cast<int>(open - tail));
        pattern.append(alt, static_cast<int>(end - alt));
        pattern.append(close + 1);
        Jix_DStringSetLength(headPtr, headLength);
        int code = JixDoGlob(interp, separators, headPtr, pattern.value());
        if (code != JIX_OK) {
            return code;
        }
        alt = end + 1;
    }
    return JIX_OK;
}

/* A name in native form for the existence check. */
void NativeForm(Jix_DString *dsPtr) {
    if (!WindowsRules()) {
        return;
    }
    for (char *p = Jix_DStringValue(dsPtr); *p != '\0'; p++) {
        if (*p == '/') {
            *p = '\\';
        }
    }
}

/* The end of the pattern: the head itself is the candidate. */
int CheckCandidate(Jix_Interp *interp, Jix_DString *headPtr, bool rooted) {
    JixDString native;
    if (Jix_DStringLength(headPtr) == 0) {
        native.append(rooted ? (WindowsRules() ? "\\" : "/") : ".");
    } else {
        native.append(Jix_DStringValue(headPtr), Jix_DStringLength(headPtr));
    }
    NativeForm(native.get());
    if (JixpAccess(native.value(), 0) != 0) {
        return JIX_OK;
    }
    if (WindowsRules()) {
        for (char *p = native.value(); *p != '\0'; p++) {
            if (*p == '\\') {
                *p = '/';
            }
        }
    }
    JixGlobAppendMatch(interp, native.value(), native.length());
    return JIX_OK;
}

} // namespace

extern "C" {

void JixGlobAppendMatch(Jix_Interp *interp, const char *name, int length) {
    Jix_Obj *resultPtr = Jix_GetObjResult(interp);
    if (Jix_IsShared(resultPtr)) {
        resultPtr = Jix_DuplicateObj(resultPtr);
        Jix_SetObjResult(interp, resultPtr);
    }
    Jix_ListObjAppendElement(interp, resultPtr, Jix_NewStringObj(name, length));
}

int JixDoGlob(Jix_Interp *interp, const char *separators, Jix_DString *headPtr,
              const char *tail) {
    int headLength = Jix_DStringLength(headPtr);
    const char *entryTail = tail;
    int count = 0;
    while (true) {
        if (*tail == '\\' && IsSeparator(separators, tail[1])) {
            tail += 2;
        } else if (IsSeparator(separators, *tail)) {
            tail++;
        } else {
            break;
        }
        count++;
    }
    if (*entryTail == ':') {
        Jix_DStringAppend(headPtr, count >= 2 ? ":/" : ":", -1);
    } else if (*tail != '\0') {
        if (headLength > 0) {
            char last = Jix_DStringValue(headPtr)[headLength - 1];
            if (!IsSeparator(separators, last)) {
                Jix_DStringAppend(headPtr, "/", 1);
            }
        } else if (count > 0) {
            bool unc = count >= 2 && WindowsRules();
            Jix_DStringAppend(headPtr, unc ? "//" : "/", -1);
        }
    }

    /* The next element, and whether it needs the directory's listing. */
    const char *p = tail;
    bool wild = false;
    for (; *p != '\0'; p++) {
        if (*p == '\\') {
            wild = true;
            if (IsSeparator(separators, p[1])) {
                break;
            }
            if (p[1] != '\0') {
                p++;
            }
            continue;
        }
        if (IsSeparator(separators, *p)) {
            break;
        }
        if (*p == '{') {
            const char *close = MatchingBrace(p);
            if (close == nullptr) {
                SetMessage(interp, "unmatched open-brace in file name");
                return JIX_ERROR;
            }
            return ExpandBraces(interp, separators, headPtr, headLength,
                                entryTail, p, close);
        }
        if (*p == '}') {
            SetMessage(interp, "unmatched close-brace in file name");
            return JIX_ERROR;
        }
        if (strchr("*[]?", *p) != nullptr) {
            wild = true;
        }
    }

    if (wild) {
        JixDString element;
        element.append(tail, static_cast<int>(p - tail));
        return JixpMatchFiles(interp, separators, headPtr, element.value(), p);
    }
    Jix_DStringAppend(headPtr, tail, static_cast<int>(p - tail));
    if (*p != '\0') {
        return JixDoGlob(interp, separators, headPtr, p);
    }
    return CheckCandidate(interp, headPtr, count > 0);
}

int JixGlob(Jix_Interp *interp, const char *pattern, int noComplain) {
    const char *separators = WindowsRules() ? "/\\:" : "/";
    JixObjRef before(Jix_GetObjResult(interp));
    JixDString head;
    const char *tail = pattern;
    if (*pattern == '~') {
        const char *p = pattern + 1;
        while (*p != '\0' && !IsSeparator(separators, *p)) {
            p += (*p == '\\' && p[1] != '\0') ? 2 : 1;
        }
        JixDString user;
        user.append(pattern + 1, static_cast<int>(p - pattern - 1));
        if (strpbrk(user.value(), "\\[]*?{}") != nullptr) {
            SetMessage(interp, "globbing characters not supported in user names");
            return JIX_ERROR;
        }
        if (JixGetHomeDirectory(interp, user.value(), head.get()) == nullptr) {
            if (noComplain) {
                Jix_SetObjResult(interp, before.get());
                return JIX_OK;
            }
            return JIX_ERROR;
        }
        tail = p;
    }
    int code = JixDoGlob(interp, separators, head.get(), tail);
    if (code != JIX_OK && noComplain) {
        /* Matches of earlier patterns stay; this one adds nothing. */
        Jix_SetObjResult(interp, before.get());
        return JIX_OK;
    }
    return code;
}

int Jix_GlobObjCmd(ClientData, Jix_Interp *interp, int objc,
                   Jix_Obj *const objv[]) {
    static const char *const switches[] = {"-nocomplain", "--", nullptr};
    int noComplain = 0;
    int i = 1;
    for (; i < objc; i++) {
        const char *word = Jix_GetString(objv[i]);
        if (word[0] != '-') {
            break;
        }
        int index;
        if (Jix_GetIndexFromObj(interp, objv[i], switches, "switch", JIX_EXACT,
                                &index) != JIX_OK) {
            return JIX_ERROR;
        }
        if (index == 1) {
            i++;
            break;
        }
        noComplain = 1;
    }
    if (i >= objc) {
        Jix_WrongNumArgs(interp, 1, objv, "?switches? name ?name ...?");
        return JIX_ERROR;
    }
    Jix_ResetResult(interp);
    for (int j = i; j < objc; j++) {
        if (JixGlob(interp, Jix_GetString(objv[j]), noComplain) != JIX_OK) {
            return JIX_ERROR;
        }
    }
    int length = 0;
    Jix_ListObjLength(nullptr, Jix_GetObjResult(interp), &length);
    if (noComplain || length > 0) {
        return JIX_OK;
    }
    Jix_ResetResult(interp);
    Jix_AppendResult(interp, "no files matched glob pattern",
                     (objc - i == 1) ? " \"" : "s \"", nullptr);
    for (int j = i; j < objc; j++) {
        Jix_AppendResult(interp, j > i ? " " : "", Jix_GetString(objv[j]),
                         nullptr);
    }
    Jix_AppendResult(interp, "\"", nullptr);
    return JIX_ERROR;
}

} // extern "C"
