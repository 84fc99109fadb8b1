/*
 * child_test.cpp --
 *
 *	The C interface of child interpreters, aliases, packages and static
 *	packages: what an embedding application or an extension calls.
 */

#include "jixtest.h"

namespace {

class ChildTest : public InterpTest {};

int Twice(ClientData, Jix_Interp *interp, int objc, Jix_Obj *const objv[]) {
    Jix_Obj *listPtr = Jix_NewListObj(objc - 1, objv + 1);
    Jix_ListObjAppendList(nullptr, listPtr, Jix_DuplicateObj(listPtr));
    Jix_SetObjResult(interp, listPtr);
    return JIX_OK;
}

TEST_F(ChildTest, SlavesAreFoundByPathAndKnowTheirMaster) {
    Jix_Interp *a = Jix_CreateSlave(interp, "a", 1);
    ASSERT_NE(a, nullptr);
    Jix_Interp *b = Jix_CreateSlave(interp, "a b", 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Jix_GetSlave(interp, "a"), a);
    EXPECT_EQ(Jix_GetSlave(interp, "a b"), b);
    EXPECT_EQ(Jix_GetSlave(interp, ""), interp);
    EXPECT_EQ(Jix_GetSlave(interp, "nosuch"), nullptr);
    EXPECT_EQ(Result(), "could not find interpreter \"nosuch\"");
    EXPECT_EQ(Jix_GetMaster(b), a);
    EXPECT_EQ(Jix_GetMaster(interp), nullptr);
    EXPECT_EQ(Jix_GetMaster(nullptr), nullptr);
    /* Every child of a safe interpreter is safe. */
    EXPECT_EQ(Jix_IsSafe(b), 1);
    EXPECT_EQ(Jix_IsSafe(interp), 0);
    EXPECT_EQ(Jix_IsSafe(nullptr), 0);

    Jix_ResetResult(interp);
    EXPECT_EQ(Jix_GetInterpPath(interp, b), JIX_OK);
    EXPECT_EQ(Result(), "a b");
    Jix_ResetResult(a);
    EXPECT_EQ(Jix_GetInterpPath(a, interp), JIX_ERROR);
    Jix_ResetResult(interp);
    EXPECT_EQ(Jix_GetInterpPath(interp, interp), JIX_OK);
    EXPECT_EQ(Result(), "");
    EXPECT_EQ(Jix_CreateSlave(interp, "a", 1), nullptr);
    EXPECT_EQ(Result(), "interpreter named \"a\" already exists, cannot create");
}

TEST_F(ChildTest, AliasesForwardWithTheirPrefix) {
    Jix_Interp *a = Jix_CreateSlave(interp, "a", 1);
    ASSERT_NE(a, nullptr);
    Jix_CreateObjCommand(interp, "twice", Twice, nullptr, nullptr);
    const char *args[] = {"x", "y z"};
    ASSERT_EQ(Jix_CreateAlias(a, "t", interp, "twice", 2, args), JIX_OK);
    ASSERT_EQ(Jix_Eval(a, "t 1"), JIX_OK);
    EXPECT_EQ(std::string(Jix_GetStringResult(a)), "x {y z} 1 x {y z} 1");

    Jix_Interp *target = nullptr;
    const char *cmd = nullptr;
    int argc = -1;
    const char **argv = nullptr;
    ASSERT_EQ(Jix_GetAlias(a, "t", &target, &cmd, &argc, &argv), JIX_OK);
    EXPECT_EQ(target, interp);
    EXPECT_STREQ(cmd, "twice");
    ASSERT_EQ(argc, 2);
    EXPECT_STREQ(argv[1], "y z");
    Jix_Free(reinterpret_cast<char *>(argv));

    Jix_Obj **objv = nullptr;
    int objc = 0;
    ASSERT_EQ(Jix_GetAliasObj(a, "t", nullptr, nullptr, &objc, &objv), JIX_OK);
    ASSERT_EQ(objc, 2);
    EXPECT_STREQ(Jix_GetString(objv[0]), "x");
    Jix_ResetResult(a);
    EXPECT_EQ(Jix_GetAlias(a, "nosuch", nullptr, nullptr, nullptr, nullptr),
              JIX_ERROR);
    EXPECT_EQ(std::string(Jix_GetStringResult(a)), "alias \"nosuch\" not found");

    Jix_Obj *words[] = {Jix_NewStringObj("w", -1)};
    ASSERT_EQ(Jix_CreateAliasObj(a, "u", interp, "twice", 1, words), JIX_OK);
    ASSERT_EQ(Jix_Eval(a, "u"), JIX_OK);
    EXPECT_EQ(std::string(Jix_GetStringResult(a)), "w w");
}

TEST_F(ChildTest, DeletingTheMasterDeletesChildrenAndAliasesIntoIt) {
    Jix_Interp *a = Jix_CreateSlave(interp, "a", 1);
    Jix_Interp *other = Jix_CreateInterp();
    ASSERT_EQ(Jix_CreateAlias(other, "intoA", a, "set", 0, nullptr), JIX_OK);
    ASSERT_EQ(Jix_Eval(interp, "interp delete a"), JIX_OK);
    Jix_CmdInfo info;
    EXPECT_EQ(Jix_GetCommandInfo(other, "intoA", &info), 0);
    Jix_DeleteInterp(other);
}

TEST_F(ChildTest, DirectDeletionOfAChildRemovesItsCommand) {
    Jix_Interp *a = Jix_CreateSlave(interp, "a", 1);
    ASSERT_NE(a, nullptr);
    Jix_DeleteInterp(a);
    Jix_CmdInfo info;
    EXPECT_EQ(Jix_GetCommandInfo(interp, "a", &info), 0);
    EXPECT_EQ(Jix_GetSlave(interp, "a"), nullptr);
}

TEST_F(ChildTest, PackagesCarryTheProvidersData) {
    static int token;
    ASSERT_EQ(Jix_PkgProvideEx(interp, "ext", "1.2", &token), JIX_OK);
    ClientData data = nullptr;
    const char *version = Jix_PkgRequireEx(interp, "ext", "1.0", 0, &data);
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version, "1.2");
    EXPECT_EQ(data, &token);
    /* The same version again keeps the data unless new data is given. */
    EXPECT_EQ(Jix_PkgProvide(interp, "ext", "1.2"), JIX_OK);
    data = nullptr;
    EXPECT_NE(Jix_PkgPresentEx(interp, "ext", nullptr, 0, &data), nullptr);
    EXPECT_EQ(data, &token);
    EXPECT_EQ(Jix_PkgRequire(interp, "ext", "2.0", 0), nullptr);
    EXPECT_EQ(Result(), "version conflict for package \"ext\": have 1.2, need 2.0");
    EXPECT_STREQ(Jix_PkgRequire(interp, "Jix", "8.1", 0), "8.2");
}

