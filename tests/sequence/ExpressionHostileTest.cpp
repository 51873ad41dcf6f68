// Formulas that once crashed the player or froze it on its first frame, and
// their neighbours: loops inside a break's value, continue in every place
// the grammar lets it stand, chains of many-argument calls against the
// nesting bound, every construct that repeats past that bound wherever it
// stands, and formulas at the length limit. Each ends in a value, a
// stop at the loop budget or a refusal, in the compiler and in the collect
// pass alike; the sanitized build turns a memory fault on the way into a
// failure.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "ExpressionCases.h"
#include "sequence/Expression.h"
#include "sequence/ExpressionEmitter.h"
#include "support/HostileInputs.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// x and the counters g, s and i, bound as the reference tables bind them.
struct Counters {
  float x = 1.25f;
  float g = 0.5f;
  float s = 0.5f;
  float i = 0.5f;
  ExprSymbolTable table;
  Counters() {
    table.AddVariable("x", x);
    table.AddVariable("g", g);
    table.AddVariable("s", s);
    table.AddVariable("i", i);
    table.AddConstants();
  }
};

enum class Outcome { Value, Stopped, Refused };

struct HostileCase {
  std::string formula;
  Outcome outcome;
  float value;         // Outcome::Value
  const char* reason;  // Outcome::Refused: part of the compiler's error
};

HostileCase Value(std::string formula, float value) { return {std::move(formula), Outcome::Value, value, ""}; }
HostileCase Stopped(std::string formula) { return {std::move(formula), Outcome::Stopped, kNaN, ""}; }
HostileCase Refused(std::string formula, const char* reason) {
  return {std::move(formula), Outcome::Refused, kNaN, reason};
}

const char* const kContinueInHeader = "continue in a loop's step or until condition";
const char* const kTooDeep = "nested too deeply";
const char* const kTooLong = "formula too long";

std::string Repeat(const std::string& part, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += part;
  return s;
}

// What each formula gives against fresh counters; a refusal of the compiler
// is one of the collect pass too, and its value is NaN.
void ExpectOutcomes(const std::vector<HostileCase>& cases) {
  for (const HostileCase& c : cases) {
    const std::string shown = c.formula.substr(0, 80);
    Counters counters;
    Expression e;
    const bool compiled = e.Compile(c.formula, counters.table);
    std::vector<std::string> names;
    EXPECT_EQ(CollectExpressionVariables(c.formula, names), compiled) << shown;
    if (c.outcome == Outcome::Refused) {
      EXPECT_FALSE(compiled) << shown;
      EXPECT_NE(e.Error().find(c.reason), std::string::npos) << shown << ": " << e.Error();
      EXPECT_TRUE(std::isnan(e.Value())) << shown;
      continue;
    }
    ASSERT_TRUE(compiled) << shown << ": " << e.Error();
    const float got = e.Value();
    EXPECT_EQ(e.Stopped(), c.outcome == Outcome::Stopped) << shown;
    EXPECT_TRUE(SameFloat(got, c.value)) << shown << ": expected " << c.value << ", got " << got;
  }
}

// break[...] nested `depth` loops deep, the innermost worth 5: the compiler's
// list of open loops grows (and moves) while each break's value compiles.
std::string NestedBreaks(int depth) { return Repeat("while (1) { break[", depth) + "5" + Repeat("] }", depth); }

// g, s and i start at 0.5.
TEST(ExpressionHostile, BreakValuesHoldingLoopsGiveTheInnerLoopsValue) {
  ExpectOutcomes({
      Value("while ((g += 1) < 3) { break[while ((s += 1) < 2) { s }] }", 1.5f),
      Value("while ((g += 1) < 3) { break[for (i := 0; i < 2; i += 1) { i }] }", 1.0f),
      Value("while ((g += 1) < 3) { break[repeat s += 1; until (s > 2)] }", 2.5f),
      Value("while ((g += 1) < 3) { break[switch { case g > 1: while ((s += 1) < 3) { s }; default: 0; }] }", 2.5f),
      Value("while ((g += 1) < 3) { break[while ((s += 1) < 9) { break[for (i := 0; i < 3; i += 1) { i * 10 }] }] }",
            20.0f),
      Value("while ((g += 1) < 3) { break[~{ if (g > 1) break[7]; 8 }] }", 7.0f),  // a break in a break's value
      Value("while ((g += 1) < 3) { break[~{ while ((s += 1) < 2) { s }; 3 }] }", 3.0f),
      Value("repeat break[while ((s += 1) < 2) { s }]; until (s < 0)", 1.5f),
      Value("repeat break[while ((s += 1) < 2) { s }]; until (0)", 1.5f),  // its own break: a loop
      Value("for (i := 0; i < 5; i += 1) { if (i > 1) break[while ((s += 1) < 3) { s * i }]; }", 5.0f),
      Value(NestedBreaks(40), 5.0f),
  });
}

