// The formula library's own rules where they are not the obvious float
// arithmetic, at their edges: root of negative numbers by odd, even and
// fractional degrees, numeric literals gathered digit by digit in float,
// log2, rad2deg and iclamp, the short-circuit operators beside the ones that
// evaluate everything (an assignment in a skipped operand does not happen),
// break with and without a value, shl, shr and swap, where a ';' may be
// left out, what may stand side by side without one (after a call, two
// numbers, not, a break or return value), repeat loops with a constant
// condition, return statements as operands, and the forms the library
// refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ExpressionCases.h"
#include "sequence/Expression.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using Bound = ExpressionBound;

void ExpectValues(const std::vector<ExpressionCase>& cases) { ExpectExpressionValues(cases, true); }

// A literal as the library reads it: whole digits and the fraction's digits
// each gathered in float, the fraction scaled in double and rounded once.
float LibraryLiteral(float whole, float fractionDigits, int fractionCount) {
  return whole + static_cast<float>(static_cast<double>(fractionDigits) / std::pow(10.0, fractionCount));
}

TEST(ExpressionLibraryRules, RootOfAnyDegree) {
  ExpectValues({
      {"root(-8, 3)", -2.0f},                                 // odd: the negative root
      {"root(-27, -3)", -std::pow(27.0f, 1.0f / -3.0f)},      // odd and negative
      {"root(-1, 1)", -1.0f},
      {"root(-8, 2)", kNaN},                                  // even
      {"root(-8, -2)", kNaN},
      {"root(-8, 3.5)", kNaN},                                // fractional
      {"root(-8, 0)", kNaN},                                  // 0 is even
      {"root(-8, inf)", kNaN},
      {"root(7.5, 2.5)", std::pow(7.5f, 1.0f / 2.5f)},        // fractional degrees of v >= 0
      {"root(3, 0.5)", std::pow(3.0f, 1.0f / 0.5f)},
      {"root(3, -2)", std::pow(3.0f, 1.0f / -2.0f)},
      {"root(16, 4.7)", std::pow(16.0f, 1.0f / 4.7f)},
      {"root(0, -2)", kInf},
      {"root(x, 1.5)", std::pow(1.5f, 1.0f / 1.5f)},
      {"root(-x, 3)", -std::pow(1.5f, 1.0f / 3.0f)},
      {"root(-x, 2)", kNaN},
  });
}

TEST(ExpressionLibraryRules, LiteralsGatheredInFloat) {
  ExpectValues({
      {"1.18", LibraryLiteral(1.0f, 18.0f, 2)},               // 1.18000007, not 1.17999995
      {"floor(1.18*100)", 118.0f},
      {"1.57", LibraryLiteral(1.0f, 57.0f, 2)},
      {"floor(1.57*100)", 157.0f},
      {"1.43", LibraryLiteral(1.0f, 43.0f, 2)},
      {"1.43 == 143/100", 0.0f},
      {"0.49999997", 0.5f},                                   // the digits round to 50000000 in float
      {"123456789", 123456792.0f},                            // gathered in float: 12345678 * 10 + 9
      {"1234.5678", LibraryLiteral(1234.0f, 5678.0f, 4)},
      {"1e38", static_cast<float>(1e38)},
      {"1.18e1", static_cast<float>(static_cast<double>(LibraryLiteral(1.0f, 18.0f, 2)) * 10.0)},
      {"1e-3", static_cast<float>(1.0 / 1000.0)},
      {"2.5e2", 250.0f},
      {".5", 0.5f},
      {"3.", 3.0f},
  });
}

TEST(ExpressionLibraryRules, LogAndAngleConversionsRoundTheirConstantOnce) {
  const float ln2 = static_cast<float>(std::log(2.0));
  const float toDegrees = static_cast<float>(180.0 / 3.14159265358979323846);
  ExpectValues({
      {"log2(32768)", std::log(32768.0f) / ln2},
      {"floor(log2(32768))", 14.0f},
      {"log2(1024)", std::log(1024.0f) / ln2},
      {"log2(x)", std::log(1.5f) / ln2},
      {"log2(0)", -kInf},
      {"log2(-1)", kNaN},
      {"rad2deg(2)", 2.0f * toDegrees},
      {"rad2deg(x)", 1.5f * toDegrees},
      {"rad2deg(pi)", 180.0f},
  });
}

