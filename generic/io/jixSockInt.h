/*
 * jixSockInt.h --
 *
 *	TCP sockets: what the `socket` command (io/jixSocketCmd.cpp) needs
 *	from the platform drivers (unix/jixUnixSock.cpp, win/jixWinSock.cpp)
 *	and what it gives them. The drivers own the OS sockets, name
 *	resolution and the "tcp" channel type; the command owns argument
 *	parsing, port texts and the accept callbacks of script servers.
 */

#ifndef JIX_SOCK_INT_H
#define JIX_SOCK_INT_H

#include "io/jixIOInt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Buffers of every new socket hold at least this many bytes each way. */
#define JIX_SOCK_MIN_BUFFER 4096

/* JIX_OK, or JIX_ERROR with the message when the system has no sockets. */
JIX_INTERNAL int JixpHasSockets(Jix_Interp *interp);

/* The port of a named service for a protocol, or -1 if there is none. */
JIX_INTERNAL int JixpGetServicePort(const char *name, const char *protocol);

/* A port text: a number below 65536 or a service name of the protocol. */
JIX_INTERNAL int JixSockGetPort(Jix_Interp *interp, const char *text,
                                const char *protocol, int *portPtr);

/* Raises the send and receive buffers of an OS socket to at least size. */
JIX_INTERNAL void JixSockMinimumBuffers(ClientData sock, int size);

/*
 * The driver options "-error", "-peername" and "-sockname", shared by the
 * drivers. nameProc fills the dotted address (64 bytes), the host name
 * (JIX_SOCK_HOST_MAX bytes; the address when no name is found) and the
 * port of the local (peer 0) or remote end, and returns 0 or a POSIX
 * code; errorProc returns the socket's pending POSIX error or 0.
 */
#define JIX_SOCK_HOST_MAX 1025
typedef int(JixSockNameProc)(ClientData instanceData, int peer, char *address,
                             char *hostName, int *portPtr);
typedef int(JixSockErrorProc)(ClientData instanceData);
JIX_INTERNAL int JixSockGetOption(ClientData instanceData, Jix_Interp *interp,
                                  const char *optionName, Jix_DString *dsPtr,
                                  JixSockNameProc *nameProc,
                                  JixSockErrorProc *errorProc);

/* The socket command (not in safe interpreters). */
JIX_INTERNAL int Jix_SocketObjCmd(ClientData clientData, Jix_Interp *interp,
                                  int objc, Jix_Obj *const objv[]);

#ifdef __cplusplus
}
#endif

#endif /* JIX_SOCK_INT_H */
