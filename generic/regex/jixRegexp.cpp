/*
 * jixRegexp.cpp --
 *
 *	Compiled expressions as the rest of the core sees them: a handle
 *	holding the engine's compiled record with the positions of its last
 *	match, a per-thread cache of the thirty most recently compiled
 *	patterns, the "regexp" value type that keeps a compiled expression
 *	inside a pattern value, the public matching interface, and the
 *	reports of engine failures. Texts are converted from UTF-8 to 16-bit
 *	characters here; positions are character indices.
 */

#include "regex/jixRegex.h"
#include "regex/jixRegexp.h"

#include <stdio.h>
#include <string.h>

/* A compiled expression. */
struct Jix_RegExp_ {
    // Part of the cache key together with the pattern text, and compared for exact equality: a
    // value compiled with other flags is compiled again rather than reused.
    int flags;                  /* compile flags it was built with */
    JixRegex re;                /* the engine's compiled form */
    // Borrowed from the caller, as is objPtr below. Jix_RegExpRange reads through whichever of the
    // two is set, so the text must outlive that call.
    const char *string;         /* text of the last Jix_RegExpExec */
    Jix_Obj *objPtr;            /* value of the last Jix_RegExpExecObj */
    // Allocated once nsub is known, after a successful compile, and overwritten by later matches
    // with the same record.
    Jix_RegExpIndices *matches; /* nsub + 1 pairs */
    Jix_RegExpIndices details;  /* how far a partial match reached */
    int refCount;               /* the cache and each "regexp" value */
};

// Jix_RegExp in jix.h is a pointer to this same struct, which is why the public functions turn
// handles into Regexp pointers without a cast.
typedef struct Jix_RegExp_ Regexp;

