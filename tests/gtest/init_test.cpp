/*
 * init_test.cpp --
 *
 *	Start-up and tear-down: the library directories derived from the
 *	program and from JIX_LIBRARY, loading init.jix (Jix_Init), the
 *	start-up file, the platform variables, and the exit handlers and
 *	finalisation (in child processes, since they end the process).
 */

#include "jixtest.h"

#include "../../shells/jixCmdLine.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <direct.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Copies the elements into strings, so the result stays valid after the list object is released.
// The order is kept, because the tests compare the search order too.
std::vector<std::string> ListOf(Jix_Obj *listPtr) {
    std::vector<std::string> out;
    int count = 0;
    Jix_Obj **elems = nullptr;
    Jix_ListObjGetElements(nullptr, listPtr, &count, &elems);
    for (int i = 0; i < count; i++) {
        out.push_back(Str(elems[i]));
    }
    return out;
}

std::vector<std::string> ExeCandidates(const char *exePath) {
    ObjRef list(Jix_NewObj());
    JixAppendExeLibraryCandidates(list, exePath);
    return ListOf(list);
}

std::vector<std::string> EnvCandidates(const char *value) {
    ObjRef list(Jix_NewObj());
    JixAppendEnvLibraryCandidates(list, value);
    return ListOf(list);
}

/* A fresh directory under the test temporary directory, slash form. */
std::string MakeDir(const std::string &name) {
    std::string dir = ::testing::TempDir() + "jixinit-" + name;
    // The tests compare paths literally with what the library reports, so the separators must be
    // uniform on Windows as well.
    for (char &c : dir) {
        if (c == '\\') {
            c = '/';
        }
    }
#ifdef _WIN32
    _mkdir(dir.c_str());
#else
    // The result is not checked, so a directory that already exists is reused with its contents.
    // Each test therefore needs a name of its own.
    mkdir(dir.c_str(), 0700);
#endif
    return dir;
}

void WriteFile(const std::string &path, const char *text) {
    // Binary mode keeps "\n" as a single byte on every platform.
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fputs(text, f);
    fclose(f);
}

} // namespace

// Also used for the library variable, where exePath holds the variable's value.
struct ExeCase {
    const char *exePath;
    std::vector<std::string> expected;
};

TEST(StartupLibraryPath, CandidatesFromTheProgramPath) {
    // For /usr/local/bin/jixcon the first candidate is built on /usr/local, the next four on /usr
    // and the last one level higher still. Shallow paths offer fewer levels and give only two
    // candidates; a bare name, an empty string and null give none.
    const ExeCase cases[] = {
        {"C:/x/bin/sh.exe",
         {"C:/x/lib/jix8.2", "C:/lib/jix8.2", "C:/lib/jix8.2/library",
          "C:/library", "C:/../jix8.2/library",
          /* the root itself replaced: anchored at the program's directory */
          "C:/x/bin/../jix8.2/library"}},
        {"/usr/local/bin/jixcon",
         {"/usr/local/lib/jix8.2", "/usr/lib/jix8.2", "/usr/lib/jix8.2/library",
          "/usr/library", "/usr/../jix8.2/library", "/../jix8.2/library"}},
        /* Never relative to the current directory. */
        {"C:/sh.exe", {"C:/lib/jix8.2", "C:/library"}},
        {"/jixcon", {"/lib/jix8.2", "/library"}},
        {"bin/jixcon", {"bin/lib/jix8.2", "bin/library"}},
        {"jixcon", {}},
        {"", {}},
        {nullptr, {}},
    };
    for (const ExeCase &c : cases) {
        EXPECT_EQ(ExeCandidates(c.exePath), c.expected)
            << (c.exePath ? c.exePath : "(null)");
    }
}

TEST(StartupLibraryPath, CandidatesFromTheLibraryVariable) {
    // The first candidate is the value exactly as given. The second is in slash form with its last
    // component replaced by jix8.2, so /opt/jix gives /opt/jix8.2. A last component that already
    // matches apart from case is kept, as is the root, and the same path then appears twice.
    const ExeCase cases[] = {
        {"C:\\jix\\lib\\jix8.0", {"C:\\jix\\lib\\jix8.0", "C:/jix/lib/jix8.2"}},
        {"c:/x/JIX8.2", {"c:/x/JIX8.2", "c:/x/JIX8.2"}},
        {"/opt/jix", {"/opt/jix", "/opt/jix8.2"}},
        {"/", {"/", "/"}},
        {"", {}},
        {nullptr, {}},
    };
    for (const ExeCase &c : cases) {
        EXPECT_EQ(EnvCandidates(c.exePath), c.expected)
            << (c.exePath ? c.exePath : "(null)");
    }
}