TEST(ExpressionLibraryRules, IclampPushesOutByTheMidpointOfItsBounds) {
  ExpectValues({
      {"iclamp(-1, 0.00000001, 1)", 1.0f},   // 2v > lo + hi, however little
      {"iclamp(-1, -0.00000001, 1)", -1.0f},
      {"iclamp(0, 0.5, 1)", 0.0f},           // the middle goes low
      {"iclamp(1, 1.5, 2)", 1.0f},
      {"iclamp(1, 1.6, 2)", 2.0f},
      {"iclamp(1, 1, 2)", 1.0f},             // on a bound: as it is
      {"iclamp(1, 2, 2)", 2.0f},
      {"iclamp(1, 3, 2)", 3.0f},             // outside: as it is
      {"iclamp(2, x, 0)", 1.5f},             // bounds the wrong way round
  });
}

// a starts at 2, x at 1.5, b at -0.5.
TEST(ExpressionLibraryRules, ShortCircuitsSkipTheirAssignments) {
  ExpectValues({
      {"(0 & (a := 5)) + a", 2.0f},
      {"(1 & (a := 5)) + a", 6.0f},
      {"(x < 1 & (a := 5)) + a", 2.0f},
      {"(x > 1 & (a := 5)) + a", 6.0f},
      {"(b & (a := 0)) + a", 0.0f},          // b is true, a := 0 is false
      {"(x > 1 | (a := 5)) + a", 3.0f},
      {"(x < 1 | (a := 5)) + a", 6.0f},
      {"(x < 1 | (a := 0)) + a", 0.0f},
      {"(null & 1)", 1.0f},                  // NaN counts as true
      {"mand(0, (a := 5)) + a", 2.0f},
      {"mand(1, x, (a := 5)) + a", 6.0f},
      {"mand(x, x < 1, (a := 5)) + a", 2.0f},
      {"mor(1, (a := 5)) + a", 3.0f},
      {"mor(0, 0, (a := 5)) + a", 6.0f},
      {"mor(x < 1, x > 1, (a := 5)) + a", 3.0f},
      {"mand(x)", 1.0f},
      {"mor(0)", 0.0f},
      {"(0 and (a := 5)) + a", 5.0f},        // and / or evaluate every operand
      {"(1 or (a := 5)) + a", 6.0f},
      {"(x < 1 and (a := 5)) + a", 5.0f},
  });
}

TEST(ExpressionLibraryRules, BreakGivesItsValueOrNaN) {
  ExpectValues({
      {"a := 0; for (b := 0; b < 5; b += 1) { if (b > 2) break; a += 1; }", kNaN},
      {"a := 0; for (b := 0; b < 5; b += 1) { if (b > 2) break; a += 1; }; a", 3.0f},
      {"a := 0; while (a < 10) { a += 1; if (a > 3) break; }", kNaN},
      {"a := 0; while (a < 10) { a += 1; if (a > 3) break[a * 2]; }", 8.0f},
      {"a := 0; while (a < 10) { a += 1; }", 10.0f},          // no break: the last body value
      {"a := 0; repeat a += 1; if (a > 2) break; until (a > 5)", kNaN},
  });
}

TEST(ExpressionLibraryRules, ShiftsAndSwaps) {
  ExpectValues({
      {"shl(x, 2)", 6.0f},
      {"shr(x, 1)", 0.75f},
      {"shl(3, 2.7)", 12.0f},                // the count is truncated
      {"shr(8, -1)", 16.0f},
      {"shl(-3, -1.5)", -1.5f},
      {"shl(1, 200)", kInf},
      {"shr(1, 200)", 0.0f},
      {"a := 1; b := 2; swap(a, b); a - b", 1.0f},
      {"a := 1; b := 2; a <=> b; a * 10 + b", 21.0f},
      {"swap(x, a); x * 10 + a", 21.5f},
  });
}

