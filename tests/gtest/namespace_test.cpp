/*
 * namespace_test.cpp --
 *
 *	Namespaces through the C interface and the `namespace` command:
 *	qualified-name resolution, current-then-global lookup, creation and
 *	(deferred) deletion, export and import, command epochs, resolvers and
 *	the "nsName" type.
 */

#include "jixtest.h"

#include <vector>

namespace {

/* A command that returns its client data text (identifies which one ran). */
int NameCmd(ClientData clientData, Jix_Interp *interp, int, Jix_Obj *const[]) {
    // The client data is read as a C string without a copy being kept here. The registrations in
    // these tests pass string literals, which outlive any interpreter, so no delete procedure is
    // needed to free them.
    Jix_SetObjResult(interp,
                     Jix_NewStringObj(static_cast<const char *>(clientData), -1));
    return JIX_OK;
}

// Fixture for the tests that work on one fresh interpreter. The base SetUp has to run first,
// because the list command is then registered in `interp`.
class NamespaceTest : public InterpTest {
  protected:
    void SetUp() override {
        InterpTest::SetUp();
        CreateTestListCmd(interp);
    }

    // Gives back just the completion code. The result text stays in the interpreter, where
    // Result() reads it.
    int Eval(const char *script) { return Jix_Eval(interp, script); }

    /* Evaluates and returns "code:result". */
    std::string Run(const char *script) {
        // Evaluation gets its own statement because the operands of `+` may be evaluated in either
        // order, and Result() must be read after the script has run. A successful script that
        // returns ::a gives "0:::a": the code 0, one separating colon, then the name.
        int code = Eval(script);
        return std::to_string(code) + ":" + Result();
    }

    // With a null context and no flags the name is resolved from the current namespace, which is
    // the global one unless a frame has been pushed. An unknown name gives nullptr, so tests use
    // this as an existence check too.
    Namespace *Ns(const char *name) {
        return Jix_FindNamespace(interp, name, nullptr, 0);
    }

