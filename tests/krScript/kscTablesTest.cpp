// The type, global and function tables.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "kscScriptTestSupport.h"

using ScriptTest::Names;
using ScriptTest::Tables;

// Checks the three tables without an engine. Each test builds its own Tables, which registers the
// built-in types at indexes 0 to 4 and the operators as native functions; the global and function
// tables share the type table and resolve type names through it. The numeric indexes expected
// throughout therefore depend on registration order. Lookups ignore case and give -1 when nothing
// matches. Complaints are read from the captured log for types and from the recording reporter for
// functions.
TEST(kscTypeCtrl, BuiltinTypesAndAliasesResolveWithoutCase) {
  Tables t;
  struct Case {
    const char* name;
    i32 index;
  } cases[] = {{"void", 0},     {"f32", 1}, {"float", 1}, {"s32", 2}, {"int", 2},    {"krBool", 3},  {"bool", 3},
               {"krString", 4}, {"Str", 4}, {"S32", 2},   {"STR", 4}, {"KRBOOL", 3}, {"double", -1}, {"", -1}};
  for (const Case& c : cases) EXPECT_EQ(t.types.FindType(c.name), c.index) << c.name;
  // Aliases add no entries: the names above resolve to five types.
  EXPECT_EQ(t.types.GetTypeCount(), 5);
  krString name;
  t.types.GetTypeName(4, name);
  EXPECT_STREQ(name.GetText(), "krString");
  EXPECT_EQ(t.types.GetType(1).m_size, 4u);
  EXPECT_EQ(t.types.GetType(4).m_size, 12u);
  EXPECT_EQ(t.types.GetType(0).m_size, 0u);
  // void has a creation hook like the others, but it returns no storage.
  EXPECT_EQ(t.types.GetType(0).m_pNew(), nullptr);
}

TEST(kscTypeCtrl, SecondRegistrationOfANameOrAliasIsRefused) {
  Tables t;
  TestSupport::LogCapture log({krLOG_WARNING});
  // A refused registration returns 0, which is also the index of void, so the result alone does
  // not show the refusal.
  EXPECT_EQ(t.types.RegisterType("s32", nullptr), 0);
  EXPECT_EQ(t.types.RegisterType("INT", nullptr), 0);
  EXPECT_EQ(t.types.GetTypeCount(), 5);
  // The literal is split after the escape because a hex escape takes in all hex digits that
  // follow, and the next letter is an e.
  EXPECT_TRUE(log.Has(krLOG_WARNING,
                      "Vous tentez de cr\xe9"
                      "er deux fois le type s32"));
  // An alias of an alias lands on the type.
  t.types.AddAlias("float", "real");
  EXPECT_EQ(t.types.FindType("real"), 1);
  EXPECT_EQ(t.types.GetType(1).m_aliases.size(), 2u);
}

TEST(kscTypeCtrl, ToStringHooks) {
  Tables t;
  krString out;
  // A krBool is read as one byte, and a value other than 1 still prints as "1".
  u8 two = 2;
  t.types.GetToString(3)(&two, out);
  EXPECT_STREQ(out.GetText(), "1");
  i32 minus = -42;
  t.types.GetToString(2)(&minus, out);
  EXPECT_STREQ(out.GetText(), "-42");
  f32 half = 0.5f;
  t.types.GetToString(1)(&half, out);
  EXPECT_STREQ(out.GetText(), "0.5");
  // out still holds "0.5" from the previous call, so a caller that reuses its buffer must clear it
  // before converting a string.
  krString empty;
  t.types.GetToString(4)(&empty, out);
  EXPECT_STREQ(out.GetText(), "0.5") << "an empty string writes nothing";
}