// Statement-style if/else in brackets, a ';' before a closing bracket, and
// a sign after a whole if/else joining it.
TEST(ExpressionLibraryRules, StatementsInBrackets) {
  ExpectValues({
      {"0.5 * (if (x < 1) x; else 1;)", 0.5f},
      {"(if (x > 1) 2; else 3;) + 1", 3.0f},
      {"(x+1;)*2", 5.0f},
      {"(x;)", 1.5f},
      {"if (x > 1) 2; else 3; -x", 0.5f},
      {"if (x > 1) 2; else 3; + x", 3.5f},
      {"if (x > 1) 2; else 3; a", 2.0f},     // any other statement is a new one
      {"if (x > 1) { 2 } else { 3 } - x", 0.5f},
      {"if (x) {}", kNaN},
      {"x;", 1.5f},
  });
}

// Where a ';' may be left out: after an else-part that ends a block, before
// until, and a for loop's step. In braces, a statement follows an if/else
// whose else-part took its ';' at once or after a second ';', a lone name
// that closes the block only after the second; a word operator follows any
// block but ~{...}. a starts at 2, x at 1.5, b at -0.5.
TEST(ExpressionLibraryRules, StatementsAtTheEdgesOfTheGrammar) {
  ExpectValues({
      {"a := 0; while ((a += 1) < 3) { if (x < 1) 0; else b }", -0.5f},
      {"a := 0; while ((a += 1) < 3) { if (x > 1) { 4 } else 5 }", 4.0f},
      {"~{ if (x > 1) b; else 5 } * 2", -1.0f},
      {"if (x > 1) { if (x < 2) 7; else 8 }", 7.0f},
      {"~{ if (x < 1) 4; } + 1", kNaN},                 // a then-part ends with its ';'
      {"repeat a += 1; x until (a > 4)", 1.5f},         // a name before until
      {"repeat a += x until (a > 4)", 5.0f},
      {"repeat a += 1 until (a > 4)", 5.0f},
      {"repeat a += 1; b -= 1 until (a > 4); b", -3.5f},
      {"a := 0; while ((a += 1) < 3) { if (x < 1) 0; else 1;; b }", -0.5f},
      {"~{ if (x > 1) a := 5; else 6;; a * 2 }", 10.0f},
      {"~{ if (x > 1) a := 5; else 6; }", 5.0f},
      {"for (b := 0; b < 2; ) { b += 1 }", 2.0f},
      {"a := 0; for (b := 0; b < 3; ) { b += 1; a += b }; a", 6.0f},
      {"switch { case x < 1: { 1 }; default: { 2 }; }", 2.0f},
      {"a * (if (x > 1) 2;)", 4.0f},
      {"a := 0; while ((a += 1) < 3) { if (x < 1) b := 1; else b := 2; b * a }", 4.0f},
      {"{x} xor 1", 0.0f},
      {"(~{x}) and 0", 0.0f},
  });
}

