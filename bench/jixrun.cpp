/*
 * jixrun.cpp --
 *
 *	Runs one script file in a fresh interpreter, the way the whole-script
 *	benchmarks (bench/scripts) use the core: the file's text becomes one
 *	value evaluated with Jix_EvalObjEx, and the result of its last command
 *	is printed on standard output. Arguments after the script name reach
 *	it as the list `argv` with its length in `argc` and the script name in
 *	`argv0`, as in the shells. On an error the message and errorInfo go to
 *	standard error and the exit status is 1.
 */

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "jix.h"

namespace {

bool ReadFile(const char *path, std::string *text) {
    FILE *f = fopen(path, "rb");
    if (f == nullptr) {
        return false;
    }
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) {
        text->append(buffer, n);
    }
    fclose(f);
    return true;
}

// Gives the script its arguments the way the shells do, so a workload can
// name its input file on the command line.
void SetArgs(Jix_Interp *interp, int argc, char **argv) {
    Jix_Obj *args = Jix_NewListObj(0, nullptr);
    for (int i = 2; i < argc; i++) {
        Jix_ListObjAppendElement(nullptr, args, Jix_NewStringObj(argv[i], -1));
    }
    Jix_SetVar2Ex(interp, "argv", nullptr, args, JIX_GLOBAL_ONLY);
    Jix_SetVar2Ex(interp, "argc", nullptr, Jix_NewIntObj(argc - 2),
                  JIX_GLOBAL_ONLY);
    Jix_SetVar2Ex(interp, "argv0", nullptr, Jix_NewStringObj(argv[1], -1),
                  JIX_GLOBAL_ONLY);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s script.jix ?arg ...?\n", argv[0]);
        return 2;
    }
    std::string script;
    if (!ReadFile(argv[1], &script)) {
        fprintf(stderr, "%s: can't read \"%s\"\n", argv[0], argv[1]);
        return 2;
    }
    Jix_Interp *interp = Jix_CreateInterp();
    SetArgs(interp, argc, argv);
    Jix_Obj *scriptObj =
        Jix_NewStringObj(script.data(), static_cast<int>(script.size()));
    Jix_IncrRefCount(scriptObj);
    int code = Jix_EvalObjEx(interp, scriptObj, 0);
    Jix_DecrRefCount(scriptObj);
    int status = 0;
    if (code == JIX_OK) {
        printf("%s\n", Jix_GetStringResult(interp));
    } else {
        fprintf(stderr, "error: %s\n", Jix_GetStringResult(interp));
        const char *info = Jix_GetVar(interp, "errorInfo", JIX_GLOBAL_ONLY);
        if (info != nullptr) {
            fprintf(stderr, "%s\n", info);
        }
        status = 1;
    }
    Jix_DeleteInterp(interp);
    return status;
}
