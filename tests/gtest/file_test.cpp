/*
 * file_test.cpp --
 *
 *	The files subsystem from C: both sets of name rules on one build, the
 *	environment changed from C and seen by scripts, and (on POSIX systems)
 *	symbolic links, which scripts cannot make: tree copies and deletes
 *	never follow a link out of the tree they were given.
 */

#include "jixtest.h"

#include "files/jixFile.h"

#include <stdlib.h>
#include <string.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

/* Chooses a set of name rules for one test and puts the build's back. */
class RulesGuard {
  public:
    explicit RulesGuard(int rules) : saved_(JixGetPathRules()) { JixSetPathRules(rules); }
    ~RulesGuard() { JixSetPathRules(saved_); }
    RulesGuard(const RulesGuard &) = delete;
    RulesGuard &operator=(const RulesGuard &) = delete;

  private:
    int saved_;
};

std::string SplitJoined(const char *name) {
    int argc;
    const char **argv;
    Jix_SplitPath(name, &argc, &argv);
    std::string out;
    for (int i = 0; i < argc; i++) {
        out += (i ? "|" : "");
        out += argv[i];
    }
    EXPECT_EQ(nullptr, argv[argc]);
    Jix_Free(reinterpret_cast<char *>(argv));
    return out;
}

std::string Join(std::vector<const char *> parts, const char *prefix = "") {
    Jix_DString ds;
    Jix_DStringInit(&ds);
    Jix_DStringAppend(&ds, prefix, -1);
    std::string joined = Jix_JoinPath(static_cast<int>(parts.size()), parts.data(), &ds);
    std::string all = Jix_DStringValue(&ds);
    Jix_DStringFree(&ds);
    return joined + "#" + all;
}

struct RuleCase {
    const char *name;
    int windowsType, posixType;
    const char *windowsSplit, *posixSplit;
};

const RuleCase kRuleCases[] = {
    {"c:/x", JIX_PATH_ABSOLUTE, JIX_PATH_RELATIVE, "c:/|x", "c:|x"},
    {"c:x", JIX_PATH_VOLUME_RELATIVE, JIX_PATH_RELATIVE, "c:|x", "c:x"},
    {"\\\\srv\\share\\a", JIX_PATH_ABSOLUTE, JIX_PATH_RELATIVE, "//srv/share|a",
     "\\\\srv\\share\\a"},
    {"//srv", JIX_PATH_VOLUME_RELATIVE, JIX_PATH_ABSOLUTE, "/|srv", "/|srv"},
    {"/a/~b", JIX_PATH_VOLUME_RELATIVE, JIX_PATH_ABSOLUTE, "/|a|./~b", "/|a|./~b"},
    {"~u/x", JIX_PATH_ABSOLUTE, JIX_PATH_ABSOLUTE, "~u|x", "~u|x"},
    {"", JIX_PATH_RELATIVE, JIX_PATH_RELATIVE, "", ""},
};

TEST(FileNameRules, BothSetsOnOneBuild) {
    for (const RuleCase &c : kRuleCases) {
        SCOPED_TRACE(c.name);
        {
            RulesGuard windows(JIX_PATH_RULES_WINDOWS);
            EXPECT_EQ(c.windowsType, Jix_GetPathType(c.name));
            EXPECT_EQ(c.windowsSplit, SplitJoined(c.name));
        }
        RulesGuard posix(JIX_PATH_RULES_POSIX);
        EXPECT_EQ(c.posixType, Jix_GetPathType(c.name));
        EXPECT_EQ(c.posixSplit, SplitJoined(c.name));
    }
}

TEST(FileNameRules, JoinStartsAtTheStringsLength) {
    RulesGuard windows(JIX_PATH_RULES_WINDOWS);
    /* An absolute element discards only what this join added. */
    EXPECT_EQ("/c#pre:/c", Join({"a", "/c"}, "pre:"));
    EXPECT_EQ("c:x#c:x", Join({"c:", "x"}));
    EXPECT_EQ("a/b#a/b", Join({"a\\\\", "b\\"}));
    RulesGuard posix(JIX_PATH_RULES_POSIX);
    EXPECT_EQ("c:/x#c:/x", Join({"c:", "x"}));
    EXPECT_EQ("a\\/b#a\\/b", Join({"a\\", "b"}));
}

TEST(FileNameRules, Extension) {
    RulesGuard windows(JIX_PATH_RULES_WINDOWS);
    EXPECT_EQ(nullptr, JixGetExtension("a.b\\c"));
    EXPECT_EQ(nullptr, JixGetExtension("a.b:c"));
    EXPECT_STREQ(".gz", JixGetExtension("x.tar.gz"));
    RulesGuard posix(JIX_PATH_RULES_POSIX);
    EXPECT_STREQ(".b\\c", JixGetExtension("a.b\\c"));
}

void SetFromC(const char *name, const char *value) {
#ifdef _WIN32
    std::string entry = std::string(name) + "=" + value;
    _putenv(entry.c_str());
#else
    setenv(name, value, 1);
#endif
}

class EnvTest : public ScriptTest {};

TEST_F(EnvTest, PutEnvIsSeenOnTheNextRead) {
    EXPECT_EQ(0, Jix_PutEnv("JIX_GT_PUT=bar"));
    EXPECT_EQ("bar", Ok("set env(JIX_GT_PUT)"));
    EXPECT_EQ("1", Ok("expr {[lsearch -exact [array names env] JIX_GT_PUT] >= 0}"));
    Ok("unset env(JIX_GT_PUT)");
    EXPECT_EQ(nullptr, getenv("JIX_GT_PUT"));
}