TEST(ExpressionLibraryRules, RefusesWhatTheLibraryRefuses) {
  const char* const refused[] = {
      "if (x > 1) 2 else 3",                   // no ';' before else
      "x * (if (x > 1) 3; else 4)",            // no ';' after the else-part in brackets
      "switch { case x > 1: 5; default: 7 }",  // a default without ';'
      "switch { case x > 1: 5 default: 7; }",  // a case without ';'
      "a := 0; for (b := 0; b < 3; b += 1) a += b; a",  // a loop body without braces
      "while (x < 4) x += 1",
      "repeat x until (1)",
      ";x",                                    // empty statements
      "x;;",
      "x;; a",
      "1e39",                                  // literals beyond the float range
      "1e-40",
      "4e38",
      "nequal(x, 1)",
      "~{ if (x < 1) 4 } + 1",                 // a then-part closed by the block
      "switch { case x > 1: { 5 } default: { 7 }; }",  // a block without ';'
      "switch { case x > 1: { 5 }; default: { 7 } }",
      "switch { case x > 1: {} default: 7; }",
      "[x;]",                                  // a ';' before a closing bracket: "(x;)" only
      "~{x} and 0",                            // a word after a block starts a statement
      "~{x} or 1",
      "~{ if (x > 1) 1; else 2; x }",          // a name closing the braces needs ';;' after the else-part
      "a := 0; while ((a += 1) < 3) { if (x < 1) 0; else 1; b }",
      "a * (if (x > 1) 2)",                    // a then-part closed by a bracket
      "for (b := 0; b < 2) { b += 1 }",        // the step's ';' stays
      "swap(x, 1)",                            // swap exchanges variables only
      "swap(x, pi)",
      "1 <=> x",
  };
  for (const char* formula : refused) {
    Bound bound;
    Expression e;
    EXPECT_FALSE(e.Compile(formula, bound.table)) << formula;
    EXPECT_TRUE(std::isnan(e.Value())) << formula;
  }
}

// A refusal names the form refused and where it stands, even where a name
// is unknown too: the expression driver binds no name of a formula its
// collect pass refuses, so the error of such a formula would otherwise be
// the first of those names. i is not bound here.
TEST(ExpressionLibraryRules, ARefusalNamesWhatWasRefused) {
  struct Case {
    const char* formula;
    const char* error;
  };
  const Case cases[] = {
      {"for (i := 0; i < 2; i += 1) { if (i < 1) a += 1; else a += 2; b }",
       "expected ';' before 'b', a statement of one token that ends the block at 62"},
      {"{ if (x < 1) i := 1; else i := 2; 3 }", "expected '}' after an if/else statement at 34"},
      {"[ if (x < 1) a := 1; else a := 2; i * 3 ]", "expected ']' after an if/else statement at 34"},
      {"while (i < 3) { if (i < 1) { i += 1 } else { a += 2 } b += 1 }", "expected ';' between statements at 56"},
      {"~{i} and 0", "expected ';' after a ~{...} block at 5"},
      {"~(i) | 0", "expected ';' after a ~(...) list at 5"},
      {"while (a < 3) { a += 1 } and i", "expected ';' after a while loop at 25"},
      {"for (b := 0; b < 3; b += 1) { a += 1 } or i", "expected ';' after a for loop at 39"},
      {"repeat a += 1 until (a > 2) & i", "expected ';' after a repeat loop at 28"},
      {"switch { case a > 0: 1; default: 2; } nor i", "expected ';' after a switch at 38"},
      {"~{ if (x < 1) a := 1; else a := 2; null }",
       "expected ';' before 'null', a statement of one token that ends the block at 35"},
      {"while (a < 3) { if (x > a) a += 1; else b += 1; break }",
       "expected ';' before 'break', a statement of one token that ends the block at 48"},
      {"while (a < 3) { if (x > a) a += 1; else b += 1; if (a > 5) continue }",
       "expected ';' after the then-part of an if at 68"},
      {"[*] { case x > 1: 2; default: i; }", "a [*] takes no default at 21"},
      {"[*] { }", "expected case at 6"},
      {"[*] { case x > 1: a := 2; case x > 0: i := 3 }", "expected ';' at 45"},
      {"[*] { case a > 0: 1; } xor i", "expected ';' after a [*] at 23"},
      {"repeat if (a < 1) a += 1; else a += 2; 7 until (a > 2)",
       "expected ';' before '7', a statement of one token that ends the repeat body at 39"},
      {"if (i > 1) 2 else 3", "expected ';' before else at 13"},
      {"i + 2 3", "two numbers side by side at 6"},
      {"i := 1 true", "two numbers side by side at 7"},
      {"i + 1 not(0)", "expected ';' between statements at 6"},
      {"repeat i += 1 until (2 > 1)",
       "a repeat loop's condition is constant, and its body neither breaks nor is constant at 21"},
      {"i + ~{return [i]}", "a return statement cannot be an operand at 17"},
      {"repeat return [i] until (i > 2)", "expected ';' after a return statement before until at 18"},
      {"while (a < 3) { break[i] 2 }", "a break or return value cannot be multiplied at 25"},
      {"(sin(i) (2))", "expected ')' at 8"},
      {"i * (2", "expected ')' at 6"},
      {"a + i * 2", "unknown symbol 'i' at 6"},  // a formula that parses names its unknown name
  };
  for (const Case& c : cases) {
    Bound bound;
    Expression e;
    EXPECT_FALSE(e.Compile(c.formula, bound.table)) << c.formula;
    EXPECT_EQ(e.Error(), c.error) << c.formula;
  }
}

}  // namespace