TEST(kscGlobalVariableCtrl, DeclarationsLiteralsAndReset) {
  Tables t;
  t.globals.DeclareGlobal("Count", "s32", false);
  // Same name in another case: the first declaration stands, so the count stays 1 and the type
  // stays s32.
  t.globals.DeclareGlobal("count", "f32", false);
  ASSERT_EQ(t.globals.GetCount(), 1);
  EXPECT_EQ(t.globals.GetGlobalType(0), 2);
  ASSERT_NE(t.globals.GetGlobalAddress(0), nullptr);

  t.globals.DeclareGlobal("Outside", "s32", true);
  // The first declaration marked the global as external, without storage. Declaring it again as an
  // ordinary one does not give it any.
  t.globals.DeclareGlobal("outside", "s32", false);
  EXPECT_EQ(t.globals.GetGlobalAddress(t.globals.FindGlobal("OUTSIDE")), nullptr);
  t.globals.DeclareGlobal("Nothing", "void", false);
  EXPECT_EQ(t.globals.GetGlobalAddress(t.globals.FindGlobal("nothing")), nullptr);
  // An unknown type does not prevent the declaration. The global exists with type -1, so its type
  // must be checked before it is used as an index.
  t.globals.DeclareGlobal("Odd", "vector", false);
  EXPECT_EQ(t.globals.GetGlobalType(t.globals.FindGlobal("Odd")), -1);
  t.globals.DeclareGlobal("Name", "Str", false);
  auto* text = static_cast<krString*>(t.globals.GetGlobalAddress(t.globals.FindGlobal("name")));
  ASSERT_NE(text, nullptr);
  *text = "kept until reset";

  krString a, b;
  t.globals.AddStringLiteral("abc", a);
  // Equal texts are not merged; each literal gets its own numbered global.
  t.globals.AddStringLiteral("abc", b);
  EXPECT_STREQ(a.GetText(), "kscSTRING0");
  EXPECT_STREQ(b.GetText(), "kscSTRING1");
  const i32 second = t.globals.FindGlobal(b);
  EXPECT_EQ(t.globals.GetGlobalType(second), 4);
  EXPECT_TRUE(t.globals.IsLiteral(second));
  EXPECT_STREQ(static_cast<krString*>(t.globals.GetGlobalAddress(second))->GetText(), "abc");

  // Reset removes the literals along with the declared globals and restarts their numbering at 0.
  // The addresses taken above are not used past this point.
  t.globals.Reset();
  EXPECT_EQ(t.globals.FindGlobal("Count"), -1);
  EXPECT_EQ(t.globals.FindGlobal("kscSTRING1"), -1);
  t.globals.AddStringLiteral("again", a);
  EXPECT_STREQ(a.GetText(), "kscSTRING0");
}

TEST(kscFunctionCtrl, OverloadsResolveByExactArgumentTypes) {
  Tables t;
  const i32 add = t.functions.FindFunction("OpAdd", Names({"krString", "s32"}));
  ASSERT_NE(add, -1);
  EXPECT_EQ(t.functions.GetReturnType(add), 4);
  EXPECT_NE(t.functions.FindFunction("OpAdd", Names({"f32", "f32"})), add);
  // Argument names are resolved to types before they are compared, so aliases and case make no
  // difference.
  EXPECT_EQ(t.functions.FindFunction("opadd", Names({"int", "INT"})),
            t.functions.FindFunction("OpAdd", Names({"s32", "s32"})));
  // No conversion is tried: s32 with f32 finds nothing although both same-type overloads exist. An
  // unknown type or a wrong argument count fails in the same way.
  EXPECT_EQ(t.functions.FindFunction("OpAdd", Names({"s32", "f32"})), -1);
  EXPECT_EQ(t.functions.FindFunction("OpAdd", Names({"s32", "nothing"})), -1);
  EXPECT_EQ(t.functions.FindFunction("OpAdd", Names({"s32"})), -1);
  EXPECT_FALSE(t.functions.IsScriptFunction(add));
}

TEST(kscFunctionCtrl, DecoratedNames) {
  Tables t;
  krString name;
  t.functions.GetDecoratedName(t.functions.FindFunction("OpAdd", Names({"s32", "s32"})), name);
  // The return type follows _R_. Two arguments are introduced by _M_, a single one follows
  // directly, and a function without any ends at its return type.
  EXPECT_STREQ(name.GetText(), "OpAdd_R_s32_M_s32_s32");
  const i32 random = t.functions.DeclareFunction("Random", "s32", Names({"s32"}), false);
  t.functions.GetDecoratedName(random, name);
  EXPECT_STREQ(name.GetText(), "Random_R_s32_s32");
  const i32 none = t.functions.DeclareFunction("Go", "void", Names({}), false);
  t.functions.GetDecoratedName(none, name);
  EXPECT_STREQ(name.GetText(), "Go_R_void");
}