// A continue goes on with the next pass of its loop: the for loop's step,
// then the condition.
TEST(ExpressionHostile, ContinueEndsThePassWhereverItStands) {
  ExpectOutcomes({
      Value("while ((g += 1) < 4) { s += 1; continue; s := 100 }; s", 3.5f),
      Value("while ((g += 1) < 4) { if (g > 2) continue; s += 1 }; s", 1.5f),
      Value("while ((g += 1) < 4) { if (g < 2) s += 10; else continue;; s += 1 }; s", 11.5f),
      Value("while ((g += 1) < 4) { switch { case g > 2: continue; default: s += 1; }; s += 10 }; s", 11.5f),
      Value("while ((g += 1) < 4) { s += g > 2 ? ~{continue} : 1 }; s", 1.5f),  // the assignment never ends
      Value("for (i := 0; i < 4; i += 1) { if (i % 2) continue; s += i }; s", 2.5f),
      Value("repeat g += 1; if (g < 3) continue; s += 1; until (g > 4); s", 2.5f),
      // In a loop inside a for loop's step: that loop's own.
      Value("for (i := 0; i < 2; ~{ while ((s += 1) < 3) { continue }; i += 1 }) { g += 1 }; g", 2.5f),
      // In a for loop's init: the loop around it.
      Value("while ((g += 1) < 4) { for (i := ~{ if (g > 2) continue; 0 }; i < 1; i += 1) { s += 1 } }; s", 1.5f),
      // In a loop's condition: the condition runs again (a for loop's step first).
      Value("while ((g += 1) < 3) { while ((s += 1) < 5 & ~{ if (s < 3) continue; 1 }) { i += 1 } }; i", 2.5f),
      Value("while ((g += 1) < 2) { for (i := 0; ~{ i += 1; if (i < 3) continue; i < 5 }; g += 0) { s += 1 } }; s", 2.5f),
      // In a break's value: the break never happens on that pass.
      Value("while ((g += 1) < 4) { s += 1; break[~{ if (g < 3) continue; s }] }", 3.5f),
      // A step that changes nothing, or none: the condition holds for ever.
      Stopped("while ((g += 1) < 3) { for (i := 0; i < 1; i += 0) { continue } }"),
      Stopped("while ((g += 1) < 3) { for (i := 0; i < 1; ) { continue } }"),
      // In a for loop's step or an until condition it would go back to
      // itself, a pass that never ends.
      Refused("while ((g += 1) < 3) { for (i := 0; i < 1; ~{continue}) { 1 } }", kContinueInHeader),
      Refused("while ((g += 1) < 3) { repeat 1; until (~{continue}) }", kContinueInHeader),
      Refused("while (1) { for (i := 0; i < 1; ~{ if (i > 0) continue; i += 1 }) { 1 } }", kContinueInHeader),
      Refused("while (1) { repeat s += 1; until (~{ if (s > 1) continue; 1 }) }", kContinueInHeader),
      Refused("for (i := 0; i < 1; i += 1) { for (g := 0; g < 1; ~{ for (s := 0; 0; ~{continue}) { 1 } }) { 1 } }",
              kContinueInHeader),
  });
}

