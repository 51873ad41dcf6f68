// The formula dialect of expression drivers: precedence, associativity,
// equality, implicit multiplication, names, constants, functions, the collect
// pass and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ExpressionCases.h"
#include "sequence/Expression.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kPi = 3.14159265358979323846f;

using Bound = ExpressionBound;

void ExpectValues(const std::vector<ExpressionCase>& cases) { ExpectExpressionValues(cases); }

// Each case with its steps fused and with one step per operation.
void ExpectValuesFusedAndPlain(const std::vector<ExpressionCase>& cases) {
  for (const Expression::Steps steps : {Expression::Steps::Fused, Expression::Steps::Plain}) {
    for (const ExpressionCase& c : cases) {
      Bound bound;
      Expression e;
      ASSERT_TRUE(e.Compile(c.formula, bound.table, steps)) << c.formula << ": " << e.Error();
      EXPECT_EQ(e.Value(), c.expected) << c.formula << "\n" << e.Listing();
    }
  }
}

// The steps of a compiled program as its listing names them, End included.
std::vector<std::string> StepNames(const Expression& e) {
  std::vector<std::string> names;
  std::istringstream lines(e.Listing());
  std::string index, name, fields;
  while (lines >> index >> name) {
    names.push_back(name);
    std::getline(lines, fields);
  }
  return names;
}

TEST(ExpressionDialect, PrecedenceAndAssociativity) {
  ExpectValues({
      {"2+3*4", 14.0f},
      {"(2+3)*4", 20.0f},
      {"10-4-3", 3.0f},
      {"100/10/5", 2.0f},
      {"2^3^2", 512.0f},        // right associative: 2^(3^2)
      {"(2^3)^2", 64.0f},
      {"-2^2", -4.0f},          // the sign applies to the power
      {"2^-1", 0.5f},
      {"2*3^2", 18.0f},
      {"7%4+1", 4.0f},
      {"-7%4", -3.0f},          // fmod keeps the dividend's sign
      {"--3", 3.0f},
      {"+-+3", -3.0f},
      {"1+2<4", 1.0f},          // arithmetic before comparison
      {"1<2 and 3<2", 0.0f},
      {"1<2 or 3<2", 1.0f},
      {"0 and 1 or 1", 1.0f},   // and before or
      {"1 or 1 and 0", 1.0f},
      {"[1+2]*{3+4}", 21.0f},   // every bracket kind groups
      {"1 ? 2 : 3", 2.0f},
      {"0 ? 2 : 0 ? 3 : 4", 4.0f},
  });
}

TEST(ExpressionDialect, EqualityAndLogic) {
  ExpectValues({
      {"x = 1.5", 1.0f},        // '=' compares, never assigns
      {"x == 1.5", 1.0f},
      {"x = 2", 0.0f},
      {"x != 2", 1.0f},
      {"x <> 1.5", 0.0f},
      {"x < 1.5", 0.0f},
      {"x <= 1.5", 1.0f},
      {"x > 1", 1.0f},
      {"x >= 2", 0.0f},
      {"1 xor 1", 0.0f},
      {"1 xor 0", 1.0f},
      {"not(0)", 1.0f},
      {"not(x)", 0.0f},
      {"1 nand 1", 0.0f},
      {"0 nor 0", 1.0f},
      {"1 xnor 1", 1.0f},
      {"1 & 0", 0.0f},
      {"1 | 0", 1.0f},
      {"equal(0.1+0.2, 0.3)", 1.0f},
      {"if(x > 1, 10, 20)", 10.0f},
      {"if(x > 2, 10, 20)", 20.0f},
      {"true + true", 2.0f},
      {"false", 0.0f},
  });
}

TEST(ExpressionDialect, ImplicitMultiplication) {
  ExpectValues({
      {"2x", 3.0f},
      {"2(x+1)", 5.0f},
      {"(a)(b)", -1.0f},
      {"(x+1)(x-1)", 2.5f * 0.5f},
      {"(x)2", 3.0f},
      {"(a)x", 3.0f},
      {"2pi", 2.0f * kPi},
      {"3sin(0)", 0.0f},
      {"2x^2", 2.0f * 1.5f * 1.5f},
      {"x 2", 3.0f},
      {"1.5e1x", 22.5f},
      {"a(x+1)", 5.0f},           // a name that is no function multiplies a bracket
      {"x (2)", 3.0f},
      {"a[x]", 3.0f},
      {"pi(2)", 2.0f * kPi},
      {"2(x+1)(a)", 10.0f},
      {"sin(0)(2)", 2.0f},        // a call is no group: the bracket starts the next statement
  });
}

TEST(ExpressionDialect, NamesIgnoreCase) {
  ExpectValues({
      {"X*2", 3.0f},
      {"SIN(0)+Cos(0)", 1.0f},
      {"PI", kPi},
      {"A+a", 4.0f},
      {"1 AND 0", 0.0f},
  });
}

TEST(ExpressionDialect, Constants) {
  ExpectValues({
      {"pi", kPi},
      {"epsilon", 0.000001f},      // the formulas' epsilon, not the float type's
      {"inf", kInf},
      {"-inf", -kInf},
      {"inf - inf", std::numeric_limits<float>::quiet_NaN()},
      {"1/0", kInf},
      {"0/0", std::numeric_limits<float>::quiet_NaN()},
      {".5 + 5.", 5.5f},
      {"1e-3", 0.001f},
  });
}

TEST(ExpressionDialect, FunctionsInFloat) {
  const float x = 1.5f;
  ExpectValues({
      {"sin(x*3)*0.5+0.5", std::sin(x * 3.0f) * 0.5f + 0.5f},
      {"cos(x)", std::cos(x)},
      {"tan(x)", std::tan(x)},
      {"asin(0.5)", std::asin(0.5f)},
      {"acos(0.5)", std::acos(0.5f)},
      {"atan(x)", std::atan(x)},
      {"atan2(1, -1)", std::atan2(1.0f, -1.0f)},
      {"sinh(x)", std::sinh(x)},
      {"cosh(x)", std::cosh(x)},
      {"tanh(x)", std::tanh(x)},
      {"exp(x)", std::exp(x)},
      {"log(x)", std::log(x)},
      {"log10(1000)", 3.0f},
      {"log2(8)", 3.0f},
      {"sqrt(16)", 4.0f},
      {"abs(-2.5)", 2.5f},
      {"floor(-1.5)", -2.0f},
      {"ceil(-1.5)", -1.0f},
      {"round(2.5)", 3.0f},
      {"round(-2.5)", -3.0f},   // halves away from zero
      {"trunc(-1.7)", -1.0f},
      {"frac(-1.75)", -0.75f},
      {"sgn(-3)", -1.0f},
      {"sgn(0)", 0.0f},
      {"sgn(x)", 1.0f},
      {"min(3, 1, 2)", 1.0f},
      {"max(3, 1, 2)", 3.0f},
      {"min(x)", 1.5f},
      {"clamp(0, x, 1)", 1.0f},
      {"clamp(0, -x, 1)", 0.0f},
      {"avg(1, 2, 3, 6)", 3.0f},
      {"sum(1, 2, 3)", 6.0f},
      {"mul(2, 3, 4)", 24.0f},
      {"pow(2, 10)", 1024.0f},
      {"hypot(3, 4)", 5.0f},
      {"mod(7, 3)", 1.0f},
      {"root(27, 3)", std::pow(27.0f, 1.0f / 3.0f)},
      {"root(-8, 3)", -2.0f},       // an odd root of a negative number
      {"root(-8, 2)", std::numeric_limits<float>::quiet_NaN()},
      {"root(16, 4.7)", std::pow(16.0f, 1.0f / 4.7f)},  // any degree
      {"root(16, -2)", 0.25f},
      {"logn(81, 3)", std::log(81.0f) / std::log(3.0f)},
      {"roundn(1.23456, 2)", std::round(1.23456f * 100.0f) / 100.0f},
      {"roundn(1234.5, -2)", 1235.0f},  // the digit count is clamped to 0..16
      {"roundn(-1250.5, -2)", -1251.0f},
      {"roundn(1.23456789, 20)", std::round(1.23456789f * 1e16f) / 1e16f},
      {"roundn(1234.5, 0)", 1235.0f},
      {"deg2rad(180)", 180.0f * (kPi / 180.0f)},
      {"inrange(0, x, 2)", 1.0f},
      {"inrange(0, x, 1)", 0.0f},
      {"iclamp(1, 1.4, 2)", 1.0f},  // pushed out to the nearer bound
      {"iclamp(1, 1.6, 2)", 2.0f},
      {"iclamp(1, 3, 2)", 3.0f},
      {"iclamp(1, 1.5, 2)", 1.0f},  // the exact middle goes to the low bound
      {"mand(1, x, 0)", 0.0f},
      {"mand(1, x, -1)", 1.0f},
      {"mor(0, 0, x)", 1.0f},
      {"mor(0, 0)", 0.0f},
      {"not_equal(1, 2)", 1.0f},
      {"deg2grad(90)", 90.0f * (10.0f / 9.0f)},
      {"sinc(0)", 1.0f},
      {"sinc(x)", std::sin(x) / x},
      {"ncdf(0)", 0.5f},
      {"sqrt(-1)", std::numeric_limits<float>::quiet_NaN()},
  });
}

