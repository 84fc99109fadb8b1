/*
 * jixPipeline.cpp --
 *
 *	Command pipelines, the platform-independent part: the redirection
 *	syntax of exec and open "|...", starting the processes of a pipeline
 *	with their standard streams joined, the command channel over its
 *	ends, and what happens to children afterwards: waiting for them at
 *	close and turning their exit statuses into errorCode and messages,
 *	or detaching them so that they are reaped later.
 *
 *	Ownership: every file opened or created while a pipeline is built
 *	belongs to the builder and is closed once the children have theirs;
 *	handles borrowed from channels are never closed here. The ends handed
 *	to the caller (input pipe, output pipe, error file) are the caller's.
 */

#include "io/jixPipeInt.h"
#include "interp/jixInterp.h"

#include <stdio.h>
#include <string.h>

#include <initializer_list>

namespace {

/* ------------------------------------------------------------------------
 * The redirection operators. Longer operators come before their prefixes
 * so that the first match is the right one. After ">>", ">>&" and "2>>"
 * a target starting with "@" is a file name: no entry reads a channel.
 */

enum class Stream { In, Out, Err, OutErr };
enum class Target { File, Append, Channel, Value };

struct RedirOp {
    const char *op;
    Stream stream;
    Target target;
};

constexpr RedirOp kRedirOps[] = {
    {"<<", Stream::In, Target::Value},
    {"<@", Stream::In, Target::Channel},
    {"<", Stream::In, Target::File},
    {">>&", Stream::OutErr, Target::Append},
    {">>", Stream::Out, Target::Append},
    {">&@", Stream::OutErr, Target::Channel},
    {">&", Stream::OutErr, Target::File},
    {">@", Stream::Out, Target::Channel},
    {">", Stream::Out, Target::File},
    {"2>>", Stream::Err, Target::Append},
    {"2>@", Stream::Err, Target::Channel},
    {"2>", Stream::Err, Target::File},
};

const RedirOp *FindRedirOp(const char *word) {
    for (const RedirOp &r : kRedirOps) {
        if (strncmp(word, r.op, strlen(r.op)) == 0) {
            return &r;
        }
    }
    return nullptr;
}

bool IsSeparator(const char *word) {
    return strcmp(word, "|") == 0 || strcmp(word, "|&") == 0;
}

/*
 * A child's standard stream: the file and who holds it. A borrowed
 * handle belongs to a channel; the caller's error file to the caller.
 */
enum class Hold { Owned, Borrowed, Callers };

struct StreamFile {
    JixpFile file = nullptr;
    Hold hold = Hold::Owned;
};

/*
 * Everything a pipeline under construction holds. Its destructor closes
 * what the builder owns; on failure it also closes the caller's ends and
 * detaches the children already started.
 */
class PipelineBuilder {
  public:
    explicit PipelineBuilder(Jix_Interp *interp) : interp_(interp) {}
    ~PipelineBuilder();
    PipelineBuilder(const PipelineBuilder &) = delete;
    PipelineBuilder &operator=(const PipelineBuilder &) = delete;

    bool Parse(int argc, const char **argv);
    bool Defaults(JixpFile *inPipePtr, JixpFile *outPipePtr,
                  JixpFile *errFilePtr);
    int Start(Jix_Pid **pidArrayPtr);

  private:
    bool Redirect(const RedirOp &r, const char *target);
    bool OpenTarget(const RedirOp &r, const char *target, StreamFile *sfPtr);
    bool ChannelTarget(const char *name, int direction, StreamFile *sfPtr);
    void Drop(StreamFile *slotPtr);
    bool StartOne(int first, int last, JixpFile in, JixpFile out,
                  JixpFile err);
    StreamFile StdChannelFile(int type, int direction);

