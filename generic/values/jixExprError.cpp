/*
 * jixExprError.cpp --
 *
 *	The report of a floating-point error in an expression or a number
 *	conversion: the message and the ARITH error code are chosen from the C
 *	library's error indicator and the offending value.
 */

#include "values/jixValues.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>

extern "C" {

void JixExprFloatError(Jix_Interp *interp, double value) {
    int error = errno; /* before anything here can change it */
    if (interp == nullptr) {
        return;
    }
    char unknown[64];
    const char *code;
    const char *message;
    if (error == EDOM) {
        code = "DOMAIN";
        message = "domain error: argument not in valid range";
    } else if (error == ERANGE || isinf(value)) {
        bool tooSmall = value == 0.0;
        code = tooSmall ? "UNDERFLOW" : "OVERFLOW";
        message = tooSmall ? "floating-point value too small to represent"
                           : "floating-point value too large to represent";
    } else {
        snprintf(unknown, sizeof(unknown),
                 "unknown floating-point error, errno = %d", error);
        code = "UNKNOWN";
        message = unknown;
    }
    Jix_ResetResult(interp);
    Jix_AppendToObj(Jix_GetObjResult(interp), message, -1);
    Jix_SetErrorCode(interp, "ARITH", code, message,
                     static_cast<char *>(nullptr));
}

} // extern "C"