// The formula library's rules for what may follow what, checked on forms of
// no reference table, each value or refusal worked out by hand from the
// rule. a starts at 2, x at 1.5, b at -0.5.
//
// Whether the collect pass takes a formula that compiling refuses: as a
// rule it refuses it too, but it reads every name as a variable, the
// constants too, so a form refused for a constant pi or inf passes it (the
// driver then binds the names and gives NaN).
enum class Collected { No, Yes };

void ExpectRefused(const std::vector<const char*>& formulas, Collected collected = Collected::No) {
  for (const char* formula : formulas) {
    Bound bound;
    Expression e;
    EXPECT_FALSE(e.Compile(formula, bound.table)) << formula;
    std::vector<std::string> names;
    EXPECT_EQ(CollectExpressionVariables(formula, names), collected == Collected::Yes) << formula;
  }
}

// A '*' goes between a number and a name, a ~ list, an opening bracket or a
// [*]; a name and a number or a name; a closing bracket and a number or a
// name; never beside a word (true, null, not, if, ...). Where none goes,
// the next statement starts.
TEST(ExpressionLibraryRules, ImplicitProductsAreTheTokensRule) {
  ExpectValues({
      {"2 ~{a}", 4.0f},
      {"a ~(x, 3)", 6.0f},
      {"(x) ~{a}", 3.0f},
      {"2 [*] { case x > 1: a; }", 4.0f},
      {"x true", 1.0f},
      {"b false", 0.0f},
      {"true; 3", 3.0f},
  });
  ExpectRefused({"~{ a 3 4 }", "(3 4)", "max(x true, 1)", "3 4", "true 3"});
}

// After a variable or a plain group an opening bracket multiplies; a [*]
// does not.
TEST(ExpressionLibraryRules, BracketsAfterAVariableOrAGroupMultiply) {
  ExpectValues({
      {"a (x)", 3.0f},
      {"(a) [x]", 3.0f},
      {"{a} {x}", 3.0f},
      {"b (2) (3)", -3.0f},
      {"a [*] { case 1: x; }", 1.5f},
      {"(a) [*] { case 1: x; }", 1.5f},
  });
}

// After a loop, a switch, a [*], a ~ list or an if statement an opening
// bracket starts a new statement, a number or a name multiplies the whole
// of it (an else if chain as a whole, NaN when no part runs), a word or a
// [*] is refused, but after an if it starts a new statement or is an
// operator.
TEST(ExpressionLibraryRules, AfterAStatementConstructBracketsStartAStatement) {
  ExpectValues({
      {"for (b := 0; b < 2; b += 1) { a += b } [x]", 1.5f},
      {"while (a < 5) { a += 2 } x", 9.0f},
      {"repeat a += 1 until (a > 3) {b}", -0.5f},
      {"switch { case x > 1: a; } (b)", -0.5f},
      {"switch { case x > 1: a; } b", -1.0f},
      {"~{ a } [3] + 1", 4.0f},
      {"~(a, x) ~(b)", -0.75f},
      {"[*] { case x > 1: a; } x", 3.0f},
      {"if (x > 1) { a } (b)", -0.5f},
      {"if (x > 1) { a } else if (x < 2) { b } x", 3.0f},
      {"if (x > 2) { a } else if (x > 3) { b } x", kNaN},
      {"if (x > 1) { a } else { b } while (a < 3) { a += 1 }", 3.0f},
      {"if (x > 1) { a } else { b } and 0", 0.0f},
  });
  ExpectRefused({
      "repeat a += 1 until (a > 3) true",
      "~{a} if (x > 1) 1",
      "~(a) not(0)",
      "while (a < 3) { a += 1 } [*] { case 1: 2; }",
      "repeat for (b := 0; b < 2; b += 1) { a += b } until (a > 3)",
  });
}