TEST(ExpressionDialect, VariablesAreReadAtEveryEvaluation) {
  Bound bound;
  Expression e;
  ASSERT_TRUE(e.Compile("a*x + b", bound.table));
  const float samples[][3] = {{0.0f, 1.0f, 0.0f}, {2.0f, 3.0f, 1.0f}, {-1.0f, 0.5f, 4.0f}};
  for (const auto& s : samples) {
    bound.x = s[0];
    bound.a = s[1];
    bound.b = s[2];
    EXPECT_EQ(e.Value(), s[1] * s[0] + s[2]);
  }
}

TEST(ExpressionDialect, BranchesPickOneSideAtRunTime) {
  Bound bound;
  Expression e;
  ASSERT_TRUE(e.Compile("x > 1 ? a + 10 : b - 10", bound.table));
  const float xs[] = {0.0f, 2.0f, 1.0f, 5.0f};
  for (float x : xs) {
    bound.x = x;
    EXPECT_EQ(e.Value(), x > 1.0f ? bound.a + 10.0f : bound.b - 10.0f) << x;
  }
}

// Steps are fused (x*k+c, v*k, clamp with constant bounds, sin, cos and
// other functions of a variable or a scaled one, sin and cos with the
// factor and term after them) and operands reordered where that keeps the
// floats; a jump must still land
// on the step that follows its branch. Each formula beside the same
// arithmetic written out, step by step.
TEST(ExpressionDialect, FusedStepsGiveThePlainArithmetic) {
  struct Fused {
    const char* formula;
    float (*plain)(float x, float a, float b);
  } cases[] = {
      {"sin(x*3)*0.5+0.5", [](float x, float, float) { return std::sin(x * 3.0f) * 0.5f + 0.5f; }},
      {"3*x + a", [](float x, float a, float) { return x * 3.0f + a; }},
      {"(x > 1 ? a : x*2) + 1", [](float x, float a, float) { return (x > 1.0f ? a : x * 2.0f) + 1.0f; }},
      {"(x > 1 ? a*2 : b)*3 + 1", [](float x, float a, float b) { return (x > 1.0f ? a * 2.0f : b) * 3.0f + 1.0f; }},
      {"x > 1 ? x*2 : b*3+1", [](float x, float, float b) { return x > 1.0f ? x * 2.0f : b * 3.0f + 1.0f; }},
      {"clamp(0, x*a, 1)", [](float x, float a, float) { return std::min(std::max(x * a, 0.0f), 1.0f); }},
      {"2x^2 - 3x + a", [](float x, float a, float) { return 2.0f * (x * x) - 3.0f * x + a; }},
      {"a - x/b", [](float x, float a, float b) { return a - x / b; }},
      {"a/(x+1) - b/(x-1)", [](float x, float a, float b) { return a / (x + 1.0f) - b / (x - 1.0f); }},
      {"2^x + x^a + min(x, a, b*2)",
       [](float x, float a, float b) { return std::pow(2.0f, x) + std::pow(x, a) + std::min(std::min(x, a), b * 2.0f); }},
      {"x % 2 < 1 and a > b", [](float x, float a, float b) { return (std::fmod(x, 2.0f) < 1.0f && a > b) ? 1.0f : 0.0f; }},
      // Functions of a variable, scaled by a constant or a variable.
      {"sin(x)", [](float x, float, float) { return std::sin(x); }},
      {"cos(x)", [](float x, float, float) { return std::cos(x); }},
      {"cos(2.5x)", [](float x, float, float) { return std::cos(x * 2.5f); }},
      {"sin(x*a)", [](float x, float a, float) { return std::sin(x * a); }},
      {"cos(a*x)*0.25 - b", [](float x, float a, float b) { return std::cos(a * x) * 0.25f - b; }},
      {"abs(x)", [](float x, float, float) { return std::fabs(x); }},
      {"sqrt(x*4)", [](float x, float, float) { return std::sqrt(x * 4.0f); }},
      {"floor(b*0.5) + 1", [](float, float, float b) { return std::floor(b * 0.5f) + 1.0f; }},
      {"-sin(x)", [](float x, float, float) { return -std::sin(x); }},
      // The factor and the term after sin or cos.
      {"sin(x) + 1", [](float x, float, float) { return std::sin(x) + 1.0f; }},
      {"sin(x) + 0", [](float x, float, float) { return std::sin(x) + 0.0f; }},
      {"cos(x*2)*0.25 - 1", [](float x, float, float) { return std::cos(x * 2.0f) * 0.25f - 1.0f; }},
      {"cos(x*2)*0.25", [](float x, float, float) { return std::cos(x * 2.0f) * 0.25f; }},
      {"sin(x*2)*3*2 + 1", [](float x, float, float) { return std::sin(x * 2.0f) * 3.0f * 2.0f + 1.0f; }},
      {"sin(x*2)*3 + 1 + 2", [](float x, float, float) { return std::sin(x * 2.0f) * 3.0f + 1.0f + 2.0f; }},
      {"sin(x*3)*2*0.5", [](float x, float, float) { return std::sin(x * 3.0f) * 2.0f * 0.5f; }},
      {"sin(x)*1*2", [](float x, float, float) { return std::sin(x) * 1.0f * 2.0f; }},
      {"(sin(x) + 1)*2", [](float x, float, float) { return (std::sin(x) + 1.0f) * 2.0f; }},
      {"sin(x*a)*3 + 2 - 1", [](float x, float a, float) { return std::sin(x * a) * 3.0f + 2.0f - 1.0f; }},
      {"sin(x+1)*2 + 1", [](float x, float, float) { return std::sin(x + 1.0f) * 2.0f + 1.0f; }},
      {"cos(x - a)*3 - 2", [](float x, float a, float) { return std::cos(x - a) * 3.0f - 2.0f; }},
      {"cos(x/a)*b", [](float x, float a, float b) { return std::cos(x / a) * b; }},
      {"a*sin(x)+cos(x*a)*x", [](float x, float a, float) { return a * std::sin(x) + std::cos(x * a) * x; }},
      // A scaled variable plus a constant or a variable.
      {"x*2 - 1", [](float x, float, float) { return x * 2.0f - 1.0f; }},
      {"a + x*0.5", [](float x, float a, float) { return a + x * 0.5f; }},
      {"x*0.5 + a + 1", [](float x, float a, float) { return x * 0.5f + a + 1.0f; }},
      {"b*3 + 0", [](float, float, float b) { return b * 3.0f + 0.0f; }},
      // Functions applied to the accumulator, operations of two arguments
      // with a constant, a variable or a slot operand, a negated variable.
      {"exp(-x*a) * sqrt(x + 1) + log(1 + x*x)",
       [](float x, float a, float) { return std::exp(-x * a) * std::sqrt(x + 1.0f) + std::log(1.0f + x * x); }},
      {"abs(sin(x*pi*2)) * exp(-x)",
       [](float x, float, float) { return std::fabs(std::sin(x * kPi * 2.0f)) * std::exp(-x); }},
      {"frac(x*0.5) * 2 - 1", [](float x, float, float) { return (x * 0.5f - std::trunc(x * 0.5f)) * 2.0f - 1.0f; }},
      {"floor(x*4)/4", [](float x, float, float) { return std::floor(x * 4.0f) / 4.0f; }},
      {"atan2(sin(x), cos(x*a))", [](float x, float a, float) { return std::atan2(std::sin(x), std::cos(x * a)); }},
      {"hypot(x, b) + atan2(2, x + 1) - x % a",
       [](float x, float a, float b) { return std::hypot(x, b) + std::atan2(2.0f, x + 1.0f) - std::fmod(x, a); }},
      {"-x + b", [](float x, float, float b) { return -x + b; }},
      {"-x*b + 1", [](float x, float, float b) { return -x * b + 1.0f; }},
      // A variable scaled twice (t*pi*2), alone, under a function, and as
      // the first step of a right operand.
      {"x*0.1*1.7 - 1", [](float x, float, float) { return x * 0.1f * 1.7f - 1.0f; }},
      {"tan(x*0.3*0.9) + sqrt(b*3*a)",
       [](float x, float a, float b) { return std::tan(x * 0.3f * 0.9f) + std::sqrt(b * 3.0f * a); }},
      {"sin(x*pi*2)*0.5 + 0.5", [](float x, float, float) { return std::sin(x * kPi * 2.0f) * 0.5f + 0.5f; }},
      {"cos(x) * (b*0.3*1.7) + exp(x*0.1*1.3)",
       [](float x, float, float b) { return std::cos(x) * (b * 0.3f * 1.7f) + std::exp(x * 0.1f * 1.3f); }},
      // A sum of a variable and a constant as the operand of an operator
      // (either side where the operator commutes) or of a function; a
      // function of a negated variable.
      {"(x+1)*(x-1)/(a+2) + sqrt(abs(x))*log(1+a) - exp(-x*a)",
       [](float x, float a, float) {
         return (x + 1.0f) * (x - 1.0f) / (a + 2.0f) + std::sqrt(std::fabs(x)) * std::log(1.0f + a) - std::exp(-x * a);
       }},
      {"sin(x) + (b - 1) - (x + 0.5)",
       [](float x, float, float b) { return std::sin(x) + (b - 1.0f) - (x + 0.5f); }},
      {"(b + 0.5)*sin(x) + (2 + x)/cos(x)",
       [](float x, float, float b) { return (b + 0.5f) * std::sin(x) + (2.0f + x) / std::cos(x); }},
      {"cos(x)/(b - 0) - (x - 1)/(x*b)",
       [](float x, float, float b) { return std::cos(x) / (b - 0.0f) - (x - 1.0f) / (x * b); }},
      {"log(x + 1) + exp(b - 2) * sqrt(1 + x) - tan(x + 1)",
       [](float x, float, float b) {
         return std::log(x + 1.0f) + std::exp(b - 2.0f) * std::sqrt(1.0f + x) - std::tan(x + 1.0f);
       }},
      {"exp(-b) * abs(-x) + floor(-x) + sin(-x)",
       [](float x, float, float b) { return std::exp(-b) * std::fabs(-x) + std::floor(-x) + std::sin(-x); }},
      // The right operand's first step also puts the left one aside, and
      // fuses on as it would alone, but never with a branch.
      {"sin(x) * (cos(b*2)*3 + 1) - cos(x) * (b*b*2)",
       [](float x, float, float b) { return std::sin(x) * (std::cos(b * 2.0f) * 3.0f + 1.0f) - std::cos(x) * (b * b * 2.0f); }},
      {"sin(x) * (2/b) + cos(x) * (b*3 + a)",
       [](float x, float a, float b) { return std::sin(x) * (2.0f / b) + std::cos(x) * (b * 3.0f + a); }},
      {"sin(x) * (b < -0.25 ? 2 : x)",
       [](float x, float, float b) { return std::sin(x) * (b < -0.25f ? 2.0f : x); }},
      {"2 - 1/x + 3/b", [](float x, float, float b) { return 2.0f - 1.0f / x + 3.0f / b; }},
      // Branches on a variable as one compare-and-jump step, jumps to the end.
      {"if (x < 1) { x*x } else { 2 - 1/x }", [](float x, float, float) { return x < 1.0f ? x * x : 2.0f - 1.0f / x; }},
      {"switch { case x < 1: a; case x < 2: a + (x-1)*(b-a); default: b; }",
       [](float x, float a, float b) { return x < 1.0f ? a : (x < 2.0f ? a + (x - 1.0f) * (b - a) : b); }},
      {"(x > 1 & b < 0) * x", [](float x, float, float b) { return (x > 1.0f && b < 0.0f ? 1.0f : 0.0f) * x; }},
      {"(x == 0 | b) + 1", [](float x, float, float b) { return (x == 0.0f || b != 0.0f ? 1.0f : 0.0f) + 1.0f; }},
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Bound bound;
  for (const Fused& c : cases) {
    Expression e;
    ASSERT_TRUE(e.Compile(c.formula, bound.table)) << c.formula << ": " << e.Error();
    for (float x : {0.0f, -0.0f, 0.5f, 1.5f, 3.25f, -2.0f, kInf, nan}) {
      for (float b : {-0.5f, -0.0f}) {
        bound.x = x;
        bound.b = b;
        EXPECT_TRUE(SameFloat(e.Value(), c.plain(x, bound.a, b))) << c.formula << " at x = " << x << ", b = " << b;
      }
    }
  }
}

// A branch on a comparison with a constant is one step, on the accumulator
// or on a variable it loads, with the constant on either side; at the
// constant itself, one float either side of it and at NaN, each takes the
// branch the comparison gives.
TEST(ExpressionDialect, CompareAndJumpStepsHoldAtTheirConstant) {
  const struct {
    const char* text;
    const char* mirrored;  // the same comparison with the constant on the left
    const char* step;      // the step's name, between JumpUnless[V] and K
    bool (*holds)(float l, float r);
  } comparisons[] = {
      {"<", ">", "Lt", [](float l, float r) { return l < r; }},
      {"<=", ">=", "Le", [](float l, float r) { return l <= r; }},
      {">", "<", "Gt", [](float l, float r) { return l > r; }},
      {">=", "<=", "Ge", [](float l, float r) { return l >= r; }},
      {"==", "==", "Eq", [](float l, float r) { return l == r; }},
      {"!=", "!=", "Ne", [](float l, float r) { return l != r; }},
  };
  const float k = 1.5f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float xs[] = {k, std::nextafter(k, 0.0f), std::nextafter(k, 2.0f), -k, nan};
  Bound bound;
  for (const auto& c : comparisons) {
    // x loads in the branch (JumpUnlessV..K); x*1, the same float, is
    // computed before it (JumpUnless..K).
    for (const char* operand : {"x", "x*1"}) {
      const std::string step = std::string("JumpUnless") + (operand[1] ? "" : "V") + c.step + "K";
      for (bool mirrored : {false, true}) {
        const std::string comparison = mirrored ? "1.5 " + std::string(c.mirrored) + " " + operand
                                                : std::string(operand) + " " + c.text + " 1.5";
        const std::string formula = comparison + " ? 1 : 0";
        Expression e;
        ASSERT_TRUE(e.Compile(formula, bound.table)) << formula << ": " << e.Error();
        const std::vector<std::string> steps = StepNames(e);
        EXPECT_NE(std::find(steps.begin(), steps.end(), step), steps.end()) << formula << "\n" << e.Listing();
        for (float x : xs) {
          bound.x = x;
          EXPECT_EQ(e.Value(), c.holds(x, k) ? 1.0f : 0.0f) << formula << " at x = " << x << "\n" << e.Listing();
        }
      }
    }
  }
}

// fmod by a power of two of at least 1 has a step of its own; its result
// has the sign of the left operand, a zero too (-8 % 4 is -0), as fmod's.
TEST(ExpressionDialect, ModuloByAPowerOfTwoKeepsTheSignOfItsLeftOperand) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float xs[] = {-8.0f, -4.0f, -2.5f, -0.0f, 0.0f, 2.5f, 8.0f, -3e9f, 3e9f, -1e30f, -kInf, nan};
  Bound bound;
  for (const char* formula : {"x % 1", "x % 4", "x % (0.5*8)", "x % 1024"}) {
    Expression e;
    ASSERT_TRUE(e.Compile(formula, bound.table)) << formula << ": " << e.Error();
    const std::vector<std::string> steps = StepNames(e);
    EXPECT_NE(std::find(steps.begin(), steps.end(), "ModPow2K"), steps.end()) << formula << "\n" << e.Listing();
  }
  const std::pair<const char*, float> divisors[] = {{"x % 1", 1.0f}, {"x % 4", 4.0f}, {"x % 1024", 1024.0f}};
  for (const auto& d : divisors) {
    Expression e;
    ASSERT_TRUE(e.Compile(d.first, bound.table));
    for (float x : xs) {
      bound.x = x;
      EXPECT_TRUE(SameFloat(e.Value(), std::fmod(x, d.second))) << d.first << " at x = " << x << "\n" << e.Listing();
    }
  }
}

