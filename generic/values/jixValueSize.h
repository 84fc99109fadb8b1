/*
 * jixValueSize.h --
 *
 *	The largest value the core builds, and the checks that keep results
 *	within it. A value's length is a signed 32-bit count and its buffer
 *	needs one byte more for the NUL, so a value holds at most
 *	JIX_MAX_VALUE_LENGTH bytes. Sizes that can pass that are computed in
 *	64 bits, never in a wrapping int.
 *
 *	Two kinds of callers meet the limit:
 *	- a command that would build a larger result fails with
 *	  "max size for a Jix value (N bytes) exceeded" (JixValueTooLargeError),
 *	  measuring against JixMaxValueLength();
 *	- an operation of the C interface that cannot report a failure (an
 *	  append, the text form of a list) stops the process with the same
 *	  text through JixPanicValueTooLarge, at JIX_MAX_VALUE_LENGTH itself.
 *	Tests lower the first limit with JixSetMaxValueLengthForTests, so that
 *	the commands' errors can be met with small data; the second stays, so
 *	that nothing else a test runs trips over the lowered figure.
 */

#ifndef JIX_VALUE_SIZE_H
#define JIX_VALUE_SIZE_H

#include "jixInt.h"

#ifdef __cplusplus
extern "C" {
#endif

#define JIX_MAX_VALUE_LENGTH (INT_MAX - 1)

/* The limit the commands check results against (see above). */
extern int jixMaxValueLength;

static inline int JixMaxValueLength(void) { return jixMaxValueLength; }

/*
 * For tests only: makes the commands treat `length` bytes as the largest
 * value (clamped to 1..JIX_MAX_VALUE_LENGTH); 0 or less restores
 * JIX_MAX_VALUE_LENGTH.
 */
JIX_INTERNAL void JixSetMaxValueLengthForTests(int length);

/* Leaves "max size for a Jix value (N bytes) exceeded" as the result
 * (N the current limit); returns JIX_ERROR. */
int JixValueTooLargeError(Jix_Interp *interp);

/*
 * Stops the process when a value would grow past JIX_MAX_VALUE_LENGTH: the
 * panic routine reports it, and the process aborts even if a panic
 * procedure returns, since no caller can go on without the room.
 */
#ifdef __cplusplus
[[noreturn]]
#endif
void JixPanicValueTooLarge(void);

/*
 * Whether the text form of the list value fits in a value: JIX_OK, or
 * JIX_ERROR with the message above. Commands that build or grow lists ask
 * before they let one out, since its text is only made later, where
 * nothing can fail.
 */
int JixCheckListText(Jix_Interp *interp, Jix_Obj *listPtr);

/*
 * Appends objv[0 .. objc) to an unshared list value, as
 * Jix_ListObjReplace does, unless the longer list's text would not fit
 * in a value: then the list is left with its old elements and JIX_ERROR
 * returned with the message above.
 */
int JixListAppendChecked(Jix_Interp *interp, Jix_Obj *listPtr, int objc,
                         Jix_Obj *const objv[]);

/*
 * Whether the text of `targetPtr` (NULL for none) with the texts of
 * objv[0 .. objc) appended fits in a value: JIX_OK, or JIX_ERROR with the
 * message above. Asked before an append, which cannot fail; the common
 * case, values that have their bytes, is answered here.
 */
int JixCheckAppendTextSlowly(Jix_Interp *interp, Jix_Obj *targetPtr, int objc,
                             Jix_Obj *const objv[]);

static inline int JixCheckAppendText(Jix_Interp *interp, Jix_Obj *targetPtr,
                                     int objc, Jix_Obj *const objv[]) {
    int64_t total = 0;
    int i;
    if (targetPtr != NULL) {
        if (targetPtr->bytes == NULL) {
            return JixCheckAppendTextSlowly(interp, targetPtr, objc, objv);
        }
        total = targetPtr->length;
    }
    for (i = 0; i < objc; i++) {
        if (objv[i]->bytes == NULL) {
            return JixCheckAppendTextSlowly(interp, targetPtr, objc, objv);
        }
        total += objv[i]->length;
    }
    return total <= jixMaxValueLength
               ? JIX_OK
               : JixCheckAppendTextSlowly(interp, targetPtr, objc, objv);
}

/*
 * Jix_ConcatObj for commands: NULL, with the message above, when the
 * concatenation would not fit in a value.
 */
Jix_Obj *JixConcatObjChecked(Jix_Interp *interp, int objc,
                             Jix_Obj *const objv[]);

#ifdef __cplusplus
}
#endif

#endif /* JIX_VALUE_SIZE_H */
