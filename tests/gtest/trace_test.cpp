/*
 * trace_test.cpp --
 *
 *	Variable traces and linked variables: registering, removing and
 *	enumerating traces through the C interface, the dispatch rules (newest
 *	first, array traces before element traces, refusals, unsets that run
 *	even while other traces are active, traces that remove traces or
 *	delete their variable), the `trace` command, variables linked to C
 *	storage, and the precision trace on jix_precision.
 */

#include "jixtest.h"

#include <string>
#include <vector>

namespace {

/* A C trace that records its calls and can be told to misbehave. */
struct Recorder {
    // Each entry reads "name1,name2,flags", with "-" when there is no element name.
    std::vector<std::string> calls;
    // Null lets the traced operation go on.
    const char *refuse = nullptr; /* message to return */
    std::string script;           /* evaluated inside the trace */
    Jix_Interp *interp = nullptr;
};

// Flag letters are added in the fixed order r, w, u, a, D, I, so an unset that destroys the trace
// on x is recorded as "x,-,uD".
char *RecordTrace(ClientData clientData, Jix_Interp *interp, const char *name1,
                  const char *name2, int flags) {
    Recorder *r = static_cast<Recorder *>(clientData);
    std::string call = std::string(name1) + "," + (name2 ? name2 : "-") + ",";
    if (flags & JIX_TRACE_READS)
        call += "r";
    if (flags & JIX_TRACE_WRITES)
        call += "w";
    if (flags & JIX_TRACE_UNSETS)
        call += "u";
    if (flags & JIX_TRACE_ARRAY)
        call += "a";
    if (flags & JIX_TRACE_DESTROYED)
        call += "D";
    if (flags & JIX_INTERP_DESTROYED)
        call += "I";
    // Recorded before the script runs, because the script can trigger this same trace again and
    // the outer call has to come first in the list.
    r->calls.push_back(call);
    if (!r->script.empty()) {
        // The script's return code is ignored. The script may delete the variable and its traces,
        // but the Recorder must outlive it, as refuse is read afterwards.
        Jix_Eval(interp, r->script.c_str());
    }
    return const_cast<char *>(r->refuse);
}

/* terror message: fails with the message. */
int ErrorCmd(ClientData, Jix_Interp *interp, int, Jix_Obj *const objv[]) {
    // The message is taken straight from objv[1], so scripts have to pass it.
    Jix_SetObjResult(interp, objv[1]);
    return JIX_ERROR;
}

std::string Joined(const std::vector<std::string> &v) {
    std::string s;
    for (const std::string &e : v) {
        s += (s.empty() ? "" : " ") + e;
    }
    return s;
}

// Recorders are locals of the test body and are gone when TearDown deletes the interpreter. A test
// that leaves a trace with JIX_TRACE_UNSETS in place must therefore call Finish, since deletion
// runs such traces. Traces for reads or writes alone are not called then.
class TraceTest : public ScriptTest {
  protected:
    void SetUp() override {
        ScriptTest::SetUp();
        Jix_CreateObjCommand(interp, "terror", ErrorCmd, nullptr, nullptr);
    }
    void TearDown() override {
        // Finish has already deleted the interpreter when this is null, so a second deletion is
        // skipped.
        if (interp != nullptr) {
            InterpTest::TearDown();
        }
    }
    /* Deletes the interpreter while the test's trace records still live. */
    void Finish() {
        Jix_DeleteInterp(interp);
        interp = nullptr;
    }
    // A failed ASSERT here returns from this helper only. The calling test is marked as failed but
    // carries on.
    void Trace(const char *name, int flags, Recorder *r) {
        ASSERT_EQ(JIX_OK, Jix_TraceVar(interp, name, flags, RecordTrace, r));
    }
};

constexpr int kRWU = JIX_TRACE_READS | JIX_TRACE_WRITES | JIX_TRACE_UNSETS;

/* ------------------------------------------------------------------------
 * The C interface.
 */

TEST_F(TraceTest, NewestFirstAndArrayBeforeElement) {
    Recorder older, newer, array;
    Trace("a(1)", JIX_TRACE_WRITES, &older);
    Trace("a(1)", JIX_TRACE_WRITES, &newer);
    Trace("a", kRWU, &array);
    std::vector<std::string> order;
    older.script = "lappend ::order older";
    newer.script = "lappend ::order newer";
    array.script = "lappend ::order array";
    Ok("set a(1) x");
    // The array trace was registered last but would run first anyway, being on the array. Of the
    // two element traces, the newer one runs first.
    EXPECT_EQ("array newer older", Var("order"));
    EXPECT_EQ("a,1,w", Joined(newer.calls));
    Ok("set a(1)");
    EXPECT_EQ("a,1,w a,1,r", Joined(array.calls));
    // Finish will call this trace once more. Without a script it only records, and evaluates
    // nothing in an interpreter that is being deleted.
    array.script.clear();
    Finish();
    EXPECT_EQ("a,1,w a,1,r ::a,-,uDI", Joined(array.calls));
}

TEST_F(TraceTest, RefusedReadsAndWrites) {
    Recorder r;
    r.refuse = "no way";
    Trace("x", JIX_TRACE_READS | JIX_TRACE_WRITES, &r);
    EXPECT_EQ("can't set \"x\": no way", Err("set x 1"));
    r.refuse = nullptr;
    // The write trace runs after the value is stored, so refusing makes the command fail but does
    // not roll the value back.
    EXPECT_EQ("1", Ok("set x")); /* a refused write keeps the value */
    r.refuse = "hidden";
    EXPECT_EQ("can't read \"x\": hidden", Err("set x"));
    // For C callers a refused read shows up as a null result.
    EXPECT_EQ(nullptr, Jix_GetVar(interp, "x", 0));
}

TEST_F(TraceTest, UntraceAndTraceInfo) {
    Recorder a, b;
    Trace("v", JIX_TRACE_WRITES, &a);
    Trace("v", JIX_TRACE_WRITES | JIX_TRACE_READS, &b);
    // A null last argument starts with the newest trace. Passing the client data of one match
    // continues with the next older one, so the walk here is b, a, end.
    EXPECT_EQ(&b, Jix_VarTraceInfo(interp, "v", 0, RecordTrace, nullptr));
    EXPECT_EQ(&a, Jix_VarTraceInfo(interp, "v", 0, RecordTrace, &b));
    EXPECT_EQ(nullptr, Jix_VarTraceInfo(interp, "v", 0, RecordTrace, &a));
    Recorder stranger;
    // Data that was never registered gives no position to continue from, so the result is null.
    EXPECT_EQ(nullptr,
              Jix_VarTraceInfo(interp, "v", 0, RecordTrace, &stranger));
    EXPECT_EQ(nullptr,
              Jix_VarTraceInfo(interp, "nope", 0, RecordTrace, nullptr));

    /* Flags must match exactly (masked), as must procedure and data. */
    Jix_UntraceVar(interp, "v", JIX_TRACE_WRITES, RecordTrace, &b);
    // Trace b is registered for writes and reads, so asking to remove a trace for writes alone
    // leaves it in place.
    EXPECT_EQ(&b, Jix_VarTraceInfo(interp, "v", 0, RecordTrace, nullptr));
    // The two extra flags say how to look up the variable and report errors. They are masked out
    // before the comparison, so b is now removed.
    Jix_UntraceVar(interp, "v",
                   JIX_TRACE_WRITES | JIX_TRACE_READS | JIX_GLOBAL_ONLY |
                       JIX_LEAVE_ERR_MSG,
                   RecordTrace, &b);
    EXPECT_EQ(&a, Jix_VarTraceInfo(interp, "v", 0, RecordTrace, nullptr));
    Jix_UntraceVar(interp, "nope", JIX_TRACE_WRITES, RecordTrace, &a);

    /* A traced missing variable exists undefined; untracing frees it. */
    Jix_UntraceVar(interp, "v", JIX_TRACE_WRITES, RecordTrace, &a);
    ::Var *arrayPtr;
    // The lookup may not create anything, so null shows that the variable itself is gone. The type
    // is written ::Var because the fixture has a method named Var.
    EXPECT_EQ(nullptr,
              JixLookupVar(interp, "v", nullptr, 0, "", 0, 0, &arrayPtr));
}

TEST_F(TraceTest, RegistrationErrors) {
    Ok("set s 1");
    Recorder r;
    // The flags are 0 in both calls, and the error message is left in the interpreter all the
    // same.
    EXPECT_EQ(JIX_ERROR, Jix_TraceVar2(interp, "s", "e", 0, RecordTrace, &r));
    EXPECT_EQ("can't trace \"s(e)\": variable isn't array", Result());
    EXPECT_EQ(JIX_ERROR, Jix_TraceVar(interp, "::nons::v", 0, RecordTrace, &r));
    EXPECT_EQ("can't trace \"::nons::v\": parent namespace doesn't exist",
              Result());
}

/* A trace that removes the next trace of the same dispatch: never called. */
TEST_F(TraceTest, RemovingTheNextTraceWhileRunning) {
    Recorder first, second;
    // Registration is the reverse of the running order: the remover added last runs first, then
    // would come first, then second.
    Trace("x", JIX_TRACE_WRITES, &second);
    Trace("x", JIX_TRACE_WRITES, &first);
    struct Remover {
        static char *Proc(ClientData clientData, Jix_Interp *interp,
                          const char *, const char *, int) {
            // The client data is the Recorder to remove, and the procedure named is RecordTrace,
            // so this removes the other trace and not the running one.
            Jix_UntraceVar(interp, "x", JIX_TRACE_WRITES, RecordTrace,
                           clientData);
            return nullptr;
        }
    };
    ASSERT_EQ(JIX_OK, Jix_TraceVar(interp, "x", JIX_TRACE_WRITES, Remover::Proc,
                                   &first));
    Ok("set x 1");
    // The dispatch must not hold on to the removed record as its next step. It has to go on to
    // second, which still gets its call.
    EXPECT_EQ("", Joined(first.calls));
    EXPECT_EQ("x,-,w", Joined(second.calls));
}

TEST_F(TraceTest, UnsetTracesRunWhileOthersAreActive) {
    Recorder watcher;
    Trace("x", kRWU, &watcher);
    // The unset trace runs this script too, but x is already gone by then, so the inner unset
    // fails, its error is ignored and the recursion ends after two calls.
    watcher.script = "unset x";
    watcher.refuse = "ignored for unsets";
    /* The write trace unsets x: its unset trace still runs (destroyed). */
    EXPECT_EQ("can't set \"x\": ignored for unsets", Err("set x 1"));
    EXPECT_EQ("x,-,w x,-,uD", Joined(watcher.calls));
    ::Var *arrayPtr;
    EXPECT_EQ(nullptr,
              JixLookupVar(interp, "x", nullptr, 0, "", 0, 0, &arrayPtr));
}

TEST_F(TraceTest, TracesThatDeleteTheirVariable) {
    Recorder r;
    Ok("namespace eval ns {variable v 1}");
    Trace("ns::v", kRWU, &r);
    r.script = "namespace delete ns";
    EXPECT_EQ(JIX_ERROR, Eval("set ns::v"));
    // The read reports the name as the script wrote it, while the unset comes from deleting the
    // namespace and reports the full name.
    EXPECT_EQ("ns::v,-,r ::ns::v,-,uD", Joined(r.calls));

    Recorder e;
    Ok("set a(1) 1; set a(2) 2");
    Trace("a(1)", kRWU, &e);
    e.script = "unset a";
    // The trace refuses nothing, yet the element vanished while it ran. The read has to notice
    // this and fail instead of using the deleted variable.
    EXPECT_EQ("can't read \"a(1)\": no such variable", Err("set a(1)"));
    EXPECT_EQ("a,1,r a,1,uD", Joined(e.calls));
    ::Var *arrayPtr;
    EXPECT_EQ(nullptr,
              JixLookupVar(interp, "a", nullptr, 0, "", 0, 0, &arrayPtr));
}

TEST_F(TraceTest, ArrayTracesFromTheArrayCommand) {
    Recorder r;
    Ok("set a(1) 1");
    Trace("a", JIX_TRACE_ARRAY, &r);
    EXPECT_EQ("1", Ok("array names a"));
    EXPECT_EQ("a,-,a", Joined(r.calls));
    r.refuse = "not now";
    EXPECT_EQ("can't trace array \"a\": not now", Err("array size a"));
    r.refuse = nullptr;
    r.script = "unset a";
    // The trace unsets the array before its size is taken, so the command must check the variable
    // again after the trace and report 0.
    EXPECT_EQ("0", Ok("array size a"));
    EXPECT_EQ("0", Ok("array exists a"));
}

/* ------------------------------------------------------------------------
 * The trace command.
 */

TEST_F(TraceTest, TraceCommand) {
    // Each row holds a script, the expected return code and the expected result. All rows share
    // one interpreter, so order matters: "set y" finds the 1 stored by the refused write before
    // it, and the z rows build on each other. Removing "w c1" changes nothing because the trace
    // was registered as "rw". The operations "rrwu" are listed as "rwu", so duplicates collapse
    // and the list is rebuilt from flags. "va" is enough to select "variable".
    RunCases({
        {"trace", 1, "wrong # args: should be \"trace option [arg arg ...]\""},
        {"trace bogus x", 1,
         "bad option \"bogus\": must be variable, vdelete, or vinfo"},
        {"trace variable x w", 1,
         "wrong # args: should be \"trace variable name ops command\""},
        {"trace vdelete x w", 1,
         "wrong # args: should be \"trace vdelete name ops command\""},
        {"trace vinfo", 1, "wrong # args: should be \"trace vinfo name\""},
        {"trace variable x rx cmd", 1,
         "bad operations \"rx\": should be one or more of rwu"},
        {"trace variable x {} cmd", 1,
         "bad operations \"\": should be one or more of rwu"},
        {"trace variable x w {lappend ::log}; set x 1; set log", 0, "x {} w"},
        {"trace variable a(1) r {lappend ::alog}; set a(1) v; set a(1); "
         "set alog",
         0, "a 1 r"},
        {"trace variable y w {terror oops}; set y 1", 1,
         "can't set \"y\": oops"},
        {"set y", 0, "1"},
        {"trace variable m r {lappend ::mlog}; array exists m", 0, "0"},
        {"trace variable z rw c1; trace variable z w c2; trace vinfo z", 0,
         "{w c2} {rw c1}"},
        {"trace vdelete z w c1; trace vinfo z", 0, "{w c2} {rw c1}"},
        {"trace vdelete z rw c1; trace vinfo z", 0, "{w c2}"},
        {"trace variable z rrwu {c 3}; trace vinfo z", 0, "{rwu {c 3}} {w c2}"},
        {"trace vdelete z rwu {c 3}; trace vdelete z w c2; trace vinfo z", 0,
         ""},
        {"trace vinfo nosuch", 0, ""},
        {"trace va q r {lappend ::qlog}; set q 1; set q; set qlog", 0,
         "q {} r"},
        {"set s 1; trace variable s(1) w cmd", 1,
         "can't trace \"s(1)\": variable isn't array"},
    });
}

TEST_F(TraceTest, TraceCommandResultIsPreserved) {
    // The trailing ";#" turns the arguments added to the command into a comment. The trace leaves
    // its own result, 5, which must not replace the 7 being read.
    Ok("trace variable x r {set ::unrelated 5;#}");
    Ok("set x 7");
    EXPECT_EQ("7", Ok("set x"));
}

/* Commands that unset, delete or untrace themselves while they run. */
TEST_F(TraceTest, TraceCommandsThatDestroyThemselves) {
    // A trace command can free its own record, so the command text and error message must outlive
    // it. A write whose variable is gone afterwards returns an empty result unless the trace
    // fails. For b the inner unset calls the trace again, and the error of that nested call is
    // dropped, so "bad" comes from the outer one. After selfdel removes itself, "set c 2"
    // succeeds.
    RunCases({
        {"trace variable a w {unset a;#}; set a 1", 0, ""},
        {"trace vinfo a", 0, ""},
        {"trace variable b wu {unset b; terror bad;#}; set b 1", 1,
         "can't set \"b\": bad"},
        {"proc selfdel {args} {trace vdelete ::c w selfdel; terror gone}; "
         "trace variable c w selfdel; set c 1",
         1, "can't set \"c\": gone"},
        {"trace vinfo c", 0, ""},
        {"set c 2", 0, "2"},
        {"namespace eval ns {variable v 1}; trace variable ns::v r "
         "{namespace delete ::ns; terror deleted;#}; set ns::v",
         1, "can't read \"ns::v\": deleted"},
        {"set d(1) 1; trace variable d r {unset d; terror x;#}; set d(1)", 1,
         "can't read \"d(1)\": x"},
        {"array exists d", 0, "0"},
    });
}

/* ------------------------------------------------------------------------
 * Linked variables.
 */

TEST_F(TraceTest, LinkedInteger) {
    int value = 42;
    ASSERT_EQ(JIX_OK, Jix_LinkVar(interp, "v", reinterpret_cast<char *>(&value),
                                  JIX_LINK_INT));
    EXPECT_EQ("42", Var("v"));
    // Changed on the C side with no notice given. The next read fetches the current value through
    // the link.
    value = -7;
    EXPECT_EQ("-7", Ok("set v"));
    EXPECT_EQ("12", Ok("set v 12"));
    EXPECT_EQ(12, value);
    EXPECT_EQ("can't set \"v\": variable must have integer value",
              Err("set v abc"));
    // A rejected write leaves "abc" nowhere: the variable is put back to the C value, which was
    // never changed.
    EXPECT_EQ("12", Var("v"));
    EXPECT_EQ(12, value);
    Ok("unset v");
    // Unsetting does not break the link. The variable comes back with the C value.
    EXPECT_EQ("12", Var("v"));
    value = 5;
    Ok("trace variable v w {lappend ::log}");
    // Copies the C value into the variable as a normal write, which is why the script's own write
    // trace is called.
    Jix_UpdateLinkedVar(interp, "v");
    EXPECT_EQ("v {} w", Var("log"));
    EXPECT_EQ("5", Ok("set v"));
    Jix_UnlinkVar(interp, "v");
    value = 9;
    // Unlinking keeps the last value, 5, as an ordinary variable. The 9 in C is no longer seen,
    // and text that is not an integer is accepted.
    EXPECT_EQ("5", Ok("set v"));
    EXPECT_EQ("abc", Ok("set v abc"));
    // The link is already gone, and "nope" below does not exist. Both calls must return without
    // effect.
    Jix_UnlinkVar(interp, "v");
    Jix_UpdateLinkedVar(interp, "nope");
}

TEST_F(TraceTest, LinkedOtherTypes) {
    double d = 1.5;
    int b = 3;
    char *text = nullptr;
    int ro = 1;
    ASSERT_EQ(JIX_OK, Jix_LinkVar(interp, "d", reinterpret_cast<char *>(&d),
                                  JIX_LINK_DOUBLE));
    ASSERT_EQ(JIX_OK, Jix_LinkVar(interp, "b", reinterpret_cast<char *>(&b),
                                  JIX_LINK_BOOLEAN));
    ASSERT_EQ(JIX_OK, Jix_LinkVar(interp, "s", reinterpret_cast<char *>(&text),
                                  JIX_LINK_STRING));
    ASSERT_EQ(JIX_OK, Jix_LinkVar(interp, "ro", reinterpret_cast<char *>(&ro),
                                  JIX_LINK_INT | JIX_LINK_READ_ONLY));
    EXPECT_EQ("1.5", Var("d"));
    d = 2.0;
    // The value is written with ".0", so it still reads as a real number and not as an integer.
    EXPECT_EQ("2.0", Ok("set d"));
    Ok("set d 0.25");
    EXPECT_EQ(0.25, d);
    EXPECT_EQ("can't set \"d\": variable must have real value", Err("set d x"));
    EXPECT_EQ("1", Var("b"));
    Ok("set b no");
    EXPECT_EQ(0, b);
    EXPECT_EQ("can't set \"b\": variable must have boolean value",
              Err("set b maybe"));
    // After the rejected write the variable is rebuilt from the C int, so it shows "0" and not the
    // earlier "no".
    EXPECT_EQ("0", Var("b"));
    // A null char pointer is shown as the text "NULL".
    EXPECT_EQ("NULL", Var("s"));
    Ok("set s hello");
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("hello", text);
    Ok("set s again");
    EXPECT_STREQ("again", text);
    EXPECT_EQ("can't set \"ro\": linked variable is read-only",
              Err("set ro 2"));
    EXPECT_EQ("1", Var("ro"));
    // Unlink before freeing, because a linked variable would still read through the pointer. The
    // last string belongs to the caller and is released with Jix_Free.
    Jix_UnlinkVar(interp, "s");
    Jix_Free(text);
}

TEST_F(TraceTest, LinkFailures) {
    int value = 1;
    Ok("set arr(1) 1");
    EXPECT_EQ(JIX_ERROR,
              Jix_LinkVar(interp, "arr", reinterpret_cast<char *>(&value),
                          JIX_LINK_INT));
    EXPECT_EQ("can't set \"arr\": variable is array", Result());
    // Linking does not check the type number, so 9 is accepted here and the error appears only
    // when the variable is read.
    ASSERT_EQ(JIX_OK,
              Jix_LinkVar(interp, "odd", reinterpret_cast<char *>(&value), 9));
    EXPECT_EQ("can't read \"odd\": internal error: bad linked variable type",
              Err("set odd"));
}

/* A linked variable still linked when the interpreter goes frees itself. */
TEST(TraceLinkLifetimeTest, LinkFreedWithInterpreter) {
    // Uses its own interpreter without a fixture, so that it is deleted while value is still in
    // scope.
    Jix_Interp *interp = Jix_CreateInterp();
    int value = 3;
    ASSERT_EQ(JIX_OK, Jix_LinkVar(interp, "v", reinterpret_cast<char *>(&value),
                                  JIX_LINK_INT));
    Jix_DeleteInterp(interp);
}

/* A write trace that empties the globals during Jix_UpdateLinkedVar. */
TEST_F(TraceTest, LinkDeletedDuringUpdate) {
    int value = 3;
    ASSERT_EQ(JIX_OK, Jix_LinkVar(interp, "v", reinterpret_cast<char *>(&value),
                                  JIX_LINK_INT));
    // The command deletes the global namespace, and with it v and its link, while
    // Jix_UpdateLinkedVar is still working. The update must not use the link afterwards or create
    // v again.
    Ok("trace variable v w {namespace delete ::;#}");
    Jix_UpdateLinkedVar(interp, "v");
    ::Var *arrayPtr;
    EXPECT_EQ(nullptr,
              JixLookupVar(interp, "v", nullptr, 0, "", 0, 0, &arrayPtr));
}

/* ------------------------------------------------------------------------
 * The precision trace.
 */

class PrecisionTest : public TraceTest {
  protected:
    // The precision is shared between interpreters, so 12 has to be restored for later tests. This
    // comes before the base TearDown, which deletes the interpreter, so tests of this class must
    // not call Finish.
    void TearDown() override {
        Jix_SetVar(interp, "jix_precision", "12", JIX_GLOBAL_ONLY);
        TraceTest::TearDown();
    }
};

TEST_F(PrecisionTest, ChecksAndShares) {
    // Accepted values run from 1 to 17. The list covers both neighbours, trailing text, an empty
    // word and a negative number. The braces in the script keep the empty case as an argument.
    for (const char *bad : {"0", "18", "5x", "", "-3"}) {
        SCOPED_TRACE(bad);
        std::string script = std::string("set jix_precision {") + bad + "}";
        EXPECT_EQ("can't set \"jix_precision\": improper value for precision",
                  Err(script.c_str()));
        EXPECT_EQ("12", Var("jix_precision"));
    }
    EXPECT_EQ("17", Ok("set jix_precision 17"));
    Jix_Interp *other = Jix_CreateInterp();
    // A newly created interpreter already sees 17, which shows that the setting is not kept per
    // interpreter.
    EXPECT_STREQ("17", Jix_GetVar(other, "jix_precision", JIX_GLOBAL_ONLY));
    Jix_DeleteInterp(other);
    char buf[JIX_DOUBLE_SPACE];
    // At 17 significant digits the nearest double to 0.1 no longer prints as 0.1.
    Jix_PrintDouble(nullptr, 0.1, buf);
    EXPECT_STREQ("0.10000000000000001", buf);

    Ok("unset jix_precision");
    // Unsetting brings the variable back with the current precision, and the later "set" shows it
    // is still usable.
    EXPECT_EQ("17", Ok("set jix_precision"));
    EXPECT_EQ("12", Ok("set jix_precision 12"));
    // The same through a local alias: the unset of p must restore the global variable, so the last
    // "set p" reads 6.
    Ok("proc p {} {upvar #0 jix_precision p; set p 6; unset p; set p}");
    EXPECT_EQ("6", Ok("p"));
    EXPECT_EQ("6", Var("jix_precision"));
}

TEST_F(PrecisionTest, SafeInterpreterCannotChangeIt) {
    // Sets the flag directly to make this interpreter count as safe. It has to be cleared again at
    // the end, or the write in TearDown that restores 12 would be refused.
    reinterpret_cast<Interp *>(interp)->flags |= SAFE_INTERP;
    EXPECT_EQ("can't set \"jix_precision\": can't modify precision from a "
              "safe interpreter",
              Err("set jix_precision 5"));
    EXPECT_EQ("12", Var("jix_precision"));
    reinterpret_cast<Interp *>(interp)->flags &= ~SAFE_INTERP;
}

} // namespace
