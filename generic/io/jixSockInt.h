/*
 * jixSockInt.h --
 *
 *	TCP sockets inside the channel layer: port texts of the `socket`
 *	command (jixSocketCmd.cpp). The drivers' part is declared in
 *	platform/jixPlatform.h, what they share with the command in io/jixIO.h.
 */

#ifndef JIX_SOCK_INT_H
#define JIX_SOCK_INT_H

#include "io/jixIOInt.h"
#include "io/jixIO.h"
#include "platform/jixPlatform.h"

#ifdef __cplusplus
extern "C" {
#endif

/* JixSockGetPort is in io/jixIO.h, where the stub tables reach it. */

#ifdef __cplusplus
}
#endif

#endif /* JIX_SOCK_INT_H */
