/*
 * jixMain.cpp --
 *
 *	The main program of a command-line shell (Jix_Main), shared by every
 *	application shell: it publishes the command line to scripts, runs the
 *	application's initialisation, then either a script file or an
 *	interactive loop over standard input, and ends by evaluating `exit`
 *	so that a script that redefines it keeps control. It returns only
 *	then, and only when the script file did not fail.
 *
 *	A shell may hand the loop a line reader (Jix_SetMainLineProc), such
 *	as a line editor, that it uses for standard input on a terminal; the
 *	reader shows the prompt itself, so the prompt script's output is
 *	caught on a channel of its own and handed over as text.
 */

#include "interp/jixParse.h"
#include "platform/jixPlatform.h"
#include "values/jixValues.h"

#include <stdio.h>

/*
 * The shell's interpreter is never deleted: when a script's `exit`
 * returns, Jix_Main returns with it alive, so that its channels stay
 * open until the process ends and its finalisation flushes them. It is
 * kept here, where leak checkers can see it is still wanted.
 */
Jix_Interp *jixShellInterp = nullptr;

namespace {

/* The shell's line reader for a terminal, if it installed one. */
Jix_MainLineProc *mainLineProc = nullptr;
ClientData mainLineData = nullptr;

// The fields hold nothing usable until the first Refresh, and each may be null afterwards, so
// users test a channel before touching it.
struct StdChannels {
    Jix_Channel in, out, err;