// An if whose then-part has no braces needs a ';' or the end of the text
// right after it, whatever stands before it; the end of a block or a
// bracket will not do, nor the ';' an if/else in the then-part took.
TEST(ExpressionLibraryRules, AThenPartWithoutBracesEndsWithItsSemicolon) {
  ExpectValues({
      {"~{ a; if (x > 1) b; }", -0.5f},
      {"while (a < 9) { a += 1; if (a > 3) { break[a] } }", 4.0f},
      {"if (x > 1) b", -0.5f},
      {"~{ if (x > 1) if (a > 1) b; else 5;; }", -0.5f},
      {"if (x > 1) if (a > 1) b; else 5;", -0.5f},
  });
  ExpectRefused({
      "for (b := 0; b < 3; b += 1) { if (b > 1) a += 1 }",
      "~{ a; if (x > 1) b }",
      "repeat a += 1; if (a > 3) break until (a > 9)",
      "~{ if (x > 1) if (a > 1) b; else 5; }",
      "if (x > 1) if (a > 1) b; else 5; 3",
  });
}

// An if takes the ';' after it only when its last part is an else-part
// without braces; then a second ';' may follow, and an operator continues
// the if. A case's consequent needs a ';' of its own after such an if.
TEST(ExpressionLibraryRules, AnIfTakesItsSemicolonOnlyAfterAnElsePartWithoutBraces) {
  ExpectValues({
      {"if (x > 1) a; else b;; x", 1.5f},
      {"if (x > 2) a; else if (x > 1) b; else 5;; x", 1.5f},
      {"if (x > 1) a; else b; * 3", 6.0f},
      {"switch { case x > 1: if (a > 1) 7; else 8;; default: 9; }", 7.0f},
      {"switch { case x > 1: if (a > 1) { 7 } else { 8 }; default: 9; }", 7.0f},
  });
  ExpectRefused({
      "if (x > 1) { a } else { b };; x",
      "if (x > 1) a; else if (x > 2) b;; x",
      "if (x > 1) { a } else { b }; * 3",
      "switch { case x > 1: if (a > 1) 7; else 8; default: 9; }",
  });
}

// In a block or a repeat body a statement follows the one before with no
// ';' where that cannot go on, but one of a single token may not end the
// block or the body so; at the top level it may. A name may end a longer
// repeat body.
TEST(ExpressionLibraryRules, StatementsFollowWithoutSemicolonsButNotAsOneTokenAtABlocksEnd) {
  ExpectValues({
      {"~{ if (x > 1) a := 5; else a := 6; a * 2 }", 10.0f},
      {"~{ a := x true + 1 }", 2.0f},
      {"~{ a := 3 (a) }", 6.0f},
      {"repeat a += x true + a until (a > 3)", 4.5f},
      {"a := x true", 1.0f},
      {"repeat a += 1; b until (a > 3)", -0.5f},
      {"switch { case x > 1: { a := x true + 1 }; }", 2.0f},
  });
  ExpectRefused({
      "~{ if (x > 1) a := 5; else a := 6; pi }",
      "~{ a := x true }",
      "if (x > 1) { a := x true }",
      "repeat a += x true until (a > 3)",
  });
}

