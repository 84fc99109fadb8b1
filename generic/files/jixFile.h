/*
 * jixFile.h --
 *
 *	The files subsystem inside the core: file names and their two sets of
 *	rules, glob, the environment, and the commands file, glob, cd and pwd.
 *	What the platform layers supply is declared in platform/jixPlatform.h.
 *
 *	Notes for the rest of the core:
 *	- Every name given to the operating system first passes through
 *	  Jix_TranslateFileName (home directory, native separators); the
 *	  platform layer then converts it to the system's character form.
 *	- Name rules are chosen once per process (JixGetPathRules): Windows
 *	  rules on the Windows build, POSIX rules on the native build.
 */

#ifndef JIX_FILE_INT_H
#define JIX_FILE_INT_H

#include "jixInt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The two sets of file-name rules. */
#define JIX_PATH_RULES_POSIX 0
#define JIX_PATH_RULES_WINDOWS 1

JIX_INTERNAL int JixGetPathRules(void);
/* Chooses the rules; the C-level tests exercise both sets on one build. */
JIX_INTERNAL void JixSetPathRules(int rules);

/* The part of name from its extension's dot, or NULL. */
JIX_INTERNAL const char *JixGetExtension(const char *name);

/* Home directory of user (empty: the current user) appended to dsPtr. */
JIX_INTERNAL const char *JixGetHomeDirectory(Jix_Interp *interp,
                                             const char *user,
                                             Jix_DString *dsPtr);

/* Glob expansion; matches are appended to the result as list elements. */
JIX_INTERNAL int JixGlob(Jix_Interp *interp, const char *pattern,
                         int noComplain);
/* Appends one match to the interpreter result (a list). */
JIX_INTERNAL void JixGlobAppendMatch(Jix_Interp *interp, const char *name,
                                     int length);
JIX_INTERNAL int JixDoGlob(Jix_Interp *interp, const char *separators,
                           Jix_DString *headPtr, const char *tail);

/* The env array and the process environment. */
JIX_INTERNAL void JixSetupEnv(Jix_Interp *interp);
JIX_INTERNAL const char *JixGetEnv(const char *name, Jix_DString *dsPtr);
JIX_INTERNAL void JixFinalizeEnvironment(void);

/* The one-file and tree operations behind file copy, rename, ... */
JIX_INTERNAL int JixFileCopyCmd(Jix_Interp *interp, int argc,
                                const char **argv);
JIX_INTERNAL int JixFileRenameCmd(Jix_Interp *interp, int argc,
                                  const char **argv);
JIX_INTERNAL int JixFileDeleteCmd(Jix_Interp *interp, int argc,
                                  const char **argv);
JIX_INTERNAL int JixFileMakeDirsCmd(Jix_Interp *interp, int argc,
                                    const char **argv);
JIX_INTERNAL int JixFileAttrsCmd(Jix_Interp *interp, int objc,
                                 Jix_Obj *const objv[]);

/* Script commands. */
JIX_INTERNAL int Jix_FileObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_GlobObjCmd(ClientData clientData, Jix_Interp *interp,
                                int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_CdObjCmd(ClientData clientData, Jix_Interp *interp,
                              int objc, Jix_Obj *const objv[]);
JIX_INTERNAL int Jix_PwdObjCmd(ClientData clientData, Jix_Interp *interp,
                               int objc, Jix_Obj *const objv[]);

#ifdef __cplusplus
}

/* A dynamic string that frees itself. */
class JixDString {
  public:
    JixDString() { Jix_DStringInit(&ds_); }
    ~JixDString() { Jix_DStringFree(&ds_); }
    JixDString(const JixDString &) = delete;
    JixDString &operator=(const JixDString &) = delete;
    Jix_DString *get() { return &ds_; }
    char *value() { return Jix_DStringValue(&ds_); }
    int length() const { return Jix_DStringLength(&ds_); }
    void append(const char *text, int length = -1) {
        Jix_DStringAppend(&ds_, text, length);
    }
    void setLength(int length) { Jix_DStringSetLength(&ds_, length); }

  private:
    Jix_DString ds_;
};

/* Holds a reference to a value for the life of a scope. */
class JixObjRef {
  public:
    explicit JixObjRef(Jix_Obj *objPtr) : obj_(objPtr) { Jix_IncrRefCount(obj_); }
    ~JixObjRef() { Jix_DecrRefCount(obj_); }
    JixObjRef(const JixObjRef &) = delete;
    JixObjRef &operator=(const JixObjRef &) = delete;
    Jix_Obj *get() const { return obj_; }

  private:
    Jix_Obj *obj_;
};
#endif

#endif /* JIX_FILE_INT_H */
