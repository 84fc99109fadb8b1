/*
 * jixRegexpCmds.cpp --
 *
 *	The `regexp` and `regsub` commands. Both read their switches (spelled
 *	out in full), get the compiled form of the pattern word through the
 *	"regexp" value type, and match through Jix_RegExpExecObj, so that the
 *	subject's 16-bit characters are taken once and every match attempt of
 *	a substitution runs on them from an offset without copying.
 */

#include "interp/jixInterp.h"
#include "jixInt.h"
#include "values/jixValueSize.h"
#include "regex/jixRegexp.h"

namespace {

/* The compile flags a shared switch adds; 0 for the others. */
int SwitchFlags(const char *name) {
    // Pairs a switch's spelling with its flag bits. A zero result tells ReadSwitches that the
    // switch belongs to the command itself, so no entry may carry 0.
    struct Entry {
        const char *name;
        int flags;
    };
    static constexpr Entry kFlags[] = {
        {"-nocase", REG_ICASE},
        {"-expanded", REG_COMMENTS},
        {"-line", REG_NEWLINE},
        {"-linestop", REG_NEWLINE_STOP},
        {"-lineanchor", REG_NEWLINE_ANCHOR},
    };
    for (const Entry &e : kFlags) {
        if (strcmp(e.name, name) == 0) {
            return e.flags;
        }
    }
    return 0;
}

/*
 * Reads the switches from objv[1] on while the words begin with "-".
 * `special` collects the bits of the command's own switches (by their
 * index in `table`). Returns the index of the first word after them, or
 * -1 with the error in the interpreter.
 */
int ReadSwitches(Jix_Interp *interp, int objc, Jix_Obj *const objv[],
                 const char *const *table, int &cflags, int &special) {
    // Word 0 is the command name. If the words run out, the result equals objc, and the callers'
    // count checks then reject the call.
    int i = 1;
    for (; i < objc; i++) {
        const char *name = Jix_GetString(objv[i]);
        // A pattern that itself begins with "-" would be read as a switch, so a script has to put
        // "--" before it.
        if (name[0] != '-') {
            break;
        }
        int index;
        if (Jix_GetIndexFromObj(interp, objv[i], table, "switch", JIX_EXACT,
                                &index) != JIX_OK) {
            return -1;
        }
        // "--" is consumed here and ends the scan, so the next word is taken as the pattern
        // whatever it begins with.
        if (strcmp(table[index], "--") == 0) {
            i++;
            break;
        }
        int flags = SwitchFlags(table[index]);
        if (flags != 0) {
            cflags |= flags;
        } else {
            // The bit number is the table position: "-about" is entry 2 of kRegexpSwitches and
            // sets 1 << 2, which is kAbout.
            special |= 1 << index;
        }
    }
    return i;
}

// The reset discards whatever message the failed assignment left, since appending would otherwise
// add to it.
void CouldNotSet(Jix_Interp *interp, Jix_Obj *nameObj) {
    Jix_ResetResult(interp);
    Jix_AppendResult(interp, "couldn't set variable \"", Jix_GetString(nameObj),
                     "\"", (char *)nullptr);
}

/* The value for variable j after a match of `subject`. */
Jix_Obj *MatchValue(const Jix_RegExpInfo &info, Jix_Obj *subject, int j,
                    bool indices) {
    // A variable beyond the last subexpression keeps -1, -1 and is treated like a part that did
    // not match: an index pair of -1 -1, or an empty value.
    int start = -1, end = -1;
    if (j <= info.nsubs) {
        start = info.matches[j].start;
        end = info.matches[j].end;
    }
    if (indices) {
        Jix_Obj *pair[2];
        if (start < 0 || end < 0) {
            pair[0] = Jix_NewIntObj(-1);
            pair[1] = Jix_NewIntObj(-1);
        } else {
            pair[0] = Jix_NewIntObj(start);
            // Match ends are exclusive, while scripts get the index of the last character. A match
            // from 2 to 4 is reported as 2 3, an empty one at 2 as 2 1.
            pair[1] = Jix_NewIntObj(end - 1);
        }
        return Jix_NewListObj(2, pair);
    }
    if (start < 0 || end < 0) {
        return Jix_NewObj();
    }
    return Jix_GetRange(subject, start, end - 1);
}

constexpr const char *kRegexpSwitches[] = {
    "-indices", "-nocase",   "-about",      "-expanded",
    "-line",    "-linestop", "-lineanchor", "--",        nullptr,
};
// These bits must follow the positions in kRegexpSwitches; reordering the table without changing
// them would attach the wrong meaning to a switch.
constexpr int kIndices = 1 << 0;
constexpr int kAbout = 1 << 2;

constexpr const char *kRegsubSwitches[] = {
    "-all",      "-nocase",     "-expanded", "-line",
    "-linestop", "-lineanchor", "--",        nullptr,
};
// Tied to the position of "-all" at the head of kRegsubSwitches.
constexpr int kAll = 1 << 0;

/* Appends the substitution spec for one match: "&" and "\0" to "\9" name
 * pairs, "\\" and "\&" are the characters themselves. */
void AppendSubstitution(Jix_Obj *resultPtr, const char *spec,
                        const Jix_UniChar *base, const Jix_RegExpInfo &info) {
    // `literal` marks the start of plain text not yet copied, so runs go out in one piece. For
    // "x\1y", "x" is copied at the backslash, then pair 1, and "y" after the loop. Scanning bytes
    // is enough because "&" and "\" cannot occur inside a multi-byte UTF-8 character.
    const char *literal = spec;
    const char *src = spec;
    for (; *src != '\0'; src++) {
        int index;
        if (*src == '&') {
            index = 0;
        } else if (*src == '\\') {
            char c = src[1];
            if (c >= '0' && c <= '9') {
                index = c - '0';
            } else if (c == '\\' || c == '&') {
                Jix_AppendToObj(resultPtr, literal, (int)(src - literal));
                Jix_AppendToObj(resultPtr, &src[1], 1);
                src++;
                literal = src + 1;
                continue;
            } else {
                // A backslash before anything else is ordinary text and stays in the pending run,
                // including one at the very end of the spec.
                continue;
            }
        } else {
            continue;
        }
        if (literal != src) {
            Jix_AppendToObj(resultPtr, literal, (int)(src - literal));
        }
        // For the two-character form, src steps onto the digit so that the pending run restarts
        // after it and the loop's increment does not read the digit again.
        if (*src == '\\') {
            src++;
        }
        literal = src + 1;
        // A reference to a subexpression the pattern lacks, or one that took no part, adds
        // nothing; its characters are still removed from the spec.
        if (index <= info.nsubs) {
            int start = info.matches[index].start;
            int end = info.matches[index].end;
            if (start >= 0 && end >= 0) {
                Jix_AppendUnicodeToObj(resultPtr, base + start, end - start);
            }
        }
    }
    if (literal != src) {
        Jix_AppendToObj(resultPtr, literal, (int)(src - literal));
    }
}

} // namespace