// A function call is neither a plain group nor a variable: an opening
// bracket right after it starts the next statement, which inside a bracket
// is refused; a number, a name or a ~ list after it multiplies.
TEST(ExpressionLibraryRules, ABracketAfterACallStartsTheNextStatement) {
  ExpectValues({
      {"tan(x) (a)", 2.0f},
      {"a := abs(b) [3]; a", 0.5f},
      {"min(a, x) {b}", -0.5f},
      {"if(x > 1, a, b) (x)", 1.5f},
      {"roundn(x, 0) [a]", 2.0f},
      {"not(b) {a + 1}", 3.0f},
      {"~{ ceil(x) (b) }", -0.5f},
      {"while (a < 4) { a += 1; sgn(b) (a) }", 4.0f},
      {"abs(b) 4", 2.0f},  // a number, a name or a ~ list multiplies
      {"abs(b) a", 1.0f},
      {"abs(b) ~{a}", 1.0f},
  });
  ExpectRefused({"(abs(b) (3))", "[max(a, x) {1}]", "max(abs(b) (a), 1)", "{ if(x > 1, a, b) [x] }"});
}

// Before parsing, every pair of neighbouring tokens is checked: two
// literals side by side, true and false among them, are refused wherever
// they stand, a comment between them too.
TEST(ExpressionLibraryRules, TwoLiteralsSideBySideAreRefused) {
  ExpectRefused({
      "a + 2 3",
      "x*4 true",
      "false 0",
      "a 3 4",
      "~{ a := 1 false; a }",
      "b -= 7 /* a comment */ 0",
      "repeat a += 1 2; until (a > 3)",
      "2.5e1 .5",
  });
  ExpectValues({
      {"2; 3", 3.0f},  // a separator, a bracket or a name between them
      {"(2) 3", 6.0f},
      {"2 (3)", 6.0f},
      {"2 pi 0.5", 3.14159274f},
  });
}

// not starts no statement right after a value, nor after an if that took
// the ';' after its else-part; after a ';' of the list it does.
TEST(ExpressionLibraryRules, NotStartsNoStatementRightAfterAValue) {
  ExpectRefused({
      "b not(1)",
      "(a) not(x)",
      "a := 1 not(0)",
      "~{ a; x not(0) }",
      "if (x > 1) { a } not(b)",
      "2 not(0); 3",
      "if (x > 1) a; else b; not(0)",
      "~{ a; if (x > 1) a; else b; not(b) }",
      "repeat a += 1; if (a > 2) b; else x; not(0) until (a > 3)",
      "if (x > 2) a; else if (x > 1) b; else x; not(b)",
  });
  ExpectValues({
      {"b; not(1)", 0.0f},
      {"if (x > 1) a; else b;; not(0)", 1.0f},
      {"~{ a; if (x > 1) a; else b;; not(b) }", 0.0f},
      {"if (x > 1) { a } else { b }; not(b)", 0.0f},
      {"if (x > 1) a; not(0)", 1.0f},  // without else the ; stays for the list
      {"~{ a; not(b) }", 0.0f},
  });
}