TEST(StartupLibraryPath, ProgramNameIsKnownInSlashForm) {
    // The name must be worked out before it can be asked for. The directory depends on where the
    // test program runs, so only the program's name and the separators are checked.
    Jix_FindExecutable("jixtests");
    const char *name = Jix_GetNameOfExecutable();
    ASSERT_NE(name, nullptr);
    std::string path(name);
    EXPECT_EQ(path.find('\\'), std::string::npos) << path;
    EXPECT_NE(path.find("jixtests"), std::string::npos) << path;
    EXPECT_NE(JixGetLibraryPath(), nullptr);
}

TEST_F(InterpTest, StartupPlatformVariables) {
    for (const char *key : {"byteOrder", "platform", "os", "osVersion",
                            "machine", "debug", "user"}) {
        EXPECT_NE(Jix_GetVar2(interp, "jix_platform", key, JIX_GLOBAL_ONLY),
                  nullptr)
            << key;
    }
    EXPECT_EQ(Var("jixDefaultLibrary"), "");
    EXPECT_STREQ(Jix_GetVar2(interp, "jix_platform", "debug", JIX_GLOBAL_ONLY),
                 "1");
}

TEST_F(InterpTest, StartupInitSourcesInitJixAtGlobalLevel) {
    std::string dir = MakeDir("ok");
    // info level gives 0 only outside all procedures. The search itself runs in the procedure
    // jixInit, so the file has to be sourced at level #0 for its variables to become global.
    WriteFile(dir + "/init.jix", "set fromInit [info level]\n");
    Jix_SetVar(interp, "jix_library", dir.c_str(), JIX_GLOBAL_ONLY);
    ASSERT_EQ(Jix_Init(interp), JIX_OK) << Result();
    EXPECT_EQ(Var("fromInit"), "0");
    EXPECT_EQ(Var("jix_library"), dir);
    /* The search procedure removes itself. */
    EXPECT_EQ(Jix_Eval(interp, "info procs jixInit"), JIX_OK);
    EXPECT_EQ(Result(), "");
}

TEST_F(InterpTest, StartupInitReportsEveryDirectoryTried) {
    std::string bad = MakeDir("bad");
    // The file exists but fails, so the search must record its error and go on, not stop at once.
    WriteFile(bad + "/init.jix", "error broken\n");
    Jix_SetVar(interp, "jix_library", bad.c_str(), JIX_GLOBAL_ONLY);
    ASSERT_EQ(Jix_Init(interp), JIX_ERROR);
    std::string file = bad + "/init.jix";
    // The message lists the directories tried, then the full error trace of each file that failed.
    // The trace runs from the broken command through source to the uplevel in jixInit. Only one
    // directory appears, since jix_library is set.
    EXPECT_EQ(Result(),
              "Can't find a usable init.jix in the following directories: \n"
              "    " + bad + "\n\n" + file + ": broken\nbroken\n    while "
              "executing\n\"error broken\"\n    (file \"" + file +
              "\" line 1)\n    invoked from within\n\"source " + file +
              "\"\n    (\"uplevel\" body line 1)\n    invoked from within\n"
              "\"uplevel #0 [list source $jixfile]\"\n\n\n"
              "This probably means that Jix wasn't installed properly.\n");
}

TEST_F(InterpTest, StartupInitMissingLibrary) {
    std::string dir = MakeDir("empty");
    Jix_SetVar(interp, "jix_library", dir.c_str(), JIX_GLOBAL_ONLY);
    ASSERT_EQ(Jix_Init(interp), JIX_ERROR);
    // A missing file adds no error text. The section between the directory list and the closing
    // sentence is therefore empty, which leaves four newlines in a row.
    EXPECT_EQ(Result(),
              "Can't find a usable init.jix in the following directories: \n"
              "    " + dir + "\n\n\n\n"
              "This probably means that Jix wasn't installed properly.\n");
}