extern "C" {

int Jix_RegexpObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                     Jix_Obj *const objv[]) {
    (void)clientData;
    int cflags = REG_ARE, special = 0;
    int i = ReadSwitches(interp, objc, objv, kRegexpSwitches, cflags, special);
    if (i < 0) {
        return JIX_ERROR;
    }
    bool about = (special & kAbout) != 0;
    // With -about the pattern alone is enough; a match also needs the string.
    if (objc - i < (about ? 1 : 2)) {
        Jix_WrongNumArgs(interp, 1, objv,
                         "?switches? exp string ?matchVar? ?subMatchVar "
                         "subMatchVar ...?");
        return JIX_ERROR;
    }
    Jix_RegExp regExpr = Jix_GetRegExpFromObj(interp, objv[i], cflags);
    if (regExpr == nullptr) {
        return JIX_ERROR;
    }
    if (about) {
        return JixRegAbout(interp, regExpr) == JIX_OK ? JIX_OK : JIX_ERROR;
    }
    Jix_Obj *subject = objv[i + 1];
    Jix_Obj *const *vars = objv + i + 2;
    int numVars = objc - i - 2;
    // Just as many pairs are requested as there are variables. With none, the engine is asked
    // merely whether the pattern matches.
    int match = Jix_RegExpExecObj(interp, regExpr, subject, 0, numVars, 0);
    if (match < 0) {
        return JIX_ERROR;
    }
    if (match == 0) {
        Jix_SetObjResult(interp, Jix_NewIntObj(0));
        return JIX_OK;
    }
    Jix_RegExpInfo info;
    Jix_RegExpGetInfo(regExpr, &info);
    /* Setting a variable may release the subject it held. */
    Jix_IncrRefCount(subject);
    for (int j = 0; j < numVars; j++) {
        Jix_Obj *value = MatchValue(info, subject, j, (special & kIndices) != 0);
        // Holding the fresh value across the assignment means the decrement below frees it if the
        // variable did not keep it, including on failure.
        Jix_IncrRefCount(value);
        Jix_Obj *set = Jix_ObjSetVar2(interp, vars[j], nullptr, value, 0);
        Jix_DecrRefCount(value);
        if (set == nullptr) {
            Jix_DecrRefCount(subject);
            CouldNotSet(interp, vars[j]);
            return JIX_ERROR;
        }
    }
    Jix_DecrRefCount(subject);
    Jix_SetObjResult(interp, Jix_NewIntObj(1));
    return JIX_OK;
}