    Jix_Interp *interp_;
    const char **words_ = nullptr; /* commands and separators, in order */
    int numWords_ = 0;
    StreamFile in_, out_, err_;
    JixpFile *callerEnds_[3] = {};
    Jix_Pid *pids_ = nullptr;
    int numPids_ = 0;
    bool done_ = false;
};

/* Lets go of a stream's file unless another stream still has it. */
void PipelineBuilder::Drop(StreamFile *slotPtr) {
    JixpFile file = slotPtr->file;
    slotPtr->file = nullptr;
    if (file == nullptr || file == in_.file || file == out_.file ||
        file == err_.file) {
        return;
    }
    if (slotPtr->hold == Hold::Owned) {
        JixpCloseFile(file);
    } else if (slotPtr->hold == Hold::Borrowed) {
        JixpReleaseFile(file);
    }
}

PipelineBuilder::~PipelineBuilder() {
    Drop(&in_);
    Drop(&out_);
    Drop(&err_);
    Jix_Free(reinterpret_cast<char *>(words_));
    if (done_) {
        return;
    }
    for (JixpFile *endPtr : callerEnds_) {
        if (endPtr != nullptr && *endPtr != nullptr) {
            JixpCloseFile(*endPtr);
            *endPtr = nullptr;
        }
    }
    if (numPids_ > 0) {
        Jix_DetachPids(numPids_, pids_);
    }
    Jix_Free(reinterpret_cast<char *>(pids_));
}

bool PipelineBuilder::ChannelTarget(const char *name, int direction,
                                    StreamFile *sfPtr) {
    int mode;
    Jix_Channel chan = Jix_GetChannel(interp_, name, &mode);
    if (chan == nullptr) {
        return false;
    }
    if (!(mode & direction)) {
        Jix_AppendResult(interp_, "channel \"", name, "\" wasn't opened for ",
                         direction == JIX_READABLE ? "reading" : "writing",
                         nullptr);
        return false;
    }
    if (direction == JIX_WRITABLE) {
        Jix_Flush(chan);
    }
    sfPtr->file = JixpMakeFile(chan, direction);
    sfPtr->hold = Hold::Borrowed;
    if (sfPtr->file == nullptr) {
        Jix_AppendResult(interp_, "channel \"", name, "\" has no ",
                         direction == JIX_READABLE ? "input" : "output",
                         " handle", nullptr);
        return false;
    }
    return true;
}

bool PipelineBuilder::OpenTarget(const RedirOp &r, const char *target,
                                 StreamFile *sfPtr) {
    if (r.target == Target::Channel) {
        return ChannelTarget(target,
                             r.stream == Stream::In ? JIX_READABLE : JIX_WRITABLE,
                             sfPtr);
    }
    if (r.target == Target::Value) {
        sfPtr->file = JixpCreateTempFile(target);
        if (sfPtr->file == nullptr) {
            Jix_AppendResult(interp_, "couldn't create input file for command: ",
                             Jix_PosixError(interp_), nullptr);
            return false;
        }
    } else {
        Jix_DString ds;
        const char *native = Jix_TranslateFileName(interp_, target, &ds);
        if (native == nullptr) {
            return false;
        }
        bool reading = r.stream == Stream::In;
        int mode = reading ? JIX_O_RDONLY
                   : r.target == Target::Append
                       ? (JIX_O_WRONLY | JIX_O_CREAT | JIX_O_APPEND)
                       : (JIX_O_WRONLY | JIX_O_CREAT | JIX_O_TRUNC);
        sfPtr->file = JixpOpenFile(native, mode);
        Jix_DStringFree(&ds);
        if (sfPtr->file == nullptr) {
            Jix_AppendResult(interp_, "couldn't ", reading ? "read" : "write",
                             " file \"", target, "\": ", Jix_PosixError(interp_),
                             nullptr);
            return false;
        }
    }
    sfPtr->hold = Hold::Owned;
    return true;
}

/* A later redirection of a stream replaces an earlier one. */
bool PipelineBuilder::Redirect(const RedirOp &r, const char *target) {
    StreamFile sf;
    if (!OpenTarget(r, target, &sf)) {
        return false;
    }
    switch (r.stream) {
    case Stream::In: Drop(&in_); in_ = sf; break;
    case Stream::Out: Drop(&out_); out_ = sf; break;
    case Stream::Err: Drop(&err_); err_ = sf; break;
    case Stream::OutErr:
        Drop(&out_);
        Drop(&err_);
        out_ = err_ = sf;
        break;
    }
    return true;
}

bool PipelineBuilder::Parse(int argc, const char **argv) {
    words_ = reinterpret_cast<const char **>(
        Jix_Alloc(static_cast<unsigned>((argc + 1) * sizeof(char *))));
    bool lastWasSeparator = true;
    for (int i = 0; i < argc; i++) {
        const char *word = argv[i];
        if (IsSeparator(word)) {
            if (lastWasSeparator || i == argc - 1) {
                Jix_AppendResult(interp_, "illegal use of | or |& in command",
                                 nullptr);
                return false;
            }
            words_[numWords_++] = word;
            lastWasSeparator = true;
            continue;
        }
        const RedirOp *r = FindRedirOp(word);
        if (r == nullptr) {
            words_[numWords_++] = word;
            lastWasSeparator = false;
            continue;
        }
        const char *target = word + strlen(r->op);
        if (*target == '\0') {
            if (i == argc - 1) {
                Jix_AppendResult(interp_, "can't specify \"", word,
                                 "\" as last word in command", nullptr);
                return false;
            }
            target = argv[++i];
        }
        if (!Redirect(*r, target)) {
            return false;
        }
    }
    if (numWords_ == 0 || lastWasSeparator) {
        Jix_AppendResult(interp_, "illegal use of | or |& in command", nullptr);
        return false;
    }
    return true;
}

StreamFile PipelineBuilder::StdChannelFile(int type, int direction) {
    Jix_Channel chan = Jix_GetStdChannel(type);
    StreamFile sf;
    sf.hold = Hold::Borrowed;
    if (chan != nullptr) {
        if (direction == JIX_WRITABLE) {
            Jix_Flush(chan);
        }
        sf.file = JixpMakeFile(chan, direction);
    }
    return sf;
}

bool PipelineBuilder::Defaults(JixpFile *inPipePtr, JixpFile *outPipePtr,
                               JixpFile *errFilePtr) {
    for (JixpFile *endPtr : {inPipePtr, outPipePtr, errFilePtr}) {
        if (endPtr != nullptr) {
            *endPtr = nullptr;
        }
    }
    callerEnds_[0] = inPipePtr;
    callerEnds_[1] = outPipePtr;
    callerEnds_[2] = errFilePtr;
    if (in_.file == nullptr && inPipePtr != nullptr) {
        if (JixpCreatePipe(&in_.file, inPipePtr) != 0) {
            Jix_AppendResult(interp_, "couldn't create input pipe for command: ",
                             Jix_PosixError(interp_), nullptr);
            return false;
        }
        in_.hold = Hold::Owned;
    } else if (in_.file == nullptr) {
        in_ = StdChannelFile(JIX_STDIN, JIX_READABLE);
    }
    if (out_.file == nullptr && outPipePtr != nullptr) {
        if (JixpCreatePipe(outPipePtr, &out_.file) != 0) {
            Jix_AppendResult(interp_, "couldn't create output pipe for command: ",
                             Jix_PosixError(interp_), nullptr);
            return false;
        }
        out_.hold = Hold::Owned;
    } else if (out_.file == nullptr) {
        out_ = StdChannelFile(JIX_STDOUT, JIX_WRITABLE);
    }
    if (err_.file == nullptr && errFilePtr != nullptr) {
        *errFilePtr = JixpCreateTempFile(nullptr);
        if (*errFilePtr == nullptr) {
            Jix_AppendResult(interp_, "couldn't create error file for command: ",
                             Jix_PosixError(interp_), nullptr);
            return false;
        }
        err_.file = *errFilePtr;
        err_.hold = Hold::Callers;
    } else if (err_.file == nullptr) {
        err_ = StdChannelFile(JIX_STDERR, JIX_WRITABLE);
    }
    return true;
}

bool PipelineBuilder::StartOne(int first, int last, JixpFile in, JixpFile out,
                               JixpFile err) {
    int argc = last - first;
    const char **argv = words_ + first;
    Jix_DString ds;
    const char *program = Jix_TranslateFileName(interp_, argv[0], &ds);
    if (program == nullptr) {
        return false;
    }
    const char *saved = argv[0];
    argv[0] = program;
    const char *held = words_[last];
    words_[last] = nullptr;
    Jix_Pid pid = nullptr;
    int code = JixpCreateProcess(interp_, argc, argv, in, out, err, &pid);
    words_[last] = held;
    argv[0] = saved;
    Jix_DStringFree(&ds);
    if (code != JIX_OK) {
        return false;
    }
    pids_[numPids_++] = pid;
    return true;
}

int PipelineBuilder::Start(Jix_Pid **pidArrayPtr) {
    Jix_ReapDetachedProcs();
    int numCmds = 1;
    for (int i = 0; i < numWords_; i++) {
        numCmds += IsSeparator(words_[i]) ? 1 : 0;
    }
    pids_ = reinterpret_cast<Jix_Pid *>(
        Jix_Alloc(static_cast<unsigned>(numCmds * sizeof(Jix_Pid))));
    JixpFile in = in_.file;
    JixpFile nextIn = nullptr;
    int first = 0;
    while (first < numWords_) {
        int last = first;
        while (last < numWords_ && !IsSeparator(words_[last])) {
            last++;
        }
        JixpFile out = out_.file, err = err_.file, pipeWrite = nullptr;
        if (last < numWords_) {
            if (JixpCreatePipe(&nextIn, &pipeWrite) != 0) {
                Jix_AppendResult(interp_, "couldn't create pipe: ",
                                 Jix_PosixError(interp_), nullptr);
                if (in != in_.file) {
                    JixpCloseFile(in);
                }
                return -1;
            }
            out = pipeWrite;
            if (strcmp(words_[last], "|&") == 0) {
                err = pipeWrite;
            }
        }
        bool ok = StartOne(first, last, in, out, err);
        if (pipeWrite != nullptr) {
            JixpCloseFile(pipeWrite);
        }
        if (in != in_.file) {
            JixpCloseFile(in);
        }
        in = nextIn;
        nextIn = nullptr;
        if (!ok) {
            if (in != nullptr) {
                JixpCloseFile(in);
            }
            return -1;
        }
        first = last + 1;
    }
    done_ = true;
    *pidArrayPtr = pids_;
    return numPids_;
}

/* ------------------------------------------------------------------------
 * Detached children: nobody waits for them, so they are collected later.
 */

struct Detached {
    Jix_Pid pid;
    Detached *nextPtr;
};

Detached *detachedList = nullptr;

/* Reports one child's wait status; true if it ended abnormally. */
bool ReportStatus(Jix_Interp *interp, unsigned long id, int status) {
    char idText[JIX_INTEGER_SPACE + 8];
    snprintf(idText, sizeof(idText), "%lu", id);
    int low = status & 0xFF;
    if (low == 0) {
        char codeText[JIX_INTEGER_SPACE];
        snprintf(codeText, sizeof(codeText), "%d", (status >> 8) & 0xFF);
        Jix_SetErrorCode(interp, "CHILDSTATUS", idText, codeText, nullptr);
        return true;
    }
    if (low == 0x7F && (status >> 8) != 0) {
        int sig = (status >> 8) & 0xFF;
        const char *msg = Jix_SignalMsg(sig);
        Jix_SetErrorCode(interp, "CHILDSUSP", idText, Jix_SignalId(sig), msg,
                         nullptr);
        Jix_AppendResult(interp, "child suspended: ", msg, "\n", nullptr);
    } else if ((status >> 8) != 0) {
        Jix_AppendResult(interp, "child wait status didn't make sense\n",
                         nullptr);
    } else {
        int sig = low & 0x7F;
        const char *msg = Jix_SignalMsg(sig);
        Jix_SetErrorCode(interp, "CHILDKILLED", idText, Jix_SignalId(sig), msg,
                         nullptr);
        Jix_AppendResult(interp, "child killed: ", msg, "\n", nullptr);
    }
    return false;
}

/* Reads the collected standard error; true if there was any. */
bool ReadErrorFile(Jix_Interp *interp, Jix_Channel errorChan, int *codePtr) {
    if (Jix_Seek(errorChan, 0, 0) < 0) {
        Jix_AppendResult(interp, "error reading stderr output file: ",
                         Jix_PosixError(interp), nullptr);
        *codePtr = JIX_ERROR;
        return false;
    }
    Jix_Obj *objPtr = Jix_NewObj();
    Jix_IncrRefCount(objPtr);
    int count = Jix_ReadChars(errorChan, objPtr, -1, 0);
    bool any = false;
    if (count < 0) {
        Jix_AppendResult(interp, "error reading stderr output file: ",
                         Jix_PosixError(interp), nullptr);
        *codePtr = JIX_ERROR;
    } else if (count > 0) {
        Jix_SetObjResult(interp, objPtr);
        *codePtr = JIX_ERROR;
        any = true;
    }
    Jix_DecrRefCount(objPtr);
    return any;
}

/*
 * The pipeline's processes, or -1 with a message. With enforce, a
 * direction the caller asked for (an out-pointer given) that the words
 * redirected elsewhere is refused before any child starts: a command
 * whose channel cannot be opened must not run all the same.
 */
int BuildPipeline(Jix_Interp *interp, int argc, const char **argv,
                  Jix_Pid **pidArrayPtr, JixpFile *inPipePtr,
                  JixpFile *outPipePtr, JixpFile *errFilePtr, bool enforce) {
    PipelineBuilder builder(interp);
    if (!builder.Parse(argc, argv) ||
        !builder.Defaults(inPipePtr, outPipePtr, errFilePtr)) {
        return -1;
    }
    const char *refusal = nullptr;
    if (enforce && outPipePtr != nullptr && *outPipePtr == nullptr) {
        refusal = "can't read output from command: standard output was redirected";
    } else if (enforce && inPipePtr != nullptr && *inPipePtr == nullptr) {
        refusal = "can't write input to command: standard input was redirected";
    }
    if (refusal != nullptr) {
        if (interp != nullptr) {
            Jix_AppendResult(interp, refusal, nullptr);
        }
        return -1;
    }
    return builder.Start(pidArrayPtr);
}

} // namespace

