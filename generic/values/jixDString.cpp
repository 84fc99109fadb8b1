/*
 * jixDString.cpp --
 *
 *	Dynamic strings: the growable, always NUL-terminated byte buffer that
 *	the core uses as its scratch space. The first 199 bytes of text live in
 *	the record itself; beyond that the text moves to the heap and the room
 *	doubles as it grows. Also here: building lists in a dynamic string
 *	(elements and sublists, with the rule for when a separating space is
 *	needed) and moving text between a dynamic string and an interpreter's
 *	result without copying heap buffers.
 */

#include "jixInt.h"
#include "values/jixValues.h"
#include "values/jixValueSize.h"

#include <limits.h>
#include <stdlib.h>

namespace {

/* White space of list syntax: the C library's isspace set. */
constexpr bool IsListSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

/* Room wanted for `need` bytes of text plus a NUL. Text no int can count
 * stops the process, as a value that long would (nothing here can fail). */
int CheckedSpace(long long need) {
    if (need >= INT_MAX) {
        JixPanicValueTooLarge();
    }
    return (int)need;
}

int Doubled(int size) { return size > INT_MAX / 2 ? INT_MAX : size * 2; }

bool InStaticSpace(const Jix_DString *dsPtr) {
    return dsPtr->string == dsPtr->staticSpace;
}

/* Gives the text `space` bytes of room, moving it to the heap if needed.
 * The bytes up to `length` and the NUL are kept. */
void Grow(Jix_DString *dsPtr, int space) {
    if (InStaticSpace(dsPtr)) {
        char *newString = Jix_Alloc((unsigned)space);
        memcpy(newString, dsPtr->string, (size_t)dsPtr->length + 1);
        dsPtr->string = newString;
    } else {
        dsPtr->string = Jix_Realloc(dsPtr->string, (unsigned)space);
    }
    dsPtr->spaceAvl = space;
}

/* True when `p` points into the dynamic string's own buffer, which growth
 * may move. */
bool PointsInto(const Jix_DString *dsPtr, const char *p) {
    uintptr_t start = (uintptr_t)dsPtr->string;
    uintptr_t q = (uintptr_t)p;
    return q >= start && q < start + (uintptr_t)dsPtr->spaceAvl;
}

/* Takes the interpreter's string result, which is `length` bytes long,
 * into an empty dynamic string. JIX_VOLATILE is never stored as a result's
 * free procedure; should it be found, the text is copied like static text
 * rather than "called". */
void AdoptResult(Interp *iPtr, Jix_DString *dsPtr, int length) {
    Jix_FreeProc *freeProc = iPtr->freeProc;
    if (freeProc == JIX_DYNAMIC || freeProc == (Jix_FreeProc *)free) {
        dsPtr->string = iPtr->result;
        dsPtr->spaceAvl = length + 1;
    } else if (freeProc != JIX_STATIC && freeProc != JIX_VOLATILE) {
        dsPtr->string = Jix_Alloc((unsigned)length + 1);
        memcpy(dsPtr->string, iPtr->result, (size_t)length + 1);
        dsPtr->spaceAvl = length + 1;
        freeProc(iPtr->result);
    } else if (length < JIX_DSTRING_STATIC_SIZE) {
        memcpy(dsPtr->staticSpace, iPtr->result, (size_t)length + 1);
        dsPtr->string = dsPtr->staticSpace;
        dsPtr->spaceAvl = JIX_DSTRING_STATIC_SIZE;
    } else {
        dsPtr->string = Jix_Alloc((unsigned)length + 1);
        memcpy(dsPtr->string, iPtr->result, (size_t)length + 1);
        dsPtr->spaceAvl = length + 1;
    }
    dsPtr->length = length;
}

} // namespace

