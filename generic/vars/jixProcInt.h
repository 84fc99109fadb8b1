/*
 * jixProcInt.h --
 *
 *	Private records of procedures and call frames.
 */

#ifndef JIX_PROC_INT_H
#define JIX_PROC_INT_H

#include "jixInt.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* JIX_PROC_INT_H */
