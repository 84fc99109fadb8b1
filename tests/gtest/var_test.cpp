/*
 * var_test.cpp --
 *
 *	The variable store and the variable commands: name parsing, reads,
 *	writes with their append and list modes, unset, increment, arrays and
 *	array searches, links (upvar, global, variable) and their messages,
 *	the compiled-local entry points, full names, and deleting tables and
 *	frames while traces run scripts against them.
 */

#include "jixtest.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

/* texists name: 1 when the name is a defined variable (read traces run). */
int ExistsCmd(ClientData, Jix_Interp *interp, int, Jix_Obj *const objv[]) {
    ::Var *varPtr = JixVarTraceExists(interp, Jix_GetString(objv[1]));
    // A record can be found and still have no value, as after `variable w` in a namespace, so a
    // null check alone would report such a name as existing.
    Jix_SetObjResult(interp, Jix_NewIntObj(varPtr != nullptr &&
                                           !JixIsVarUndefined(varPtr)));
    return JIX_OK;
}

/* tincr name ?amount? */
int IncrCmd(ClientData, Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    // Without an amount the command adds 1. A bad amount is refused before the variable is
    // touched, with the conversion message as the result.
    long amount = 1;
    if (objc == 3 && Jix_GetLongFromObj(interp, objv[2], &amount) != JIX_OK) {
        return JIX_ERROR;
    }
    // The second name part is null, so an element is given in the one-word form, as in `tincr j(1)
    // 2`. On failure the message is already in the interpreter, and only the code has to be
    // returned.
    Jix_Obj *valuePtr =
        JixIncrVar2(interp, objv[1], nullptr, amount, JIX_LEAVE_ERR_MSG);
    if (valuePtr == nullptr) {
        return JIX_ERROR;
    }
    Jix_SetObjResult(interp, valuePtr);
    return JIX_OK;
}

/* tcatch script: "code result". */
int CatchCmd(ClientData, Jix_Interp *interp, int, Jix_Obj *const objv[]) {
    // Whatever the script returns, this command itself succeeds, so a caller's script carries on
    // and can gather several failures in one result.
    int code = Jix_EvalObjEx(interp, objv[1], 0);
    // The script's result must be put into the list before Jix_SetObjResult replaces it. A failed
    // read thus gives a pair such as 1 {can't read "x": no such variable}.
    Jix_Obj *pair[2] = {Jix_NewIntObj(code), Jix_GetObjResult(interp)};
    Jix_SetObjResult(interp, Jix_NewListObj(2, pair));
    return JIX_OK;
}

/* tfullname name: the qualified name of the variable a lookup finds. */
int FullNameCmd(ClientData, Jix_Interp *interp, int, Jix_Obj *const objv[]) {
    ::Var *arrayPtr;
    ::Var *varPtr = JixLookupVar(interp, Jix_GetString(objv[1]), nullptr,
                               JIX_LEAVE_ERR_MSG, "access", 0, 0, &arrayPtr);
    // A failed lookup has left its message in the interpreter because of JIX_LEAVE_ERR_MSG, so
    // nothing is added here.
    if (varPtr == nullptr) {
        return JIX_ERROR;
    }
    Jix_Obj *namePtr = Jix_NewObj();
    Jix_GetVariableFullName(interp, reinterpret_cast<Jix_Var>(varPtr),
                            namePtr);
    Jix_SetObjResult(interp, namePtr);
    return JIX_OK;
}

class VarTest : public ScriptTest {
  protected:
    // The base set-up comes first because the commands below are registered in its interpreter.
    // The helper commands let scripts reach C entry points that the test cases exercise from
    // script level.
    void SetUp() override {
        ScriptTest::SetUp();
        CreateTestListCmd(interp);
        Jix_CreateObjCommand(interp, "texists", ExistsCmd, nullptr, nullptr);
        Jix_CreateObjCommand(interp, "tincr", IncrCmd, nullptr, nullptr);
        Jix_CreateObjCommand(interp, "tcatch", CatchCmd, nullptr, nullptr);
        Jix_CreateObjCommand(interp, "tfullname", FullNameCmd, nullptr,
                             nullptr);
    }
};

/* ------------------------------------------------------------------------
 * Names, reads, writes, unset.
 */

TEST_F(VarTest, ReadAndWriteMessages) {
    // Each case is a script, the code it must return (1 for an error) and its result. Cases run in
    // order in one interpreter and build on each other: `set a(1) one` makes `a` an array, and
    // only then does a(9) fail with "no such element in array" where a(1) had failed with "no such
    // variable".
    RunCases({
        {"set x", 1, "can't read \"x\": no such variable"},
        {"set a(1)", 1, "can't read \"a(1)\": no such variable"},
        {"set a(1) one", 0, "one"},
        {"set a(9)", 1, "can't read \"a(9)\": no such element in array"},
        {"set a", 1, "can't read \"a\": variable is array"},
        {"set a 3", 1, "can't set \"a\": variable is array"},
        {"set s 1; set s(1) 2", 1, "can't set \"s(1)\": variable isn't array"},
        {"set s(1)", 1, "can't read \"s(1)\": variable isn't array"},
        {"set ::nons::v 1", 1,
         "can't set \"::nons::v\": parent namespace doesn't exist"},
        {"set", 1, "wrong # args: should be \"set varName ?newValue?\""},
        {"set a b c", 1, "wrong # args: should be \"set varName ?newValue?\""},
        {"set {} empty; set {}", 0, "empty"},
    });
}

