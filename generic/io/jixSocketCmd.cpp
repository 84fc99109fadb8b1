/*
 * jixSocketCmd.cpp --
 *
 *	The `socket` command: argument parsing, port texts, and the accept
 *	callbacks of servers made by scripts. Each such server has a record
 *	with its script and interpreter; the interpreter keeps its records in
 *	a table (association "jixTCPAcceptCallbacks") so that deleting it can
 *	cut them loose, and each record goes away when its server closes. The
 *	platform drivers do the socket work behind Jix_OpenTcpClient and
 *	Jix_OpenTcpServer.
 */

#include "io/jixSockInt.h"
#include "interp/jixInterp.h"

#include <stdio.h>
#include <string.h>

namespace {

constexpr const char *kAcceptTableKey = "jixTCPAcceptCallbacks";

struct AcceptCallback {
    char *script;       /* owned, freed through Jix_EventuallyFree */
    Jix_Interp *interp; /* null once the interpreter is deleted */
};

/* The interpreter goes: its servers keep running but call nobody. */
void DeleteAcceptTable(ClientData clientData, Jix_Interp *) {
    Jix_HashTable *tablePtr = static_cast<Jix_HashTable *>(clientData);
    Jix_HashSearch search;
    for (Jix_HashEntry *hPtr = Jix_FirstHashEntry(tablePtr, &search);
         hPtr != nullptr; hPtr = Jix_NextHashEntry(&search)) {
        static_cast<AcceptCallback *>(Jix_GetHashValue(hPtr))->interp = nullptr;
    }
    Jix_DeleteHashTable(tablePtr);
    Jix_Free(reinterpret_cast<char *>(tablePtr));
}

Jix_HashTable *AcceptTable(Jix_Interp *interp, bool create) {
    Jix_HashTable *tablePtr = static_cast<Jix_HashTable *>(
        Jix_GetAssocData(interp, kAcceptTableKey, nullptr));
    if (tablePtr == nullptr && create) {
        tablePtr = reinterpret_cast<Jix_HashTable *>(Jix_Alloc(sizeof(Jix_HashTable)));
        Jix_InitHashTable(tablePtr, JIX_ONE_WORD_KEYS);
        Jix_SetAssocData(interp, kAcceptTableKey, DeleteAcceptTable, tablePtr);
    }
    return tablePtr;
}

/* The server channel closed: forget its record. */
void UnregisterTcpServer(ClientData clientData) {
    AcceptCallback *acceptPtr = static_cast<AcceptCallback *>(clientData);
    if (acceptPtr->interp != nullptr) {
        Jix_HashTable *tablePtr = AcceptTable(acceptPtr->interp, false);
        Jix_HashEntry *hPtr = tablePtr == nullptr
                                  ? nullptr
                                  : Jix_FindHashEntry(tablePtr, acceptPtr);
        if (hPtr != nullptr) {
            Jix_DeleteHashEntry(hPtr);
        }
    }
    Jix_EventuallyFree(acceptPtr->script, JIX_DYNAMIC);
    Jix_Free(reinterpret_cast<char *>(acceptPtr));
}

void RegisterTcpServerCleanup(Jix_Interp *interp, AcceptCallback *acceptPtr) {
    int isNew;
    Jix_HashEntry *hPtr =
        Jix_CreateHashEntry(AcceptTable(interp, true), acceptPtr, &isNew);
    if (!isNew) {
        Jix_Panic("RegisterTcpServerCleanup: damaged accept record table");
    }
    Jix_SetHashValue(hPtr, acceptPtr);
}

/*
 * A connection came in: the script runs with the channel, the peer's
 * address and port appended. The extra registration keeps the channel
 * open while the script runs, whatever the script does with it.
 */
void AcceptCallbackProc(ClientData callbackData, Jix_Channel chan,
                        char *address, int port) {
    AcceptCallback *acceptPtr = static_cast<AcceptCallback *>(callbackData);
    Jix_Interp *interp = acceptPtr->interp;
    if (interp == nullptr) {
        Jix_Close(nullptr, chan);
        return;
    }
    char *script = acceptPtr->script;
    Jix_Preserve(script);
    Jix_Preserve(interp);
    Jix_RegisterChannel(interp, chan);
    Jix_RegisterChannel(nullptr, chan);
    char portText[24];
    snprintf(portText, sizeof(portText), "%d", port);
    int code = Jix_VarEval(interp, script, " ", Jix_GetChannelName(chan), " ",
                           address, " ", portText, nullptr);
    if (code != JIX_OK) {
        Jix_BackgroundError(interp);
        Jix_UnregisterChannel(interp, chan);
    }
    Jix_UnregisterChannel(nullptr, chan);
    Jix_Release(interp);
    Jix_Release(script);
}

struct SocketArgs {
    const char *myaddr = nullptr;
    int myport = 0;
    bool myportGiven = false;
    bool async = false;
    const char *script = nullptr; /* non-null: a server */
};

enum SocketOption { kAsync, kMyaddr, kMyport, kServer };
constexpr const char *kSocketOptions[] = {"-async", "-myaddr", "-myport",
                                          "-server", nullptr};

constexpr const char *kNoArgument[] = {
    nullptr, "no argument given for -myaddr option",
    "no argument given for -myport option",
    "no argument given for -server option"};

void WrongArgs(Jix_Interp *interp, Jix_Obj *cmdObj) {
    const char *cmd = Jix_GetString(cmdObj);
    Jix_ResetResult(interp);
    Jix_AppendResult(interp, "wrong # args: should be either:\n", cmd,
                     " ?-myaddr addr? ?-myport myport? ?-async? host port\n",
                     cmd, " -server command ?-myaddr addr? port", nullptr);
}

/* The options; *nextPtr is the first word after them. */
int ParseOptions(Jix_Interp *interp, int objc, Jix_Obj *const objv[],
                 SocketArgs *argsPtr, int *nextPtr) {
    int a = 1;
    for (; a < objc && Jix_GetString(objv[a])[0] == '-'; a++) {
        int option;
        if (Jix_GetIndexFromObj(interp, objv[a], kSocketOptions, "option",
                                JIX_EXACT, &option) != JIX_OK) {
            return JIX_ERROR;
        }
        if (option == kAsync || option == kServer) {
            bool other = option == kAsync ? argsPtr->script != nullptr
                                          : argsPtr->async;
            if (other) {
                Jix_AppendResult(interp,
                                 "cannot set -async option for server sockets",
                                 nullptr);
                return JIX_ERROR;
            }
        }
        if (option == kAsync) {
            argsPtr->async = true;
            continue;
        }
        if (++a >= objc) {
            Jix_AppendResult(interp, kNoArgument[option], nullptr);
            return JIX_ERROR;
        }
        const char *value = Jix_GetString(objv[a]);
        if (option == kMyaddr) {
            argsPtr->myaddr = value;
        } else if (option == kServer) {
            argsPtr->script = value;
        } else if (JixSockGetPort(interp, value, "tcp", &argsPtr->myport) !=
                   JIX_OK) {
            return JIX_ERROR;
        } else {
            argsPtr->myportGiven = true;
        }
    }
    *nextPtr = a;
    return JIX_OK;
}

Jix_Channel OpenServer(Jix_Interp *interp, const SocketArgs &args, int port) {
    AcceptCallback *acceptPtr =
        reinterpret_cast<AcceptCallback *>(Jix_Alloc(sizeof(AcceptCallback)));
    size_t len = strlen(args.script);
    acceptPtr->script = Jix_Alloc(static_cast<unsigned int>(len + 1));
    memcpy(acceptPtr->script, args.script, len + 1);
    acceptPtr->interp = interp;
    Jix_Channel chan = Jix_OpenTcpServer(interp, port, args.myaddr,
                                         AcceptCallbackProc, acceptPtr);
    if (chan == nullptr) {
        Jix_Free(acceptPtr->script);
        Jix_Free(reinterpret_cast<char *>(acceptPtr));
        return nullptr;
    }
    RegisterTcpServerCleanup(interp, acceptPtr);
    Jix_CreateCloseHandler(chan, UnregisterTcpServer, acceptPtr);
    return chan;
}

/* An option name given from two characters on, as a prefix of full. */
bool OptionIs(const char *name, size_t len, const char *full) {
    return len >= 2 && len <= strlen(full) && strncmp(name, full, len) == 0;
}

/* One end's address, name and port as list elements. */
int AppendName(ClientData instanceData, Jix_Interp *interp, Jix_DString *dsPtr,
               JixSockNameProc *nameProc, int peer, bool all) {
    char address[64];
    char hostName[JIX_SOCK_HOST_MAX];
    int port;
    int err = nameProc(instanceData, peer, address, hostName, &port);
    if (err != 0) {
        if (all && peer) {
            return JIX_OK;
        }
        if (interp != nullptr) {
            Jix_SetErrno(err);
            Jix_AppendResult(interp, peer ? "can't get peername: "
                                          : "can't get sockname: ",
                             Jix_PosixError(interp), nullptr);
        }
        return JIX_ERROR;
    }
    char portText[24];
    snprintf(portText, sizeof(portText), "%d", port);
    if (all) {
        Jix_DStringAppendElement(dsPtr, peer ? "-peername" : "-sockname");
        Jix_DStringStartSublist(dsPtr);
    }
    Jix_DStringAppendElement(dsPtr, address);
    Jix_DStringAppendElement(dsPtr, hostName);
    Jix_DStringAppendElement(dsPtr, portText);
    if (all) {
        Jix_DStringEndSublist(dsPtr);
    }
    return JIX_OK;
}

} // namespace

