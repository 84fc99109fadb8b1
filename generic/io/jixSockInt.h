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

/* A port text: a number below 65536 or a service name of the protocol. */
JIX_INTERNAL int JixSockGetPort(Jix_Interp *interp, const char *text,
                                const char *protocol, int *portPtr);

#ifdef __cplusplus
}
#endif

#endif /* JIX_SOCK_INT_H */