// sum, min, max and mul of n arguments are chains of n - 1 steps, and the
// nesting bound counts them: 255 arguments nest once, not twice (the
// formula library's own forms nest deeper; these are refused, not run off
// the stack). Folded constants and avg, one step of n arguments, count one
// level; mand and mor, chains of branches with their first argument at the
// head, one level each.
TEST(ExpressionHostile, ChainsOfManyArgumentCallsCountTowardsTheNestingBound) {
  using hostile::NestedCalls;
  std::string rest;
  for (int i = 1; i < 255; ++i) rest += ",x";
  ExpectOutcomes({
      Value(NestedCalls("sum", "x", 255, 1), 255 * 1.25f),
      Value("sum(" + NestedCalls("sum", "x", 200, 1) + rest + ")", 454 * 1.25f),
      Value(NestedCalls("max", "x", 255, 1), 1.25f),
      Value(NestedCalls("sum", "1", 255, 70), 255.0f + 69 * 254.0f),
      Value(NestedCalls("avg", "x", 255, 70), 1.25f),
      Refused(NestedCalls("sum", "x", 255, 2), kTooDeep),
      Refused(NestedCalls("sum", "x", 255, 70), kTooDeep),
      Refused(NestedCalls("min", "x", 255, 70), kTooDeep),
      Refused(NestedCalls("max", "x", 255, 70), kTooDeep),
      Refused(NestedCalls("mul", "x", 255, 70), kTooDeep),
      Value(NestedCalls("mand", "x", 255, 70), 1.0f),
      Value(NestedCalls("mor", "x", 255, 70), 1.0f),
  });
}

// Every construct that repeats, 510 parts long, alone and in the places
// where a switch of that length once crashed the player while it loaded
// (the case the bound refused left a hole in the switch, which & and |
// looked into): refused as nested too deeply.
TEST(ExpressionHostile, RepeatedConstructsPastTheNestingBoundAreRefusedWhereverTheyStand) {
  std::vector<HostileCase> cases;
  for (const std::string& construct : hostile::RepeatedConstructs(510)) {
    cases.push_back(Refused(construct, kTooDeep));
    for (const std::string& formula : hostile::ShortCircuitPlaces(construct)) cases.push_back(Refused(formula, kTooDeep));
  }
  ExpectOutcomes(cases);
}

// The same constructs 90 parts long, within the bound: at x = 1.25 each
// branching one takes its first part, worth 0, the chains of + are worth
// 90 x, and the [*] runs its first two parts, the last worth 1. In each
// place the value is the construct's truth, and mor's is that of x.
TEST(ExpressionHostile, RepeatedConstructsWithinTheNestingBoundKeepTheirValuesWhereverTheyStand) {
  const float values[] = {0.0f, 0.0f, 0.0f, 0.0f, 112.5f, 1.0f, 1.0f, 112.5f, 112.5f, 1.0f};
  const std::vector<std::string> constructs = hostile::RepeatedConstructs(90);
  ASSERT_EQ(constructs.size(), std::size(values));
  std::vector<HostileCase> cases;
  for (size_t i = 0; i < constructs.size(); ++i) {
    cases.push_back(Value(constructs[i], values[i]));
    const float truth = values[i] != 0.0f ? 1.0f : 0.0f;
    const float inPlace[] = {truth, truth, truth, 1.0f, truth, truth, truth};
    const std::vector<std::string> places = hostile::ShortCircuitPlaces(constructs[i]);
    ASSERT_EQ(places.size(), std::size(inPlace));
    for (size_t j = 0; j < places.size(); ++j) cases.push_back(Value(places[j], inPlace[j]));
  }
  ExpectOutcomes(cases);
}

// A switch and a [*] nest one level a case, under the bound of 500 levels
// with the two of each case's condition: 498 cases compile alone, 497 as
// an operand, and a case more is refused (a case the bound refuses ends
// the chain, with nothing built on it). At x = 1.25 the switch takes its
// first case, worth 0, and the [*] runs its first two, the last worth 1.
TEST(ExpressionHostile, CaseChainsCompileUpToTheNestingBoundAndNoFurther) {
  auto cases = [](int count) {
    std::string list;
    for (int i = 0; i < count; ++i) list += " case x > " + std::to_string(i) + ": " + std::to_string(i % 2) + ";";
    return list + " }";
  };
  ExpectOutcomes({
      Value("switch {" + cases(498), 0.0f),
      Value("[*] {" + cases(498), 1.0f),
      Value("1 + [*] {" + cases(497), 2.0f),
      Refused("switch {" + cases(499), kTooDeep),
      Refused("[*] {" + cases(499), kTooDeep),
      Refused("1 + [*] {" + cases(498), kTooDeep),
      Refused("[*] { case 1: [*] {" + cases(498) + "; }", kTooDeep),
  });
}