TEST_F(VarTest, ElementFormNames) {
    // A name is an element only if it has an opening parenthesis and ends in a closing one, and
    // the first opening parenthesis splits it. So x(1)y is a plain variable, y(1)(2) is element
    // "1)(2" of y, and z() is the element with the empty name.
    RunCases({
        {"set x( 1; set x(", 0, "1"},
        {"set x(1)y 2; set x(1)y", 0, "2"},
        {"array exists x", 0, "0"},
        {"set y(1)(2) 3; array names y", 0, "1)(2"},
        {"set y(1)(2)", 0, "3"},
        {"set z() e; array names z", 0, "{}"},
        {"set z()", 0, "e"},
    });
    /* A part1 in element form and a part2 together fail, text untouched. */
    char name[] = "a(b)";
    // The name sits in a writable array so that a lookup which split it in place and did not
    // restore it would be noticed by the comparison below.
    EXPECT_EQ(nullptr, Jix_GetVar2Ex(interp, name, "c", JIX_LEAVE_ERR_MSG));
    EXPECT_EQ("can't read \"a(b)(c)\": variable isn't array", Result());
    EXPECT_STREQ("a(b)", name);
    // Stored as two parts and read back as one word: both forms must reach the same element.
    EXPECT_STREQ("one", Jix_SetVar2(interp, "q", "k", "one", 0));
    EXPECT_STREQ("one", Jix_GetVar(interp, "q(k)", 0));
}

TEST_F(VarTest, UnsetStopsAtFirstFailure) {
    // Names are unset from left to right and earlier ones stay gone when a later one fails, so `a`
    // no longer exists after the first case. Removing the last element leaves an empty array that
    // still exists until the array itself is unset.
    RunCases({
        {"set a 1; unset a b", 1, "can't unset \"b\": no such variable"},
        {"set a", 1, "can't read \"a\": no such variable"},
        {"set arr(1) 1; unset arr(2)", 1,
         "can't unset \"arr(2)\": no such element in array"},
        {"unset arr(1); array names arr", 0, ""},
        {"array exists arr", 0, "1"},
        {"unset arr; array exists arr", 0, "0"},
        {"unset", 1, "wrong # args: should be \"unset varName ?varName ...?\""},
    });
}

TEST_F(VarTest, AppendAndLappend) {
    // With no values, append is a read and fails on a missing variable, but lappend creates the
    // variable as an empty list. The stored text must parse as a list before lappend can extend
    // it, so a lone open brace is an error.
    RunCases({
        {"append v", 1, "can't read \"v\": no such variable"},
        {"append v a b c", 0, "abc"},
        {"append v", 0, "abc"},
        {"append", 1,
         "wrong # args: should be \"append varName ?value value ...?\""},
        {"lappend l", 0, ""},
        {"texists l", 0, "1"},
        {"lappend l a {b c}", 0, "a {b c}"},
        {"lappend l d", 0, "a {b c} d"},
        {"set s \"{\"; lappend s x", 1, "unmatched open brace in list"},
        {"set arr(1) 1; append arr x", 1, "can't set \"arr\": variable is array"},
        {"lappend arr x", 1, "can't set \"arr\": variable is array"},
        {"lappend arr(2) p q; set arr(2)", 0, "p q"},
    });
}

TEST_F(VarTest, StoreModes) {
    // The ObjRef keeps its own reference, so the value is shared in all the stores below and may
    // not be modified by them.
    ObjRef spaced(Jix_NewStringObj("a b", -1));
    // Without JIX_APPEND_VALUE the list flag still quotes: the variable is replaced by the
    // one-element list {a b}, not by the bare text.
    Jix_Obj *v = Jix_SetVar2Ex(interp, "x", nullptr, spaced, JIX_LIST_ELEMENT);
    ASSERT_NE(nullptr, v);
    EXPECT_EQ("{a b}", Str(v));
    // Both flags together add the value as a further element, with a separating space in front.
    v = Jix_SetVar2Ex(interp, "x", nullptr, spaced,
                      JIX_APPEND_VALUE | JIX_LIST_ELEMENT);
    EXPECT_EQ("{a b} {a b}", Str(v));
    v = Jix_SetVar2Ex(interp, "y", nullptr, spaced, JIX_APPEND_VALUE);
    EXPECT_EQ("a b", Str(v));
    EXPECT_NE(spaced.get(), v); /* a new value: appends must not touch it */

    /* Appending a variable's value to itself, with nobody else holding it. */
    Jix_SetVar2Ex(interp, "z", nullptr, Jix_NewStringObj("ab", -1), 0);
    // This pointer is borrowed from the variable, whose reference is the only one, as the next
    // assertion confirms. The source and the destination of the append are therefore the same
    // object, and growing or releasing it too early would destroy the text being copied.
    Jix_Obj *self = Jix_GetVar2Ex(interp, "z", nullptr, 0);
    ASSERT_EQ(1, self->refCount);
    EXPECT_EQ("abab", Str(Jix_SetVar2Ex(interp, "z", nullptr, self,
                                        JIX_APPEND_VALUE)));
    self = Jix_GetVar2Ex(interp, "z", nullptr, 0);
    EXPECT_EQ("abab abab", Str(Jix_SetVar2Ex(interp, "z", nullptr, self,
                                             JIX_APPEND_VALUE |
                                                 JIX_LIST_ELEMENT)));

    /* A plain store takes a reference to the value itself. */
    Jix_Obj *fresh = Jix_NewStringObj("v", -1);
    // The returned pointer must be the very object passed in, now held only by the variable, hence
    // the count of 1.
    EXPECT_EQ(fresh, Jix_SetVar2Ex(interp, "w", nullptr, fresh, 0));
    EXPECT_EQ(1, fresh->refCount);

    /* Failures free a value nobody holds; messages only when asked. */
    Eval("set arr(1) 1");
    EXPECT_EQ(nullptr, Jix_SetVar2Ex(interp, "arr", nullptr,
                                     Jix_NewStringObj("lost", -1), 0));
    // The result is cleared so that the empty result checked after the two silent failures cannot
    // be left over from, or confused with, an earlier message.
    Jix_ResetResult(interp);
    EXPECT_EQ(nullptr, Jix_GetVar2Ex(interp, "missing", nullptr, 0));
    EXPECT_EQ("", Result());
    EXPECT_EQ(JIX_ERROR, Jix_UnsetVar(interp, "missing", 0));
    EXPECT_EQ("", Result());
}