namespace {

constexpr int kCacheSize = 30;

/* The most recently used first; empty slots at the end. The core runs on
 * one thread, so one block serves as the thread's cache; it is emptied
 * when the thread is finalised and set up again on the next use. */
struct PatternCache {
    bool initialized;
    // Owned, terminated copies. A null entry marks the end of the used slots, and the loops over
    // the cache stop there.
    char *patterns[kCacheSize];
    int lengths[kCacheSize];
    // Each used slot accounts for one count in the record's refCount.
    Regexp *regexps[kCacheSize];
};

PatternCache cache;

void FreeRegexp(Regexp *r) {
    if (r->re.functions != nullptr) {
        r->re.functions->free(&r->re);
    }
    Jix_Free(reinterpret_cast<char *>(r->matches));
    Jix_Free(reinterpret_cast<char *>(r));
}

// Gives up one reference. The caller must not touch r afterwards, since this may have been the
// last one.
void ReleaseRegexp(Regexp *r) {
    if (--r->refCount <= 0) {
        FreeRegexp(r);
    }
}

/* Drops the cache's references at thread exit; records that values
 * still hold live on until those values let them go. */
void FreeCache(ClientData clientData) {
    (void)clientData;
    for (int i = 0; i < kCacheSize && cache.patterns[i] != nullptr; i++) {
        Jix_Free(cache.patterns[i]);
        ReleaseRegexp(cache.regexps[i]);
    }
    memset(&cache, 0, sizeof(cache));
}

void InitCache() {
    if (!cache.initialized) {
        cache.initialized = true;
        Jix_CreateThreadExitHandler(FreeCache, nullptr);
    }
}

/* Moves slot i to the front, the ones before it down by one. */
void MoveToFront(int i) {
    // The slot is saved first because the shift overwrites it. With i = 2, the order A B C becomes
    // C A B, and slots beyond i keep their places.
    char *pattern = cache.patterns[i];
    int length = cache.lengths[i];
    Regexp *r = cache.regexps[i];
    for (int j = i; j > 0; j--) {
        cache.patterns[j] = cache.patterns[j - 1];
        cache.lengths[j] = cache.lengths[j - 1];
        cache.regexps[j] = cache.regexps[j - 1];
    }
    cache.patterns[0] = pattern;
    cache.lengths[0] = length;
    cache.regexps[0] = r;
}

/* Compiles through the cache; the result belongs to the cache. */
Regexp *CompileRegexp(Jix_Interp *interp, const char *string, int length,
                      int flags) {
    InitCache();
    for (int i = 0; i < kCacheSize && cache.patterns[i] != nullptr; i++) {
        Regexp *r = cache.regexps[i];
        if (cache.lengths[i] == length && r->flags == flags &&
            strcmp(cache.patterns[i], string) == 0) {
            if (i > 0) {
                MoveToFront(i);
            }
            return r;
        }
    }

    Regexp *r = reinterpret_cast<Regexp *>(Jix_Alloc(sizeof(Regexp)));
    memset(r, 0, sizeof(Regexp));
    r->details.start = r->details.end = -1;
    r->flags = flags;
    Jix_DString ds;
    Jix_DStringInit(&ds);
    const Jix_UniChar *uni = Jix_UtfToUniCharDString(string, length, &ds);
    int numChars = Jix_DStringLength(&ds) / (int)sizeof(Jix_UniChar);
    int status = JixRegComp(&r->re, uni, numChars, flags);
    Jix_DStringFree(&ds);
    if (status != REG_OKAY) {
        Jix_Free(reinterpret_cast<char *>(r));
        if (interp != nullptr) {
            JixRegError(interp, "couldn't compile regular expression pattern: ",
                        status);
        }
        return nullptr;
    }
    r->matches = reinterpret_cast<Jix_RegExpIndices *>(
        Jix_Alloc((unsigned)(sizeof(Jix_RegExpIndices) * (r->re.nsub + 1))));
    for (int i = 0; i <= r->re.nsub; i++) {
        r->matches[i].start = r->matches[i].end = -1;
    }
    r->refCount = 1;

    int last = kCacheSize - 1;
    if (cache.patterns[last] != nullptr) {
        Jix_Free(cache.patterns[last]);
        ReleaseRegexp(cache.regexps[last]);
        cache.patterns[last] = nullptr;
    }
    for (int j = last; j > 0; j--) {
        cache.patterns[j] = cache.patterns[j - 1];
        cache.lengths[j] = cache.lengths[j - 1];
        cache.regexps[j] = cache.regexps[j - 1];
    }
    char *copy = Jix_Alloc((unsigned)length + 1);
    memcpy(copy, string, (size_t)length);
    copy[length] = '\0';
    cache.patterns[0] = copy;
    cache.lengths[0] = length;
    cache.regexps[0] = r;
    return r;
}

/* Runs the engine; 1 match, 0 none, -1 failure (reported when interp). */
int ExecUniChar(Jix_Interp *interp, Regexp *r, const Jix_UniChar *uni,
                int numChars, int nmatches, int flags) {
    // A negative nmatches asks for all pairs, and larger requests are cut to the array's size.
    // With nsub = 2, the values -1, 1 and 10 give 3, 1 and 3 pairs.
    int pairs = r->re.nsub + 1;
    if (nmatches >= 0 && nmatches < pairs) {
        pairs = nmatches;
    }
    int status = JixRegExec(&r->re, uni, numChars, &r->details, pairs,
                            r->matches, flags);
    if (status == REG_OKAY) {
        return 1;
    }
    if (status == REG_NOMATCH) {
        return 0;
    }
    if (interp != nullptr) {
        JixRegError(interp, "error while matching regular expression: ", status);
    }
    return -1;
}

/* ------------------------------------------------------------------------
 * The "regexp" type.
 */

void FreeRegexpInternalRep(Jix_Obj *objPtr) {
    ReleaseRegexp(static_cast<Regexp *>(objPtr->internalRep.otherValuePtr));
}

// The copy shares the record instead of compiling again, so both values also share the positions
// of the last match.
void DupRegexpInternalRep(Jix_Obj *srcPtr, Jix_Obj *copyPtr) {
    Regexp *r = static_cast<Regexp *>(srcPtr->internalRep.otherValuePtr);
    r->refCount++;
    copyPtr->internalRep.otherValuePtr = r;
    copyPtr->typePtr = srcPtr->typePtr;
}

// Generic conversion has no way to pass flags, so it compiles with plain REG_ARE; a caller needing
// others goes to Jix_GetRegExpFromObj directly.
int SetRegexpFromAny(Jix_Interp *interp, Jix_Obj *objPtr) {
    return Jix_GetRegExpFromObj(interp, objPtr, REG_ARE) != nullptr ? JIX_OK
                                                                    : JIX_ERROR;
}

// There is no procedure to rebuild the string. None is needed because Jix_GetRegExpFromObj obtains
// the string form before it installs this type.
Jix_ObjType regexpType = {
    "regexp", FreeRegexpInternalRep, DupRegexpInternalRep, nullptr,
    SetRegexpFromAny,
};

// The position in this table is the bit number tested in re.info by JixRegAbout, so the order must
// follow the engine's bits.
constexpr const char *kInfoNames[] = {
    "REG_UBACKREF", "REG_ULOOKAHEAD", "REG_UBOUNDS",    "REG_UBRACES",
    "REG_UBSALNUM", "REG_UPBOTCH",    "REG_UBBS",       "REG_UNONPOSIX",
    "REG_UUNSPEC",  "REG_UUNPORT",    "REG_ULOCALE",    "REG_UEMPTYMATCH",
    "REG_UIMPOSSIBLE",
};

} // namespace

