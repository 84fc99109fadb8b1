/*
 * jixVarInt.h --
 *
 *	Private declarations of the variable layer.
 */

#ifndef JIX_VAR_INT_H
#define JIX_VAR_INT_H

#include "jixInt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Set up and tear down the variable store of an interpreter. */
JIX_INTERNAL void JixInitInterpVars(Interp *iPtr);
JIX_INTERNAL void JixDeleteInterpVars(Interp *iPtr);

#ifdef __cplusplus
}
#endif

#endif /* JIX_VAR_INT_H */
