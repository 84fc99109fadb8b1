/*
 * jixInterpInt.h --
 *
 *	Private records of the interpreter core: commands, command traces, associated data, math functions, handles and evaluation helpers.
 */

#ifndef JIX_INTERP_INT_H
#define JIX_INTERP_INT_H

#include "jixInt.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* JIX_INTERP_INT_H */