// clamp with constant bounds is a step of its own, with variable bounds
// the general call, with all three constant folded: the same float from
// each, bounds crossed or NaN included.
TEST(ExpressionDialect, ClampGivesOneFloatInEveryForm) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::pair<float, float> bounds[] = {{0.0f, 1.0f}, {1.0f, 0.0f}, {-kInf, 0.5f}, {nan, 1.0f}, {0.0f, nan}};
  const float values[] = {-1.0f, -0.0f, 0.0f, 0.5f, 1.0f, 2.0f, kInf, nan};
  auto literal = [](float v) {
    if (std::isnan(v)) return std::string("null");
    return std::isinf(v) ? std::string(v < 0.0f ? "-inf" : "inf") : std::to_string(v);
  };
  for (const auto& b : bounds) {
    for (float v : values) {
      Bound bound;
      bound.a = b.first;
      bound.b = b.second;
      bound.x = v;
      const float expected = v < b.first ? b.first : (v > b.second ? b.second : v);
      const std::string constant = "clamp(" + literal(b.first) + ", x, " + literal(b.second) + ")";
      const std::string folded = "clamp(" + literal(b.first) + ", " + literal(v) + ", " + literal(b.second) + ")";
      for (const std::string& formula : {constant, std::string("clamp(a, x, b)"), folded}) {
        Expression e;
        ASSERT_TRUE(e.Compile(formula, bound.table)) << formula << ": " << e.Error();
        EXPECT_TRUE(SameFloat(e.Value(), expected)) << formula << " at x = " << v << "\n" << e.Listing();
      }
    }
  }
}