TEST_F(InterpTest, StartupInitSkipsEmptyDirectoryNames) {
    std::string dir = MakeDir("cwdplant");
    Jix_SetVar(interp, "jix_library", "", JIX_GLOBAL_ONLY);
    ASSERT_EQ(Jix_Init(interp), JIX_ERROR);
    // The empty name is still listed, quoted as a list element. Joined with init.jix it would name
    // a file in the current directory, which must not be sourced.
    EXPECT_NE(Result().find("directories: \n    {}\n"), std::string::npos)
        << Result();
}

TEST_F(InterpTest, StartupApplicationJixInitReplacesTheSearch) {
    // A jixInit defined before Jix_Init is kept and called in place of the built-in one. It reads
    // ::jix_libPath, so that variable must be set by the time it runs.
    ASSERT_EQ(Jix_Eval(interp, "proc jixInit {} {set ::custom $::jix_libPath}"),
              JIX_OK);
    ASSERT_EQ(Jix_Init(interp), JIX_OK) << Result();
    // The path differs between machines, so the test only requires that the procedure ran and set
    // the variable.
    EXPECT_NE(Var("custom"), "<unset>");
}

TEST_F(InterpTest, StartupPreInitScript) {
    // An empty procedure keeps the library search out of the way, so the outcome depends on the
    // pre-init script alone.
    ASSERT_EQ(Jix_Eval(interp, "proc jixInit {} {}"), JIX_OK);
    // The setter returns the previous script, which is null here as none has been set.
    EXPECT_EQ(JixSetPreInitScript("set ::pre 1"), nullptr);
    EXPECT_EQ(Jix_Init(interp), JIX_OK);
    EXPECT_EQ(Var("pre"), "1");
    JixSetPreInitScript("error boom");
    // A failing pre-init script makes Jix_Init fail, with the script's own message as the result.
    EXPECT_EQ(Jix_Init(interp), JIX_ERROR);
    EXPECT_EQ(Result(), "boom");
    // The script is not tied to one interpreter. Setting it back to null keeps it from running in
    // later tests.
    EXPECT_STREQ(JixSetPreInitScript(nullptr), "error boom");
}

TEST_F(InterpTest, StartupRcFile) {
    /* Missing: silently nothing. */
    Jix_SetVar(interp, "jix_rcFileName", "/nonexistent/jixrc", JIX_GLOBAL_ONLY);
    Jix_SourceRCFile(interp);
    std::string dir = MakeDir("rc");
    WriteFile(dir + "/jixrc", "set fromRc yes\n");
    // The variable is read at each call, so the same interpreter can be pointed at another file.
    Jix_SetVar(interp, "jix_rcFileName", (dir + "/jixrc").c_str(),
               JIX_GLOBAL_ONLY);
    Jix_SourceRCFile(interp);
    EXPECT_EQ(Var("fromRc"), "yes");
}

struct SplitCase {
    const char *cmdLine;
    std::vector<std::string> expected;
};

TEST(StartupCommandLine, SplitsLikeTheWindowsRuntime) {
    // Backslashes are special only directly before a quote. There each pair becomes one backslash,
    // and an odd one left over makes the quote literal. Elsewhere they all stay, so a\\b keeps
    // both. An empty pair of quotes still counts as an argument, and an unclosed quote runs to the
    // end of the line.
    const SplitCase cases[] = {
        {"prog a \"b c\" d", {"prog", "a", "b c", "d"}},
        {"prog", {"prog"}},
        {"  prog   x  ", {"prog", "x"}},
        {"", {}},
        {"prog \\\"q", {"prog", "\"q"}},           /* \" -> literal quote */
        {"prog \\\\\"a b\"", {"prog", "\\a b"}}, /* \\" -> \ + delimiter */
        {"prog a\\\\b c\\", {"prog", "a\\\\b", "c\\"}},
        {"prog \"x\"\"y\"", {"prog", "x\"y"}},      /* "" inside quotes */
        {"prog \"\"", {"prog", ""}},
        {"prog \"open end", {"prog", "open end"}},
    };
    for (const SplitCase &c : cases) {
        // Starting at -1 shows that the count is really written, even for the empty line, where it
        // must become 0.
        int argc = -1;
        char **argv = nullptr;
        JixSplitCommandLine(c.cmdLine, &argc, &argv);
        std::vector<std::string> got(argv, argv + argc);
        EXPECT_EQ(got, c.expected) << c.cmdLine;
        EXPECT_EQ(argv[argc], nullptr);
        // Only the array is freed, so the argument strings must lie in the same block. They were
        // copied into got beforehand.
        Jix_Free(reinterpret_cast<char *>(argv));
    }
}