TEST_F(VarTest, Increment) {
    // The sum wraps at 32 bits even though the amount is passed as a long: 2147483647 + 1 is
    // expected to be -2147483648 on every platform.
    RunCases({
        {"set i 5; tincr i", 0, "6"},
        {"tincr i -10", 0, "-4"},
        {"set i 2147483647; tincr i", 0, "-2147483648"},
        {"set j(1) 1; tincr j(1) 2", 0, "3"},
    });
    Jix_Obj *shared = Jix_GetVar2Ex(interp, "i", nullptr, 0);
    // The extra reference makes the variable's value shared, so the increment has to store a new
    // object and leave this one at its old number.
    Jix_IncrRefCount(shared);
    EXPECT_EQ("-2147483647", Ok("tincr i"));
    EXPECT_EQ("-2147483648", Str(shared)); /* shared values are copied */
    Jix_DecrRefCount(shared);

    /* A bad value fails with the conversion message alone. */
    Ok("set s abc");
    long dummy;
    ObjRef abc(Jix_NewStringObj("abc", -1));
    // The expected text is taken from the conversion routine itself, so the test keeps working if
    // that wording changes. It has to be copied into a string before the next script overwrites
    // the result.
    Jix_GetLongFromObj(interp, abc, &dummy);
    std::string conversion = Result();
    EXPECT_EQ(conversion, Err("tincr s"));
    EXPECT_EQ(std::string::npos,
              Var("errorInfo").find("reading value of variable"));
    /* A failed read adds the error-information line. */
    EXPECT_EQ("can't read \"nope\": no such variable", Err("tincr nope"));
    // Only a failure to read the variable adds this line. The value "abc" above was read without
    // trouble and failed later, in the conversion.
    EXPECT_NE(std::string::npos,
              Var("errorInfo")
                  .find("\n    (reading value of variable to increment)"));
}

/* ------------------------------------------------------------------------
 * Arrays and searches.
 */

TEST_F(VarTest, ArrayCommandCases) {
    // The odd-length list is refused before anything is created, so `array exists a` still answers
    // 0, while an empty list does create the array. Element counts cover defined elements only,
    // and an array emptied by unset still exists with size 0. Option names may be shortened when
    // they stay unique, as `ex` is for exists.
    RunCases({
        {"array", 1,
         "wrong # args: should be \"array option arrayName ?arg ...?\""},
        {"array bogus a", 1,
         "bad option \"bogus\": must be anymore, donesearch, exists, get, "
         "names, nextelement, set, size, or startsearch"},
        {"array exists a", 0, "0"},
        {"array size a", 0, "0"},
        {"array names a", 0, ""},
        {"array get a", 0, ""},
        {"array set a {x 1 y}", 1, "list must have an even number of elements"},
        {"array exists a", 0, "0"},
        {"array set a {}", 0, ""},
        {"tlist [array exists a] [array size a]", 0, "1 0"},
        {"array set a {x 1 y 2 xx 3}; array size a", 0, "3"},
        {"array get a y", 0, "y 2"},
        {"array names a y*", 0, "y"},
        {"array size a b", 1, "wrong # args: should be \"array size arrayName\""},
        {"array get a b c", 1,
         "wrong # args: should be \"array get arrayName ?pattern?\""},
        {"array set a", 1, "wrong # args: should be \"array set arrayName list\""},
        {"array anymore a", 1,
         "wrong # args: should be \"array anymore arrayName searchId\""},
        {"array set a(1) {}", 1, "can't set \"a(1)\": variable isn't array"},
        {"set sc 1; array set sc {}", 1,
         "can't array set \"sc\": variable isn't array"},
        {"array set sc {k v}", 1, "can't set \"sc(k)\": variable isn't array"},
        {"array anymore sc s-1-sc", 1, "\"sc\" isn't an array"},
        {"array startsearch nope", 1, "\"nope\" isn't an array"},
        {"array ex a", 0, "1"},
        {"set u(1) 1; unset u(1); tlist [array exists u] [array size u]", 0,
         "1 0"},
    });
    /* names lists every defined element once. */
    Ok("array names a");
    int count;
    Jix_Obj **elems;
    // The elements belong to the list held as the interpreter's result, so they are copied out
    // before any other script runs.
    ASSERT_EQ(JIX_OK, Jix_ListObjGetElements(interp, Jix_GetObjResult(interp),
                                             &count, &elems));
    std::vector<std::string> names;
    for (int i = 0; i < count; i++) {
        names.push_back(Str(elems[i]));
    }
    // Names come in hash-table order, which is not fixed, so they are sorted before the
    // comparison. A duplicate or an undefined element would make the vector longer and fail.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"x", "xx", "y"}), names);
}