int staticInits = 0;
int StaticInit(Jix_Interp *interp) {
    staticInits++;
    return Jix_PkgProvide(interp, "Foo", "1.0");
}

TEST_F(ChildTest, StaticPackagesLoadOncePerInterpreter) {
    Jix_StaticPackage(nullptr, "Foo", StaticInit, nullptr);
    staticInits = 0;
    ASSERT_EQ(Jix_Eval(interp, "load {} Foo"), JIX_OK) << Result();
    ASSERT_EQ(Jix_Eval(interp, "load {} foo"), JIX_OK) << Result();
    EXPECT_EQ(staticInits, 1);
    ASSERT_EQ(Jix_Eval(interp, "info loaded"), JIX_OK);
    EXPECT_NE(Result().find("{{} Foo}"), std::string::npos);
    ASSERT_EQ(Jix_Eval(interp, "interp create -safe s; list [catch {load {} Foo s} m] $m"),
              JIX_OK);
    EXPECT_EQ(Result(), "1 {can't use package in a safe interpreter: no Foo_SafeInit procedure}");
    EXPECT_EQ(Jix_Eval(interp, "load {} Bar"), JIX_ERROR);
    EXPECT_EQ(Result(), "package \"Bar\" isn't loaded statically");
    EXPECT_EQ(Jix_Eval(interp, "load {}"), JIX_ERROR);
    EXPECT_EQ(Result(), "must specify either file name or package name");
}

} // namespace