    /* Scripts may replace the standard channels: fetched after each run. */
    void Refresh() {
        in = Jix_GetStdChannel(JIX_STDIN);
        out = Jix_GetStdChannel(JIX_STDOUT);
        err = Jix_GetStdChannel(JIX_STDERR);
    }
};

void WriteLine(Jix_Channel chan, Jix_Obj *objPtr) {
    if (chan != nullptr) {
        Jix_WriteObj(chan, objPtr);
        Jix_Write(chan, "\n", 1);
    }
}

void WriteText(Jix_Channel chan, const char *text) {
    if (chan != nullptr) {
        Jix_Write(chan, text, -1);
    }
}

/* Command-line text in the system encoding, as a new value in UTF-8. */
Jix_Obj *ExternalToObj(const char *text) {
    // argv0 arrives null when Jix_Main substitutes its empty argument vector; the variable is then
    // set to an empty value.
    if (text == nullptr) {
        return Jix_NewObj();
    }
    Jix_DString ds;
    Jix_ExternalToUtfDString(nullptr, text, -1, &ds);
    Jix_Obj *objPtr =
        Jix_NewStringObj(Jix_DStringValue(&ds), Jix_DStringLength(&ds));
    Jix_DStringFree(&ds);
    return objPtr;
}

void SetCommandLineVariables(Jix_Interp *interp, int argc, char **argv,
                             const char *argv0, bool interactive) {
    char *args = Jix_Merge(argc, argv);
    Jix_SetVar2Ex(interp, "argv", nullptr, ExternalToObj(args),
                  JIX_GLOBAL_ONLY);
    Jix_Free(args);
    char count[JIX_INTEGER_SPACE];
    JixFormatInt(count, argc);
    Jix_SetVar(interp, "argc", count, JIX_GLOBAL_ONLY);
    Jix_SetVar2Ex(interp, "argv0", nullptr, ExternalToObj(argv0),
                  JIX_GLOBAL_ONLY);
    Jix_SetVar(interp, "jix_interactive", interactive ? "1" : "0",
               JIX_GLOBAL_ONLY);
}

/* The prompt script for a new command or a continuation line, if any. */
Jix_Obj *PromptScript(Jix_Interp *interp, bool partial) {
    return Jix_GetVar2Ex(interp, partial ? "jix_prompt2" : "jix_prompt1",
                         nullptr, JIX_GLOBAL_ONLY);
}

/* False when the prompt script failed; the failure is reported. */
bool RunPromptScript(Jix_Interp *interp, Jix_Obj *promptCmd,
                     StdChannels *chans) {
    int code = Jix_EvalObjEx(interp, promptCmd, 0);
    chans->Refresh();
    if (code != JIX_OK) {
        WriteLine(chans->err, Jix_GetObjResult(interp));
        Jix_AddErrorInfo(interp, "\n    (script that generates prompt)");
        return false;
    }
    return true;
}

/* Continuation lines get no default prompt. */
const char *DefaultPrompt(bool partial) { return partial ? "" : "% "; }

void Prompt(Jix_Interp *interp, bool partial, StdChannels *chans) {
    Jix_Obj *promptCmd = PromptScript(interp, partial);
    if (promptCmd == nullptr || !RunPromptScript(interp, promptCmd, chans)) {
        WriteText(chans->out, DefaultPrompt(partial));
    }
    if (chans->out != nullptr) {
        Jix_Flush(chans->out);
    }
}

/*
 * Catching the prompt for a line reader: while the prompt script runs,
 * standard output is a channel that keeps what is written to it. The
 * script may close it, so the channel says when it is gone.
 */
struct PromptCapture {
    Jix_DString text;
    bool closed = false;
};

int CaptureClose(ClientData instanceData, Jix_Interp *interp) {
    static_cast<PromptCapture *>(instanceData)->closed = true;
    return 0;
}

int CaptureOutput(ClientData instanceData, const char *buf, int toWrite,
                  int *errorCodePtr) {
    Jix_DStringAppend(&static_cast<PromptCapture *>(instanceData)->text, buf,
                      toWrite);
    return toWrite;
}

Jix_ChannelType promptCaptureType = {
    "prompt",      nullptr, CaptureClose, nullptr, CaptureOutput, nullptr,
    nullptr,       nullptr, nullptr,      nullptr, nullptr};

/*
 * A channel created while a standard slot is empty would take that slot,
 * so the prompt is caught only while all three exist.
 */
bool StdChannelsPresent(const StdChannels &chans) {
    return chans.in != nullptr && chans.out != nullptr &&
           chans.err != nullptr;
}

/* The prompt text (UTF-8) in capture->text; the script's own channels
 * are back in place afterwards. */
void CapturePrompt(Jix_Interp *interp, bool partial, StdChannels *chans,
                   PromptCapture *capture) {
    Jix_Obj *promptCmd = PromptScript(interp, partial);
    if (promptCmd == nullptr) {
        Jix_DStringAppend(&capture->text, DefaultPrompt(partial), -1);
        return;
    }
    Jix_Channel realOut = chans->out;
    Jix_Channel chan = Jix_CreateChannel(&promptCaptureType, "jixprompt",
                                         capture, JIX_WRITABLE);
    Jix_SetChannelOption(nullptr, chan, "-translation", "lf");
    Jix_SetChannelOption(nullptr, chan, "-encoding", "utf-8");
    Jix_RegisterChannel(interp, chan);
    Jix_SetStdChannel(chan, JIX_STDOUT);
    bool ran = RunPromptScript(interp, promptCmd, chans);
    Jix_Channel nowOut = Jix_GetStdChannel(JIX_STDOUT);
    if (capture->closed || nowOut == chan || nowOut == nullptr) {
        Jix_SetStdChannel(realOut, JIX_STDOUT);
    }
    if (!capture->closed) {
        Jix_UnregisterChannel(interp, chan);
    }
    if (!ran) {
        Jix_DStringAppend(&capture->text, DefaultPrompt(partial), -1);
    }
    chans->Refresh();
}

/*
 * One line of input, appended to the command: through the shell's line
 * reader on a terminal, else prompted and read from the channel. -1 at
 * the end of the input or without a standard input channel.
 */
int ReadCommandLine(Jix_Interp *interp, bool tty, bool partial,
                    StdChannels *chans, Jix_Obj *commandPtr) {
    if (tty && mainLineProc != nullptr && StdChannelsPresent(*chans)) {
        PromptCapture capture;
        Jix_DStringInit(&capture.text);
        CapturePrompt(interp, partial, chans, &capture);
        int length = -1;
        if (chans->in != nullptr) {
            if (chans->out != nullptr) {
                Jix_Flush(chans->out);
            }
            length = mainLineProc(mainLineData, chans->in,
                                  Jix_DStringValue(&capture.text), partial,
                                  commandPtr);
        }
        Jix_DStringFree(&capture.text);
        return length;
    }
    if (tty) {
        Prompt(interp, partial, chans);
    }
    if (chans->in == nullptr) {
        return -1;
    }
    return Jix_GetsObj(chans->in, commandPtr);
}

void InteractiveLoop(Jix_Interp *interp, bool tty) {
    Jix_SourceRCFile(interp);
    Jix_Obj *commandPtr = Jix_NewObj();
    Jix_IncrRefCount(commandPtr);
    /* A long command is checked a line at a time, not from its start. */
    JixCommandScan scan;
    JixInitCommandScan(&scan);
    StdChannels chans;
    chans.Refresh();
    bool partial = false;
    for (;;) {
        int length = ReadCommandLine(interp, tty, partial, &chans, commandPtr);
        if (length < 0) {
            break;
        }
        if (length == 0 && Jix_Eof(chans.in) && !partial) {
            break;
        }
        Jix_AppendToObj(commandPtr, "\n", 1);
        int commandLength;
        const char *command = Jix_GetStringFromObj(commandPtr, &commandLength);
        if (!JixCommandScanComplete(&scan, command, commandLength)) {
            partial = true;
            continue;
        }
        partial = false;
        int code = Jix_RecordAndEvalObj(interp, commandPtr, 0);
        chans.Refresh();
        Jix_SetObjLength(commandPtr, 0);
        JixResetCommandScan(&scan);
        Jix_Obj *resultPtr = Jix_GetObjResult(interp);
        if (code != JIX_OK) {
            WriteLine(chans.err, resultPtr);
        } else if (tty) {
            int resultLength;
            Jix_GetStringFromObj(resultPtr, &resultLength);
            if (resultLength > 0) {
                WriteLine(chans.out, resultPtr);
            }
        }
    }
    JixFreeCommandScan(&scan);
    Jix_DecrRefCount(commandPtr);
}

} // namespace

