/*
 * jixUnixProcess.cpp --
 *
 *	Child processes on POSIX systems: the files a pipeline joins its
 *	children with (descriptors, all close-on-exec so that a child gets
 *	only its three standard ones), starting a child with posix_spawnp,
 *	which looks a bare name up in PATH only, and waiting for it. Wait
 *	statuses come back in the layout the pipeline code reads: exit code
 *	in bits 8-15, a killing signal in the low 7 bits, 0x7F for stopped.
 */

#include "jixUnixInt.h"
#include "io/jixIO.h"
#include "platform/jixPlatform.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

struct JixpFile_ {
    int fd;
};

namespace {

JixpFile WrapFd(int fd) {
    JixpFile file = reinterpret_cast<JixpFile>(Jix_Alloc(sizeof(JixpFile_)));
    file->fd = fd;
    return file;
}

void SetNativeErrno() { Jix_SetErrno(JixUnixErrnoToPosix(errno)); }

bool WriteAll(int fd, const char *buf, size_t left) {
    while (left > 0) {
        ssize_t n = write(fd, buf, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        buf += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

/*
 * A source descriptor among 0-2 that is not its own target could be
 * overwritten by an earlier dup2 of the child: move it out of the way.
 */
class SpawnFds {
  public:
    SpawnFds(const int (&fds)[3]) {
        for (int i = 0; i < 3; i++) {
            fds_[i] = fds[i];
            moved_[i] = false;
            if (fds[i] >= 0 && fds[i] <= 2 && fds[i] != i) {
                int copy = fcntl(fds[i], F_DUPFD_CLOEXEC, 3);
                if (copy >= 0) {
                    fds_[i] = copy;
                    moved_[i] = true;
                }
            }
        }
    }
    ~SpawnFds() {
        for (int i = 0; i < 3; i++) {
            if (moved_[i]) {
                close(fds_[i]);
            }
        }
    }
    SpawnFds(const SpawnFds &) = delete;
    SpawnFds &operator=(const SpawnFds &) = delete;
    int operator[](int i) const { return fds_[i]; }

  private:
    int fds_[3];
    bool moved_[3];
};

/* A child with no file for a stream gets /dev/null there. */
int NullFd(int stream) {
    return open("/dev/null", (stream == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
}

} // namespace

extern "C" {

JixpFile JixpOpenFile(const char *path, int mode) {
    static const int access[] = {O_RDONLY, O_WRONLY, O_RDWR};
    if ((mode & JIX_O_ACCMODE) > JIX_O_RDWR) {
        Jix_SetErrno(JIX_EINVAL);
        return nullptr;
    }
    int flags = access[mode & JIX_O_ACCMODE] | O_CLOEXEC | O_NOCTTY;
    flags |= (mode & JIX_O_CREAT) ? O_CREAT : 0;
    flags |= (mode & JIX_O_TRUNC) ? O_TRUNC : 0;
    flags |= (mode & JIX_O_APPEND) ? O_APPEND : 0;
    flags |= ((mode & JIX_O_EXCL) && (mode & JIX_O_CREAT)) ? O_EXCL : 0;
    Jix_DString ds;
    const char *native = JixUnixNativeName(path, &ds);
    int fd;
    do {
        fd = open(native, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    int err = errno;
    Jix_DStringFree(&ds);
    if (fd < 0) {
        Jix_SetErrno(JixUnixErrnoToPosix(err));
        return nullptr;
    }
    return WrapFd(fd);
}

JixpFile JixpCreateTempFile(const char *contents) {
    const char *dir = getenv("TMPDIR");
    Jix_DString name;
    Jix_DStringInit(&name);
    Jix_DStringAppend(&name, (dir != nullptr && dir[0] != '\0') ? dir : "/tmp", -1);
    Jix_DStringAppend(&name, "/jixXXXXXX", -1);
    int fd = mkostemp(Jix_DStringValue(&name), O_CLOEXEC);
    int err = errno;
    if (fd >= 0) {
        unlink(Jix_DStringValue(&name));
    }
    Jix_DStringFree(&name);
    if (fd < 0) {
        Jix_SetErrno(JixUnixErrnoToPosix(err));
        return nullptr;
    }
    if (contents != nullptr && (!WriteAll(fd, contents, strlen(contents)) ||
                                lseek(fd, 0, SEEK_SET) < 0)) {
        SetNativeErrno();
        close(fd);
        return nullptr;
    }
    return WrapFd(fd);
}

int JixpCreatePipe(JixpFile *readPtr, JixpFile *writePtr) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        SetNativeErrno();
        return -1;
    }
    *readPtr = WrapFd(fds[0]);
    *writePtr = WrapFd(fds[1]);
    return 0;
}

int JixpCloseFile(JixpFile file) {
    int result = 0;
    bool keep = JixInExit() && file->fd <= 2;
    if (!keep && close(file->fd) != 0 && errno != EINTR) {
        SetNativeErrno();
        result = -1;
    }
    Jix_Free(reinterpret_cast<char *>(file));
    return result;
}

JixpFile JixpMakeFile(Jix_Channel chan, int direction) {
    ClientData handle;
    if (Jix_GetChannelHandle(chan, direction, &handle) != JIX_OK) {
        return nullptr;
    }
    return WrapFd(static_cast<int>(reinterpret_cast<intptr_t>(handle)));
}

void JixpReleaseFile(JixpFile file) { Jix_Free(reinterpret_cast<char *>(file)); }

Jix_Channel JixpFileChannel(JixpFile file) {
    char channelName[32];
    Jix_Channel chan = JixUnixOpenFileChannel(file->fd, channelName, JIX_READABLE);
    if (chan == nullptr) {
        close(file->fd);
    }
    Jix_Free(reinterpret_cast<char *>(file));
    return chan;
}

int JixpCreateProcess(Jix_Interp *interp, int argc, const char **argv,
                      JixpFile inputFile, JixpFile outputFile,
                      JixpFile errorFile, Jix_Pid *pidPtr) {
    (void)argc;
    int given[3] = {inputFile ? inputFile->fd : -1,
                    outputFile ? outputFile->fd : -1,
                    errorFile ? errorFile->fd : -1};
    int nulls[3] = {-1, -1, -1};
    for (int i = 0; i < 3; i++) {
        if (given[i] < 0) {
            given[i] = nulls[i] = NullFd(i);
        }
    }
    SpawnFds fds(given);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int i = 0; i < 3; i++) {
        if (fds[i] >= 0) {
            posix_spawn_file_actions_adddup2(&actions, fds[i], i);
        }
    }
    /* The child starts with the default dispositions and no blocked signal. */
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    Jix_DString ds;
    const char *program = JixUnixNativeName(argv[0], &ds);
    const char *saved = argv[0];
    argv[0] = program;
    pid_t pid;
    int err = posix_spawnp(&pid, program, &actions, &attr,
                           const_cast<char *const *>(argv), environ);
    argv[0] = saved;
    Jix_DStringFree(&ds);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : nulls) {
        if (fd >= 0) {
            close(fd);
        }
    }
    if (err != 0) {
        Jix_SetErrno(JixUnixErrnoToPosix(err));
        Jix_AppendResult(interp, "couldn't execute \"", argv[0], "\": ",
                         Jix_PosixError(interp), nullptr);
        return JIX_ERROR;
    }
    *pidPtr = reinterpret_cast<Jix_Pid>(static_cast<intptr_t>(pid));
    return JIX_OK;
}

unsigned long JixpGetPid(Jix_Pid pid) {
    return static_cast<unsigned long>(reinterpret_cast<intptr_t>(pid));
}

unsigned long JixpCurrentPid(void) {
    return static_cast<unsigned long>(getpid());
}

Jix_Pid Jix_WaitPid(Jix_Pid pid, int *statusPtr, int options) {
    *statusPtr = 0;
    pid_t id = static_cast<pid_t>(reinterpret_cast<intptr_t>(pid));
    if (id <= 0) {
        return nullptr;
    }
    int status;
    pid_t r;
    do {
        r = waitpid(id, &status, (options & JIX_WAIT_NOHANG) ? WNOHANG : 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        SetNativeErrno();
        return reinterpret_cast<Jix_Pid>(-1);
    }
    if (r == 0) {
        return nullptr;
    }
    if (WIFEXITED(status)) {
        *statusPtr = (WEXITSTATUS(status) & 0xFF) << 8;
    } else if (WIFSIGNALED(status)) {
        *statusPtr = WTERMSIG(status) & 0x7F;
    } else if (WIFSTOPPED(status)) {
        *statusPtr = ((WSTOPSIG(status) & 0xFF) << 8) | 0x7F;
    }
    return pid;
}

} // extern "C"