extern "C" {

int JixCreatePipeline(Jix_Interp *interp, int argc, const char **argv,
                      Jix_Pid **pidArrayPtr, JixpFile *inPipePtr,
                      JixpFile *outPipePtr, JixpFile *errFilePtr) {
    return BuildPipeline(interp, argc, argv, pidArrayPtr, inPipePtr, outPipePtr,
                         errFilePtr, false);
}

Jix_Channel Jix_OpenCommandChannel(Jix_Interp *interp, int argc,
                                   const char **argv, int flags) {
    JixpFile inPipe = nullptr, outPipe = nullptr, errFile = nullptr;
    Jix_Pid *pidPtr = nullptr;
    int numPids = BuildPipeline(
        interp, argc, argv, &pidPtr, (flags & JIX_STDIN) ? &inPipe : nullptr,
        (flags & JIX_STDOUT) ? &outPipe : nullptr,
        (flags & JIX_STDERR) ? &errFile : nullptr, (flags & JIX_ENFORCE_MODE) != 0);
    if (numPids < 0) {
        return nullptr;
    }
    Jix_Channel chan =
        JixpCreateCommandChannel(outPipe, inPipe, errFile, numPids, pidPtr);
    if (chan == nullptr) {
        if (interp != nullptr) {
            Jix_AppendResult(interp, "pipe for command could not be created",
                             nullptr);
        }
        Jix_DetachPids(numPids, pidPtr);
        Jix_Free(reinterpret_cast<char *>(pidPtr));
        for (JixpFile f : {inPipe, outPipe, errFile}) {
            if (f != nullptr) {
                JixpCloseFile(f);
            }
        }
    }
    return chan;
}

int JixCleanupChildren(Jix_Interp *interp, int numPids, Jix_Pid *pidPtr,
                       Jix_Channel errorChan) {
    int code = JIX_OK;
    bool abnormalExit = false;
    for (int i = 0; i < numPids; i++) {
        int status = 0;
        unsigned long id = JixpGetPid(pidPtr[i]); /* gone once waited for */
        Jix_Pid pid = Jix_WaitPid(pidPtr[i], &status, 0);
        if (pid == reinterpret_cast<Jix_Pid>(-1)) {
            code = JIX_ERROR;
            if (interp != nullptr) {
                const char *msg = Jix_PosixError(interp);
                if (Jix_GetErrno() == JIX_ECHILD) {
                    msg = "child process lost (is SIGCHLD ignored or trapped?)";
                }
                Jix_AppendResult(interp, "error waiting for process to exit: ",
                                 msg, nullptr);
            }
            continue;
        }
        if (status != 0) {
            code = JIX_ERROR;
            if (interp != nullptr && ReportStatus(interp, id, status)) {
                abnormalExit = true;
            }
        }
    }
    bool anyErrorText = false;
    if (errorChan != nullptr) {
        if (interp != nullptr) {
            anyErrorText = ReadErrorFile(interp, errorChan, &code);
        }
        Jix_Close(nullptr, errorChan);
    }
    if (abnormalExit && !anyErrorText && interp != nullptr) {
        Jix_AppendResult(interp, "child process exited abnormally", nullptr);
    }
    return code;
}

void Jix_DetachPids(int numPids, Jix_Pid *pidPtr) {
    for (int i = 0; i < numPids; i++) {
        Detached *dPtr = reinterpret_cast<Detached *>(Jix_Alloc(sizeof(Detached)));
        dPtr->pid = pidPtr[i];
        dPtr->nextPtr = detachedList;
        detachedList = dPtr;
    }
}

void Jix_ReapDetachedProcs(void) {
    for (Detached **linkPtr = &detachedList; *linkPtr != nullptr;) {
        Detached *dPtr = *linkPtr;
        int status;
        Jix_Pid pid = Jix_WaitPid(dPtr->pid, &status, JIX_WAIT_NOHANG);
        bool keep = pid == nullptr || (pid == reinterpret_cast<Jix_Pid>(-1) &&
                                       Jix_GetErrno() != JIX_ECHILD);
        if (keep) {
            linkPtr = &dPtr->nextPtr;
            continue;
        }
        *linkPtr = dPtr->nextPtr;
        Jix_Free(reinterpret_cast<char *>(dPtr));
    }
}

void JixGetAndDetachPids(Jix_Interp *interp, Jix_Channel chan) {
    JixPipePids *pp = JixpPipeChannelPids(chan);
    if (pp == nullptr) {
        return;
    }
    for (int i = 0; i < pp->numPids; i++) {
        char buf[JIX_INTEGER_SPACE + 8];
        snprintf(buf, sizeof(buf), "%lu", JixpGetPid(pp->pidPtr[i]));
        Jix_AppendElement(interp, buf);
    }
    Jix_DetachPids(pp->numPids, pp->pidPtr);
    pp->numPids = 0;
}

} // extern "C"