TEST_F(EnvTest, ChangesMadeByTheCLibraryAreSeen) {
    SetFromC("JIX_GT_LIBC", "first");
    EXPECT_EQ("first", Ok("set env(JIX_GT_LIBC)"));
    SetFromC("JIX_GT_LIBC", "second");
    EXPECT_EQ("second", Ok("set env(JIX_GT_LIBC)"));
    Ok("set env(JIX_GT_LIBC) third");
    EXPECT_STREQ("third", getenv("JIX_GT_LIBC"));
    Ok("unset env(JIX_GT_LIBC)");
}

TEST_F(EnvTest, BadPutEnvStringsChangeNothing) {
    EXPECT_EQ(0, Jix_PutEnv(nullptr));
    EXPECT_EQ(0, Jix_PutEnv("=x"));
    EXPECT_EQ(0, Jix_PutEnv("JIX_GT_NOEQUALS"));
    EXPECT_EQ(nullptr, getenv("JIX_GT_NOEQUALS"));
}

TEST_F(EnvTest, UnsetOfTheArrayLeavesTheEnvironment) {
    Ok("set env(JIX_GT_KEEP) kept");
    Ok("unset env");
    EXPECT_STREQ("kept", getenv("JIX_GT_KEEP"));
    Ok("set env(JIX_GT_KEEP) private");
    EXPECT_STREQ("kept", getenv("JIX_GT_KEEP"));
    Jix_Interp *other = Jix_CreateInterp();
    EXPECT_EQ(JIX_OK, Jix_Eval(other, "unset env(JIX_GT_KEEP)"));
    Jix_DeleteInterp(other);
    EXPECT_EQ(nullptr, getenv("JIX_GT_KEEP"));
}

TEST_F(EnvTest, ManyWritesReuseTheirStrings) {
    /* The strings handed to the C library are freed as they are replaced. */
    for (int i = 0; i < 50; i++) {
        Jix_SetVar2(interp, "env", "JIX_GT_MANY", std::to_string(i).c_str(),
                    JIX_GLOBAL_ONLY);
    }
    EXPECT_STREQ("49", getenv("JIX_GT_MANY"));
    Ok("unset env(JIX_GT_MANY)");
}

#ifndef _WIN32
/* A scratch directory made and removed through the file command. */
class LinkTest : public ScriptTest {
  protected:
    void SetUp() override {
        ScriptTest::SetUp();
        char tmpl[] = "/tmp/jix-links-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(tmpl));
        dir = tmpl;
        Jix_SetVar(interp, "dir", dir.c_str(), JIX_GLOBAL_ONLY);
        Ok("cd $dir; file mkdir tree/sub outside; "
           "close [open outside/precious w]; close [open tree/sub/f w]");
        ASSERT_EQ(0, symlink("../../outside", (dir + "/tree/sub/link").c_str()));
        ASSERT_EQ(0, symlink("nowhere", (dir + "/dangling").c_str()));
    }
    void TearDown() override {
        Ok("cd /; file delete -force $dir");
        ScriptTest::TearDown();
    }
    std::string dir;
};

TEST_F(LinkTest, ReadlinkAndLstatSeeTheLink) {
    EXPECT_EQ("../../outside", Ok("file readlink tree/sub/link"));
    EXPECT_EQ("link", Ok("file lstat tree/sub/link s; set s(type)"));
    EXPECT_EQ("link", Ok("file type tree/sub/link"));
    EXPECT_EQ("directory", Ok("file stat tree/sub/link s; set s(type)"));
    EXPECT_EQ("1", Ok("file isdirectory tree/sub/link"));
    EXPECT_EQ("could not readlink \"tree/sub/f\": invalid argument",
              Err("file readlink tree/sub/f"));
}

TEST_F(LinkTest, DeleteNeverFollowsALinkOutOfTheTree) {
    Ok("file delete -force tree");
    EXPECT_EQ("0 1", Ok("list [file exists tree] [file exists outside/precious]"));
    Ok("file delete dangling");
    EXPECT_EQ("0", Ok("file exists dangling"));
    EXPECT_EQ(-1, access((dir + "/dangling").c_str(), F_OK));
}

TEST_F(LinkTest, CopyCopiesTheLinkNotItsTarget) {
    Ok("file copy tree copy");
    EXPECT_EQ("../../outside", Ok("file readlink copy/sub/link"));
    EXPECT_EQ("outside/precious", Ok("glob outside/*"));
    Ok("file copy dangling d2");
    EXPECT_EQ("nowhere", Ok("file readlink d2"));
}

TEST_F(LinkTest, RenameAcrossDevicesCopiesThenDeletes) {
    struct stat here, shm;
    if (stat("/dev/shm", &shm) != 0 || stat(dir.c_str(), &here) != 0 ||
        shm.st_dev == here.st_dev || access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no writable second device at /dev/shm";
    }
    std::string target = "/dev/shm/jix-moved-" + std::to_string(getpid());
    Jix_SetVar(interp, "target", target.c_str(), JIX_GLOBAL_ONLY);
    Ok("file delete tree/sub/link; set f [open tree/sub/f w]; puts -nonewline $f data; close $f");
    Ok("file rename tree $target");
    EXPECT_EQ("0 4", Ok("list [file exists tree] [file size $target/sub/f]"));
    Ok("file delete -force $target");
}
#endif

} // namespace