extern "C" {

void Jix_DStringInit(Jix_DString *dsPtr) {
    dsPtr->string = dsPtr->staticSpace;
    dsPtr->length = 0;
    dsPtr->spaceAvl = JIX_DSTRING_STATIC_SIZE;
    dsPtr->staticSpace[0] = '\0';
}

/*
 * The bytes may come from the dynamic string itself (a part of its own
 * text appended again): they are found again after the buffer moves.
 */
char *Jix_DStringAppend(Jix_DString *dsPtr, const char *string, int length) {
    if (length < 0) {
        length = (int)strlen(string);
    }
    int newSize = CheckedSpace((long long)dsPtr->length + length);
    if (newSize >= dsPtr->spaceAvl) {
        bool own = PointsInto(dsPtr, string);
        ptrdiff_t offset = own ? string - dsPtr->string : 0;
        Grow(dsPtr, Doubled(newSize));
        if (own) {
            string = dsPtr->string + offset;
        }
    }
    if (length > 0) {
        memcpy(dsPtr->string + dsPtr->length, string, (size_t)length);
    }
    dsPtr->length = newSize;
    dsPtr->string[newSize] = '\0';
    return dsPtr->string;
}

/*
 * An element taken from the dynamic string itself is copied first: writing
 * the separating space would otherwise overwrite the end of the element
 * while it is still being read.
 */
char *Jix_DStringAppendElement(Jix_DString *dsPtr, const char *element) {
    if (PointsInto(dsPtr, element)) {
        size_t size = strlen(element) + 1;
        char *copy = Jix_Alloc((unsigned)size);
        memcpy(copy, element, size);
        Jix_DStringAppendElement(dsPtr, copy);
        Jix_Free(copy);
        return dsPtr->string;
    }
    int flags;
    int newSize = CheckedSpace((long long)Jix_ScanElement(element, &flags) +
                               dsPtr->length + 1);
    if (newSize >= dsPtr->spaceAvl) {
        Grow(dsPtr, Doubled(newSize));
    }
    char *dst = dsPtr->string + dsPtr->length;
    if (JixNeedSpace(dsPtr->string, dst)) {
        *dst++ = ' ';
        dsPtr->length++;
    }
    dsPtr->length += Jix_ConvertElement(element, dst, flags);
    dsPtr->string[dsPtr->length] = '\0';
    return dsPtr->string;
}

void Jix_DStringSetLength(Jix_DString *dsPtr, int length) {
    if (length < 0) {
        length = 0;
    }
    if (length >= dsPtr->spaceAvl) {
        int space = Doubled(dsPtr->spaceAvl);
        if (length + 1 > space) {
            space = CheckedSpace((long long)length + 1);
        }
        Grow(dsPtr, space);
    }
    dsPtr->length = length;
    dsPtr->string[length] = '\0';
}

void Jix_DStringFree(Jix_DString *dsPtr) {
    if (!InStaticSpace(dsPtr)) {
        Jix_Free(dsPtr->string);
    }
    Jix_DStringInit(dsPtr);
}

void Jix_DStringResult(Jix_Interp *interp, Jix_DString *dsPtr) {
    Interp *iPtr = AsInterp(interp);
    Jix_ResetResult(interp);
    if (!InStaticSpace(dsPtr)) {
        iPtr->result = dsPtr->string;
        iPtr->freeProc = JIX_DYNAMIC;
    } else if (dsPtr->length < JIX_RESULT_SIZE) {
        memcpy(iPtr->resultSpace, dsPtr->string, (size_t)dsPtr->length + 1);
        iPtr->result = iPtr->resultSpace;
    } else {
        Jix_SetResult(interp, dsPtr->string, JIX_VOLATILE);
    }
    Jix_DStringInit(dsPtr);
}

void Jix_DStringGetResult(Jix_Interp *interp, Jix_DString *dsPtr) {
    Interp *iPtr = AsInterp(interp);
    if (!InStaticSpace(dsPtr)) {
        Jix_Free(dsPtr->string);
    }
    /* An empty string result takes the object result's text first. */
    Jix_GetStringResult(interp);
    AdoptResult(iPtr, dsPtr, (int)strlen(iPtr->result));
    iPtr->result = iPtr->resultSpace;
    iPtr->resultSpace[0] = '\0';
    iPtr->freeProc = JIX_STATIC;
}

void Jix_DStringStartSublist(Jix_DString *dsPtr) {
    if (JixNeedSpace(dsPtr->string, dsPtr->string + dsPtr->length)) {
        Jix_DStringAppend(dsPtr, " {", 2);
    } else {
        Jix_DStringAppend(dsPtr, "{", 1);
    }
}

void Jix_DStringEndSublist(Jix_DString *dsPtr) {
    Jix_DStringAppend(dsPtr, "}", 1);
}

/*
 * Whether another list element written after [start, end) needs a space
 * before it. None at the start or after unescaped white space; after open
 * braces, none when the braces begin the text or follow white space (a
 * sublist was just opened), so that "a {" continues as "a {b".
 */
int JixNeedSpace(const char *start, const char *end) {
    if (end == start) {
        return 0;
    }
    const char *p = end - 1;
    if (*p != '{') {
        if (IsListSpace(*p) && (p == start || p[-1] != '\\')) {
            return 0;
        }
        return 1;
    }
    while (p > start && p[-1] == '{') {
        p--;
    }
    if (p == start || IsListSpace(p[-1])) {
        return 0;
    }
    return 1;
}

} // extern "C"
