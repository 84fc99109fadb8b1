/*
 * jixExecCmd.cpp --
 *
 *	The exec and pid commands. exec runs a pipeline through a command
 *	channel: in the background it hands back the process ids at once;
 *	otherwise it reads the pipeline's output to the end and closes the
 *	channel, whose close waits for the children and reports their
 *	standard error and exit statuses.
 */

#include "io/jixPipeInt.h"
#include "interp/jixInterp.h"

#include <stdio.h>
#include <string.h>

namespace {

/* The words of objv as strings, for the pipeline code; freed with Jix_Free. */
const char **WordStrings(int objc, Jix_Obj *const objv[]) {
    const char **argv = reinterpret_cast<const char **>(
        Jix_Alloc(static_cast<unsigned>((objc + 1) * sizeof(char *))));
    for (int i = 0; i < objc; i++) {
        argv[i] = Jix_GetString(objv[i]);
    }
    argv[objc] = nullptr;
    return argv;
}

class WordsHolder {
  public:
    WordsHolder(int objc, Jix_Obj *const objv[]) : argv_(WordStrings(objc, objv)) {}
    ~WordsHolder() { Jix_Free(reinterpret_cast<char *>(argv_)); }
    WordsHolder(const WordsHolder &) = delete;
    WordsHolder &operator=(const WordsHolder &) = delete;
    const char **get() const { return argv_; }

  private:
    const char **argv_;
};

int RunInBackground(Jix_Interp *interp, int argc, const char **argv) {
    Jix_Channel chan = Jix_OpenCommandChannel(interp, argc, argv, 0);
    if (chan == nullptr) {
        return JIX_ERROR;
    }
    Jix_ResetResult(interp);
    JixGetAndDetachPids(interp, chan);
    Jix_Obj *pids = Jix_GetObjResult(interp);
    Jix_IncrRefCount(pids);
    Jix_Close(nullptr, chan);
    Jix_SetObjResult(interp, pids);
    Jix_DecrRefCount(pids);
    return JIX_OK;
}

int RunAndCollect(Jix_Interp *interp, int argc, const char **argv,
                  bool keepNewline) {
    Jix_Channel chan =
        Jix_OpenCommandChannel(interp, argc, argv, JIX_STDOUT | JIX_STDERR);
    if (chan == nullptr) {
        return JIX_ERROR;
    }
    Jix_Obj *output = Jix_NewObj();
    Jix_IncrRefCount(output);
    ClientData handle;
    if (Jix_GetChannelHandle(chan, JIX_READABLE, &handle) == JIX_OK &&
        Jix_ReadChars(chan, output, -1, 0) < 0) {
        Jix_ResetResult(interp);
        Jix_AppendResult(interp, "error reading output from command: ",
                         Jix_PosixError(interp), nullptr);
        Jix_Close(nullptr, chan);
        Jix_DecrRefCount(output);
        return JIX_ERROR;
    }
    Jix_ResetResult(interp);
    int code = Jix_Close(interp, chan);
    if (Jix_IsShared(output)) {
        Jix_DecrRefCount(output);
        output = Jix_DuplicateObj(output);
        Jix_IncrRefCount(output);
    }
    Jix_AppendObjToObj(output, Jix_GetObjResult(interp));
    int length;
    const char *text = Jix_GetStringFromObj(output, &length);
    if (!keepNewline && length > 0 && text[length - 1] == '\n') {
        Jix_SetObjLength(output, length - 1);
    }
    Jix_SetObjResult(interp, output);
    Jix_DecrRefCount(output);
    return code;
}

} // namespace

extern "C" {

int Jix_ExecObjCmd(ClientData, Jix_Interp *interp, int objc,
                   Jix_Obj *const objv[]) {
    static const char *const switches[] = {"-keepnewline", "--", nullptr};
    bool keepNewline = false;
    int first = 1;
    for (; first < objc; first++) {
        const char *word = Jix_GetString(objv[first]);
        if (word[0] != '-') {
            break;
        }
        int index;
        if (Jix_GetIndexFromObj(interp, objv[first], switches, "switch",
                                JIX_EXACT, &index) != JIX_OK) {
            return JIX_ERROR;
        }
        if (index == 1) {
            first++;
            break;
        }
        keepNewline = true;
    }
    if (first >= objc) {
        Jix_WrongNumArgs(interp, 1, objv, "?switches? arg ?arg ...?");
        return JIX_ERROR;
    }
    int argc = objc - first;
    bool background = strcmp(Jix_GetString(objv[objc - 1]), "&") == 0;
    if (background) {
        argc--;
        if (argc == 0) {
            Jix_WrongNumArgs(interp, 1, objv, "?switches? arg ?arg ...?");
            return JIX_ERROR;
        }
    }
    WordsHolder words(argc, objv + first);
    return background ? RunInBackground(interp, argc, words.get())
                      : RunAndCollect(interp, argc, words.get(), keepNewline);
}

int Jix_PidObjCmd(ClientData, Jix_Interp *interp, int objc,
                  Jix_Obj *const objv[]) {
    if (objc > 2) {
        Jix_WrongNumArgs(interp, 1, objv, "?channelId?");
        return JIX_ERROR;
    }
    if (objc == 1) {
        char buf[JIX_INTEGER_SPACE + 8];
        snprintf(buf, sizeof(buf), "%lu", JixpCurrentPid());
        Jix_SetObjResult(interp, Jix_NewStringObj(buf, -1));
        return JIX_OK;
    }
    Jix_Channel chan = Jix_GetChannel(interp, Jix_GetString(objv[1]), nullptr);
    if (chan == nullptr) {
        return JIX_ERROR;
    }
    Jix_ResetResult(interp);
    JixPipePids *pp = JixpPipeChannelPids(chan);
    for (int i = 0; pp != nullptr && i < pp->numPids; i++) {
        char buf[JIX_INTEGER_SPACE + 8];
        snprintf(buf, sizeof(buf), "%lu", JixpGetPid(pp->pidPtr[i]));
        Jix_AppendElement(interp, buf);
    }
    return JIX_OK;
}

} // extern "C"