extern "C" {

Jix_RegExp Jix_GetRegExpFromObj(Jix_Interp *interp, Jix_Obj *objPtr,
                                int flags) {
    // The type is recognised by the address of its record. A hit with equal flags skips both the
    // string and the cache.
    if (objPtr->typePtr == &regexpType) {
        Regexp *r = static_cast<Regexp *>(objPtr->internalRep.otherValuePtr);
        if (r->flags == flags) {
            return r;
        }
    }
    int length;
    const char *string = Jix_GetStringFromObj(objPtr, &length);
    Regexp *r = CompileRegexp(interp, string, length, flags);
    if (r == nullptr) {
        return nullptr;
    }
    // The value takes its own reference, so the record survives being pushed out of the cache. The
    // old representation is dropped only now, after the compile succeeded; a bad pattern leaves
    // the value as it was.
    r->refCount++;
    if (objPtr->typePtr != nullptr && objPtr->typePtr->freeIntRepProc != nullptr) {
        objPtr->typePtr->freeIntRepProc(objPtr);
    }
    objPtr->internalRep.otherValuePtr = r;
    objPtr->typePtr = &regexpType;
    return r;
}

// The handle carries no reference for the caller. It stays valid while the cache or a value holds
// the record: thirty compiles of other new patterns without a lookup of this one push it out.
Jix_RegExp Jix_RegExpCompile(Jix_Interp *interp, const char *string) {
    return CompileRegexp(interp, string, (int)strlen(string), REG_ARE);
}

int Jix_RegExpExec(Jix_Interp *interp, Jix_RegExp regexp, const char *string,
                   const char *start) {
    Regexp *r = regexp;
    // `start` is the beginning of the larger text. If `string` lies beyond it, the match does not
    // begin at a line start, and REG_NOTBOL tells the engine so.
    int flags = string > start ? REG_NOTBOL : 0;
    r->string = string;
    r->objPtr = nullptr;
    Jix_DString ds;
    Jix_DStringInit(&ds);
    const Jix_UniChar *uni = Jix_UtfToUniCharDString(string, -1, &ds);
    int numChars = Jix_DStringLength(&ds) / (int)sizeof(Jix_UniChar);
    int result = ExecUniChar(interp, r, uni, numChars, -1, flags);
    Jix_DStringFree(&ds);
    return result;
}

// Turns character indices back into pointers into the UTF-8 text of the last match. An index out
// of range or a part that did not take part gives two null pointers.
void Jix_RegExpRange(Jix_RegExp regexp, int index, const char **startPtr,
                     const char **endPtr) {
    Regexp *r = regexp;
    if (index < 0 || index > r->re.nsub || r->matches[index].start < 0) {
        *startPtr = *endPtr = nullptr;
        return;
    }
    const char *string =
        r->objPtr != nullptr ? Jix_GetString(r->objPtr) : r->string;
    *startPtr = Jix_UtfAtIndex(string, r->matches[index].start);
    *endPtr = Jix_UtfAtIndex(string, r->matches[index].end);
}

int Jix_RegExpMatch(Jix_Interp *interp, const char *string,
                    const char *pattern) {
    Jix_RegExp re = Jix_RegExpCompile(interp, pattern);
    if (re == nullptr) {
        return -1;
    }
    return Jix_RegExpExec(interp, re, string, string);
}

// Positions recorded by this call count from `offset`, not from the start of the value: a match at
// 2 after offset 4 begins at character 6.
int Jix_RegExpExecObj(Jix_Interp *interp, Jix_RegExp regexp, Jix_Obj *objPtr,
                      int offset, int nmatches, int flags) {
    Regexp *r = regexp;
    r->string = nullptr;
    r->objPtr = objPtr;
    const Jix_UniChar *uni = Jix_GetUnicode(objPtr);
    int length = Jix_GetCharLength(objPtr);
    // An offset past the end is pulled back to the end, so the pattern is tried on an empty tail;
    // a negative one becomes 0.
    if (offset > length) {
        offset = length;
    }
    if (offset < 0) {
        offset = 0;
    }
    return ExecUniChar(interp, r, uni + offset, length - offset, nmatches,
                       flags);
}

int Jix_RegExpMatchObj(Jix_Interp *interp, Jix_Obj *stringObj,
                       Jix_Obj *patternObj) {
    // The caller learns just whether there was a match, so subexpression reporting is compiled out
    // and no pairs are requested below.
    Jix_RegExp re = Jix_GetRegExpFromObj(interp, patternObj, REG_ARE | REG_NOSUB);
    if (re == nullptr) {
        return -1;
    }
    return Jix_RegExpExecObj(interp, re, stringObj, 0, 0, 0);
}

// Hands out the record's own array, not a copy. The next match with this expression overwrites
// what infoPtr->matches shows.
void Jix_RegExpGetInfo(Jix_RegExp regexp, Jix_RegExpInfo *infoPtr) {
    Regexp *r = regexp;
    infoPtr->nsubs = r->re.nsub;
    infoPtr->matches = r->matches;
    infoPtr->extendStart = r->details.start;
}

void JixRegExpRangeUniChar(Jix_RegExp regexp, int index, int *startPtr,
                           int *endPtr) {
    Regexp *r = regexp;
    // Index -1 is a special request for the reach of a partial match, honoured only for
    // expressions compiled with REG_PARTIAL; otherwise it falls into the out-of-range case.
    if (index == -1 && (r->flags & REG_PARTIAL)) {
        *startPtr = r->details.start;
        *endPtr = r->details.end;
    } else if (index < 0 || index > r->re.nsub) {
        *startPtr = *endPtr = -1;
    } else {
        *startPtr = r->matches[index].start;
        *endPtr = r->matches[index].end;
    }
}

int JixRegAbout(Jix_Interp *interp, Jix_RegExp regexp) {
    Regexp *r = regexp;
    Jix_ResetResult(interp);
    Jix_DString ds;
    Jix_DStringInit(&ds);
    char number[24];
    snprintf(number, sizeof(number), "%u", (unsigned)r->re.nsub);
    Jix_DStringAppendElement(&ds, number);
    // `only` ends up as the last name found, which is the single one when count is 1. No bits or
    // several bits produce a sublist, which is empty for none.
    int count = 0;
    const char *only = nullptr;
    for (int bit = 0; bit < (int)(sizeof(kInfoNames) / sizeof(kInfoNames[0])); bit++) {
        if (r->re.info & (1 << bit)) {
            count++;
            only = kInfoNames[bit];
        }
    }
    if (count == 1) {
        Jix_DStringAppendElement(&ds, only);
    } else {
        Jix_DStringStartSublist(&ds);
        for (int bit = 0; bit < (int)(sizeof(kInfoNames) / sizeof(kInfoNames[0])); bit++) {
            if (r->re.info & (1 << bit)) {
                Jix_DStringAppendElement(&ds, kInfoNames[bit]);
            }
        }
        Jix_DStringEndSublist(&ds);
    }
    Jix_DStringResult(interp, &ds);
    return JIX_OK;
}

void JixRegError(Jix_Interp *interp, const char *msg, int status) {
    char buf[100];
    char name[50];
    int needed = JixRegMessage(status, nullptr, buf, (int)sizeof(buf));
    // JixRegMessage reports the space the whole message needs, so a value above 100 means buf
    // holds a shortened text and dots are added to the result.
    const char *more = needed > (int)sizeof(buf) ? "..." : "";
    Jix_ResetResult(interp);
    Jix_AppendResult(interp, msg, buf, more, (char *)nullptr);
    // With REG_ITOA the engine gives the symbolic name of the status instead of its description;
    // it becomes the second word of the error code.
    JixRegMessage(REG_ITOA | status, nullptr, name, (int)sizeof(name));
    Jix_SetErrorCode(interp, "REGEXP", name, buf, (char *)nullptr);
}

} // extern "C"
