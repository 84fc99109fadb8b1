/*
 * jixPanic.cpp --
 *
 *	The panic routine: the one way the core stops on an internal
 *	inconsistency. An application may install a callback that receives the
 *	message instead (and then the panic returns to its caller); without one
 *	the message goes to standard error and the process aborts. Failed
 *	invariant checks (JIX_ASSERT) report through it too.
 */

#include "jixInt.h"

#include <stdio.h>
#include <stdlib.h>

namespace {
Jix_PanicProc *panicProc = nullptr;
}

extern "C" {

void Jix_SetPanicProc(Jix_PanicProc *proc) { panicProc = proc; }

/*
 * The message is formatted here, once, and a callback receives it as the
 * single argument of a "%s" format: reading argument words that the caller
 * never passed would be undefined.
 */
void Jix_PanicVA(const char *format, va_list argList) {
    char message[1024];
    vsnprintf(message, sizeof(message), format, argList);
    if (panicProc != nullptr) {
        panicProc("%s", message);
        return;
    }
    fprintf(stderr, "%s\n", message);
    fflush(stderr);
    abort();
}

void Jix_Panic(const char *format, ...) {
    va_list argList;
    va_start(argList, format);
    Jix_PanicVA(format, argList);
    va_end(argList);
}

/* An invariant does not hold: nothing after it can be trusted, so the
 * process ends even when a panic procedure returns. */
void JixAssertFailed(const char *condition, const char *file, int line) {
    Jix_Panic("assertion failed: %s (%s line %d)", condition, file, line);
    abort();
}

} // extern "C"
