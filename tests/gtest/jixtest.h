/*
 * jixtest.h --
 *
 *	Shared helpers of the GoogleTest programs: an interpreter fixture, a
 *	panic recorder, and small conversions between values and std::string.
 */

#ifndef JIX_TEST_H
#define JIX_TEST_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jixWhiteBox.h"

/* Records panics instead of aborting, for tests of the panic paths. */
class PanicRecorder {
  public:
    PanicRecorder() {
        last().clear();
        count() = 0;
        Jix_SetPanicProc(&PanicRecorder::Record);
    }
    ~PanicRecorder() { Jix_SetPanicProc(nullptr); }
    PanicRecorder(const PanicRecorder &) = delete;
    PanicRecorder &operator=(const PanicRecorder &) = delete;

    static std::string &last() {
        static std::string message;
        return message;
    }
    static int &count() {
        static int n = 0;
        return n;
    }

  private:
    static void Record(const char *format, ...) {
        va_list ap;
        va_start(ap, format);
        char buf[1024];
        vsnprintf(buf, sizeof(buf), format, ap);
        va_end(ap);
        last() = buf;
        count()++;
    }
};

/* A fresh interpreter per test. */
class InterpTest : public ::testing::Test {
  protected:
    void SetUp() override { interp = Jix_CreateInterp(); }
    void TearDown() override { Jix_DeleteInterp(interp); }

    std::string Result() const { return Jix_GetStringResult(interp); }
    std::string Var(const char *name) const {
        const char *value = Jix_GetVar(interp, name, JIX_GLOBAL_ONLY);
        return value ? value : "<unset>";
    }

    Jix_Interp *interp = nullptr;
};

/*
 * An interpreter fixture for tests written as scripts: Ok and Err expect
 * the completion code and give the result; RunCases checks a table of
 * scripts in order against one interpreter.
 */
class ScriptTest : public InterpTest {
  protected:
    struct ScriptCase {
        const char *script;
        int code;
        const char *result;
    };

    int Eval(const char *script) { return Jix_Eval(interp, script); }
    std::string Ok(const char *script) {
        EXPECT_EQ(JIX_OK, Eval(script)) << script << ": " << Result();
        return Result();
    }
    std::string Err(const char *script) {
        EXPECT_EQ(JIX_ERROR, Eval(script)) << script << ": " << Result();
        return Result();
    }
    void RunCases(const std::vector<ScriptCase> &cases) {
        for (const ScriptCase &c : cases) {
            SCOPED_TRACE(c.script);
            EXPECT_EQ(c.code, Eval(c.script));
            EXPECT_EQ(std::string(c.result), Result());
        }
    }
};

/*
 * Registers "tlist a b ...", which gives its arguments as a list, for
 * tests that must not depend on the `list` command.
 */
inline void CreateTestListCmd(Jix_Interp *interp) {
    Jix_CreateObjCommand(
        interp, "tlist",
        [](ClientData, Jix_Interp *ip, int objc, Jix_Obj *const objv[]) {
            Jix_SetObjResult(ip, Jix_NewListObj(objc - 1, objv + 1));
            return JIX_OK;
        },
        nullptr, nullptr);
}

/* The string of a value, as a std::string (embedded NULs kept). */
inline std::string Str(Jix_Obj *objPtr) {
    int length;
    const char *bytes = Jix_GetStringFromObj(objPtr, &length);
    return std::string(bytes, (size_t)length);
}

/* Holds one reference to a value for the lifetime of a scope. */
class ObjRef {
  public:
    explicit ObjRef(Jix_Obj *objPtr) : objPtr_(objPtr) {
        Jix_IncrRefCount(objPtr_);
    }
    ~ObjRef() { Jix_DecrRefCount(objPtr_); }
    ObjRef(const ObjRef &) = delete;
    ObjRef &operator=(const ObjRef &) = delete;
    Jix_Obj *get() const { return objPtr_; }
    operator Jix_Obj *() const { return objPtr_; }
    Jix_Obj *operator->() const { return objPtr_; }

  private:
    Jix_Obj *objPtr_;
};

#endif /* JIX_TEST_H */