/* ------------------------------------------------------------------------
 * Exit handlers and finalisation end the process: each runs in a child.
 */

namespace {

/*
 * Finalising abandons the value layer's blocks of cells (the allocator
 * reclaims its pools wholesale); the leak checker of a sanitizer build
 * must not count them in the child.
 */
void StartCore() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
    // Creating an interpreter starts the subsystems. Deleting it again leaves them running with no
    // interpreter alive.
    Jix_DeleteInterp(Jix_CreateInterp());
}

// The death tests match the child's standard error, so each handler leaves its mark there and
// flushes it before the process ends.
void Note(ClientData clientData) {
    fputs(static_cast<const char *>(clientData), stderr);
    fflush(stderr);
}

void Added(ClientData clientData) { Note(clientData); }

// Edits the handler list while it is being run: it removes a handler that has not had its turn yet
// and adds a new one, which must still run.
void DeletesOther(ClientData clientData) {
    Jix_DeleteExitHandler(Note, const_cast<char *>("x;"));
    Jix_CreateExitHandler(Added, const_cast<char *>("z;"));
    Note(clientData);
}

// At exit "y;" is the newest handler left, since "gone;" was removed. It deletes "x;" and adds
// "z;", which is then the newest and runs next. The thread handler's "t;" comes last, giving
// y;z;t;.
void ExitWithHandlers() {
    StartCore();
    Jix_CreateThreadExitHandler(Note, const_cast<char *>("t;"));
    Jix_CreateExitHandler(Note, const_cast<char *>("x;"));
    Jix_CreateExitHandler(DeletesOther, const_cast<char *>("y;"));
    Jix_CreateExitHandler(Note, const_cast<char *>("gone;"));
    Jix_DeleteExitHandler(Note, const_cast<char *>("gone;"));
    Jix_Exit(4);
}

// The second Jix_Finalize must do nothing. Creating an interpreter afterwards starts the core
// again, and a working expr shows that it is usable: code 0 and result 42.
void FinalizeTwiceThenStartAgain() {
    StartCore();
    Jix_Finalize();
    Jix_Finalize();
    Jix_Interp *interp = Jix_CreateInterp();
    int code = Jix_Eval(interp, "expr {6 * 7}");
    fprintf(stderr, "%d:%s;", code, Jix_GetStringResult(interp));
    fflush(stderr);
    Jix_DeleteInterp(interp);
    Jix_Exit(5);
}

void CreateInterp(ClientData) { Jix_CreateInterp(); }

void StartDuringFinalize() {
    StartCore();
    // Handlers run inside Jix_Finalize, so this one tries to start the core while it is being torn
    // down.
    Jix_CreateExitHandler(CreateInterp, nullptr);
    Jix_Finalize();
}

} // namespace

TEST(StartupDeathTest, ExitHandlersRunNewestFirstAndMayEditTheList) {
    // In this style the child runs the test program afresh up to this test, so it does not inherit
    // core state left by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is anchored at both ends, so output from a deleted handler would fail the test,
    // as would a wrong order.
    EXPECT_EXIT(ExitWithHandlers(), ::testing::ExitedWithCode(4),
                "^y;z;t;$");
}

TEST(StartupDeathTest, FinalizeIsIdempotentAndTheCoreRestarts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FinalizeTwiceThenStartAgain(), ::testing::ExitedWithCode(5),
                "^0:42;$");
}

TEST(StartupDeathTest, StartingDuringFinalizePanics) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // StartDuringFinalize has no exit call of its own. If the panic did not end the process, the
    // function would return and the test would fail.
    EXPECT_DEATH(StartDuringFinalize(),
                 "JixInitSubsystems called while finalizing");
}