extern "C" {

Jix_Channel JixSockCreateChannel(const Jix_ChannelType *typePtr,
                                 const char *name, ClientData instanceData,
                                 int mode, Jix_Channel *slotPtr) {
    Jix_Channel chan = Jix_CreateChannel(const_cast<Jix_ChannelType *>(typePtr),
                                         name, instanceData, mode);
    *slotPtr = chan;
    if (Jix_SetChannelOption(nullptr, chan, "-translation", "auto crlf") !=
            JIX_OK ||
        Jix_SetChannelOption(nullptr, chan, "-eofchar", "") != JIX_OK) {
        Jix_Close(nullptr, chan);
        return nullptr;
    }
    return chan;
}

int JixSockGetOption(ClientData instanceData, Jix_Interp *interp,
                     const char *optionName, Jix_DString *dsPtr,
                     JixSockNameProc *nameProc, JixSockErrorProc *errorProc) {
    size_t len = optionName == nullptr ? 0 : strlen(optionName);
    bool all = len == 0;
    if (OptionIs(optionName, len, "-error")) {
        int err = errorProc(instanceData);
        if (err != 0) {
            Jix_DStringAppend(dsPtr, Jix_ErrnoMsg(err), -1);
        }
        return JIX_OK;
    }
    bool peer = OptionIs(optionName, len, "-peername");
    if (!all && !peer && !OptionIs(optionName, len, "-sockname")) {
        return Jix_BadChannelOption(interp, optionName, "peername sockname");
    }
    if ((all || peer) &&
        AppendName(instanceData, interp, dsPtr, nameProc, 1, all) != JIX_OK) {
        return JIX_ERROR;
    }
    if ((all || !peer) &&
        AppendName(instanceData, interp, dsPtr, nameProc, 0, all) != JIX_OK) {
        return JIX_ERROR;
    }
    return JIX_OK;
}

/*
 * A port text: an integer from 0 to 65535, or a service name for the
 * protocol. Integers wrap at 32 bits, so the sign of a value that is out
 * of range is read from the text: "-1" is too low, "4294967295" too high,
 * and neither may become a port by losing its upper bits.
 */
int JixSockGetPort(Jix_Interp *interp, const char *text, const char *protocol,
                   int *portPtr) {
    if (Jix_GetInt(nullptr, text, portPtr) != JIX_OK) {
        int servicePort = JixpGetServicePort(text, protocol);
        if (servicePort >= 0) {
            *portPtr = servicePort;
            return JIX_OK;
        }
        return Jix_GetInt(interp, text, portPtr); /* its message stands */
    }
    if (*portPtr >= 0 && *portPtr <= 0xFFFF) {
        return JIX_OK;
    }
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
        p++;
    }
    Jix_AppendResult(interp, "couldn't open socket: port number too ",
                     *p == '-' ? "low" : "high", nullptr);
    return JIX_ERROR;
}

