/*
 * jixNamespaceInt.h --
 *
 *	Private records of namespaces and name resolution.
 */

#ifndef JIX_NAMESPACE_INT_H
#define JIX_NAMESPACE_INT_H

#include "jixInt.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif /* JIX_NAMESPACE_INT_H */