// The longest formula the compiler reads is 131,072 tokens (blanks and
// comments are free). Every shape of that length ends in a value or a
// refusal, in the parser, the folding, the emitter and the collect pass.
TEST(ExpressionHostile, FormulasAtTheLengthLimitEndInAValueOrARefusal) {
  using hostile::NestedCalls;
  constexpr int kTokens = 131072;
  const int pairs = kTokens / 2 - 1;
  const std::string items = "x" + Repeat(",x", pairs - 1);
  ExpectOutcomes({
      Value("~(" + items + ")", 1.25f),  // 131,072 tokens
      Value(Repeat("x += 1;", kTokens / 4 - 1) + "x", 1.25f + (kTokens / 4 - 1)),
      Value(Repeat("sum(" + items.substr(0, 509) + ");", kTokens / 513) + "x", 1.25f),
      Value(NestedCalls("sum", "1", 255, 99), 255.0f + 98 * 254.0f),  // as deep as calls go, folded
      Refused("~(" + items + ",x)", kTooLong),                        // a token more
      Refused("x" + Repeat("+x", pairs), kTooDeep),
      Refused(NestedCalls("sum", "x", 255, 99), kTooDeep),
      Refused(NestedCalls("sum", "x", 255, 256), kTooDeep),
      Refused(Repeat("if (x > 1) { ", kTokens / 8 - 1) + "x" + Repeat(" }", kTokens / 8 - 1), kTooDeep),
      Refused(NestedBreaks(kTokens / 9 - 1), kTooDeep),
      Refused("switch {" + Repeat("case x > 1: x;", kTokens / 7 - 1) + "}", kTooDeep),
      Refused(Repeat("-", kTokens - 1) + "x", kTooDeep),
  });
}

// The formulas that once stopped the player, in the order they are listed.
TEST(ExpressionHostile, FormulasThatStoppedThePlayerEndInAValueOrARefusal) {
  const std::vector<std::string> formulas = hostile::Formulas();
  ASSERT_EQ(formulas.size(), 5u);
  ExpectOutcomes({
      Value(formulas[0], 1.5f),  // the formula library's value too
      Refused(formulas[1], kContinueInHeader),
      Refused(formulas[2], kContinueInHeader),
      Refused(formulas[3], kTooDeep),
      Stopped(formulas[4]),
  });
}

// A jump that does not go forward charges the loop budget, whatever tree
// the emitter is handed: here a continue in a for loop's step, which the
// parser refuses, built by hand.
TEST(ExpressionHostile, EveryJumpBackChargesTheLoopBudget) {
  using namespace expression;
  float x = 1.25f;
  auto node = [](Node::Kind kind, std::vector<NodePtr> args = {}) {
    NodePtr n(new Node);
    n->kind = kind;
    n->args = std::move(args);
    return n;
  };
  NodePtr variable = node(Node::Var);
  variable->p = &x;
  NodePtr limit = node(Node::Const);
  limit->k = 2.0f;
  std::vector<NodePtr> comparison;
  comparison.push_back(std::move(variable));
  comparison.push_back(std::move(limit));
  NodePtr condition = node(Node::Operation, std::move(comparison));
  condition->op = OpLt;
  std::vector<NodePtr> parts;
  parts.push_back(std::move(condition));
  parts.push_back(node(Node::Const));
  parts.push_back(node(Node::Continue));
  const NodePtr loop = node(Node::Loop, std::move(parts));

  std::vector<Instr> program;
  EmitProgram(*loop, program);
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(program.front().op, OpLoopBudget);
  int passesBack = 0;
  for (const Instr& in : program) {
    EXPECT_FALSE(in.op == OpJump && in.arg <= 0) << "an uncharged jump back";
    if (in.op != OpLoop) continue;
    ++passesBack;
    EXPECT_LE(in.arg, 0);
    EXPECT_GE(in.charge, 1);
  }
  EXPECT_EQ(passesBack, 2);  // the loop's own and the continue's
}

}  // namespace