int Jix_SocketObjCmd(ClientData, Jix_Interp *interp, int objc,
                     Jix_Obj *const objv[]) {
    if (JixpHasSockets(interp) != JIX_OK) {
        return JIX_ERROR;
    }
    SocketArgs args;
    int a;
    if (ParseOptions(interp, objc, objv, &args, &a) != JIX_OK) {
        return JIX_ERROR;
    }
    bool server = args.script != nullptr;
    if (server && args.myportGiven) {
        Jix_AppendResult(interp, "Option -myport is not valid for servers",
                         nullptr);
        return JIX_ERROR;
    }
    const char *host = nullptr;
    if (!server && a < objc) {
        host = Jix_GetString(objv[a++]);
    }
    if ((!server && host == nullptr) || a != objc - 1) {
        WrongArgs(interp, objv[0]);
        return JIX_ERROR;
    }
    int port;
    if (JixSockGetPort(interp, Jix_GetString(objv[a]), "tcp", &port) != JIX_OK) {
        return JIX_ERROR;
    }
    Jix_Channel chan =
        server ? OpenServer(interp, args, port)
               : Jix_OpenTcpClient(interp, port, host, args.myaddr, args.myport,
                                   args.async);
    if (chan == nullptr) {
        return JIX_ERROR;
    }
    Jix_RegisterChannel(interp, chan);
    Jix_AppendResult(interp, Jix_GetChannelName(chan), nullptr);
    return JIX_OK;
}

} // extern "C"