TEST_F(VarTest, ArraySearches) {
    // An identifier is s-number-array, with the number starting in a digit and the name matching
    // the array asked about. `anymore` only looks, `nextelement` moves on: the one element k gives
    // 1, then k, then 0 and an empty name. Numbers depend on the searches still open, so s-2 is
    // given again after it is closed. Creating or deleting an element ends all searches on the
    // array, and numbering starts again at 1.
    RunCases({
        {"array set a {k v}; array startsearch a", 0, "s-1-a"},
        {"array startsearch a", 0, "s-2-a"},
        {"array anymore a s-1-a", 0, "1"},
        {"array nextelement a s-1-a", 0, "k"},
        {"array anymore a s-1-a", 0, "0"},
        {"array nextelement a s-1-a", 0, ""},
        {"array nextelement a s-1-b", 1,
         "search identifier \"s-1-b\" isn't for variable \"a\""},
        {"array nextelement a x-1-a", 1, "illegal search identifier \"x-1-a\""},
        {"array nextelement a s--a", 1, "illegal search identifier \"s--a\""},
        {"array nextelement a s-+1-a", 1,
         "illegal search identifier \"s-+1-a\""},
        {"array nextelement a s-1", 1, "illegal search identifier \"s-1\""},
        {"array nextelement a s-9-a", 1, "couldn't find search \"s-9-a\""},
        {"array donesearch a s-2-a", 0, ""},
        {"array anymore a s-2-a", 1, "couldn't find search \"s-2-a\""},
        {"array startsearch a", 0, "s-2-a"},
        {"set a(new) 1; array anymore a s-1-a", 1,
         "couldn't find search \"s-1-a\""},
        {"array anymore a s-2-a", 1, "couldn't find search \"s-2-a\""},
        {"array startsearch a", 0, "s-1-a"},
        {"unset a(new); array anymore a s-1-a", 1,
         "couldn't find search \"s-1-a\""},
    });
}

/* An element record removed from anywhere must end the array's searches. */
TEST_F(VarTest, ReleasedElementEndsSearches) {
    Ok("set a(x) 1");
    Ok("trace variable a(gone) r {set ::dummy}");
    Ok("array startsearch a");
    Ok("trace vdelete a(gone) r {set ::dummy}"); /* frees the idle element */
    EXPECT_EQ("couldn't find search \"s-1-a\"", Err("array anymore a s-1-a"));
    /* info-exists style checks leave no idle records behind. */
    for (int i = 0; i < 50; i++) {
        std::string script =
            std::string("texists a(k") + std::to_string(i) + ")";
        EXPECT_EQ("0", Ok(script.c_str()));
    }
    ::Var *arrayPtr;
    ::Var *varPtr = JixLookupVar(interp, "a", nullptr, 0, "", 0, 0, &arrayPtr);
    ASSERT_NE(nullptr, varPtr);
    EXPECT_EQ(1, varPtr->value.tablePtr->numEntries);
}

/* ------------------------------------------------------------------------
 * Links.
 */

TEST_F(VarTest, UpvarGlobalVariable) {
    // Level 0 is the current frame, 1 the caller (the default when no level is given) and #0 the
    // global one. A link may be repeated or pointed elsewhere, as in p6 where x ends at g2, but a
    // variable that already has a value cannot become one. A namespace variable may not refer to a
    // procedure's local, which would vanish when the procedure returns. A variable declared
    // without a value does not yet exist for texists.
    RunCases({
        {"upvar 0 x x", 1, "can't upvar from variable to itself"},
        {"upvar 0 y z; upvar 0 y z; set z 4; set y", 0, "4"},
        {"upvar", 1,
         "wrong # args: should be \"upvar ?level? otherVar localVar ?otherVar "
         "localVar ...?\""},
        {"upvar #0 x", 1,
         "wrong # args: should be \"upvar ?level? otherVar localVar ?otherVar "
         "localVar ...?\""},
        {"upvar 5 x y", 1, "bad level \"5\""},
        {"upvar 0 x ::nons::y", 1,
         "bad variable name \"::nons::y\": unknown namespace"},
        {"set exists 1; upvar 0 y exists", 1,
         "variable \"exists\" already exists"},
        {"proc p1 {} {upvar 1 c c; set c 9}; p1; set c", 0, "9"},
        {"proc p2 {} {upvar a(k) e; set e 8}; p2; set a(k)", 0, "8"},
        {"proc p3 {} {upvar 1 a(k) e a(j) f; set f $e}; p3; set a(j)", 0, "8"},
        {"proc p4 {} {set l 1; upvar 1 g l}; p4", 1,
         "variable \"l\" already exists"},
        {"proc p5 {} {set loc 1; upvar 0 loc ::gg}; p5", 1,
         "bad variable name \"::gg\": upvar won't create namespace variable "
         "that refers to procedure variable"},
        {"proc p6 {} {upvar #0 g1 x; upvar #0 g2 x; set x 2}; p6; set g2", 0,
         "2"},
        {"global x", 0, ""},
        {"global", 1, "wrong # args: should be \"global varName ?varName ...?\""},
        {"proc p7 {} {global gv; set gv 5}; p7; set gv", 0, "5"},
        {"namespace eval ns {variable v 1}; proc p8 {} {global ::ns::v; "
         "set v 7}; p8; set ::ns::v",
         0, "7"},
        {"namespace eval ns {variable w}; texists ns::w", 0, "0"},
        {"namespace eval ns {variable w}; namespace eval ns {set w 3}; "
         "set ns::w",
         0, "3"},
        {"proc ns::p {} {variable w; set w}; ns::p", 0, "3"},
        {"namespace eval ns {variable a 1 b 2 c}; tlist $ns::a $ns::b", 0,
         "1 2"},
        {"variable", 0, ""},
    });
    /* Unset of a declared variable gives up the declaration. */
    Ok("namespace eval ns {variable d}");
    // The variable never had a value, so the call reports an error even though the declaration is
    // dropped.
    EXPECT_EQ(JIX_ERROR, Jix_UnsetVar(interp, "ns::d", 0));
    EXPECT_EQ("1 {can't read \"ns::d\": no such variable}",
              Ok("tcatch {set ns::d}"));
}

