/*
 * jixtestrun.cpp --
 *
 *	Runs script-level test files (tests/NAME.test) through the C interface.
 *	Each file is a script evaluated in a fresh interpreter, in which the
 *	command `test` checks one case:
 *
 *	    test name script expected
 *	    test name script -error message
 *	    test name script -errorinfo text
 *	    test name script -glob pattern
 *
 *	The script runs at global level; its completion code must be ok (or
 *	error, for the -error and -errorinfo forms) and its result, error
 *	message or errorInfo must equal the expected text (or match the glob
 *	pattern). The driver prints each failure and a final "N passed, N
 *	failed" line, and exits non-zero when a case failed or a file could
 *	not be run. The same files run later under the console shell, whose
 *	harness script defines `test` with the same meaning. Like the shell,
 *	the driver names its executable first, so it finds the library
 *	directory of the tree it was built in without JIX_LIBRARY.
 */

#include "jix.h"

#include <stdio.h>
#include <string.h>

#include <string>

namespace {

struct Counts {
    int passed = 0;
    int failed = 0;
    const char *file = "";
};

std::string ReadFile(const char *path, bool *ok) {
    std::string text;
    FILE *f = fopen(path, "rb");
    if (f == nullptr) {
        *ok = false;
        return text;
    }
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) {
        text.append(buf, n);
    }
    fclose(f);
    *ok = true;
    return text;
}

const char *CodeName(int code) {
    static const char *const names[] = {"ok", "error", "return", "break",
                                        "continue"};
    return (code >= 0 && code <= 4) ? names[code] : "other";
}

int TestCmd(ClientData clientData, Jix_Interp *interp, int objc,
            Jix_Obj *const objv[]) {
    Counts *counts = static_cast<Counts *>(clientData);
    if (objc != 4 && objc != 5) {
        Jix_WrongNumArgs(interp, 1, objv,
                         "name script ?-error|-errorinfo|-glob? expected");
        return JIX_ERROR;
    }
    std::string mode = (objc == 5) ? Jix_GetString(objv[3]) : "";
    if (objc == 5 && mode != "-error" && mode != "-errorinfo" &&
        mode != "-glob") {
        Jix_ResetResult(interp);
        Jix_AppendResult(interp, "bad test mode \"", mode.c_str(),
                         "\": must be -error, -errorinfo or -glob", nullptr);
        return JIX_ERROR;
    }
    const char *name = Jix_GetString(objv[1]);
    const char *expected = Jix_GetString(objv[objc - 1]);
    bool wantError = (mode == "-error" || mode == "-errorinfo");

    int code = Jix_EvalObjEx(interp, objv[2], JIX_EVAL_GLOBAL);
    std::string got;
    if (mode == "-errorinfo") {
        const char *info = Jix_GetVar(interp, "errorInfo", JIX_GLOBAL_ONLY);
        got = info ? info : "";
    } else {
        got = Jix_GetStringResult(interp);
    }
    bool codeOk = wantError ? (code == JIX_ERROR) : (code == JIX_OK);
    bool textOk = (mode == "-glob") ? Jix_StringMatch(got.c_str(), expected)
                                    : (got == expected);
    if (codeOk && textOk) {
        counts->passed++;
    } else {
        counts->failed++;
        fprintf(stdout,
                "==== %s: %s FAILED\n---- expected (%s): %s\n---- got (%s): "
                "%s\n",
                counts->file, name, wantError ? "error" : "ok", expected,
                CodeName(code), got.c_str());
    }
    Jix_ResetResult(interp);
    return JIX_OK;
}

/* Runs one file; returns false when the file itself could not run. */
bool RunFile(const char *path, Counts *counts) {
    bool ok;
    std::string text = ReadFile(path, &ok);
    if (!ok) {
        fprintf(stdout, "==== %s: cannot read the file\n", path);
        return false;
    }
    counts->file = path;
    Jix_Interp *interp = Jix_CreateInterp();
    Jix_CreateObjCommand(interp, "test", TestCmd, counts, nullptr);
    /* Files beside the test file are found from its name. */
    Jix_SetVar(interp, "testFile", path, JIX_GLOBAL_ONLY);
    Jix_Obj *script = Jix_NewStringObj(text.data(), (int)text.size());
    Jix_IncrRefCount(script);
    int code = Jix_EvalObjEx(interp, script, JIX_EVAL_GLOBAL);
    Jix_DecrRefCount(script);
    if (code != JIX_OK) {
        const char *info = Jix_GetVar(interp, "errorInfo", JIX_GLOBAL_ONLY);
        fprintf(stdout, "==== %s: the file stopped with an error:\n%s\n", path,
                info ? info : Jix_GetStringResult(interp));
    }
    Jix_DeleteInterp(interp);
    return code == JIX_OK;
}

} // namespace

int main(int argc, char **argv) {
    /* As any host does: the library is found from the program's location. */
    Jix_FindExecutable(argv[0]);
    Counts counts;
    bool allRan = true;
    for (int i = 1; i < argc; i++) {
        allRan = RunFile(argv[i], &counts) && allRan;
    }
    fprintf(stdout, "%d passed, %d failed\n", counts.passed, counts.failed);
    return (counts.failed == 0 && allRan) ? 0 : 1;
}