// A function of one argument fuses into the step that loads its argument
// from variables, whatever the load: no step of its own, and the floats of
// the function applied to the load's value, alone and as the right operand
// of an arithmetic operator, whose step it takes in too.
TEST(ExpressionDialect, FunctionsOfEveryLoadOfVariablesAreOneStep) {
  const struct {
    const char* text;
    float (*value)(float x, float a, float b);
  } loads[] = {
      {"x", [](float x, float, float) { return x; }},
      {"x + 1.5", [](float x, float, float) { return x + 1.5f; }},
      {"x*0.3", [](float x, float, float) { return x * 0.3f; }},
      {"x^2", [](float x, float, float) { return x * x; }},
      {"x^2*0.3", [](float x, float, float) { return x * x * 0.3f; }},
      {"x*b", [](float x, float, float b) { return x * b; }},
      {"x*0.3 + 1.1", [](float x, float, float) { return x * 0.3f + 1.1f; }},
      {"x*0.3 + b", [](float x, float, float b) { return x * 0.3f + b; }},
      {"-x", [](float x, float, float) { return -x; }},
      {"3/x", [](float x, float, float) { return 3.0f / x; }},
      {"-x*b", [](float x, float, float b) { return -x * b; }},
      {"x*0.1*1.7", [](float x, float, float) { return x * 0.1f * 1.7f; }},
      {"x*b + 1.1", [](float x, float, float b) { return x * b + 1.1f; }},
      {"abs(x)", [](float x, float, float) { return std::fabs(x); }},
  };
  const struct {
    const char* name;
    float (*f)(float);
  } functions[] = {
      {"exp", [](float v) { return std::exp(v); }},    {"sqrt", [](float v) { return std::sqrt(v); }},
      {"floor", [](float v) { return std::floor(v); }}, {"tanh", [](float v) { return std::tanh(v); }},
      {"sgn", [](float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }},
      {"abs", [](float v) { return std::fabs(v); }},    {"log", [](float v) { return std::log(v); }},
  };
  const struct {
    const char* text;
    float (*apply)(float l, float r);
  } operators[] = {
      {" + ", [](float l, float r) { return l + r; }},
      {" - ", [](float l, float r) { return l - r; }},
      {" * ", [](float l, float r) { return l * r; }},
      {" / ", [](float l, float r) { return l / r; }},
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Bound bound;
  for (const auto& load : loads) {
    Expression plain;
    ASSERT_TRUE(plain.Compile(load.text, bound.table)) << load.text;
    for (const auto& function : functions) {
      const std::string alone = std::string(function.name) + "(" + load.text + ")";
      Expression e;
      ASSERT_TRUE(e.Compile(alone, bound.table)) << alone << ": " << e.Error();
      // The function takes no step of its own.
      EXPECT_EQ(StepNames(e).size(), StepNames(plain).size()) << alone << "\n" << e.Listing() << plain.Listing();
      for (const auto& op : operators) {
        const std::string right = "cos(b)" + std::string(op.text) + alone;
        Expression r;
        ASSERT_TRUE(r.Compile(right, bound.table)) << right << ": " << r.Error();
        // cos(b), then one step for the rest (abs(x) is a load of its own,
        // which meets its left operand through a slot).
        EXPECT_EQ(StepNames(r).size(), StepNames(e).size() + (alone == "abs(x)" ? 2 : 1)) << right << "\n"
                                                                                           << r.Listing();
        for (float x : {0.0f, -0.0f, 0.7f, 1.5f, -2.25f, 13.0f, kInf, nan}) {
          for (float b : {-0.5f, 0.3f}) {
            bound.x = x;
            bound.b = b;
            const float expected = function.f(load.value(x, bound.a, b));
            EXPECT_TRUE(SameFloat(e.Value(), expected)) << alone << " at x = " << x << ", b = " << b;
            EXPECT_TRUE(SameFloat(r.Value(), op.apply(std::cos(b), expected)))
                << right << " at x = " << x << ", b = " << b;
          }
        }
      }
    }
  }
}

// What fusing saves, as the steps of the program (End included): a driver's
// usual formula is one or two steps.
TEST(ExpressionDialect, UsualFormulasRunInFewSteps) {
  const struct {
    const char* formula;
    std::vector<std::string> steps;
  } cases[] = {
      {"sin(x*3)*0.5+0.5", {"SinVMulKMulAddK", "End"}},
      {"cos(x)", {"CosV", "End"}},
      {"sin(x*a)*0.5 - 1", {"SinVMulV", "MulAddK", "End"}},
      {"abs(x)", {"LoadVAbs", "End"}},
      {"sin(x+1)*2 + 1", {"FuncOfLoadVAddK", "MulAddK", "End"}},
      {"x*2 - 1", {"LoadVMulKAddK", "End"}},
      {"a + x*0.5", {"LoadVMulKAddV", "End"}},
      {"2x^2 - 3x + a", {"LoadVSquareMulK", "SubVMulK", "AddV", "End"}},
      {"a*sin(x)+cos(x*a)*x", {"SinV", "MulV", "SaveCosVMulV", "MulV", "Add", "End"}},
      {"sin(x*pi*2)*0.5+0.5", {"FuncOfLoadVMulKMulK", "MulAddK", "End"}},
      {"x*pi*2", {"LoadVMulKMulK", "End"}},
      // A scaled or offset variable on the left still waits for no slot
      // when the right operand writes no variable.
      {"x*3 - sin(b)", {"SinV", "VMulKSub", "End"}},
      {"(b + 0.5)*sin(x)", {"SinV", "MulVPlusK", "End"}},
  };
  Bound bound;
  for (const auto& c : cases) {
    Expression e;
    ASSERT_TRUE(e.Compile(c.formula, bound.table)) << c.formula << ": " << e.Error();
    EXPECT_EQ(StepNames(e), c.steps) << c.formula << "\n" << e.Listing();
  }
}

// Plain steps, the form fused programs are checked against: one step per
// operation, a leaf folded into the step that uses it, nothing else fused.
TEST(ExpressionDialect, PlainStepsFuseNothing) {
  const struct {
    const char* formula;
    std::vector<std::string> steps;
  } cases[] = {
      {"sin(x*3)*0.5+0.5", {"LoadV", "MulK", "Sin", "MulK", "AddK", "End"}},
      {"x < 1 ? a : b*0.1", {"LoadV", "BinK", "JumpIfFalse", "LoadV", "Jump", "LoadV", "MulK", "End"}},
      {"clamp(0, x, 1) + x % 4",
       {"LoadK", "StoreSlot", "LoadV", "StoreSlot", "LoadK", "Clamp", "StoreSlot", "LoadV", "ModK", "Add", "End"}},
      {"a := a + 1", {"LoadV", "AddK", "StoreV", "End"}},
      {"x^3 - a", {"LoadV", "Cube", "SubV", "End"}},
  };
  Bound bound;
  for (const auto& c : cases) {
    Expression e;
    ASSERT_TRUE(e.Compile(c.formula, bound.table, Expression::Steps::Plain)) << c.formula << ": " << e.Error();
    EXPECT_EQ(StepNames(e), c.steps) << c.formula << "\n" << e.Listing();
  }
}

// The listing: a line a step with the fields it reads, variables by name
// (declared ones too), numbers to the last bit, functions by their steps'
// names, a branch's target by index.
TEST(ExpressionDialect, ListingShowsEveryStepWithItsFields) {
  const struct {
    const char* formula;
    const char* listing;
  } cases[] = {
      {"clamp(a, x, b)",
       "   0  LoadV            p=a\n"
       "   1  SaveLoadV        slot=0 p=x\n"
       "   2  SaveLoadV        slot=1 p=b\n"
       "   3  Clamp            slot=0 args=3\n"
       "   4  End\n"},
      {"cos(b) - exp(x*2)",
       "   0  CosV             p=b\n"
       "   1  CombineFuncOfLoadVMulK p=x k2=2 fn=Exp combine=Sub\n"
       "   2  End\n"},
      {"atan2(x, 2) + X^5",
       "   0  LoadV            p=x\n"
       "   1  BinK             k=2 fn2=Atan2\n"
       "   2  SaveLoadV        slot=0 p=x\n"
       "   3  PowN             n=5\n"
       "   4  Add              slot=0\n"
       "   5  End\n"},
      {"a := 1.1; x < 1 ? a : b*0.1",
       "   0  StoreK           p2=a k=1.10000002\n"
       "   1  JumpUnlessVLtK   p=x k2=1 -> 4\n"
       "   2  LoadV            p=a\n"
       "   3  End\n"
       "   4  LoadVMulK        p=b k2=0.100000001\n"
       "   5  End\n"},
      {"var i := 0; while (i < 3) { i += 1 }; i",
       "   0  LoopBudget\n"
       "   1  StoreK           p2=i k=0\n"
       "   2  JumpUnlessVLtK   p=i k2=3 -> 6\n"
       "   3  LoadK            k=1\n"
       "   4  AddToV           p=i\n"
       "   5  Loop             charge=1 -> 2\n"
       "   6  LoadV            p=i\n"
       "   7  End\n"},
  };
  Bound bound;
  for (const auto& c : cases) {
    Expression e;
    ASSERT_TRUE(e.Compile(c.formula, bound.table)) << c.formula << ": " << e.Error();
    EXPECT_EQ(e.Listing(), c.listing) << c.formula;
  }
  // What has not compiled lists the null program.
  Expression e;
  EXPECT_FALSE(e.Compile("x +", bound.table));
  EXPECT_EQ(e.Listing(), "   0  LoadK            k=nan\n   1  End\n");
}

TEST(ExpressionDialect, SyntaxErrorsGiveNaN) {
  Bound bound;
  const char* broken[] = {
      "",          "x +",        "(x",          "x)",          "sin x",
      "sin()",     "atan2(1)",   "clamp(1, 2)", "foo(x)",      "~{1 2}",
      "x $ 2",     "pi := 2",    "and",         "(x]",         "1 ? 2",
      "unknown*2", "x,2",        "if(1, 2)",    "unknown(2)",  "sin (x",
      "not 0",     "!x",         "x && a",      "x || a",      "2e",
      "_a + 1",    "2 := x",     "x /* open",   "'a' + 1",     "break",
      "continue",  "if (x) else 2",              "var x := 1",  "var sin := 1",
      "switch { default: 1; default: 2; }",      "while (1) {}",
      "for (a := 0; a < 1) a",   "repeat a += 1", "{x; x*3}",    "'abc",
      "var v[3] := {1, 2, 3}; v[1]",             "return x",    "x := 1 := 2",
  };
  for (const char* formula : broken) {
    Expression e;
    EXPECT_FALSE(e.Compile(formula, bound.table)) << formula;
    EXPECT_FALSE(e.Error().empty()) << formula;
    EXPECT_TRUE(std::isnan(e.Value())) << formula;
  }
}

TEST(ExpressionDialect, HostileNestingFailsInsteadOfCrashing) {
  Bound bound;
  auto nested = [](int depth) {
    return std::string(depth, '(') + "x" + std::string(depth, ')');
  };
  auto chain = [](const char* op, int count) {
    std::string s = "x";
    for (int i = 0; i < count; ++i) s += std::string(op) + "x";
    return s;
  };
  // What a person types compiles...
  for (const std::string& formula : {nested(40), chain("^", 40), chain("+", 400)}) {
    Expression e;
    EXPECT_TRUE(e.Compile(formula, bound.table)) << formula.substr(0, 20) << ": " << e.Error();
  }
  // ...machine-made depth or length fails without exhausting the stack.
  for (const std::string& formula :
       {nested(1000), nested(100000), chain("^", 1500), chain("+", 50000)}) {
    Expression e;
    EXPECT_FALSE(e.Compile(formula, bound.table)) << formula.substr(0, 20);
    EXPECT_TRUE(std::isnan(e.Value()));
    std::vector<std::string> names;
    EXPECT_FALSE(CollectExpressionVariables(formula, names));
  }
}

// Formulas of any size and shape end in a value or a refusal, within the
// parser's depth and the compiler's length bounds.
TEST(ExpressionDialect, HostileSizesEndInAValueOrARefusal) {
  auto repeat = [](const std::string& part, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += part;
    return s;
  };
  const std::string megabyte = repeat("x+1;", 1 << 18);
  const std::string deep[] = {
      repeat("if (1) {", 100000) + "x" + repeat("}", 100000),
      repeat("~(", 100000) + "x" + repeat(")", 100000),
      repeat("-", 100000) + "x",
      repeat("x := ", 100000) + "1",
      repeat("while (x) ", 100000) + "x",
      repeat("[", 100000) + "x" + repeat("]", 100000),
      "switch {" + repeat("case x > 1: x;", 5000) + "}",
      megabyte,
  };
  for (const std::string& formula : deep) {
    Bound bound;
    Expression e;
    EXPECT_FALSE(e.Compile(formula, bound.table)) << formula.substr(0, 20);
    EXPECT_TRUE(std::isnan(e.Value())) << formula.substr(0, 20);
    std::vector<std::string> names;
    EXPECT_FALSE(CollectExpressionVariables(formula, names)) << formula.substr(0, 20);
  }
  // Ten thousand statements, or a megabyte of comment, are a formula.
  Bound bound;
  Expression statements;
  ASSERT_TRUE(statements.Compile(repeat("x := x + 1;", 10000) + "x", bound.table)) << statements.Error();
  EXPECT_EQ(statements.Value(), 10001.5f);
  Expression commented;
  ASSERT_TRUE(commented.Compile("/*" + std::string(1 << 20, '*') + "*/ x // " + std::string(1 << 20, 'x'),
                                bound.table));
  EXPECT_EQ(commented.Value(), bound.x);
}

TEST(ExpressionStatements, ProgramsGiveTheirLastValue) {
  ExpectValues({
      {"x := 5; x", 5.0f},
      {"x*2; x*3", 4.5f},
      {"x*2;", 3.0f},
      {"x; a", 2.0f},
      {"a += 1; a *= 2; a", 6.0f},
      {"b -= 1; b /= 2; b", -0.75f},
      {"a %= 1.5; a", 0.5f},
      {"2 * (x := 3) + x", 9.0f},       // an assignment inside an expression
      {"x := a := 4; x + a", 8.0f},     // right associative
      {"x := x^3", 3.375f},
      {"~(a := 1, a + 1)", 2.0f},
      {"~{a := 3; a * 2}", 6.0f},
      {"var y := 3; y * x", 4.5f},      // a name the table does not hold
      {"var y; y", 0.0f},
      {"var k := 2; for (var j := 0; j < 3; j += 1) { k *= 2; }; k", 16.0f},
      {"return [x]; x", std::numeric_limits<float>::quiet_NaN()},
      {"x /* note */ * 2 // the end", 3.0f},
      {"# a whole line\nx", 1.5f},
      {"'b' > 'a'", 1.0f},
      {"'abc' != 'abc'", 0.0f},
      {"null + 1", std::numeric_limits<float>::quiet_NaN()},
      {"x^4", 1.5f * 1.5f * (1.5f * 1.5f)},  // whole powers multiply out
      {"a^2.5", std::pow(2.0f, 2.5f)},
  });
}

TEST(ExpressionStatements, BranchesAndSwitches) {
  ExpectValues({
      {"if (x > 1) a; else b", 2.0f},
      {"if (x < 1) a; else b;", -0.5f},
      {"if (x < 1) { a } else if (x < 1.5) { b } else { 7 }", 7.0f},
      {"if (x < 1) 10", std::numeric_limits<float>::quiet_NaN()},
      {"if (x > 1) { a := 3; a * x; }", 4.5f},
      {"switch { case x < 1: 1; case x < 2: 2; default: 3; }", 2.0f},
      {"switch { case x < 1: 1; default: { a := 9; a }; }", 9.0f},
      {"switch { case x < 1: 1; }", std::numeric_limits<float>::quiet_NaN()},
  });
}

// [*] runs every case whose condition holds, in order, each condition read
// after the cases before it ran; its value is the last one run's, 0 when
// none ran. Its steps fused or not.
TEST(ExpressionStatements, MultiCaseRunsEveryCaseThatHolds) {
  ExpectValuesFusedAndPlain({
      {"[*] { case x > 1: a; case x > 2: b; }", 2.0f},
      {"[*] { case x > 1: a; case x > 0: b; }", -0.5f},
      {"[*] { case x > 2: a; }", 0.0f},
      {"[*] { case a > 1: a := 0; case a < 1: 5; }", 5.0f},
      {"[*] { case a < 1: 5; case a > 1: a := 0; }", 0.0f},
      {"[*] { case x > 1: { a += 1; a * 2 }; case x > 1: a; }", 3.0f},
      {"[*] { case x > 1: if (a > 1) 7; else 8;; case 0: 1; }", 7.0f},
      {"2 * [*] { case x > 1: a; case x > 1: [*] { case a > 1: 4; }; }", 8.0f},
      {"[*] { case x > 1: a := 4; }; a", 4.0f},
      {"b := 0; for (var j := 0; j < 4; j += 1) { [*] { case j % 2: b += 1; case j > 2: break[b * 10]; } }", 20.0f},
  });
}

TEST(ExpressionStatements, LoopsBreakAndContinue) {
  ExpectValues({
      {"a := 0; for (b := 0; b < 4; b += 1) { a += b; }; a", 6.0f},
      {"a := 0; while (a < 10) { a += 1; if (a > 4) break; }; a", 5.0f},
      {"a := 0; b := 0; while (a < 10) { a += 1; if (a % 2 == 0) continue; b += a; }; b", 25.0f},
      {"a := 0; repeat a += 2; until (a > 5); a", 6.0f},
      {"repeat x += 1; until (x > 0)", 2.5f},  // the body runs once
      {"while (x < 4) { x += 1 }", 4.5f},  // a loop's value is its last body value
      {"while (x < 0) { x += 1 }", 0.0f},  // ... 0 when the body never ran
      {"a := 0; while (1) { a += 1; if (a >= 3) break [a * 10]; }", 30.0f},
      {"a := 0; for (b := 0; b < 3; b += 1) { while (1) { a += 1; break; } }; a", 3.0f},
      {"a := 0; for (b := 0; b < 5; b += 1) { if (b == 1) continue; if (b == 3) break; a += b }; a", 2.0f},
  });
}

// A declared name lives until the end of its block (a for loop's until the
// end of the loop) and may be declared again after it, never within it.
TEST(ExpressionStatements, DeclaredNamesEndWithTheirBlock) {
  ExpectValues({
      {"~{var y := 1; y} + ~{var y := 2; y}", 3.0f},
      {"for (var j := 0; j < 2; j += 1) { x += j }; var j := 5; j + x", 7.5f},
      {"var q := 1; while (q < 4) { var r := q; q += r }; q", 4.0f},
      {"var Y := 2; ~{var z := y; z * 3}", 6.0f},
  });
  const char* refused[] = {
      "var y := 1; var Y := 2",         // the same name in another case
      "var y := 1; ~{var y := 2; y}",   // still in scope
      "~{var y := 1; y}; y",            // out of scope
      "for (var j := 0; j < 2; j += 1) { 1 }; j",
  };
  Bound bound;
  for (const char* formula : refused) {
    Expression e;
    EXPECT_FALSE(e.Compile(formula, bound.table)) << formula;
  }
  // Twenty-five thousand names, each declared once, and read after.
  std::string many;
  for (int i = 0; i < 25000; ++i) many += "var v" + std::to_string(i) + " := " + std::to_string(i % 7) + ";";
  Expression e;
  ASSERT_TRUE(e.Compile(many + "v24999 + v6", bound.table)) << e.Error();
  EXPECT_EQ(e.Value(), static_cast<float>(24999 % 7 + 6));
}

TEST(ExpressionStatements, AssignmentsWriteTheBoundVariables) {
  Bound bound;
  Expression e;
  ASSERT_TRUE(e.Compile("a := a + 1; b += a; a * 10", bound.table)) << e.Error();
  EXPECT_EQ(e.Value(), 30.0f);
  EXPECT_EQ(e.Value(), 40.0f);
  EXPECT_EQ(bound.a, 4.0f);
  EXPECT_EQ(bound.b, -0.5f + 3.0f + 4.0f);
  // return ends the formula after its values are computed.
  ASSERT_TRUE(e.Compile("a := 5; return [a := 6]; a := 7", bound.table)) << e.Error();
  EXPECT_TRUE(std::isnan(e.Value()));
  EXPECT_EQ(bound.a, 6.0f);
}

// A left operand that is more than a bare variable has its value before the
// right operand assigns to that variable, its steps fused or not; a bare
// variable is read after (the formula library's values), but for the first
// of sum's or avg's two arguments. The arguments of a function are read left
// to right, and a negated left operand before the right one (the library,
// built with g++, reads such arguments right to left and -f + g as g - f:
// 20 and 0 for the first two rows below).
TEST(ExpressionStatements, OperandsHaveTheirValueBeforeTheNextOneAssigns) {
  ExpectValuesFusedAndPlain({
      {"a := 1; (a * 2) + (a := 10)", 12.0f},
      {"a := 1; (a + 2) * (a := 10)", 30.0f},
      {"a := 1; (a * 2) - (a += 10)", -9.0f},
      {"a := 1; (a - 3) * (a *= 4)", -8.0f},
      {"a := 1; (2 * a) + (a := 10)", 12.0f},
      {"a := 1; (a + 2) * ~{a := 10}", 30.0f},
      {"a := 1; b := 2; (a * b) + (a := 10)", 12.0f},
      {"a := 1; (a := 10) + a", 20.0f},
      {"a := 1; max(a * 2, a := 10)", 10.0f},
      {"a := 1; -a + (a := 10)", 9.0f},
      {"a := 1; min(a * 2, a := 10, a - 5)", 2.0f},
      {"a := 1; sum(a * 2, a := 10)", 12.0f},
      {"a := 1; max(a, a := 10)", 10.0f},
      {"a := 1; sum(a, a := 10)", 11.0f},
  });
}

// A loop that never ends costs a bounded number of passes, then NaN; a pass
// over a long body costs more of the budget.
TEST(ExpressionStatements, EndlessLoopsStopWithNaN) {
  const char* endless[] = {
      "a := 0; while (1) { a += 1 }",
      "a := 0; repeat a += 1; until (a < 0)",
      "a := 0; for (b := 0; 1; b += 1) { a += 1 }",
      "a := 0; while (1) { while (1) { a += 1 } }",
      "a := 0; while (1) { a += 1; continue; }",
  };
  for (const char* formula : endless) {
    Bound bound;
    Expression e;
    ASSERT_TRUE(e.Compile(formula, bound.table)) << formula << ": " << e.Error();
    EXPECT_TRUE(std::isnan(e.Value())) << formula;
    EXPECT_TRUE(e.Stopped()) << formula;
    EXPECT_GE(bound.a, static_cast<float>(Expression::kMaxLoopIterations)) << formula;
    EXPECT_LE(bound.a, static_cast<float>(Expression::kMaxLoopIterations + 1)) << formula;
    EXPECT_TRUE(std::isnan(e.Value())) << formula;  // every evaluation again
  }
  std::string longBody = "a := 0; while (1) { a += 1";
  for (int i = 0; i < 300; ++i) longBody += "; x := x * 1.5 + b";
  longBody += " }";
  Bound bound;
  Expression e;
  ASSERT_TRUE(e.Compile(longBody, bound.table)) << e.Error();
  EXPECT_TRUE(std::isnan(e.Value()));
  EXPECT_TRUE(e.Stopped());
  EXPECT_LE(bound.a, static_cast<float>(Expression::kMaxLoopIterations / 5));
  // A loop that ends is not stopped, however many passes it makes below the
  // budget.
  ASSERT_TRUE(e.Compile("a := 0; while (a < 999999) { a += 1 }; a", bound.table));
  EXPECT_EQ(e.Value(), 999999.0f);
  EXPECT_FALSE(e.Stopped());
  // Every evaluation starts with the whole budget and a clear flag.
  ASSERT_TRUE(e.Compile("a := 0; while (a < b) { a += 1 }; a", bound.table));
  for (float passes : {1e7f, 10.0f, 1e7f, 0.0f}) {
    bound.b = passes;
    const float value = e.Value();
    const bool stops = passes > static_cast<float>(Expression::kMaxLoopIterations);
    EXPECT_EQ(e.Stopped(), stops) << passes;
    if (stops) {
      EXPECT_TRUE(std::isnan(value)) << passes;
      EXPECT_GE(bound.a, static_cast<float>(Expression::kMaxLoopIterations)) << passes;
    } else {
      EXPECT_EQ(value, passes);
    }
  }
}

// n statements of six nodes each: a long loop body.
std::string Halvings(int n) {
  std::string statements;
  for (int i = 0; i < n; ++i) statements += "; a := a * 0.5 + 1";
  return statements;
}

// Fused and plain steps run the formula from the same variables: both
// stop at the budget, or neither, with the same value and variables after.
void ExpectTheSameStop(const std::string& formula, bool stops) {
  Bound fusedBound;
  Bound plainBound;
  Expression fused;
  Expression plain;
  ASSERT_TRUE(fused.Compile(formula, fusedBound.table)) << formula << ": " << fused.Error();
  ASSERT_TRUE(plain.Compile(formula, plainBound.table, Expression::Steps::Plain)) << formula;
  const float value = fused.Value();
  const float plainValue = plain.Value();
  EXPECT_EQ(fused.Stopped(), stops) << formula << "\n" << fused.Listing();
  EXPECT_EQ(plain.Stopped(), stops) << formula << "\n" << plain.Listing();
  EXPECT_TRUE(SameFloat(value, plainValue)) << formula << ": fused " << value << ", plain " << plainValue;
  const float after[][2] = {{fusedBound.x, plainBound.x}, {fusedBound.a, plainBound.a}, {fusedBound.b, plainBound.b}};
  for (const auto& variable : after)
    EXPECT_TRUE(SameFloat(variable[0], variable[1])) << formula << ": fused " << variable[0] << ", plain "
                                                     << variable[1];
}

// The budget charges a loop by what it holds, not by the steps it compiled
// to: fused and plain steps stop a formula at the same pass, or both run it
// to its end. Each loop's body holds a number of statements of six nodes:
// with the first count it runs to its end below the budget, with the
// second its passes cost more and it stops.
TEST(ExpressionStatements, FusedAndPlainStepsStopAtTheSamePass) {
  struct LoopShape {
    const char* head;
    const char* tail;
    int runs, stops;  // statements in the body
  };
  const LoopShape shapes[] = {
      {"x := 0; while (x < 600000) { x += 1", " }; x", 16, 40},
      {"for (x := 0; x < 400000; x += 1) { b += 1", " }; x", 10, 50},
      {"x := 0; repeat x += 1", "; until (x >= 600000); x", 16, 30},
      {"x := 0; while (x < 200) { x += 1; b := 0; while (b < 4000) { b += 1", " } }; x + b", 8, 30},
      {"x := 0; while (1) { x += 1", "; if (x >= 700000) break [x]; }", 8, 24},
      {"x := 0; while (x < 300000) { x += 1; if (x % 2 == 0) continue", " }; x", 12, 24},
      {"max(~{x := 0; while (x < 300000) { x += 1", " }; x}, b)", 30, 70},
      {"min(while (x < 300000) { x += 1", " }, for (b := 0; b < 300000; b += 1) { a += 1 })", 10, 70},
  };
  for (const LoopShape& shape : shapes) {
    ExpectTheSameStop(shape.head + Halvings(shape.runs) + shape.tail, false);
    ExpectTheSameStop(shape.head + Halvings(shape.stops) + shape.tail, true);
  }
}

TEST(ExpressionDialect, RecompilingReplacesTheProgram) {
  Bound bound;
  Expression e;
  ASSERT_TRUE(e.Compile("x*2", bound.table));
  EXPECT_EQ(e.Value(), 3.0f);
  EXPECT_FALSE(e.Compile("x*", bound.table));
  EXPECT_TRUE(std::isnan(e.Value()));
  ASSERT_TRUE(e.Compile("x+1", bound.table));
  EXPECT_EQ(e.Value(), 2.5f);
}

TEST(ExpressionCollect, FreeNamesLowerCasedSortedUnique) {
  struct CollectCase {
    const char* formula;
    std::vector<std::string> names;
  };
  const CollectCase cases[] = {
      {"x*2", {"x"}},
      {"a+x", {"a", "x"}},
      {"Zeta*x + ALPHA - zeta + alpha", {"alpha", "x", "zeta"}},
      {"sin(x) + max(b, a, c)", {"a", "b", "c", "x"}},
      {"pi*x", {"pi", "x"}},   // constants are names; the driver filters its table's
      {"2speed + if(on, 1, 0)", {"on", "speed"}},
      {"obj.pos_1 * 3", {"obj.pos_1"}},
      {"1 + 2", {}},
      {"speed(x+1)", {"speed", "x"}},  // a name before a bracket multiplies it
  };
  for (const CollectCase& c : cases) {
    std::vector<std::string> names = {"left", "over"};
    EXPECT_TRUE(CollectExpressionVariables(c.formula, names)) << c.formula;
    EXPECT_EQ(names, c.names) << c.formula;
  }
}

TEST(ExpressionCollect, SyntaxErrorLeavesTheListAlone) {
  const char* broken[] = {"a +", "sin(", "b && c", "sin a"};
  for (const char* formula : broken) {
    std::vector<std::string> names = {"kept"};
    EXPECT_FALSE(CollectExpressionVariables(formula, names)) << formula;
    EXPECT_EQ(names, std::vector<std::string>{"kept"}) << formula;
  }
}

TEST(ExpressionSymbols, ValidSymbolRules) {
  const std::pair<const char*, bool> cases[] = {
      {"a", true},    {"speed_2", true}, {"a.b", true}, {"A1", true},
      {"", false},    {"1a", false},     {"_a", false}, {"a.", false},
      {"a b", false}, {"a-b", false},    {".a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidExpressionSymbol(c.first), c.second) << c.first;
}

TEST(ExpressionSymbols, TableRejectsDuplicatesAndReservedNames) {
  float v = 0.0f;
  float w = 0.0f;
  ExprSymbolTable table;
  EXPECT_TRUE(table.AddVariable("Speed", v));
  EXPECT_FALSE(table.AddVariable("speed", w));  // same name, other case
  EXPECT_TRUE(table.SymbolExists("SPEED"));
  EXPECT_FALSE(table.AddVariable("sin", w));
  EXPECT_FALSE(table.AddVariable("and", w));
  EXPECT_FALSE(table.AddVariable("2x", w));
  EXPECT_TRUE(table.AddConstants());
  EXPECT_FALSE(table.AddConstants());  // already there
  EXPECT_TRUE(table.SymbolExists("Pi"));
  table.Clear();
  EXPECT_FALSE(table.SymbolExists("speed"));
}

// ---------------------------------------------------------------------------
// The loop budget weighs a pass by what its nodes cost to run
// ---------------------------------------------------------------------------

// n calls of f, each the argument of the next, around a.
std::string CallChain(const std::string& f, int n) {
  std::string chain = "a";
  for (int i = 0; i < n; ++i) chain = f + "(" + chain + ")";
  return chain;
}

// a op b op a ..., of n operators.
std::string OperatorChain(const std::string& op, int n) {
  std::string chain = "a";
  for (int i = 0; i < n; ++i) chain += " " + op + (i % 2 ? " a" : " b");
  return chain;
}

// n statements in turn.
std::string Statements(const std::string& statement, int n) {
  std::string statements;
  for (int i = 0; i < n; ++i) statements += statement;
  return statements;
}

// The formula, which never ends and counts in x the times it comes to the
// work it repeats: that count when the budget stops it.
float WorkBeforeTheStop(const std::string& formula) {
  Bound bound;
  Expression e;
  EXPECT_TRUE(e.Compile(formula, bound.table)) << formula << ": " << e.Error();
  EXPECT_TRUE(std::isnan(e.Value())) << formula;
  EXPECT_TRUE(e.Stopped()) << formula;
  return bound.x;
}

// A slow function costs a pass more of the budget than an operator does, a
// comparison, a word operator or a division more than an addition, and a
// compound assignment or a swap, which waits on the variable just
// stored, more than an assignment, so a loop of them stops after fewer
// passes: in pairs of loops of as many nodes (or fewer for the dearer),
// the cheaper one makes half as many passes again at least, and the
// simplest loop the whole budget.
TEST(ExpressionLoopBudget, APassCostsWhatItsNodesCost) {
  const std::string head = "x := 0; while (1) { x += 1";
  const float simplest = WorkBeforeTheStop(head + "; a := a + 1 }");
  EXPECT_GE(simplest, static_cast<float>(Expression::kMaxLoopIterations));
  EXPECT_LE(simplest, static_cast<float>(Expression::kMaxLoopIterations + 1));
  const std::pair<std::string, std::string> cheaperAndDearer[] = {
      {"; a := " + CallChain("abs", 40), "; a := " + CallChain("sin", 40)},
      {"; a := " + CallChain("sin", 40), "; a := " + CallChain("asinh", 40)},
      {"; a := " + CallChain("floor", 30), "; a := " + CallChain("tanh", 30)},
      {"; a := a + b", "; a := a % b"},
      {"; a := a * b + a * b + a * b + a * b", "; a := pow(a, b) * atan2(a, b) + logn(a, b) * root(a, b)"},
      {"; a := " + OperatorChain("+", 100), "; a := " + OperatorChain("and", 100)},
      {"; a := " + OperatorChain("+", 100), "; a := " + OperatorChain("<", 100)},
      {"; a := " + OperatorChain("*", 100), "; a := " + OperatorChain("/", 100)},
      {Statements("; b := a", 30), Statements("; b += a", 30)},
      {Statements("; b := a", 30), Statements("; swap(a, b)", 30)},
  };
  for (const auto& pair : cheaperAndDearer) {
    const float cheaper = WorkBeforeTheStop(head + pair.first + " }");
    const float dearer = WorkBeforeTheStop(head + pair.second + " }");
    EXPECT_GE(cheaper, 1.5f * dearer) << pair.first << " against " << pair.second;
  }
}

// An inner loop's passes are charged as well as the outer pass that holds
// the inner loop's tree, so nesting lets no more work through the budget
// than one loop: an inner loop that ends at once, breaks, runs a few passes
// or is a repeat that ends after its body reaches the work (counted in x)
// no more often than the flat loop does.
TEST(ExpressionLoopBudget, NestedLoopsLetNoMoreWorkThrough) {
  const std::string work = "x += 1; a := " + CallChain("asinh", 30);
  const float flat = WorkBeforeTheStop("x := 0; while (1) { " + work + " }");
  const std::string nested[] = {
      "x := 0; while (1) { b := 0; while (b < 1) { b += 1; " + work + " } }",
      "x := 0; while (1) { while (1) { " + work + "; break } }",
      "x := 0; while (1) { for (b := 0; b < 3; b += 1) { " + work + " } }",
      "x := 0; while (1) { repeat " + work + "; until (x > 0) }",
      "x := 0; while (1) { while (1) { " + work + " } }",
  };
  for (const std::string& formula : nested) {
    const float inner = WorkBeforeTheStop(formula);
    EXPECT_GT(inner, 0.0f) << formula;
    EXPECT_LE(inner, flat) << formula;
  }
}

// The formula with the loop bound N in place of "N".
std::string WithBound(const std::string& shape, float n) {
  std::string formula = shape;
  formula.replace(formula.find('N'), 1, std::to_string(static_cast<int64_t>(n)));
  return formula;
}

// The shapes the budget weighs most: fused and plain steps stop them at
// the same pass. The pass P the budget stops each at (x counts the passes)
// is found with a bound it never reaches; with the bound P - 1 both run to
// the end, with P + 1 both stop.
TEST(ExpressionLoopBudget, FusedAndPlainStepsStopTheCostliestShapesAtTheSamePass) {
  const std::string shapes[] = {
      "x := 0; while (x < N) { x += 1; a := " + CallChain("asinh", 90) + " }; x",
      "x := 0; b := 3e38; while (x < N) { x += 1; a := b % 0.001 + (x * 3) % 2 }; x",
      "x := 0; while (x < N) { x += 1" + Statements("; a := sin(a) * 0.5 + cos(x) * tan(a)", 50) +
          "; a := expm1(a) - log1p(abs(a)) + sinc(a) + sec(a) }; x",
      "x := 0; while (x < N) { x += 1; b := 0; while (b < 2) { b += 1; a := " + CallChain("cot", 40) + " } }; x",
      "x := 0; while (x < N) { x += 1; [*] { case x % 3 == 0: a := tanh(a); case x > 5: a := erfc(a + 1); }; "
      "switch { case a < 0: b += 1; default: b := roundn(a, 3) + hypot(a, b); } }; x",
      "x := 0; repeat x += 1; a := ncdf(erf(a)) + root(a, 3) + logn(a + 2, 3); swap(a, b); b -= a; until (x >= N); x",
  };
  for (const std::string& shape : shapes) {
    Bound bound;
    Expression e;
    ASSERT_TRUE(e.Compile(WithBound(shape, 1e9f), bound.table)) << shape << ": " << e.Error();
    e.Value();
    ASSERT_TRUE(e.Stopped()) << shape;
    const float stop = bound.x;
    ExpectTheSameStop(WithBound(shape, stop - 1.0f), false);
    ExpectTheSameStop(WithBound(shape, stop + 1.0f), true);
  }
}

}  // namespace
