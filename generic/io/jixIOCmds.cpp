/*
 * jixIOCmds.cpp --
 *
 *	The channel commands of the script language (open, close, puts, gets,
 *	read, flush, seek, tell, eof, fblocked, fconfigure, source), parsing
 *	of open access modes, and evaluating a script file. Channel-level
 *	failures are reported with the POSIX message of the error number,
 *	and errorCode is set to "POSIX name message".
 */

#include "jixInt.h"
#include "interp/jixInterp.h"
#include "io/jixIO.h"
#include "io/jixIOInt.h"
#include "values/jixValues.h"
#include "vars/jixProc.h"

#include <stdio.h>
#include <string.h>

namespace {

/* Looks a channel up by the command's word; the lookup's error stands. */
Jix_Channel ChannelArg(Jix_Interp *interp, Jix_Obj *nameObj, int *modePtr) {
    return JixGetChannelFromObj(interp, nameObj, modePtr);
}

// Returns JIX_ERROR so that a command can report the wrong direction and leave in one statement.
int DirectionError(Jix_Interp *interp, Jix_Obj *nameObj, int direction) {
    Jix_AppendResult(interp, "channel \"", Jix_GetString(nameObj),
                     direction == JIX_READABLE ? "\" wasn't opened for reading"
                                               : "\" wasn't opened for writing",
                     nullptr);
    return JIX_ERROR;
}

/* "<what> \"<channel>\": <POSIX message>", with errorCode set. */
int PosixFailure(Jix_Interp *interp, const char *what, Jix_Obj *nameObj) {
    // Text left by the failed call would otherwise run together with this message. Jix_PosixError
    // works from the pending error number, so nothing that could change that number belongs before
    // it.
    Jix_ResetResult(interp);
    Jix_AppendResult(interp, what, " \"", Jix_GetString(nameObj), "\": ",
                     Jix_PosixError(interp), nullptr);
    return JIX_ERROR;
}

/* Room for the value-limit text of a failed read. */
constexpr int kReadErrorSpace = 64 + JIX_INTEGER_SPACE;

/*
 * Why a read failed: the POSIX message of the error number (errorCode
 * set), or, for EFBIG, the limit of a value, which is what a read fails
 * with when its data would not fit in one.
 */
const char *ReadErrorText(Jix_Interp *interp, char *buf) {
    if (Jix_GetErrno() != JIX_EFBIG) {
        return Jix_PosixError(interp);
    }
    char limit[JIX_INTEGER_SPACE];
    JixFormatInt(limit, JixChannelValueLimit());
    snprintf(buf, kReadErrorSpace,
             "max size for a Jix value (%s bytes) exceeded", limit);
    return buf;
}

/* "error reading \"<channel>\": <why>" (see ReadErrorText). */
int ReadFailure(Jix_Interp *interp, Jix_Obj *nameObj) {
    char buf[kReadErrorSpace];
    Jix_ResetResult(interp); /* first: it also resets errorCode */
    const char *why = ReadErrorText(interp, buf);
    Jix_AppendResult(interp, "error reading \"", Jix_GetString(nameObj),
                     "\": ", why, nullptr);
    return JIX_ERROR;
}

/* The channel of a one-argument command ("channelId"). */
Jix_Channel SingleChannelArg(Jix_Interp *interp, int objc,
                             Jix_Obj *const objv[], int *modePtr) {
    // objc counts the command word too, so one argument makes 2. NULL stands for a wrong count as
    // well as a failed lookup; either way the message is in interp and the caller just returns
    // JIX_ERROR.
    if (objc != 2) {
        Jix_WrongNumArgs(interp, 1, objv, "channelId");
        return nullptr;
    }
    return ChannelArg(interp, objv[1], modePtr);
}

int BadNonewline(Jix_Interp *interp, Jix_Obj *argObj) {
    Jix_AppendResult(interp, "bad argument \"", Jix_GetString(argObj),
                     "\": should be \"nonewline\"", nullptr);
    return JIX_ERROR;
}

// One row of the table that FlagWordsOpenMode searches for each word of an access list.
struct AccessFlag {
    // Compared whole and with case, so "rdonly" or "RD" does not match.
    const char *word;
    int bits;     /* set in the mode */
    int access;   /* 1: one of the three access words */
    int seekFlag; /* 1: start at the end */
    // 0: the word is known but refused.
    int supported;
};

// NOCTTY and NONBLOCK have no bits and stay in the table so that they get the "not supported"
// message instead of being called invalid.
constexpr AccessFlag kAccessFlags[] = {
    {"RDONLY", JIX_O_RDONLY, 1, 0, 1}, {"WRONLY", JIX_O_WRONLY, 1, 0, 1},
    {"RDWR", JIX_O_RDWR, 1, 0, 1},     {"APPEND", JIX_O_APPEND, 0, 1, 1},
    {"CREAT", JIX_O_CREAT, 0, 0, 1},   {"EXCL", JIX_O_EXCL, 0, 0, 1},
    {"NOCTTY", 0, 0, 0, 0},            {"NONBLOCK", 0, 0, 0, 0},
    {"TRUNC", JIX_O_TRUNC, 0, 0, 1},
};

// Parses the short forms r, w and a, each with an optional "+". It is reached only from
// JixGetOpenMode with a lowercase first letter, so the string is not empty and string + 1 is still
// inside it. Returns -1 on failure.
int PosixOpenMode(Jix_Interp *interp, const char *string, int *seekFlagPtr) {
    int mode;
    switch (string[0]) {
    case 'r':
        mode = JIX_O_RDONLY;
        break;
    case 'w':
        mode = JIX_O_WRONLY | JIX_O_CREAT | JIX_O_TRUNC;
        break;
    case 'a':
        // The short form asks for a start at the end through the seek flag alone, while the APPEND
        // word also sets JIX_O_APPEND.
        mode = JIX_O_WRONLY | JIX_O_CREAT;
        *seekFlagPtr = 1;
        break;
    default:
        mode = -1;
        break;
    }
    const char *rest = string + 1;
    if (mode != -1 && rest[0] == '+') {
        // Only the access part is replaced: "w+" turns write-only into read-write and keeps the
        // create and truncate bits.
        mode = (mode & ~JIX_O_ACCMODE) | JIX_O_RDWR;
        rest++;
    }
    // Whatever follows the letter and the optional "+" is an error, so "rb" and "r++" are both
    // refused.
    if (mode == -1 || rest[0] != '\0') {
        if (interp != nullptr) {
            Jix_AppendResult(interp, "illegal access mode \"", string, "\"",
                             nullptr);
        }
        return -1;
    }
    return mode;
}

int FlagWordsOpenMode(Jix_Interp *interp, const char *string,
                      int *seekFlagPtr) {
    int argc;
    char **argv;
    if (Jix_SplitList(interp, string, &argc, &argv) != JIX_OK) {
        if (interp != nullptr) {
            Jix_DString ds;
            Jix_DStringInit(&ds);
            Jix_DStringAppend(&ds, "\n    while processing open access modes \"",
                              -1);
            Jix_DStringAppend(&ds, string, -1);
            Jix_DStringAppend(&ds, "\"", 1);
            Jix_AddErrorInfo(interp, Jix_DStringValue(&ds));
            Jix_DStringFree(&ds);
        }
        return -1;
    }
    int mode = 0;
    bool gotAccess = false;
    for (int i = 0; i < argc; i++) {
        const AccessFlag *flagPtr = nullptr;
        for (const AccessFlag &f : kAccessFlags) {
            if (strcmp(argv[i], f.word) == 0) {
                flagPtr = &f;
                break;
            }
        }
        if (flagPtr == nullptr || !flagPtr->supported) {
            if (interp != nullptr) {
                if (flagPtr == nullptr) {
                    Jix_AppendResult(interp, "invalid access mode \"", argv[i],
                                     "\": must be RDONLY, WRONLY, RDWR, APPEND, "
                                     "CREAT EXCL, NOCTTY, NONBLOCK, or TRUNC",
                                     nullptr);
                } else {
                    Jix_AppendResult(interp, "access mode \"", argv[i],
                                     "\" not supported by this system", nullptr);
                }
            }
            Jix_Free(reinterpret_cast<char *>(argv));
            return -1;
        }
        if (flagPtr->access) {
            mode = (mode & ~JIX_O_ACCMODE) | flagPtr->bits;
            gotAccess = true;
        } else {
            mode |= flagPtr->bits;
        }
        if (flagPtr->seekFlag) {
            *seekFlagPtr = 1;
        }
    }
    Jix_Free(reinterpret_cast<char *>(argv));
    if (!gotAccess) {
        if (interp != nullptr) {
            Jix_AppendResult(interp, "access mode must include either RDONLY, "
                                     "WRONLY, or RDWR",
                             nullptr);
        }
        return -1;
    }
    return mode;
}

/* `open |command ...`: a pipeline in the direction the mode gives. */
Jix_Channel OpenPipeline(Jix_Interp *interp, const char *what,
                         const char *modeString) {
    int cmdArgc;
    char **cmdArgv;
    if (Jix_SplitList(interp, what + 1, &cmdArgc, &cmdArgv) != JIX_OK) {
        return nullptr;
    }
    Jix_Channel chan = nullptr;
    int seekFlag;
    int mode = JixGetOpenMode(interp, modeString, &seekFlag);
    if (mode != -1) {
        int flags = JIX_STDERR | JIX_ENFORCE_MODE;
        switch (mode & JIX_O_ACCMODE) {
        case JIX_O_RDONLY:
            flags |= JIX_STDOUT;
            break;
        case JIX_O_WRONLY:
            flags |= JIX_STDIN;
            break;
        case JIX_O_RDWR:
            flags |= JIX_STDIN | JIX_STDOUT;
            break;
        default:
            Jix_Panic("Jix_OpenCmd: invalid mode value");
            break;
        }
        chan = Jix_OpenCommandChannel(
            interp, cmdArgc, const_cast<const char **>(cmdArgv), flags);
    }
    Jix_Free(reinterpret_cast<char *>(cmdArgv));
    return chan;
}

} // namespace