TEST_F(VarTest, UpVarApi) {
    Ok("set g(e) 1");
    CallFrame frame;
    // The frame lives on the C stack and must be popped before this test returns. Pushing it by
    // hand gives Jix_UpVar a local scope without running a procedure.
    Jix_PushCallFrame(interp, &frame, nullptr, 1);
    EXPECT_EQ(JIX_OK, Jix_UpVar(interp, "#0", "g(e)", "el", 0));
    EXPECT_STREQ("1", Jix_GetVar(interp, "el", 0));
    // Level "1" from this frame is the global one, so both ends of the link are global. It
    // therefore outlasts the frame, which is checked by writing `h` after the pop.
    EXPECT_EQ(JIX_OK, Jix_UpVar2(interp, "1", "h", nullptr, "::hh", 0));
    EXPECT_EQ(JIX_ERROR, Jix_UpVar(interp, "9", "h", "x", 0));
    EXPECT_EQ("bad level \"9\"", Result());
    Jix_PopCallFrame(interp);
    Jix_SetVar(interp, "h", "shared", 0);
    EXPECT_EQ("shared", Var("hh"));
}

TEST_F(VarTest, DeletedNamespaceLink) {
    Ok("namespace eval dn {variable v 1}");
    // The link inside p keeps the record of dn::v in memory after its namespace is gone. Reading
    // then finds no value, and writing must fail, because the new value would sit in a record that
    // no name reaches except this link. The element form v(1) must be refused in the same way.
    Ok("proc p {} {upvar #0 dn::v v; namespace delete dn; "
       "tlist [tcatch {set v}] [tcatch {set v 2}] [tcatch {set v(1) 2}]}");
    EXPECT_EQ("{1 {can't read \"v\": no such variable}} "
              "{1 {can't set \"v\": upvar refers to variable in deleted "
              "namespace}} "
              "{1 {can't set \"v(1)\": upvar refers to variable in deleted "
              "namespace}}",
              Ok("p"));
}

TEST_F(VarTest, FullNames) {
    // Namespace and global variables get a full path from "::", while procedure locals belong to
    // no namespace and keep their plain name.
    RunCases({
        {"set g 1; tfullname g", 0, "::g"},
        {"namespace eval ns {variable v 1}; tfullname ns::v", 0, "::ns::v"},
        {"set arr(1) 1; tfullname arr", 0, "::arr"},
        {"proc p {} {set loc 1; tfullname loc}; p", 0, "loc"},
        {"proc q {} {set dyn 1; tfullname dyn}; q", 0, "dyn"},
    });
    ::Var *arrayPtr;
    ::Var *elemPtr =
        JixLookupVar(interp, "arr(1)", nullptr, 0, "", 0, 0, &arrayPtr);
    ObjRef name(Jix_NewObj());
    // An array element has no qualified name of its own, and neither has a null variable. Both
    // calls must leave the object's text empty.
    Jix_GetVariableFullName(interp, reinterpret_cast<Jix_Var>(elemPtr), name);
    Jix_GetVariableFullName(interp, nullptr, name);
    EXPECT_EQ("", Str(name));
}

/* Resolvers answer first: a variable, "not mine", or a silent refusal. */
::Var *resolvedTarget = nullptr;

int TestVarResolver(Jix_Interp *, const char *name, Namespace *, int,
                    Jix_Var *rPtr) {
    // Only the exact name "magic" is answered here. JIX_CONTINUE hands other names back to the
    // normal lookup, which is why `set other other` still works, while JIX_ERROR for "deny" ends
    // the lookup.
    if (strcmp(name, "magic") == 0) {
        *rPtr = reinterpret_cast<Jix_Var>(resolvedTarget);
        return JIX_OK;
    }
    return strcmp(name, "deny") == 0 ? JIX_ERROR : JIX_CONTINUE;
}