extern "C" {

void Jix_SetMainLineProc(Jix_MainLineProc *proc, ClientData clientData) {
    mainLineProc = proc;
    mainLineData = clientData;
}

void Jix_Main(int argc, char **argv, Jix_AppInitProc *appInitProc) {
    if (argc < 1) {
        /* A host without even a program name: no arguments at all. */
        static char *noArgs[] = {nullptr, nullptr};
        argc = 1;
        argv = noArgs;
    }
    Jix_FindExecutable(argv[0]);
    Jix_Interp *interp = Jix_CreateInterp();
    jixShellInterp = interp;

    const char *fileName = nullptr;
    int argCount = argc - 1;
    char **args = argv + 1;
    if (argCount > 0 && args[0][0] != '-') {
        fileName = args[0];
        argCount--;
        args++;
    }
    bool tty = JixpIsTerminal(0) != 0;
    SetCommandLineVariables(interp, argCount, args,
                            fileName != nullptr ? fileName : argv[0],
                            fileName == nullptr && tty);

    if (appInitProc(interp) != JIX_OK) {
        Jix_Channel errChannel = Jix_GetStdChannel(JIX_STDERR);
        if (errChannel != nullptr) {
            WriteText(errChannel, "application-specific initialization "
                                  "failed: ");
            WriteLine(errChannel, Jix_GetObjResult(interp));
        }
    }

    int exitCode = 0;
    if (fileName != nullptr) {
        Jix_DString utfName;
        Jix_ExternalToUtfDString(nullptr, fileName, -1, &utfName);
        if (Jix_EvalFile(interp, Jix_DStringValue(&utfName)) != JIX_OK) {
            Jix_Channel errChannel = Jix_GetStdChannel(JIX_STDERR);
            if (errChannel != nullptr) {
                Jix_AddErrorInfo(interp, "");
                Jix_Obj *infoPtr = Jix_GetVar2Ex(interp, "errorInfo", nullptr,
                                                 JIX_GLOBAL_ONLY);
                WriteLine(errChannel,
                          infoPtr != nullptr ? infoPtr : Jix_GetObjResult(interp));
            }
            exitCode = 1;
        }
        Jix_DStringFree(&utfName);
    } else {
        InteractiveLoop(interp, tty);
    }

    char exitCommand[32 + JIX_INTEGER_SPACE];
    snprintf(exitCommand, sizeof(exitCommand), "exit %d", exitCode);
    Jix_Eval(interp, exitCommand);
    /*
     * Back here only if a script redefined or removed `exit`. Returning
     * would let the caller report success, as it cannot learn the status:
     * a failed script ends the process as a failure all the same.
     */
    if (exitCode != 0) {
        Jix_Exit(exitCode);
    }
}

} // extern "C"