extern "C" {

// Clears the seek flag, then picks the syntax by the first character: "r+" goes to the short
// forms, "RDWR" to the flag words. Both return -1 for a bad mode, which callers must test before
// using the bits.
int JixGetOpenMode(Jix_Interp *interp, const char *string, int *seekFlagPtr) {
    *seekFlagPtr = 0;
    if (string[0] >= 'a' && string[0] <= 'z') {
        return PosixOpenMode(interp, string, seekFlagPtr);
    }
    return FlagWordsOpenMode(interp, string, seekFlagPtr);
}

int Jix_OpenObjCmd(ClientData, Jix_Interp *interp, int objc,
                   Jix_Obj *const objv[]) {
    if (objc < 2 || objc > 4) {
        Jix_WrongNumArgs(interp, 1, objv, "fileName ?access? ?permissions?");
        return JIX_ERROR;
    }
    int prot = 0666;
    // A missing access argument means reading.
    const char *modeString = (objc > 2) ? Jix_GetString(objv[2]) : "r";
    if (objc == 4 && Jix_GetIntFromObj(interp, objv[3], &prot) != JIX_OK) {
        return JIX_ERROR;
    }
    const char *what = Jix_GetString(objv[1]);
    // The permissions go to files only. They are still checked to be an integer when a pipeline is
    // opened.
    Jix_Channel chan = (what[0] == '|')
                           ? OpenPipeline(interp, what, modeString)
                           : Jix_OpenFileChannel(interp, what, modeString, prot);
    if (chan == nullptr) {
        return JIX_ERROR;
    }
    // Registering makes the channel known to this interpreter, so that the name returned as the
    // result can be looked up by later commands.
    Jix_RegisterChannel(interp, chan);
    Jix_SetObjResult(interp, Jix_NewStringObj(Jix_GetChannelName(chan), -1));
    return JIX_OK;
}

int Jix_CloseObjCmd(ClientData, Jix_Interp *interp, int objc,
                    Jix_Obj *const objv[]) {
    Jix_Channel chan = SingleChannelArg(interp, objc, objv, nullptr);
    if (chan == nullptr) {
        return JIX_ERROR;
    }
    if (Jix_UnregisterChannel(interp, chan) == JIX_OK) {
        return JIX_OK;
    }
    /* Error output gathered from a pipeline ends without its newline. */
    int length;
    const char *string = Jix_GetStringFromObj(Jix_GetObjResult(interp), &length);
    if (length > 0 && string[length - 1] == '\n') {
        // The shorter value is created before the old result is replaced, because string points
        // into the old one. A result of 13 bytes ending in a newline is cut to 12; just one
        // newline is removed.
        Jix_SetObjResult(interp, Jix_NewStringObj(string, length - 1));
    }
    return JIX_ERROR;
}

int Jix_PutsObjCmd(ClientData, Jix_Interp *interp, int objc,
                   Jix_Obj *const objv[]) {
    int i = 1;
    bool newline = true;
    if (objc >= 2 && strcmp(Jix_GetString(objv[1]), "-nonewline") == 0) {
        newline = false;
        i++;
    }
    // Words left after the option: 1 is the string alone, 2 is channel and string, and 3 adds a
    // trailing "nonewline".
    int remaining = objc - i;
    if (remaining < 1 || remaining > 3) {
        Jix_WrongNumArgs(interp, 1, objv, "?-nonewline? ?channelId? string");
        return JIX_ERROR;
    }
    if (remaining == 3) {
        int length;
        const char *arg = Jix_GetStringFromObj(objv[objc - 1], &length);
        // Compares only as many bytes as the word has, so a shortened form such as "nonew" is
        // accepted, while a word longer than the nine letters is refused.
        if (strncmp(arg, "nonewline", static_cast<size_t>(length)) != 0 ||
            length > 9) {
            return BadNonewline(interp, objv[objc - 1]);
        }
        newline = false;
    }
    Jix_Obj *stdoutName = nullptr;
    Jix_Obj *nameObj = objv[i];
    // With a channel given, the string is the word after it; with one word left, that word is the
    // string itself.
    Jix_Obj *stringObj = objv[i + 1 < objc ? i + 1 : i];
    if (remaining == 1) {
        // The name is made into an object so that the lookup and the error messages work the same
        // with or without a channel argument. It has to be released at the end, so the outcomes
        // below are stored in code instead of being returned at once.
        stdoutName = Jix_NewStringObj("stdout", -1);
        Jix_IncrRefCount(stdoutName);
        nameObj = stdoutName;
    }
    int mode;
    Jix_Channel chan = ChannelArg(interp, nameObj, &mode);
    int code = JIX_OK;
    if (chan == nullptr) {
        code = JIX_ERROR;
    } else if (!(mode & JIX_WRITABLE)) {
        code = DirectionError(interp, nameObj, JIX_WRITABLE);
    } else if (Jix_WriteObj(chan, stringObj) < 0 ||
               (newline && Jix_WriteChars(chan, "\n", 1) < 0)) {
        code = PosixFailure(interp, "error writing", nameObj);
    }
    if (stdoutName != nullptr) {
        Jix_DecrRefCount(stdoutName);
    }
    return code;
}

int Jix_GetsObjCmd(ClientData, Jix_Interp *interp, int objc,
                   Jix_Obj *const objv[]) {
    if (objc != 2 && objc != 3) {
        Jix_WrongNumArgs(interp, 1, objv, "channelId ?varName?");
        return JIX_ERROR;
    }
    int mode;
    Jix_Channel chan = ChannelArg(interp, objv[1], &mode);
    if (chan == nullptr) {
        return JIX_ERROR;
    }
    if (!(mode & JIX_READABLE)) {
        return DirectionError(interp, objv[1], JIX_READABLE);
    }
    Jix_Obj *linePtr = Jix_NewObj();
    Jix_IncrRefCount(linePtr);
    int lineLen = Jix_GetsObj(chan, linePtr);
    int code = JIX_OK;
    /* No line without a failure (error number 0) is the end of the data. */
    if (lineLen < 0 && Jix_GetErrno() != 0 && !Jix_Eof(chan) &&
        !Jix_InputBlocked(chan)) {
        code = ReadFailure(interp, objv[1]);
    } else if (objc == 3) {
        if (Jix_ObjSetVar2(interp, objv[2], nullptr, linePtr,
                           JIX_LEAVE_ERR_MSG) == nullptr) {
            code = JIX_ERROR;
        } else {
            /* The result value is usually fresh and unshared. */
            Jix_Obj *resultPtr = Jix_GetObjResult(interp);
            if (Jix_IsShared(resultPtr)) {
                Jix_SetObjResult(interp, Jix_NewIntObj(lineLen < 0 ? -1 : lineLen));
            } else {
                Jix_SetIntObj(resultPtr, lineLen < 0 ? -1 : lineLen);
            }
        }
    } else {
        Jix_SetObjResult(interp, linePtr);
    }
    Jix_DecrRefCount(linePtr);
    return code;
}

int Jix_ReadObjCmd(ClientData, Jix_Interp *interp, int objc,
                   Jix_Obj *const objv[]) {
    int i = 1;
    bool noNewline = false;
    if (objc >= 2 && strcmp(Jix_GetString(objv[1]), "-nonewline") == 0) {
        noNewline = true;
        i++;
    }
    if ((objc != 2 && objc != 3) || i == objc) {
        Jix_WrongNumArgs(interp, 1, objv, "channelId ?numChars?");
        Jix_AppendResult(interp, " or \"", Jix_GetString(objv[0]),
                         " ?-nonewline? channelId\"", nullptr);
        return JIX_ERROR;
    }
    int mode;
    Jix_Channel chan = ChannelArg(interp, objv[i], &mode);
    if (chan == nullptr) {
        return JIX_ERROR;
    }
    if (!(mode & JIX_READABLE)) {
        return DirectionError(interp, objv[i], JIX_READABLE);
    }
    Jix_Obj *nameObj = objv[i++];
    int toRead = -1;
    if (i < objc) {
        const char *arg = Jix_GetString(objv[i]);
        if (arg[0] >= '0' && arg[0] <= '9') {
            if (Jix_GetIntFromObj(interp, objv[i], &toRead) != JIX_OK) {
                return JIX_ERROR;
            }
        } else if (strcmp(arg, "nonewline") == 0) {
            noNewline = true;
        } else {
            return BadNonewline(interp, objv[i]);
        }
    }
    Jix_Obj *resultPtr = Jix_NewObj();
    Jix_IncrRefCount(resultPtr);
    int charactersRead = Jix_ReadChars(chan, resultPtr, toRead, 0);
    if (charactersRead < 0) {
        Jix_DecrRefCount(resultPtr);
        return ReadFailure(interp, nameObj);
    }
    if (noNewline && charactersRead > 0) {
        int length;
        if (resultPtr->typePtr == &jixByteArrayType) {
            unsigned char *bytes = Jix_GetByteArrayFromObj(resultPtr, &length);
            if (length > 0 && bytes[length - 1] == '\n') {
                Jix_SetByteArrayLength(resultPtr, length - 1);
            }
        } else {
            const char *text = Jix_GetStringFromObj(resultPtr, &length);
            if (length > 0 && text[length - 1] == '\n') {
                Jix_SetObjLength(resultPtr, length - 1);
            }
        }
    }
    Jix_SetObjResult(interp, resultPtr);
    Jix_DecrRefCount(resultPtr);
    return JIX_OK;
}

int Jix_FlushObjCmd(ClientData, Jix_Interp *interp, int objc,
                    Jix_Obj *const objv[]) {
    int mode;
    Jix_Channel chan = SingleChannelArg(interp, objc, objv, &mode);
    if (chan == nullptr) {
        return JIX_ERROR;
    }
    // Checked before flushing, so a channel open for reading only gets the direction message and
    // not a POSIX one.
    if (!(mode & JIX_WRITABLE)) {
        return DirectionError(interp, objv[1], JIX_WRITABLE);
    }
    if (Jix_Flush(chan) != JIX_OK) {
        return PosixFailure(interp, "error flushing", objv[1]);
    }
    return JIX_OK;
}

int Jix_SeekObjCmd(ClientData, Jix_Interp *interp, int objc,
                   Jix_Obj *const objv[]) {
    // The order matters: the index found here is passed to Jix_Seek as the mode, so "start" is 0,
    // "current" 1 and "end" 2. The NULL ends the list.
    static const char *const origins[] = {"start", "current", "end", nullptr};
    if (objc != 3 && objc != 4) {
        Jix_WrongNumArgs(interp, 1, objv, "channelId offset ?origin?");
        return JIX_ERROR;
    }
    Jix_Channel chan = ChannelArg(interp, objv[1], nullptr);
    if (chan == nullptr) {
        return JIX_ERROR;
    }
    // Mode 0 is "start", used when no origin is given.
    int offset, mode = 0;
    if (Jix_GetIntFromObj(interp, objv[2], &offset) != JIX_OK) {
        return JIX_ERROR;
    }
    if (objc == 4 && Jix_GetIndexFromObj(interp, objv[3], origins, "origin", 0,
                                         &mode) != JIX_OK) {
        return JIX_ERROR;
    }
    if (Jix_Seek(chan, offset, mode) == -1) {
        return PosixFailure(interp, "error during seek on", objv[1]);
    }
    return JIX_OK;
}

int Jix_TellObjCmd(ClientData, Jix_Interp *interp, int objc,
                   Jix_Obj *const objv[]) {
    Jix_Channel chan = SingleChannelArg(interp, objc, objv, nullptr);
    if (chan == nullptr) {
        return JIX_ERROR;
    }
    int position = Jix_Tell(chan);
    /* -1 means "no position"; one an integer cannot hold is an error. */
    if (position == -1 && Jix_GetErrno() == JIX_EFBIG) {
        return PosixFailure(interp, "error during tell on", objv[1]);
    }
    Jix_SetObjResult(interp, Jix_NewIntObj(position));
    return JIX_OK;
}

int Jix_EofObjCmd(ClientData, Jix_Interp *interp, int objc,
                  Jix_Obj *const objv[]) {
    Jix_Channel chan = SingleChannelArg(interp, objc, objv, nullptr);
    if (chan == nullptr) {
        return JIX_ERROR;
    }
    Jix_SetObjResult(interp, Jix_NewBooleanObj(Jix_Eof(chan)));
    return JIX_OK;
}

int Jix_FblockedObjCmd(ClientData, Jix_Interp *interp, int objc,
                       Jix_Obj *const objv[]) {
    int mode;
    Jix_Channel chan = SingleChannelArg(interp, objc, objv, &mode);
    if (chan == nullptr) {
        return JIX_ERROR;
    }
    // Being blocked is a matter of input here, so a channel that cannot be read is an error and
    // not simply "no".
    if (!(mode & JIX_READABLE)) {
        return DirectionError(interp, objv[1], JIX_READABLE);
    }
    Jix_SetObjResult(interp, Jix_NewBooleanObj(Jix_InputBlocked(chan)));
    return JIX_OK;
}

int Jix_FconfigureObjCmd(ClientData, Jix_Interp *interp, int objc,
                         Jix_Obj *const objv[]) {
    // Beyond the command and channel, options come in name and value pairs, which makes objc even.
    // The one odd count allowed is 3, a query for a single option.
    if (objc < 2 || (objc % 2 == 1 && objc != 3)) {
        Jix_WrongNumArgs(interp, 1, objv,
                         "channelId ?optionName? ?value? ?optionName value?...");
        return JIX_ERROR;
    }
    Jix_Channel chan = ChannelArg(interp, objv[1], nullptr);
    if (chan == nullptr) {
        return JIX_ERROR;
    }
    if (objc <= 3) {
        Jix_DString ds;
        Jix_DStringInit(&ds);
        // Two words query the channel with a NULL name, three with the name of one option; four or
        // more set options.
        const char *name = (objc == 3) ? Jix_GetString(objv[2]) : nullptr;
        if (Jix_GetChannelOption(interp, chan, name, &ds) != JIX_OK) {
            Jix_DStringFree(&ds);
            return JIX_ERROR;
        }
        Jix_DStringResult(interp, &ds);
        return JIX_OK;
    }
    // Pairs are applied from left to right. At the first failure the command stops, and the
    // options set before it stay set.
    for (int i = 3; i < objc; i += 2) {
        if (Jix_SetChannelOption(interp, chan, Jix_GetString(objv[i - 1]),
                                 Jix_GetString(objv[i])) != JIX_OK) {
            return JIX_ERROR;
        }
    }
    return JIX_OK;
}

int Jix_SourceObjCmd(ClientData, Jix_Interp *interp, int objc,
                     Jix_Obj *const objv[]) {
    if (objc != 2) {
        Jix_WrongNumArgs(interp, 1, objv, "fileName");
        return JIX_ERROR;
    }
    return Jix_EvalFile(interp, Jix_GetString(objv[1]));
}

int Jix_EvalFile(Jix_Interp *interp, const char *fileName) {
    Interp *iPtr = AsInterp(interp);
    Jix_DString buffer;
    Jix_DStringInit(&buffer);
    const char *nativeName = Jix_TranslateFileName(interp, fileName, &buffer);
    if (nativeName == nullptr) {
        Jix_DStringFree(&buffer);
        return JIX_ERROR;
    }
    auto readError = [&](bool reading = false) {
        char buf[kReadErrorSpace];
        Jix_ResetResult(interp); /* first: it also resets errorCode */
        const char *why =
            reading ? ReadErrorText(interp, buf) : Jix_PosixError(interp);
        Jix_AppendResult(interp, "couldn't read file \"", fileName, "\": ",
                         why, nullptr);
        Jix_DStringFree(&buffer);
        return JIX_ERROR;
    };
    Jix_StatBuf statBuf;
    if (JixStat(nativeName, &statBuf) == -1) {
        return readError();
    }
    Jix_Channel chan = Jix_OpenFileChannel(interp, nativeName, "r", 0644);
    if (chan == nullptr) {
        return readError();
    }
    Jix_Obj *objPtr = Jix_NewObj();
    Jix_IncrRefCount(objPtr);
    if (Jix_ReadChars(chan, objPtr, -1, 0) < 0) {
        int err = Jix_GetErrno();
        Jix_Close(interp, chan);
        Jix_SetErrno(err);
        Jix_DecrRefCount(objPtr);
        return readError(true);
    }
    if (Jix_Close(interp, chan) != JIX_OK) {
        Jix_DecrRefCount(objPtr);
        Jix_DStringFree(&buffer);
        return JIX_ERROR;
    }

    size_t nameLength = strlen(fileName);
    char *oldScriptFile = iPtr->scriptFile;
    iPtr->scriptFile = Jix_Alloc(static_cast<unsigned>(nameLength + 1));
    memcpy(iPtr->scriptFile, fileName, nameLength + 1);
    int length;
    const char *script = Jix_GetStringFromObj(objPtr, &length);
    int result = Jix_EvalEx(interp, script, length, 0);
    Jix_Free(iPtr->scriptFile);
    iPtr->scriptFile = oldScriptFile;

    if (result == JIX_RETURN) {
        result = JixUpdateReturnInfo(iPtr);
    } else if (result == JIX_ERROR) {
        char msg[200 + JIX_INTEGER_SPACE];
        snprintf(msg, sizeof(msg), "\n    (file \"%.150s\" line %d)", fileName,
                 interp->errorLine);
        Jix_AddErrorInfo(interp, msg);
    }
    Jix_DecrRefCount(objPtr);
    Jix_DStringFree(&buffer);
    return result;
}

} // extern "C"