int Jix_RegsubObjCmd(ClientData clientData, Jix_Interp *interp, int objc,
                     Jix_Obj *const objv[]) {
    (void)clientData;
    int cflags = REG_ARE, special = 0;
    int i = ReadSwitches(interp, objc, objv, kRegsubSwitches, cflags, special);
    if (i < 0) {
        return JIX_ERROR;
    }
    if (objc - i != 4) {
        Jix_WrongNumArgs(interp, 1, objv, "?switches? exp string subSpec varName");
        return JIX_ERROR;
    }
    Jix_RegExp regExpr = Jix_GetRegExpFromObj(interp, objv[i], cflags);
    if (regExpr == nullptr) {
        return JIX_ERROR;
    }
    Jix_Obj *subject = objv[i + 1];
    const char *spec = Jix_GetString(objv[i + 2]);
    Jix_Obj *varName = objv[i + 3];
    bool all = (special & kAll) != 0;

    Jix_IncrRefCount(subject);
    Jix_Obj *resultPtr = Jix_NewObj();
    Jix_IncrRefCount(resultPtr);
    const Jix_UniChar *wstring = Jix_GetUnicode(subject);
    int wlen = Jix_GetCharLength(subject);
    int numMatches = 0;
    int offset = 0;
    int code = JIX_OK;
    while (offset < wlen) {
        int match = Jix_RegExpExecObj(interp, regExpr, subject, offset, 10,
                                      offset > 0 ? REG_NOTBOL : 0);
        if (match < 0) {
            code = JIX_ERROR;
            break;
        }
        if (match == 0) {
            break;
        }
        numMatches++;
        /* The executions may have rebuilt the subject's characters. */
        wstring = Jix_GetUnicode(subject);
        Jix_RegExpInfo info;
        Jix_RegExpGetInfo(regExpr, &info);
        int start = info.matches[0].start;
        int end = info.matches[0].end;
        Jix_AppendUnicodeToObj(resultPtr, wstring + offset, start);
        AppendSubstitution(resultPtr, spec, wstring + offset, info);
        if (end == 0) {
            Jix_AppendUnicodeToObj(resultPtr, wstring + offset, 1);
            offset++;
        }
        offset += end;
        if (!all) {
            break;
        }
    }
    if (code == JIX_OK) {
        if (offset < wlen || numMatches == 0) {
            wstring = Jix_GetUnicode(subject);
            Jix_AppendUnicodeToObj(resultPtr, wstring + offset, wlen - offset);
        }
        if (JixCheckAppendText(interp, nullptr, 1, &resultPtr) != JIX_OK) {
            code = JIX_ERROR;
        } else if (Jix_ObjSetVar2(interp, varName, nullptr, resultPtr, 0) ==
                   nullptr) {
            CouldNotSet(interp, varName);
            code = JIX_ERROR;
        } else {
            Jix_SetObjResult(interp, Jix_NewIntObj(numMatches));
        }
    }
    Jix_DecrRefCount(resultPtr);
    Jix_DecrRefCount(subject);
    return code;
}

} // extern "C"