TEST_F(VarTest, VariableResolvers) {
    Ok("set target hidden");
    ::Var *arrayPtr;
    // The record is looked up before the resolver is registered. The pointer stays usable while
    // `target` is not unset, and reads and writes of `magic` go to it.
    resolvedTarget =
        JixLookupVar(interp, "target", nullptr, 0, "", 0, 0, &arrayPtr);
    Jix_AddInterpResolvers(interp, "test", nullptr, TestVarResolver, nullptr);
    EXPECT_EQ("hidden", Ok("set magic"));
    Ok("set magic new");
    EXPECT_EQ("new", Ok("set target"));
    // For an element name the resolver is asked about the array part, "magic", and the scalar it
    // supplies cannot take an element.
    EXPECT_EQ("can't set \"magic(x)\": variable isn't array",
              Err("set magic(x) 1"));
    Jix_ResetResult(interp);
    // The resolver refused without leaving a message, and the lookup adds none of its own even
    // with JIX_LEAVE_ERR_MSG.
    EXPECT_EQ(nullptr, Jix_GetVar2Ex(interp, "deny", nullptr,
                                     JIX_LEAVE_ERR_MSG));
    EXPECT_EQ("", Result());
    EXPECT_EQ("other", Ok("set other other"));
    Jix_RemoveInterpResolvers(interp, "test");
}

/* ------------------------------------------------------------------------
 * Compiled-local slots.
 */

class SlotTest : public VarTest {
  protected:
    /* A procedure with slots: a (argument), a temporary, b, arr. */
    void SetUp() override {
        VarTest::SetUp();
        // A minimal procedure is built by hand: zeroed, then given four locals whose order fixes
        // their slot numbers 0 to 3. The slots array must have as many entries as there are
        // locals.
        proc = reinterpret_cast<Proc *>(Jix_Alloc(sizeof(Proc)));
        memset(proc, 0, sizeof(Proc));
        AddLocal("a", VAR_SCALAR | VAR_ARGUMENT);
        AddLocal("", VAR_SCALAR | VAR_TEMPORARY);
        AddLocal("b", VAR_SCALAR);
        AddLocal("arr", VAR_SCALAR);
        Jix_PushCallFrame(interp, &frame, nullptr, 1);
        // The frame must know its procedure, the slot count and the slot storage before
        // JixInitCompiledLocals, which sets the slots up from them.
        frame.proc = proc;
        frame.numCompiledLocals = proc->numCompiledLocals;
        frame.compiledLocals = slots;
        JixInitCompiledLocals(interp, &frame, frame.ns);
    }
    void TearDown() override {
        // The frame goes first because popping it still uses the slots and the interpreter, and
        // may run unset traces. The locals and the procedure are freed after that, and the base
        // tear-down comes last.
        if (pushed) {
            Jix_PopCallFrame(interp);
        }
        for (CompiledLocal *l = proc->firstLocal; l != nullptr;) {
            // The link is read before the record is freed, as it is part of that record.
            CompiledLocal *next = l->next;
            Jix_Free(reinterpret_cast<char *>(l));
            l = next;
        }
        Jix_Free(reinterpret_cast<char *>(proc));
        VarTest::TearDown();
    }
    void AddLocal(const char *name, int flags) {
        int length = (int)strlen(name);
        // The name is stored at the end of the record itself, so the allocation depends on its
        // length. The copy below includes the terminator, hence length + 1.
        auto *l = reinterpret_cast<CompiledLocal *>(
            Jix_Alloc(JixCompiledLocalSize(length)));
        memset(l, 0, JixCompiledLocalSize(length));
        l->nameLength = length;
        l->frameIndex = proc->numCompiledLocals++;
        l->flags = flags;
        memcpy(l->name, name, (size_t)length + 1);
        // New locals go to the end of the list, which keeps the list order equal to the slot
        // order.
        if (proc->lastLocal) {
            proc->lastLocal->next = l;
        } else {
            proc->firstLocal = l;
        }
        proc->lastLocal = l;
    }
    // For tests that need to see what happens when the frame ends. Clearing `pushed` keeps
    // TearDown from popping a second frame.
    void Pop() {
        Jix_PopCallFrame(interp);
        pushed = false;
    }

    Proc *proc = nullptr;
    CallFrame frame;
    ::Var slots[4];
    bool pushed = true;
};

TEST_F(SlotTest, ScalarSlots) {
    // The last argument asks for an error message. The slot exists from the start but has no value
    // yet, so the read fails as for a missing variable.
    EXPECT_EQ(nullptr, JixGetIndexedScalar(interp, 0, 1));
    EXPECT_EQ("can't read \"a\": no such variable", Result());
    ObjRef one(Jix_NewStringObj("1", -1));
    EXPECT_EQ(one.get(), JixSetIndexedScalar(interp, 0, one, 1));
    EXPECT_EQ(one.get(), JixGetIndexedScalar(interp, 0, 1));
    // Both the test and the slot hold the value "1", so the increment must put a new object in the
    // slot instead of changing this one.
    EXPECT_EQ("2", Str(JixIncrIndexedScalar(interp, 0, 1)));
    EXPECT_EQ("1", Str(one)); /* the shared value was copied */

    /* Name lookup finds slots by name, never the temporary. */
    EXPECT_STREQ("2", Jix_GetVar(interp, "a", 0));
    Jix_SetVar(interp, "b", "bee", 0);
    EXPECT_EQ("bee", Str(JixGetIndexedScalar(interp, 2, 1)));
    // The temporary's name is the empty string, so a lookup comparing only text would match slot
    // 1. The variable must instead go into the frame's own table, where it is the single entry,
    // since `a` and `b` live in slots.
    Jix_SetVar(interp, "", "runtime", 0);
    EXPECT_EQ(nullptr, slots[1].value.objPtr);
    ASSERT_NE(nullptr, frame.varTable);
    EXPECT_EQ(1, frame.varTable->numEntries);

    // Setting an element by name turns slot 3 into an array, so the scalar entry points must now
    // refuse it.
    Ok("set arr(k) v");
    EXPECT_EQ(nullptr, JixGetIndexedScalar(interp, 3, 1));
    EXPECT_EQ("can't read \"arr\": variable is array", Result());
    EXPECT_EQ(nullptr, JixSetIndexedScalar(interp, 3, one, 1));
    EXPECT_EQ("can't set \"arr\": variable is array", Result());
    // Slot 2 holds "bee", which was read correctly but is not a number, so the error information
    // gets no line about reading.
    EXPECT_EQ(nullptr, JixIncrIndexedScalar(interp, 2, 1));
    EXPECT_EQ(std::string::npos, Var("errorInfo").find("reading value"));
    EXPECT_EQ(nullptr, JixGetIndexedScalar(interp, 1, 0));
}