TEST(kscFunctionCtrl, DeclarationFailuresAndDuplicatesGoToTheMessageOutput) {
  Tables t;
  const i32 random = t.functions.DeclareFunction("Random", "s32", Names({"s32"}), false);
  ASSERT_NE(random, -1);
  EXPECT_EQ(t.functions.FindFunction("random", Names({"int"})), random);
  EXPECT_EQ(t.functions.DeclareFunction("RANDOM", "f32", Names({"s32"}), false), random);
  EXPECT_EQ(t.functions.GetReturnType(random), 2);
  ASSERT_EQ(t.reporter.m_reports.size(), 1u);
  EXPECT_FALSE(t.reporter.m_reports[0].error);
  EXPECT_EQ(t.reporter.m_reports[0].line, 0);
  EXPECT_EQ(t.reporter.m_reports[0].message,
            "Fonction RANDOM d\xe9j\xe0 d\xe9"
            "clar\xe9"
            "e");

  t.reporter.m_reports.clear();
  const i32 before = t.functions.GetCount();
  // The call returns -1 but its entry remains, so the count grows and later functions get higher
  // indexes.
  EXPECT_EQ(t.functions.DeclareFunction("F", "vec3", Names({}), false), -1);
  EXPECT_EQ(t.functions.DeclareScriptFunction("G", "s32", Names({"s32", "matrix"}), Names({"a", "b"}), false), -1);
  EXPECT_EQ(t.functions.GetCount(), before + 2) << "a failed declaration stays, partly filled";
  ASSERT_EQ(t.reporter.m_reports.size(), 2u);
  EXPECT_EQ(t.reporter.m_reports[0].message, "Type vec3 inconnu");
  EXPECT_EQ(t.reporter.m_reports[1].message, "Type matrix inconnu");
  // This is the entry of G, whose second argument type failed, so its argument names were never
  // stored.
  EXPECT_TRUE(t.functions.GetFunction(before + 1).m_argNames.empty());
}

TEST(kscFunctionCtrl, ScriptFunctionsKeepTheirIndexAcrossAReset) {
  Tables t;
  const i32 f = t.functions.DeclareScriptFunction("Walk", "void", Names({"s32"}), Names({"steps"}), false);
  ASSERT_NE(f, -1);
  EXPECT_TRUE(t.functions.IsScriptFunction(f));
  EXPECT_FALSE(t.functions.IsCompiledScriptFunction(f));
  // Setting a code index is what turns a declared script function into a compiled one.
  t.functions.SetScriptCode(f, 17);
  EXPECT_TRUE(t.functions.IsCompiledScriptFunction(f));
  EXPECT_EQ(t.functions.GetCodeIndex(f), 17);
  EXPECT_EQ(t.functions.DeclareScriptFunction("walk", "void", Names({"int"}), Names({"n"}), false), f);
  EXPECT_STREQ(t.functions.GetArgName(f, 0).GetText(), "n") << "a later declaration's names replace";
  // Only the code is forgotten. The entry keeps its index, so an index held from before the reset
  // still means the same function, and natives keep their adapters.
  t.functions.ResetScriptFunctions();
  EXPECT_TRUE(t.functions.IsScriptFunction(f));
  EXPECT_FALSE(t.functions.IsCompiledScriptFunction(f));
  EXPECT_EQ(t.functions.GetCodeIndex(f), 0);
  EXPECT_EQ(t.functions.FindFunction("Walk", Names({"s32"})), f);
  EXPECT_NE(t.functions.GetNative(t.functions.FindFunction("OpAdd", Names({"s32", "s32"}))), nullptr);
}

TEST(kscFunctionCtrl, NativeIndexOutsideTheTableIsACompileError) {
  Tables t;
  EXPECT_EQ(t.functions.GetNative(-1), nullptr);
  // The count is one past the last valid index, so both ends of the range are tried, and each
  // reports an error.
  EXPECT_EQ(t.functions.GetNative(t.functions.GetCount()), nullptr);
  ASSERT_EQ(t.reporter.m_reports.size(), 2u);
  EXPECT_TRUE(t.reporter.m_reports[0].error);
  EXPECT_EQ(t.reporter.m_reports[0].line, 1);
  EXPECT_EQ(t.reporter.m_reports[0].message,
            "Attention! Risque important de mauvaise ex\xe9"
            "cution li\xe9 aux erreurs de compilation!");
  const i32 declared = t.functions.DeclareFunction("Later", "void", Names({}), false);
  // The index is valid but nothing is bound to it, so null comes back without a report and the
  // caller has to check for it.
  EXPECT_EQ(t.functions.GetNative(declared), nullptr);
  EXPECT_EQ(t.reporter.m_reports.size(), 2u) << "an entry without adapter is silent";
}