// A repeat loop whose condition folds to a constant is decided by its
// body: with a break or continue of its own (one in a loop inside it does
// not count) it is a loop, whatever the constant; without, a true constant
// and a body of constants give the body's value; anything else is refused.
// null is no constant: "until (null)" runs the body once, an empty one
// too. One whose condition reads a variable takes any body, a lone name
// included. The constants are names to the collect pass.
TEST(ExpressionLibraryRules, ARepeatLoopWithAConstantConditionIsDecidedByItsBody) {
  ExpectRefused({
      "repeat a += 1; until (2 > 1)",
      "repeat a += 1 until (abs(-3))",
      "repeat { a } until (true and false)",
      "repeat a -= 1; until (min(1, 2) > 3)",
      "~{ repeat x; a until (-1) }",
      "repeat 2 until (abs(0))",                                                      // a false constant
      "repeat null until (2)",                                                        // null is no constant
      "repeat until (-1)",                                                            // nor is an empty body
      "repeat for (b := 0; b < 2; b += 1) { if (b > 0) break; a += 1 }; until (0)",  // the for loop's break
      "repeat repeat a += 1; if (a > 3) break; until (0); until (1)",
      "repeat while (1) { continue }; until (1)",
  });
  ExpectRefused({"repeat a += 1 until (epsilon > 0)", "repeat b; a until (inf)"}, Collected::Yes);
  ExpectValues({
      {"repeat x until (a > 0)", 1.5f},
      {"repeat b until (x)", -0.5f},
      {"~{ repeat a until (b) }", 2.0f},
      {"repeat a += 1; if (a > 4) break; until (abs(-3) < 1); a", 5.0f},  // its own break
      {"repeat a += 1; if (a > 4) break[a * x]; until (false)", 7.5f},
      {"repeat a += 1; if (a > 4) break; until (0.5); a", 3.0f},  // a true constant: one pass
      {"repeat a += 1; if (a < 4) continue; break; until (1); a", 3.0f},
      {"repeat while (b < 0) { b += 1; break }; if (b > 0) break; until (0); b", 0.5f},
      {"repeat repeat a += 1; if (a > 3) break; until (0); until (a > 0); a", 4.0f},
      {"repeat 1; 2; 3 until (not(0)) * x", 4.5f},  // constants: the last
      {"repeat [2] * 3 until (-0.5)", 6.0f},
      {"repeat 1; ~{2; 3}; until (1) * x", 4.5f},  // a list of constants in it too
      {"repeat a += 2 until (null); a", 4.0f},  // until (null): one pass
      {"(repeat b until (null)) * 2", -1.0f},
      {"repeat a += 1; if (a > 3) break; until (null); a", 3.0f},
      {"repeat until (a > 0)", kNaN},
      {"repeat a until (x * 0 + 1)", 2.0f},  // x * 0 is no constant
  });
}

// A return statement is no operand of a binary operator, as the operand
// comes to after folding: a block of it alone, an if or a choice whose
// constant condition leaves it, and behind a '-' that turns into the
// operator (x + -r is x - r, x - -r is x + r). It is taken as part of a
// longer operand, a function's argument, or under a sign or not alone. A
// bare return needs its ';' before until.
TEST(ExpressionLibraryRules, AReturnStatementIsNoOperand) {
  ExpectRefused({
      "b < ~{return [b]}",
      "~{return [a]} and 1",
      "1 & ~{return []}",
      "x ^ ~{return [x]}",
      "2 ~{return [a]}",
      "x + -~{return [x]}",
      "x - -~{return [x]}",
      "(1 ? ~{return [x]} : 2) + x",
      "if (0) 1; else return [a]; * 2",
      "~{ ~{return [a]} } / 2",
      "repeat a += 1; return [a, b] until (a > 3)",
  });
  ExpectValues({
      {"x * -~{return [x]}", kNaN},
      {"-~{return [x]}", kNaN},
      {"min(x, ~{return [x]})", kNaN},
      {"x + ~{a += 1; return [a]}", kNaN},
      {"x * if (b > 0) return [x]", kNaN},
      {"(x > 1 ? ~{return [x]} : 2) + x", kNaN},
      {"repeat a += 1; return [a]; until (a > 3)", kNaN},
      {"repeat if (1) { return [a] } until (a > 3)", kNaN},
  });
}

// A break with a value and a return are no operands: a number, a name or a
// ~ list right after their ']' is refused; an opening bracket or a ';'
// starts the next statement.
TEST(ExpressionLibraryRules, ABreakOrReturnValueIsNoOperand) {
  ExpectRefused({
      "return [a] b",
      "return [] 2.5",
      "return [x] ~(a)",
      "while (a < 4) { a += 1; break[a] b; }",
      "for (b := 0; b < 3; b += 1) { break[b] 2; }",
      "while (1) { break[1] ~{2} }",
  });
  ExpectValues({
      {"return [a] (b)", kNaN},
      {"while (a < 4) { a += 1; break[a] {b} }", 3.0f},
      {"while (a < 4) { a += 1; break[a]; b }", 3.0f},
      {"while (a < 4) { a += 1; break b + 1 }", kNaN},  // without a value no ']' stands before b
  });
}