    Namespace *Global() { return Jix_GetGlobalNamespace(interp); }
};

// Maps null to a printable marker, so that expected values in tables can be plain strings and a
// failed lookup shows up as a mismatch instead of a null dereference.
std::string NsName(Namespace *nsPtr) {
    return nsPtr ? nsPtr->fullName : "<none>";
}

/* ------------------------------------------------------------------------
 * Qualified-name resolution.
 */

struct QualCase {
    const char *name;
    const char *context; /* NULL: current (global) */
    // Lookup flags, passed on unchanged; 0 asks for the ordinary resolution with an alternative
    // namespace.
    int flags;
    const char *ns;
    const char *altNs;
    const char *simple; /* "<none>" for NULL */
};

// The tree is chosen so that b exists both under ::a and at the top, which makes the primary and
// the alternative result differ.
TEST_F(NamespaceTest, QualifiedNameResolution) {
    ASSERT_NE(Jix_CreateNamespace(interp, "::a::b", nullptr, nullptr), nullptr);
    ASSERT_NE(Jix_CreateNamespace(interp, "::b", nullptr, nullptr), nullptr);
    // Take "b::x" in context ::a: the qualifier b leads to ::a::b from the context and to ::b from
    // the global namespace, and x is left as the simple name. An absolute name, or a global
    // context, has no alternative. Runs of two or more colons count as one separator, while the
    // single colon in "a:x" is part of the name. With JIX_FIND_ONLY_NS the last component is
    // itself a namespace, so no simple name remains.
    const QualCase cases[] = {
        {"x", nullptr, 0, "::", "<none>", "x"},
        {"::", nullptr, 0, "::", "<none>", ""},
        {":::::", nullptr, 0, "::", "<none>", ""},
        {"::a::b::x", nullptr, 0, "::a::b", "<none>", "x"},
        {"::a:::::b::x", nullptr, 0, "::a::b", "<none>", "x"},
        {"a::b::", nullptr, 0, "::a::b", "<none>", ""},
        {"b::x", "::a", 0, "::a::b", "::b", "x"},
        {"x", "::a", 0, "::a", "::", "x"},
        {"x", "::a", JIX_GLOBAL_ONLY, "::", "<none>", "x"},
        {"x", "::a", JIX_NAMESPACE_ONLY, "::", "<none>", "x"},
        {"q::x", nullptr, 0, "<none>", "<none>", "<none>"},
        {"a::b", nullptr, JIX_FIND_ONLY_NS, "::a::b", "<none>", "<none>"},
        {"a::b::", nullptr, JIX_FIND_ONLY_NS, "::a::b", "<none>", "<none>"},
        {"", nullptr, JIX_FIND_ONLY_NS, "::", "<none>", "<none>"},
        {"a:x", nullptr, 0, "::", "<none>", "a:x"},
        {"", nullptr, 0, "::", "<none>", ""},
    };
    for (const QualCase &c : cases) {
        Namespace *cxt = c.context ? Ns(c.context) : nullptr;
        Namespace *ns, *altNs, *actual;
        const char *simple;
        // The call returns JIX_OK even for "q::x", whose qualifier does not exist. A failed
        // resolution is reported through null outputs, so a caller has to test those and not the
        // return code.
        EXPECT_EQ(JixGetNamespaceForQualName(interp, c.name, cxt, c.flags, &ns,
                                             &altNs, &actual, &simple),
                  JIX_OK);
        EXPECT_EQ(NsName(ns), c.ns) << c.name;
        EXPECT_EQ(NsName(altNs), c.altNs) << c.name;
        // Wrapping the expected text in std::string makes the comparison look at characters; two
        // const char pointers would be compared by address.
        EXPECT_EQ(simple ? simple : "<none>", std::string(c.simple)) << c.name;
    }
}

TEST_F(NamespaceTest, CreateIfUnknownMakesEveryComponent) {
    Namespace *ns, *altNs, *actual;
    const char *simple;
    // Three components are given, but the last one is the simple name. So ::p and ::p::q are
    // created and r is handed back as text.
    JixGetNamespaceForQualName(interp, "p::q::r", nullptr,
                               JIX_CREATE_NS_IF_UNKNOWN, &ns, &altNs, &actual,
                               &simple);
    EXPECT_EQ(NsName(ns), "::p::q");
    EXPECT_STREQ(simple, "r");
    EXPECT_NE(Ns("::p"), nullptr);
    /* An empty name is only valid in the global namespace. */
    CallFrame frame;
    // Pushing a frame makes ::p the current namespace, so the relative names below start there: q
    // resolves to ::p::q, although the global namespace has no q.
    Jix_PushCallFrame(interp, &frame, Ns("::p"), 0);
    EXPECT_EQ(Jix_FindNamespace(interp, "", nullptr, 0), nullptr);
    EXPECT_EQ(Jix_FindNamespace(interp, "q", nullptr, 0), Ns("::p::q"));
    // The frame is a local variable of this test, so it has to be taken off the interpreter's
    // stack before it goes out of scope.
    Jix_PopCallFrame(interp);
}

TEST_F(NamespaceTest, CreateNamespaceMessages) {
    EXPECT_NE(Jix_CreateNamespace(interp, "a", nullptr, nullptr), nullptr);
    // A duplicate is refused with nullptr and a message; the existing namespace is not handed back
    // in its place.
    EXPECT_EQ(Jix_CreateNamespace(interp, "a", nullptr, nullptr), nullptr);
    EXPECT_EQ(Result(), "can't create namespace \"a\": already exists");
    // Clears the first message, so that the next comparison cannot be satisfied or disturbed by
    // old text.
    Jix_ResetResult(interp);
    EXPECT_EQ(Jix_CreateNamespace(interp, "", nullptr, nullptr), nullptr);
    EXPECT_EQ(Result(), "can't create namespace \"\": only global namespace "
                        "can have empty name");
    /* A name ending in "::" gives the namespace itself. */
    EXPECT_EQ(Jix_CreateNamespace(interp, "a::", nullptr, nullptr), Ns("a"));
    EXPECT_STREQ(Ns("a")->fullName, "::a");
    EXPECT_STREQ(Global()->fullName, "::");
    // The global namespace comes into being with the interpreter and therefore has a lower id than
    // one created later.
    EXPECT_LT(Global()->nsId, Ns("a")->nsId);
}

// The same flag makes three different lookups explain their failure. Each still returns nullptr,
// and the wording names the kind of thing that was sought.
TEST_F(NamespaceTest, FindReportsWhenAsked) {
    EXPECT_EQ(Jix_FindNamespace(interp, "nope", nullptr, JIX_LEAVE_ERR_MSG),
              nullptr);
    EXPECT_EQ(Result(), "unknown namespace \"nope\"");
    EXPECT_EQ(Jix_FindCommand(interp, "nope", nullptr, JIX_LEAVE_ERR_MSG),
              nullptr);
    EXPECT_EQ(Result(), "unknown command \"nope\"");
    EXPECT_EQ(Jix_FindNamespaceVar(interp, "nope", nullptr, JIX_LEAVE_ERR_MSG),
              nullptr);
    EXPECT_EQ(Result(), "unknown variable \"nope\"");
}

TEST_F(NamespaceTest, CurrentThenGlobalCommandLookup) {
    Jix_CreateObjCommand(interp, "f", NameCmd, (void *)"global f", nullptr);
    Jix_CreateObjCommand(interp, "g", NameCmd, (void *)"global g", nullptr);
    // The qualifier a does not exist yet. Creating a command with a qualified name creates the
    // missing namespaces on the way, here ::a and, on the next line, ::a::b.
    Jix_CreateObjCommand(interp, "a::f", NameCmd, (void *)"a f", nullptr);
    Jix_CreateObjCommand(interp, "a::b::g", NameCmd, (void *)"b g", nullptr);
    EXPECT_EQ(Run("namespace eval a {f}"), "0:a f");
    // There is no g in ::a, so the lookup falls back to the global one.
    EXPECT_EQ(Run("namespace eval a {g}"), "0:global g");
    EXPECT_EQ(Run("namespace eval a {b::g}"), "0:b g");
    // Only the current and the global namespace are searched. The parent ::a also has an f, but it
    // is skipped, so the answer is "global f" and not "a f".
    EXPECT_EQ(Run("namespace eval a::b {f}"), "0:global f");
    EXPECT_EQ(Run("namespace eval a::b {::a::f}"), "0:a f");
    EXPECT_EQ(Run("f"), "0:global f");
    // JIX_GLOBAL_ONLY overrides the context: ::a has its own f, yet the global command is
    // returned.
    EXPECT_EQ(Jix_FindCommand(interp, "f", Ns("a"), JIX_GLOBAL_ONLY),
              Jix_FindCommand(interp, "::f", nullptr, 0));
}

/* ------------------------------------------------------------------------
 * The namespace command: pure string subcommands and simple queries.
 */

struct ScriptCase {
    const char *script;
    const char *expected; /* "code:result" */
};

// Adds a table runner for tests that compare one script with one outcome.
class NamespaceCmdTest : public NamespaceTest {
  protected:
    // The cases share one interpreter and run in table order, so what one script creates is
    // visible to the next. The script is printed on failure to identify the row.
    void RunCases(const std::vector<ScriptCase> &cases) {
        for (const ScriptCase &c : cases) {
            EXPECT_EQ(Run(c.script), c.expected) << c.script;
        }
    }
};

TEST_F(NamespaceCmdTest, QualifiersAndTail) {
    // These two subcommands work on the text alone, so none of the names has to exist. The split
    // is at the last separator, and the whole run of colons is dropped: "a:::::b" gives the
    // qualifier a, and "a::" gives the qualifier a with an empty tail. A lone colon does not
    // split, so "a:b" has no qualifiers. "qual" shows that a unique prefix selects a subcommand,
    // while the usage message spells out the full word.
    RunCases({
                 {"namespace qualifiers ::a::b::c", "0:::a::b"},
                 {"namespace qualifiers a", "0:"},
                 {"namespace qualifiers ::a", "0:"},
                 {"namespace qualifiers a::", "0:a"},
                 {"namespace qualifiers a:::::b", "0:a"},
                 {"namespace qualifiers :::a", "0:"},
                 {"namespace qualifiers a:b", "0:"},
                 {"namespace tail ::a::b::c", "0:c"},
                 {"namespace tail a::", "0:"},
                 {"namespace tail a", "0:a"},
                 {"namespace tail a:::b", "0:b"},
                 {"namespace tail {}", "0:"},
                 {"namespace qual", "1:wrong # args: should be \"namespace "
                                    "qualifiers string\""},
                 {"namespace tail a b",
                  "1:wrong # args: should be \"namespace tail string\""},
             });
}

TEST_F(NamespaceCmdTest, UsageAndOptionErrors) {
    // "c" is a prefix of children, code and current, hence ambiguous, whereas "foo" matches
    // nothing and is called bad. The unknown-namespace rows differ in their endings because each
    // subcommand adds its own context to the message.
    RunCases({
            {"namespace",
             "1:wrong # args: should be \"namespace subcommand ?arg ...?\""},
            {"namespace foo",
             "1:bad option \"foo\": must be children, code, current, delete, "
             "eval, export, forget, import, inscope, origin, parent, "
             "qualifiers, tail, or which"},
            {"namespace c", "1:ambiguous option \"c\": must be children, code, "
                            "current, delete, eval, export, forget, import, "
                            "inscope, origin, parent, qualifiers, tail, or "
                            "which"},
            {"namespace current x",
             "1:wrong # args: should be \"namespace current\""},
            {"namespace eval a",
             "1:wrong # args: should be \"namespace eval name arg ?arg...?\""},
            {"namespace inscope ::",
             "1:wrong # args: should be \"namespace inscope name arg "
             "?arg...?\""},
            {"namespace children a b c",
             "1:wrong # args: should be \"namespace children ?name? "
             "?pattern?\""},
            {"namespace parent a b",
             "1:wrong # args: should be \"namespace parent ?name?\""},
            {"namespace code", "1:wrong # args: should be \"namespace code arg\""},
            {"namespace origin",
             "1:wrong # args: should be \"namespace origin name\""},
            {"namespace which",
             "1:wrong # args: should be \"namespace which ?-command? "
             "?-variable? name\""},
            {"namespace which -foo x",
             "1:wrong # args: should be \"namespace which ?-command? "
             "?-variable? name\""},
            {"namespace which -command",
             "1:wrong # args: should be \"namespace which ?-command? "
             "?-variable? name\""},
            {"namespace children nope",
             "1:unknown namespace \"nope\" in namespace children command"},
            {"namespace parent nope",
             "1:unknown namespace \"nope\" in namespace parent command"},
            {"namespace inscope nope {x}",
             "1:unknown namespace \"nope\" in inscope namespace command"},
            {"namespace origin nope", "1:invalid command name \"nope\""},
        });
}

TEST_F(NamespaceCmdTest, TreeQueries) {
    // `namespace eval` creates what is missing, so this line also builds ::a and ::a::b for the
    // queries below.
    EXPECT_EQ(Run("namespace eval a::b {namespace current}"), "0:::a::b");
    EXPECT_EQ(Run("namespace current"), "0:::");
    EXPECT_EQ(Run("namespace children"), "0:::a");
    // The list is compared as text, so the order of the children counts as well as their names.
    EXPECT_EQ(Run("namespace eval a::c {}; namespace eval a {namespace "
                  "children}"),
              "0:::a::b ::a::c");
    // Patterns are matched against full names, which is why "*b" finds ::a::b.
    EXPECT_EQ(Run("namespace children ::a *b"), "0:::a::b");
    EXPECT_EQ(Run("namespace children a ::a::c"), "0:::a::c");
    // A pattern without leading colons is taken relative to the parent: "a" under :: is matched as
    // ::a.
    EXPECT_EQ(Run("namespace children :: a"), "0:::a");
    // The global namespace has no parent, which is reported as an empty result and not as an
    // error.
    EXPECT_EQ(Run("namespace parent"), "0:");
    EXPECT_EQ(Run("namespace parent a::b"), "0:::a");
    EXPECT_EQ(Run("namespace eval a::b {namespace parent}"), "0:::a");
    EXPECT_EQ(Run("namespace parent a"), "0:::");
}

TEST_F(NamespaceCmdTest, CodeAndInscope) {
    // The script is wrapped with the namespace it was written in, so that it can be evaluated
    // later from elsewhere and still run in ::a.
    EXPECT_EQ(Run("namespace eval a {namespace code {tlist hi}}"),
              "0:namespace inscope ::a {tlist hi}");
    // A script that is already wrapped comes back unchanged, here and in the next case with its
    // extra spaces intact. Wrapping it again would add a second layer for the global namespace.
    EXPECT_EQ(Run("namespace code {namespace inscope ::a {x}}"),
              "0:namespace inscope ::a {x}");
    EXPECT_EQ(Run("namespace code {namespace   inscope ::a x}"),
              "0:namespace   inscope ::a x");
    // The two words alone, with no namespace and script after them, do not count as a wrapped
    // script, so this one is wrapped like any other.
    EXPECT_EQ(Run("namespace code {namespace inscope}"),
              "0:namespace inscope :: {namespace inscope}");
    // Extra arguments of inscope are appended as list elements, so {a b} reaches tlist as one word
    // and the result has two elements.
    EXPECT_EQ(Run("namespace inscope ::a tlist {a b} c"), "0:{a b} c");
    EXPECT_EQ(Run("namespace inscope ::a {namespace current}"), "0:::a");
    // Extra arguments of eval are joined to the script as text. The braces delay the bracketed
    // command until the joined script runs inside ::a, which gives "::a x".
    EXPECT_EQ(Run("namespace eval a {tlist [namespace current]} x"),
              "0:::a x");
}

TEST_F(NamespaceCmdTest, EvalErrorInfo) {
    EXPECT_EQ(Eval("namespace eval a {\n  nosuch}"), JIX_ERROR);
    EXPECT_EQ(Result(), "invalid command name \"nosuch\"");
    EXPECT_EQ(Var("errorInfo"),
              "invalid command name \"nosuch\"\n"
              "    while executing\n\"nosuch\"\n"
              "    (in namespace eval \"::a\" script line 2)\n"
              "    invoked from within\n"
              "\"namespace eval a {\n  nosuch}\"");
    // inscope adds its own wording to the trace. Just that fragment is searched for, since the
    // surrounding text is covered by the eval case above.
    EXPECT_EQ(Eval("namespace inscope a nosuch"), JIX_ERROR);
    EXPECT_NE(Var("errorInfo").find(
                  "\n    (in namespace inscope \"::a\" script line 1)"),
              std::string::npos);
}

TEST_F(NamespaceCmdTest, DeleteChecksAllNamesFirst) {
    Eval("namespace eval a {}; namespace eval b {}");
    // The unknown name stands between two valid ones. Since a comes before it and still exists
    // afterwards, all names must be checked before the first deletion.
    EXPECT_EQ(Run("namespace delete a nope b"),
              "1:unknown namespace \"nope\" in namespace delete command");
    EXPECT_NE(Ns("a"), nullptr);
    EXPECT_EQ(Run("namespace delete"), "0:");
    // Deleting a also destroys a::x before its turn comes. All three names passed the check at the
    // start, so one that has vanished in the meantime is skipped without an error.
    EXPECT_EQ(Run("namespace eval a::x {}; namespace delete a a::x b"), "0:");
    EXPECT_EQ(Ns("a"), nullptr);
    EXPECT_EQ(Ns("b"), nullptr);
    EXPECT_EQ(Run("namespace children"), "0:");
}

TEST_F(NamespaceCmdTest, WhichAndOrigin) {
    Jix_CreateObjCommand(interp, "a::f", NameCmd, (void *)"a f", nullptr);
    Jix_SetVar(interp, "::gv", "1", 0);
    EXPECT_EQ(Run("namespace eval a {namespace which f}"), "0:::a::f");
    // tlist is not defined in ::a, so the fallback to the global namespace applies here too and
    // the answer shows where the command really is.
    EXPECT_EQ(Run("namespace eval a {namespace which -command tlist}"),
              "0:::tlist");
    // An unknown name gives an empty result with code 0, unlike `namespace origin`, which raises
    // an error.
    EXPECT_EQ(Run("namespace which f"), "0:");
    EXPECT_EQ(Run("namespace eval a {namespace which -variable gv}"),
              "0:::gv");
    EXPECT_EQ(Run("namespace which -variable nope"), "0:");
    EXPECT_EQ(Run("namespace which -commandxyz tlist"), "0:::tlist");
    // For a command that was not imported, the origin is the command itself.
    EXPECT_EQ(Run("namespace origin a::f"), "0:::a::f");
}

/* ------------------------------------------------------------------------
 * Export and import.
 */

TEST_F(NamespaceCmdTest, ExportImportForget) {
    Jix_CreateObjCommand(interp, "a::p1", NameCmd, (void *)"p1", nullptr);
    Jix_CreateObjCommand(interp, "a::p2", NameCmd, (void *)"p2", nullptr);
    Jix_CreateObjCommand(interp, "a::q", NameCmd, (void *)"q", nullptr);
    // The pattern x matches no command but is kept all the same: export stores patterns, and
    // without arguments it lists them in the order they were added.
    EXPECT_EQ(Run("namespace eval a {namespace export p* x; namespace export}"),
              "0:p* x");
    EXPECT_EQ(Run("namespace eval a {namespace export -clear p1; "
                  "namespace export}"),
              "0:p1");
    // With no pattern after it, -clear leaves the list as it was, so p1 is still reported.
    EXPECT_EQ(Run("namespace eval a {namespace export -clear; "
                  "namespace export}"),
              "0:p1");
    EXPECT_EQ(Run("namespace eval a {namespace export p*}"), "0:");
    // The import pattern matches all three commands, but only those that also match an export
    // pattern come across: p1 and p2 do, q does not.
    EXPECT_EQ(Run("namespace import a::*"), "0:");
    EXPECT_EQ(Run("p1"), "0:p1");
    EXPECT_EQ(Run("p2"), "0:p2");
    EXPECT_EQ(Run("q"), "1:invalid command name \"q\"");
    // An imported command has two names: origin follows the link to the real command ::a::p1,
    // while which reports the import itself as ::p1.
    EXPECT_EQ(Run("namespace origin p1"), "0:::a::p1");
    EXPECT_EQ(Run("namespace which p1"), "0:::p1");
    // An existing command blocks the import even when it is itself an import of the same command.
    // With -force it is replaced.
    EXPECT_EQ(Run("namespace import a::p1"),
              "1:can't import command \"p1\": already exists");
    EXPECT_EQ(Run("namespace import -force a::p1"), "0:");
    EXPECT_EQ(Run("namespace import a::nomatch*"), "0:");
    // Forgetting takes away the import and leaves the source alone; p2 came from the same import
    // call but does not match the pattern.
    EXPECT_EQ(Run("namespace forget a::p1"), "0:");
    EXPECT_EQ(Run("p1"), "1:invalid command name \"p1\"");
    EXPECT_EQ(Run("p2"), "0:p2");
    /* forget never deletes a command that was not imported */
    EXPECT_EQ(Run("namespace eval a {namespace forget ::a::q}"), "0:");
    EXPECT_EQ(Run("a::q"), "0:q");
}

TEST_F(NamespaceCmdTest, ImportAndExportMessages) {
    // Creating a::p also creates ::a, which the self-import row needs. The namespace nope is left
    // undefined for the rows that expect an unknown namespace.
    Jix_CreateObjCommand(interp, "a::p", NameCmd, (void *)"p", nullptr);
    // An import pattern must name the namespace to import from, so a bare "p" is refused. An
    // export pattern is the reverse: it applies to the exporting namespace's own commands and may
    // not carry any qualifier, not even a leading "::".
    RunCases({
            {"namespace import p",
             "1:no namespace specified in import pattern \"p\""},
            {"namespace import {}", "1:empty import pattern"},
            {"namespace import nope::*",
             "1:unknown namespace in import pattern \"nope::*\""},
            {"namespace eval a {namespace import ::a::p}",
             "1:import pattern \"::a::p\" tries to import from namespace "
             "\"a\" into itself"},
            {"namespace export a::x",
             "1:invalid export pattern \"a::x\": pattern can't specify a "
             "namespace"},
            {"namespace export ::x",
             "1:invalid export pattern \"::x\": pattern can't specify a "
             "namespace"},
            {"namespace forget nope::*",
             "1:unknown namespace in namespace forget pattern \"nope::*\""},
        });
}

TEST_F(NamespaceCmdTest, ImportLoopIsRefused) {
    Jix_CreateObjCommand(interp, "p", NameCmd, (void *)"p", nullptr);
    // After this, ::a::p is an import of ::p and is itself exported, which sets up the loop tried
    // next.
    EXPECT_EQ(Run("namespace export p; namespace eval a {namespace import "
                  "::p; namespace export p}"),
              "0:");
    // With -force, the new import would take the place of ::p and point to ::a::p, which points
    // back to ::p. The request is refused before anything is replaced, so p still runs below.
    EXPECT_EQ(Run("namespace import -force a::p"),
              "1:import pattern \"a::p\" would create a loop containing "
              "command \"::p\"");
    EXPECT_EQ(Run("p"), "0:p");
    /* A chain: ::b::p -> ::a::p -> ::p; origin follows it to the end. */
    EXPECT_EQ(Run("namespace eval b {namespace import ::a::p; p}"), "0:p");
    EXPECT_EQ(Run("namespace origin b::p"), "0:::p");
    Command *imported =
        reinterpret_cast<Command *>(Jix_FindCommand(interp, "b::p", nullptr, 0));
    // Two links are followed here, from ::b::p over ::a::p to ::p.
    EXPECT_EQ(JixGetOriginalCommand(reinterpret_cast<Jix_Command>(imported)),
              Jix_FindCommand(interp, "::p", nullptr, 0));
    // A command that is not an import gives nullptr, so callers have to handle that case
    // themselves; `namespace origin` does so by reporting the command's own name.
    EXPECT_EQ(JixGetOriginalCommand(Jix_FindCommand(interp, "::p", nullptr, 0)),
              nullptr);
    /* Deleting the real command deletes the imports made from it. */
    Jix_DeleteCommand(interp, "::p");
    // Deletion passes along the whole chain: ::a::p was made from ::p directly, ::b::p from the
    // import ::a::p, and both are gone.
    EXPECT_EQ(Jix_FindCommand(interp, "a::p", nullptr, 0), nullptr);
    EXPECT_EQ(Jix_FindCommand(interp, "b::p", nullptr, 0), nullptr);
}

// Filled by the command procedure below, which has no access to the fixture. It outlives a single
// test, so the test clears it first.
std::vector<std::string> autoImportPatterns;

// Stands in for an autoloader: it records the last argument, which is the import pattern, and
// defines a command in lib while the import is still in progress.
int AutoImportCmd(ClientData, Jix_Interp *interp, int objc,
                  Jix_Obj *const objv[]) {
    autoImportPatterns.push_back(Jix_GetString(objv[objc - 1]));
    /* The autoloader defines the command the import is about to match. */
    Jix_CreateObjCommand(interp, "lib::late", NameCmd, (void *)"late", nullptr);
    Jix_SetObjResult(interp, Jix_NewStringObj("junk", -1));
    return JIX_OK;
}

TEST_F(NamespaceCmdTest, ImportAsksTheAutoloaderFirst) {
    autoImportPatterns.clear();
    Jix_CreateObjCommand(interp, "auto_import", AutoImportCmd, nullptr, nullptr);
    // lib has no commands when the import starts. That `late` can be called afterwards shows that
    // auto_import runs before the export patterns are matched against the command table.
    EXPECT_EQ(Run("namespace eval lib {namespace export *}; "
                  "namespace import lib::*; late"),
              "0:late");
    // An assertion and not an expectation, because the next line reads element 0.
    ASSERT_EQ(autoImportPatterns.size(), 1u);
    EXPECT_EQ(autoImportPatterns[0], "lib::*");
}

// Destroys the namespace given as client data, which in the test below is the one the import is
// writing to.
int DeletingAutoImportCmd(ClientData clientData, Jix_Interp *interp, int,
                          Jix_Obj *const[]) {
    Jix_DeleteNamespace(static_cast<Namespace *>(clientData));
    return JIX_OK;
}

TEST_F(NamespaceCmdTest, AutoloaderThatDeletesTheImporter) {
    Eval("namespace eval lib {namespace export *}; namespace eval dst {}");
    Jix_CreateObjCommand(interp, "lib::x", NameCmd, (void *)"x", nullptr);
    // The pointer is fetched beforehand, since both the callback and the import need it and the
    // name no longer resolves once the callback has run.
    Namespace *dst = Ns("dst");
    Jix_CreateObjCommand(interp, "auto_import", DeletingAutoImportCmd, dst,
                         nullptr);
    // The target disappears between the start of the import and the matching of commands. The call
    // still has to return JIX_OK without adding anything to the dead namespace, and the source lib
    // stays intact.
    EXPECT_EQ(Jix_Import(interp, dst, "::lib::*", 0), JIX_OK);
    EXPECT_EQ(Ns("dst"), nullptr);
    EXPECT_EQ(Run("lib::x"), "0:x");
}

TEST_F(NamespaceCmdTest, RedefinedRealCommandKeepsImports) {
    Jix_CreateObjCommand(interp, "a::p", NameCmd, (void *)"old", nullptr);
    Eval("namespace eval a {namespace export p}; namespace import a::p");
    EXPECT_EQ(Run("p"), "0:old");
    // Creating a command under an existing name replaces it. The import made from the old one has
    // to be carried over, so p now answers "new" without a second import.
    Jix_CreateObjCommand(interp, "a::p", NameCmd, (void *)"new", nullptr);
    EXPECT_EQ(Run("p"), "0:new");
    // The link is intact in the other direction as well: forget still recognises p as an import of
    // a::p and removes it.
    EXPECT_EQ(Run("namespace forget a::p; namespace which p"), "0:");
}

/* ------------------------------------------------------------------------
 * Deletion: deferred while frames run, and safe from the inside.
 */

TEST_F(NamespaceCmdTest, DeletionInsideEvalIsDeferred) {
    // The three parts show the state between deletion and the end of the eval. ::a is no longer
    // listed among the children, the running script still sees ::a as its current namespace, and
    // it has no parent any more because it has been detached.
    EXPECT_EQ(Run("namespace eval a {namespace delete ::a; tlist "
                  "[namespace children ::] [namespace current] "
                  "[namespace parent]}"),
              "0:{} ::a {}");
    EXPECT_EQ(Ns("a"), nullptr);
    // The name is free again, so this creates a new namespace.
    EXPECT_EQ(Run("namespace eval a {namespace current}"), "0:::a");
}

TEST_F(NamespaceCmdTest, DeletionOfParentDuringEvalOfChild) {
    Jix_CreateObjCommand(interp, "a::b::f", NameCmd, (void *)"f", nullptr);
    // The frame of ::a::b keeps that namespace working although its parent is deleted under it: f
    // is looked up after the deletion and still runs. Once the eval ends, the whole branch is
    // gone.
    EXPECT_EQ(Run("namespace eval a::b {namespace delete ::a; f}"), "0:f");
    EXPECT_EQ(Ns("a"), nullptr);
    EXPECT_EQ(Run("namespace children"), "0:");
}

// Deletes the namespace that holds this very command while it is running. The absolute name works
// whatever the current namespace is, and the result is set after the deletion to show that the
// procedure can finish normally.
int DeleteOwnNamespaceCmd(ClientData, Jix_Interp *interp, int,
                          Jix_Obj *const[]) {
    Namespace *nsPtr = Jix_FindNamespace(interp, "::a", nullptr, 0);
    Jix_DeleteNamespace(nsPtr);
    Jix_SetObjResult(interp, Jix_NewStringObj("survived", -1));
    return JIX_OK;
}

TEST_F(NamespaceCmdTest, CommandDeletesItsOwnNamespace) {
    Jix_CreateObjCommand(interp, "a::kill", DeleteOwnNamespaceCmd, nullptr,
                         nullptr);
    // Called from the global namespace, so no `namespace eval` of ::a is in progress when the
    // namespace goes away.
    EXPECT_EQ(Run("a::kill"), "0:survived");
    EXPECT_EQ(Ns("a"), nullptr);
    Jix_CreateObjCommand(interp, "a::kill", DeleteOwnNamespaceCmd, nullptr,
                         nullptr);
    // Here a frame for ::a is active, which takes the deferred path. The command had to be created
    // anew because the first call removed it together with its namespace.
    EXPECT_EQ(Run("namespace eval a kill"), "0:survived");
    EXPECT_EQ(Ns("a"), nullptr);
}

int deleteProcCalls;
// Counts first and then deletes its own namespace again, so a second run caused by that nested
// call would show in the counter.
void CountingDeleteProc(ClientData clientData) {
    deleteProcCalls++;
    /* Tearing the namespace down again from its own callback is harmless. */
    Jix_DeleteNamespace(static_cast<Namespace *>(clientData));
}

TEST_F(NamespaceCmdTest, DeleteProcRunsOnceAtTeardown) {
    deleteProcCalls = 0;
    Namespace *nsPtr = Jix_CreateNamespace(interp, "a", nullptr, nullptr);
    // The namespace serves as its own client data, which gives the callback the pointer it needs
    // for the nested deletion.
    nsPtr->clientData = nsPtr;
    nsPtr->deleteProc = CountingDeleteProc;
    // A child makes the teardown recursive. It has no callback of its own, so the expected count
    // remains 1.
    Jix_CreateNamespace(interp, "a::child", nullptr, nullptr);
    EXPECT_EQ(Run("namespace delete a"), "0:");
    EXPECT_EQ(deleteProcCalls, 1);
}

TEST_F(NamespaceCmdTest, DeletingTheGlobalNamespaceEmptiesIt) {
    Eval("namespace eval a {}");
    Jix_SetVar(interp, "errorInfo", "kept", JIX_GLOBAL_ONLY);
    Jix_SetVar(interp, "gone", "1", JIX_GLOBAL_ONLY);
    // The global namespace is emptied, not removed. Its children, commands and ordinary variables
    // go, while errorInfo is kept. As `namespace` itself is gone too, the checks below use the C
    // interface.
    Jix_DeleteNamespace(Global());
    EXPECT_EQ(Ns("a"), nullptr);
    EXPECT_EQ(Var("errorInfo"), "kept");
    EXPECT_EQ(Var("gone"), "<unset>");
    EXPECT_EQ(Jix_FindCommand(interp, "namespace", nullptr, 0), nullptr);
    /* Still usable afterwards. */
    EXPECT_NE(Jix_CreateNamespace(interp, "b", nullptr, nullptr), nullptr);
}

/* Unset traces run scripts while a namespace is torn down. */
char *EvalOnUnset(ClientData clientData, Jix_Interp *interp, const char *,
                  const char *, int) {
    // The trace fires in the middle of a deletion, and its script would overwrite the
    // interpreter's result. Saving and restoring keeps the result of the outer command, which the
    // test compares with "0:".
    Jix_SavedResult saved;
    Jix_SaveResult(interp, &saved);
    Jix_Eval(interp, static_cast<const char *>(clientData));
    Jix_RestoreResult(interp, &saved);
    return nullptr;
}

TEST_F(NamespaceCmdTest, TracesThatReenterTeardown) {
    // Each script runs from an unset trace and changes the tree that is being torn down: it
    // deletes a namespace again, deletes the parent, adds a command and a child to the dying
    // parent, or enters the parent in order to delete it.
    const char *scripts[] = {
        "namespace delete ::a",                      /* itself, again */
        "namespace delete ::a::b; namespace delete ::a", /* its parent */
        "namespace eval ::a {proc late {} {}; namespace eval c {}}",
        "namespace eval ::a {namespace delete ::a}",
    };
    for (const char *script : scripts) {
        // The tree is rebuilt for each script; the previous round has ended with no children left.
        Eval("namespace eval a::b {}");
        Jix_SetVar(interp, "::a::b::v", "1", 0);
        Jix_SetVar(interp, "::a::w", "1", 0);
        ASSERT_EQ(Jix_TraceVar2(interp, "::a::b::v", nullptr, JIX_TRACE_UNSETS,
                                EvalOnUnset, (void *)script),
                  JIX_OK);
        // The parent's variable carries the same script, so it also runs while ::a is being torn
        // down and not just during the deletion of ::a::b.
        ASSERT_EQ(Jix_TraceVar2(interp, "::a::w", nullptr, JIX_TRACE_UNSETS,
                                EvalOnUnset, (void *)script),
                  JIX_OK);
        EXPECT_EQ(Run("namespace delete a::b"), "0:") << script;
        // Some scripts have already deleted ::a from the first trace. Deleting it by name would
        // then fail as unknown, so the second step depends on whether it is still there.
        if (Ns("::a") != nullptr) {
            EXPECT_EQ(Run("namespace delete a"), "0:") << script;
        }
        EXPECT_EQ(Ns("::a"), nullptr) << script;
        EXPECT_EQ(Run("namespace children"), "0:") << script;
    }
}

/* ------------------------------------------------------------------------
 * "nsName" values.
 */

TEST_F(NamespaceTest, NsNameCachesAndNoticesDeletion) {
    Eval("namespace eval a {}");
    // The reference held by ObjRef keeps the value, and with it the cached lookup, alive over the
    // deletion below.
    ObjRef name(Jix_NewStringObj("a", -1));
    Namespace *nsPtr;
    ASSERT_EQ(JixGetNamespaceFromObj(interp, name, &nsPtr), JIX_OK);
    EXPECT_EQ(nsPtr, Ns("::a"));
    EXPECT_EQ(name.get()->typePtr, &jixNsNameType);
    // The one reference belongs to the cached record inside the value, not to the value as such.
    EXPECT_EQ(nsPtr->refCount, 1);

    /* Duplicates share the record. */
    ObjRef copy(Jix_DuplicateObj(name));
    EXPECT_EQ(nsPtr->refCount, 1);
    // Dropping the text forces it to be rebuilt from the cached namespace. The value was made from
    // "a", but the rebuilt text is the full name "::a".
    Jix_InvalidateStringRep(copy);
    EXPECT_EQ(Str(copy), "::a");

    /* Deletion: the record stays (dead) while values refer to it. */
    Jix_DeleteNamespace(nsPtr);
    EXPECT_TRUE(nsPtr->flags & NS_DEAD);
    EXPECT_EQ(nsPtr->nsId, 0);
    Namespace *again;
    // A cached namespace that has died is not returned. The name is looked up again, and a miss is
    // reported as JIX_OK with a null pointer, so callers must test the pointer as well as the
    // code.
    ASSERT_EQ(JixGetNamespaceFromObj(interp, name, &again), JIX_OK);
    EXPECT_EQ(again, nullptr);
    Jix_InvalidateStringRep(copy);
    // Text rebuilt from a dead namespace is empty.
    EXPECT_EQ(Str(copy), "");

    /* A new namespace of the same name is found again. */
    Eval("namespace eval a {}");
    ASSERT_EQ(JixGetNamespaceFromObj(interp, name, &again), JIX_OK);
    EXPECT_EQ(again, Ns("::a"));
}

// Uses no fixture because it has to delete the interpreter itself while the values are still held.
TEST(NamespaceLifetime, NsNameOutlivesItsInterpreter) {
    Jix_Interp *interp = Jix_CreateInterp();
    Jix_Eval(interp, "namespace eval a {}");
    Jix_Obj *names[2] = {Jix_NewStringObj("::", -1), Jix_NewStringObj("a", -1)};
    for (Jix_Obj *name : names) {
        // The test takes its own references, so the values stay valid after Jix_DeleteInterp and
        // can be released one by one at the end.
        Jix_IncrRefCount(name);
        Namespace *nsPtr;
        ASSERT_EQ(JixGetNamespaceFromObj(interp, name, &nsPtr), JIX_OK);
        ASSERT_NE(nsPtr, nullptr);
    }
    Jix_DeleteInterp(interp);
    for (Jix_Obj *name : names) {
        // Rebuilding the text now has to work without an interpreter: it reads just the dead
        // namespace record that the value still holds.
        Jix_InvalidateStringRep(name);
        EXPECT_EQ(Str(name), "");
        Jix_DecrRefCount(name); /* frees the dead namespace record */
    }
}

TEST_F(NamespaceCmdTest, DeleteGlobalNamespaceFromAScript) {
    // The script deletes the command that is executing, along with all others, and must still
    // return a normal result.
    EXPECT_EQ(Run("namespace eval a {}; namespace delete ::"), "0:");
    EXPECT_EQ(Jix_FindCommand(interp, "namespace", nullptr, 0), nullptr);
    EXPECT_EQ(Ns("a"), nullptr);
    EXPECT_EQ(Run("namespace current"),
              "1:invalid command name \"namespace\"");
}

TEST_F(NamespaceTest, NsNameDependsOnTheCurrentNamespace) {
    Eval("namespace eval a::b {}; namespace eval b {}");
    ObjRef name(Jix_NewStringObj("b", -1));
    Namespace *nsPtr;
    ASSERT_EQ(JixGetNamespaceFromObj(interp, name, &nsPtr), JIX_OK);
    EXPECT_EQ(NsName(nsPtr), "::b");
    CallFrame frame;
    Jix_PushCallFrame(interp, &frame, Ns("::a"), 0);
    ASSERT_EQ(JixGetNamespaceFromObj(interp, name, &nsPtr), JIX_OK);
    EXPECT_EQ(NsName(nsPtr), "::a::b");
    Jix_PopCallFrame(interp);
}

TEST_F(NamespaceTest, PushingAFrameForADeadNamespacePanics) {
    Eval("namespace eval a {}");
    ObjRef name(Jix_NewStringObj("a", -1));
    Namespace *nsPtr;
    ASSERT_EQ(JixGetNamespaceFromObj(interp, name, &nsPtr), JIX_OK);
    Jix_DeleteNamespace(nsPtr);
    PanicRecorder panics;
    CallFrame frame;
    Jix_PushCallFrame(interp, &frame, nsPtr, 0);
    EXPECT_EQ(PanicRecorder::last(),
              "Trying to push call frame for dead namespace");
    Jix_PopCallFrame(interp);
}

/* ------------------------------------------------------------------------
 * Command epochs and resolvers.
 */

TEST_F(NamespaceTest, NewCommandBumpsEpochsOfShadowedLookups) {
    Jix_CreateNamespace(interp, "a::b", nullptr, nullptr);
    Jix_CreateObjCommand(interp, "::f", NameCmd, (void *)"f", nullptr);
    Jix_CreateObjCommand(interp, "::b::f", NameCmd, (void *)"bf", nullptr);
    // The counters are read after the setup, because creating ::f and ::b::f could have changed
    // them already.
    int epochAB = Ns("::a::b")->cmdRefEpoch;
    int epochA = Ns("::a")->cmdRefEpoch;
    int epochGlobal = Global()->cmdRefEpoch;
    // The new command hides two older ones. From ::a::b, f used to find ::f, and from ::a, b::f
    // used to find ::b::f, so remembered lookups in both namespaces are out of date. From the
    // global namespace the path a::b::f had no other candidate, so its counter stays put.
    Jix_CreateObjCommand(interp, "::a::b::f", NameCmd, (void *)"abf", nullptr);
    EXPECT_EQ(Ns("::a::b")->cmdRefEpoch, epochAB + 1); /* ::f existed */
    EXPECT_EQ(Ns("::a")->cmdRefEpoch, epochA + 1);     /* ::b::f existed */
    EXPECT_EQ(Global()->cmdRefEpoch, epochGlobal);
    // No other g exists, so nothing is hidden and the counter keeps its earlier value.
    Jix_CreateObjCommand(interp, "::a::b::g", NameCmd, (void *)"g", nullptr);
    EXPECT_EQ(Ns("::a::b")->cmdRefEpoch, epochAB + 1);
}

Command *magicCmd;

// Shows the three possible answers. JIX_OK ends the search with the command stored in *rPtr,
// JIX_ERROR ends it with a failure, and JIX_CONTINUE leaves the name to the next resolver or the
// command tables.
int MagicCmdResolver(Jix_Interp *, const char *name, Namespace *, int,
                     Jix_Command *rPtr) {
    if (strcmp(name, "magic") == 0) {
        *rPtr = reinterpret_cast<Jix_Command>(magicCmd);
        return JIX_OK;
    }
    return strcmp(name, "forbidden") == 0 ? JIX_ERROR : JIX_CONTINUE;
}

// Set by the test before the resolver is installed; VarResolver hands it out for the name alias.
Jix_Var varAnswer;
int VarResolver(Jix_Interp *, const char *name, Namespace *, int,
                Jix_Var *rPtr) {
    if (strcmp(name, "alias") == 0) {
        *rPtr = varAnswer;
        return JIX_OK;
    }
    return JIX_CONTINUE;
}

// Declines each name. It is there to have a non-null compiled-variable resolver to register.
int CompiledVarResolver(Jix_Interp *, const char *, int, Namespace *,
                        Jix_ResolvedVarInfo **) {
    return JIX_CONTINUE;
}

TEST_F(NamespaceTest, InterpResolversComeBeforeTheTables) {
    // The tables know this command as x::hidden, so finding it under the name magic proves that
    // the resolver answered.
    magicCmd = reinterpret_cast<Command *>(
        Jix_CreateObjCommand(interp, "x::hidden", NameCmd, (void *)"magic", nullptr));
    Jix_CreateObjCommand(interp, "forbidden", NameCmd, (void *)"f", nullptr);
    int epoch = reinterpret_cast<Interp *>(interp)->compileEpoch;
    int nsEpoch = Ns("x")->cmdRefEpoch;
    // New resolvers can change what a name means, so compiled scripts and remembered command
    // lookups have to be given up. Both counters are therefore expected to move by one, the second
    // even in ::x, a namespace not named in the call.
    Jix_AddInterpResolvers(interp, "test", MagicCmdResolver, nullptr,
                           CompiledVarResolver);
    EXPECT_EQ(reinterpret_cast<Interp *>(interp)->compileEpoch, epoch + 1);
    EXPECT_EQ(Ns("x")->cmdRefEpoch, nsEpoch + 1);
    EXPECT_EQ(Jix_FindCommand(interp, "magic", nullptr, 0),
              reinterpret_cast<Jix_Command>(magicCmd));
    // The command exists in the global table, but the resolver's JIX_ERROR stops the search before
    // the table is reached. No message is added even though one was asked for; explaining the
    // refusal is left to the resolver.
    EXPECT_EQ(Jix_FindCommand(interp, "forbidden", nullptr, JIX_LEAVE_ERR_MSG),
              nullptr);
    EXPECT_EQ(Result(), "");
    EXPECT_EQ(Run("magic"), "0:magic");

    Jix_ResolverInfo info;
    EXPECT_EQ(Jix_GetInterpResolvers(interp, "test", &info), 1);
    EXPECT_EQ(info.cmdResolver, MagicCmdResolver);
    EXPECT_EQ(info.varResolver, nullptr);
    EXPECT_EQ(Jix_GetInterpResolvers(interp, "other", &info), 0);
    /* Same name: replaced, not added. */
    Jix_AddInterpResolvers(interp, "test", nullptr, nullptr, nullptr);
    // The replacement under the same name has no command resolver, so magic is unknown again. That
    // one removal then empties the list confirms that no second entry was added.
    EXPECT_EQ(Jix_FindCommand(interp, "magic", nullptr, 0), nullptr);
    EXPECT_EQ(Jix_RemoveInterpResolvers(interp, "test"), 1);
    EXPECT_EQ(Jix_RemoveInterpResolvers(interp, "test"), 0);
    EXPECT_EQ(reinterpret_cast<Interp *>(interp)->resolverPtr, nullptr);
    // With the resolvers gone, the command tables decide again and the blocked command is visible.
    EXPECT_NE(Jix_FindCommand(interp, "forbidden", nullptr, 0), nullptr);
}

TEST_F(NamespaceTest, NamespaceResolversAskedFirst) {
    Namespace *nsPtr = Jix_CreateNamespace(interp, "r", nullptr, nullptr);
    Jix_SetVar(interp, "::target", "value", 0);
    // This variable is what the resolver will return for alias, so it has to exist before the
    // lookups below.
    varAnswer = Jix_FindNamespaceVar(interp, "::target", nullptr, 0);
    ASSERT_NE(varAnswer, nullptr);
    int epoch = nsPtr->cmdRefEpoch;
    int resolverEpoch = nsPtr->resolverEpoch;
    Jix_ResolverInfo info;
    // The return value tells whether any resolver is set: 0 now, 1 after the next call.
    EXPECT_EQ(Jix_GetNamespaceResolvers(nsPtr, &info), 0);
    Jix_SetNamespaceResolvers(nsPtr, nullptr, VarResolver, nullptr);
    // Both counters of the namespace move, since remembered commands and remembered variables may
    // each resolve differently from now on.
    EXPECT_EQ(nsPtr->cmdRefEpoch, epoch + 1);
    EXPECT_EQ(nsPtr->resolverEpoch, resolverEpoch + 1);
    EXPECT_EQ(Jix_GetNamespaceResolvers(nsPtr, &info), 1);
    EXPECT_EQ(info.varResolver, VarResolver);
    // The resolver belongs to ::r, so it answers when the lookup starts there. From the global
    // namespace it is not asked, and as no variable is called alias, the result is nullptr.
    EXPECT_EQ(Jix_FindNamespaceVar(interp, "alias", nsPtr, 0), varAnswer);
    EXPECT_EQ(Jix_FindNamespaceVar(interp, "alias", nullptr, 0), nullptr);
    // The script command goes through the same resolver and then prints the name of the variable
    // it was given, hence ::target and not ::r::alias.
    EXPECT_EQ(Run("namespace eval r {namespace which -variable alias}"),
              "0:::target");
}

} // namespace