TEST_F(SlotTest, ArraySlots) {
    ObjRef k(Jix_NewStringObj("k", -1));
    ObjRef m(Jix_NewStringObj("m", -1));
    ObjRef v(Jix_NewStringObj("5", -1));
    EXPECT_EQ(nullptr, JixGetElementOfIndexedArray(interp, 3, k, 1));
    EXPECT_EQ("can't read \"arr(k)\": no such variable", Result());
    // The same object comes back from the store and the read: it is shared by reference, not
    // copied.
    EXPECT_EQ(v.get(), JixSetElementOfIndexedArray(interp, 3, k, v, 1));
    EXPECT_EQ(v.get(), JixGetElementOfIndexedArray(interp, 3, k, 1));
    /* The compiled path never says "no such element in array". */
    EXPECT_EQ(nullptr, JixGetElementOfIndexedArray(interp, 3, m, 1));
    EXPECT_EQ("can't read \"arr(m)\": no such variable", Result());
    // The failed read of `m` must not leave an empty record in the table, so `k` stays the only
    // entry.
    EXPECT_EQ(1, slots[3].value.tablePtr->numEntries);
    EXPECT_EQ("6", Str(JixIncrElementOfIndexedArray(interp, 3, k, 1)));
    EXPECT_EQ("6", Ok("set arr(k)"));

    ObjRef s(Jix_NewStringObj("s", -1));
    // Slot 2 is given a scalar value so that the element calls after it have something that is not
    // an array to fail on.
    JixSetIndexedScalar(interp, 2, s, 1);
    EXPECT_EQ(nullptr, JixSetElementOfIndexedArray(interp, 2, k, v, 1));
    EXPECT_EQ("can't set \"b(k)\": variable isn't array", Result());
    EXPECT_EQ(nullptr, JixIncrElementOfIndexedArray(interp, 2, k, 1));
    EXPECT_NE(std::string::npos,
              Var("errorInfo").find("(reading value of variable to increment)"));
}

TEST_F(SlotTest, LinksAndTracesOnSlots) {
    // The name `a` resolves to slot 0, which becomes a link. The indexed calls below must follow
    // it and work on the global.
    Ok("set ::g 1; upvar #0 g a");
    EXPECT_EQ("1", Str(JixGetIndexedScalar(interp, 0, 1)));
    ObjRef seven(Jix_NewStringObj("7", -1));
    JixSetIndexedScalar(interp, 0, seven, 1);
    EXPECT_STREQ("7", Jix_GetVar(interp, "g", JIX_GLOBAL_ONLY));
    EXPECT_EQ("", Ok("upvar 0 a a")); /* already linked to that target */
    EXPECT_EQ("can't upvar from variable to itself", Err("upvar 0 g g"));

    /* A trace on a slot that unsets it: the store reports a new empty value. */
    Ok("trace variable b w {unset b; tlist}");
    // The trace removes the variable in the middle of the store, so there is no stored value left
    // to return.
    Jix_Obj *result = JixSetIndexedScalar(interp, 2, seven, 1);
    ASSERT_NE(nullptr, result);
    EXPECT_EQ("", Str(result));
    EXPECT_NE(reinterpret_cast<Interp *>(interp)->emptyObjPtr,
              result);
    // Nobody else holds this new object, so taking and dropping a reference is what frees it.
    Jix_IncrRefCount(result);
    Jix_DecrRefCount(result);
    EXPECT_TRUE(JixIsVarUndefined(&slots[2]));

    /* Unset traces of slots run when the frame goes, in the caller. */
    Ok("set b 1; trace variable b u {lappend ::log}");
    // A trace command gets the variable name, the element name and the operation appended, so
    // these runs log "b {} u" and "arr 1 u". The log is named with :: because the traces run in
    // the caller, after the procedure's scope has gone. Slot 2 is cleaned up before slot 3, which
    // fixes the order.
    Ok("set arr(1) x; trace variable arr(1) u {lappend ::log}");
    Pop();
    EXPECT_EQ("b {} u arr 1 u", Var("log"));
    EXPECT_EQ("7", Var("g"));
    ::Var *arrayPtr;
    ::Var *gPtr = JixLookupVar(interp, "g", nullptr, 0, "", 0, 0, &arrayPtr);
    // The link held in slot 0 counted as a reference to g. It must be released with the frame,
    // while the value 7 stays.
    EXPECT_EQ(0, gPtr->refCount);
}

/* ------------------------------------------------------------------------
 * Deleting variables while traces run scripts.
 */

TEST_F(VarTest, TraceThatUnsetsItsVariable) {
    // Three words are appended to each trace command, and the scripts end in `tlist` or `;#` to
    // absorb them. The store and read code must look again at the variable after a trace: a read
    // trace that sets `c` anew makes the read return "new", and a write trace that replaces the
    // array `d` by a scalar makes the store return empty and leaves 5.
    RunCases({
        {"trace variable x w {unset x; tlist}; set x 1", 0, ""},
        {"texists x", 0, "0"},
        {"set a(1) 1; trace variable a(1) r {unset a; tlist}; set a(1)", 1,
         "can't read \"a(1)\": no such variable"},
        {"array exists a", 0, "0"},
        {"set b(1) 1; trace variable b r {unset b; tlist}; set b(1)", 1,
         "can't read \"b(1)\": no such variable"},
        {"set c 1; trace variable c r {unset c; set c new; tlist}; set c", 0,
         "new"},
        {"set d(1) 1; trace variable d w {unset d; set d 5; tlist}; "
         "set d(2) 2",
         0, ""},
        {"set d", 0, "5"},
        /* An element's unset trace that unsets its array again. */
        {"set e(1) 1; trace variable e(1) u {unset e;#}; unset e", 0, ""},
        {"array exists e", 0, "0"},
        {"namespace eval ns {variable f; set f(1) 1}; trace variable "
         "ns::f(1) u {unset ns::f;#}; unset ns::f",
         0, ""},
        {"texists ns::f", 0, "0"},
        /* Declaring through a link to a deleted element pins nothing. */
        {"namespace eval ns {variable x}; upvar 0 g(1) ::ns::x; unset g; "
         "namespace eval ns {variable x}; set ::ns::x 1",
         1, "can't set \"::ns::x\": upvar refers to element in deleted "
            "array"},
    });
}

TEST_F(VarTest, UnsetTracesRunOnDeletion) {
    Ok("namespace eval ns {variable a 1; variable b 2; variable c 3}");
    Ok("trace variable ns::a u {lappend ::log a; set ::ns::c}");
    Ok("trace variable ns::b u {lappend ::log b; set ::ns::created 1; "
       "unset ::ns::c; set ::ns::a}");
    Ok("set ns::arr(1) 1; trace variable ns::arr(1) u {lappend ::log e}");
    Ok("trace variable ns::created u {lappend ::log created}");
    Ok("namespace delete ns");
    /* Each ran, whatever the table order. */
    std::string log = std::string(" ") + Var("log") + " ";
    for (const char *name : {" a ", " b ", " e "}) {
        EXPECT_NE(std::string::npos, log.find(name)) << log;
    }
}

/* A traced record left without table and links is told and freed. */
TEST_F(VarTest, LastLinkToDeletedVariable) {
    Ok("namespace eval ns {variable x}; upvar 0 ::ns::x a");
    // The namespace is deleted while two links hold the record, the global `a` and the local one
    // in p. The local one ends when p returns, so `a` is then the only way to reach it.
    Ok("proc p {} {upvar #0 a a; namespace delete ns}; p");
    Ok("trace variable a u {lappend ::log gone;#}");
    Ok("upvar 0 other a"); /* the last link to the old ::ns::x goes */
    EXPECT_EQ("gone", Var("log"));
    /* Traces attached by unset traces during deletion are told as well. */
    Ok("namespace eval ns {variable y}; upvar 0 ::ns::y b");
    // The outer trace attaches a new one to the same variable while it is being deleted. `b` still
    // links to the record, and giving that link up must have told the second trace too. The log
    // still holds "gone" from the first half, so each trace is seen to have run once.
    Ok("trace variable b u {trace variable b u {lappend ::log again;#};#}");
    Ok("namespace delete ns");
    Ok("upvar 0 other2 b");
    EXPECT_EQ("gone again", Var("log"));
}

/* An unset trace that keeps re-creating its variable cannot loop forever. */
TEST_F(VarTest, RecreatingTraceEndsDeletion) {
    Ok("namespace eval ns {variable v 1}");
    // `args` takes in the words appended to a trace command. Every run sets the variable again and
    // renews the trace, so deletion that waited for an empty table would not finish.
    Ok("proc again {args} {set ::ns::v 1; "
       "trace variable ::ns::v u again; lappend ::n x}");
    Ok("trace variable ns::v u again");
    Ok("namespace delete ns");
    // An empty list of children shows that the namespace really went away even though its variable
    // kept coming back.
    EXPECT_EQ("", Ok("namespace children ::"));
}

/* Deleting the interpreter runs unset traces of globals and locals alike. */
TEST(VarDeleteInterpTest, GlobalsWithTracesAndLinks) {
    // The test uses its own interpreter outside the fixture because deleting it is the step being
    // tested. The links cross tables: `c` points to an element of `b`, `nx` to a namespace
    // variable, and the trace on b(1) unsets another global during the deletion.
    Jix_Interp *interp = Jix_CreateInterp();
    ASSERT_EQ(JIX_OK,
              Jix_Eval(interp, "set a 1; set b(1) 2; upvar 0 b(1) c; "
                               "trace variable a u {set ::b(2)}; "
                               "trace variable b(1) u {unset ::a}; "
                               "namespace eval n {variable x 1}; "
                               "upvar 0 n::x nx"));
    Jix_DeleteInterp(interp);
}

} // namespace
