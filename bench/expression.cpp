// Evaluations per second of driver formulas, compiled once and run with a
// moving x as a driver does every frame, beside the same formulas written as
// plain C++ in place (the limit an evaluator can approach) and compiled out
// of line, reading the variables through their addresses as an evaluator
// must (what an evaluator that wrote machine code would reach). Run by hand:
//   build/bench/bench_expression
// and compare each EvaluateFormula/<name> with PlainFormula/<name> and
// CompiledFormula/<name>; on a shared machine whose speed drifts, take the
// ratios from
//   taskset -c 7 tools/expression_ratios.py
// which interleaves the runs. Both loops are bound by their own step of x
// (x += 0.001, back to 0 at 4; about 3.6 ns on the development machine):
// "variable" shows that floor. RunawayFormula/<shape> times the formulas
// that never end, each until the loop budget stops it; the ratios tool
// puts them beside the simplest with --runaway.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "sequence/DriverExpression.h"
#include "sequence/Expression.h"
#include "BenchMain.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Each formula as plain C++, computing the same floats as the text.
float Variable(float x, float, float) { return x; }
float SineWave(float x, float, float) { return std::sin(x * 3.0f) * 0.5f + 0.5f; }
float Polynomial(float x, float a, float) { return 2.0f * std::pow(x, 2.0f) - 3.0f * x + a; }
float Branch(float x, float a, float) {
  return std::fmod(x, 2.0f) < 1.0f ? std::min(std::max(x * a, 0.0f), 1.0f) : std::max(std::max(a, 1.0f - x), 0.0f);
}

float SinCos(float x, float a, float) { return a * std::sin(x) + std::cos(x * a) * x; }
// A small loop over user variables (s and i are the driver's own).
float Loop(float x, float a, float) {
  float s = 0.0f;
  for (float i = 0.0f; i < 4.0f; i += 1.0f) s += a * i;
  return s + x;
}

// Functions applied to computed arguments, branches and switches: where a
// generic step would cost most.
float Long(float x, float a, float) {
  return (x + 1.0f) * (x - 1.0f) / (a + 2.0f) + std::sqrt(std::fabs(x)) * std::log(1.0f + a) - std::exp(-x * a);
}
float PowAbsSin(float x, float, float) { return std::pow(std::fabs(std::sin(x)), 2.2f); }
float ExpSqrtLog(float x, float a, float) { return std::exp(-x * a) * std::sqrt(x + 1.0f) + std::log(1.0f + x * x); }
float Switch(float x, float a, float b) { return x < 1.0f ? a : (x < 2.0f ? a + (x - 1.0f) * (b - a) : b); }
float Damped(float x, float, float) { return std::fabs(std::sin(x * kPi * 2.0f)) * std::exp(-x); }
float Saw(float x, float, float) {
  const float half = x * 0.5f;
  return (half - std::trunc(half)) * 2.0f - 1.0f;
}
float Steps(float x, float, float) { return std::floor(x * 4.0f) / 4.0f; }
float IfElse(float x, float, float) { return x < 1.0f ? x * x : 2.0f - 1.0f / x; }
float Atan2(float x, float a, float) { return std::atan2(std::sin(x), std::cos(x * a)); }
// The library's own rules: a root of any degree, short-circuit operands.
float Root(float x, float, float) { return std::pow(x + 1.0f, 1.0f / 3.0f); }
float ShortCircuit(float x, float a, float) { return (std::fmod(x, 2.0f) < 1.0f && a > 0.1f ? 1.0f : 0.0f) * x; }

const char kVariable[] = "x";
const char kSineWave[] = "sin(x*3)*0.5+0.5";
const char kPolynomial[] = "2x^2 - 3x + a";
const char kBranch[] = "x % 2 < 1 ? clamp(0, x*a, 1) : max(a, 1 - x, 0)";
const char kSinCos[] = "a*sin(x)+cos(x*a)*x";
const char kLoop[] = "s := 0; for (i := 0; i < 4; i += 1) { s += a * i; }; s + x";
const char kLong[] = "(x+1)*(x-1)/(a+2) + sqrt(abs(x))*log(1+a) - exp(-x*a)";
const char kPowAbsSin[] = "pow(abs(sin(x)), 2.2)";
const char kExpSqrtLog[] = "exp(-x*a) * sqrt(x + 1) + log(1 + x*x)";
const char kSwitch[] = "switch { case x < 1: a; case x < 2: a + (x-1)*(b-a); default: b; }";
const char kDamped[] = "abs(sin(x*pi*2)) * exp(-x)";
const char kSaw[] = "frac(x*0.5) * 2 - 1";
const char kSteps[] = "floor(x*4)/4";
const char kIfElse[] = "if (x < 1) { x*x } else { 2 - 1/x }";
const char kAtan2[] = "atan2(sin(x), cos(x*a))";
const char kRoot[] = "root(x + 1, 3)";
const char kShortCircuit[] = "(x % 2 < 1 & a > 0.1) * x";

// x keeps within [0, 4): the branches of the switch and the if/else are all
// taken, as they are over a driver's time range.
inline void Advance(float& x) {
  x += 0.001f;
  if (x >= 4.0f) x = 0.0f;
}

// Compiles the formula against the table; false, with the benchmark marked
// as skipped and why, when it does not compile.
bool CompileOrSkip(benchmark::State& state, Expression& e, std::string_view formula, const ExprSymbolTable& table) {
  if (e.Compile(formula, table)) return true;
  state.SkipWithError(e.Error().c_str());
  return false;
}

void EvaluateFormula(benchmark::State& state, const char* formula) {
  float x = 0.0f;
  float a = 0.25f;
  float b = 0.75f;
  float s = 0.0f;
  float i = 0.0f;
  ExprSymbolTable table;
  table.AddVariable("x", x);
  table.AddVariable("a", a);
  table.AddVariable("b", b);
  table.AddVariable("s", s);
  table.AddVariable("i", i);
  table.AddConstants();
  Expression e;
  if (!CompileOrSkip(state, e, formula, table)) return;
  for (auto _ : state) {
    Advance(x);
    benchmark::DoNotOptimize(e.Value());
  }
  state.SetItemsProcessed(state.iterations());
}

// Stores v and reads it back, as the evaluator reads its bound variables
// through their addresses. (DoNotOptimize lets the compiler keep a float in
// a register, and it does: x then never went through memory.)
inline void ThroughMemory(float& v) { asm volatile("" : "+m"(v)); }

// The function is a template argument so that it is inlined, as code
// written in place would be.
template <float (*Plain)(float, float, float)>
void PlainFormula(benchmark::State& state) {
  float x = 0.0f;
  float a = 0.25f;
  float b = 0.75f;
  for (auto _ : state) {
    Advance(x);
    ThroughMemory(x);
    ThroughMemory(a);
    ThroughMemory(b);
    benchmark::DoNotOptimize(Plain(x, a, b));
  }
  state.SetItemsProcessed(state.iterations());
}

// The variables as an evaluator holds them: by address.
struct BoundVariables {
  const float* x;
  const float* a;
  const float* b;
};

template <float (*Plain)(float, float, float)>
__attribute__((noinline)) float CallOutOfLine(const BoundVariables& bound) {
  return Plain(*bound.x, *bound.a, *bound.b);
}

template <float (*Plain)(float, float, float)>
void CompiledFormula(benchmark::State& state) {
  float x = 0.0f;
  float a = 0.25f;
  float b = 0.75f;
  const BoundVariables bound{&x, &a, &b};
  for (auto _ : state) {
    Advance(x);
    benchmark::DoNotOptimize(CallOutOfLine<Plain>(bound));
  }
  state.SetItemsProcessed(state.iterations());
}

void CompileFormula(benchmark::State& state) {
  float x = 0.0f;
  ExprSymbolTable table;
  table.AddVariable("x", x);
  table.AddConstants();
  for (auto _ : state) {
    Expression e;
    benchmark::DoNotOptimize(e.Compile(kSineWave, table));
  }
  state.SetItemsProcessed(state.iterations());
}

// n statements, each a name of its own ("v0; v1; ..."): at 65,000 names
// about the 444 KB of the largest formula a driver has been given.
std::string ManyNames(int64_t n, const char* declare) {
  std::string formula;
  for (int64_t i = 0; i < n; ++i) formula += std::string(declare) + "v" + std::to_string(i) + ";";
  return formula;
}

// The driver's first evaluation of a formula of many names: the collect
// pass, a user variable for each name, each bound in the table, then the
// compilation. The time should grow in step with the names.
void CompileManyNames(benchmark::State& state) {
  const std::string formula = ManyNames(state.range(0), "");
  for (auto _ : state) {
    ExpressionDriver driver(nullptr, nullptr);
    driver._sExpression = formula;
    benchmark::DoNotOptimize(driver.Evaluate(1.0f));
    if (driver.m_userVars.size() != static_cast<size_t>(state.range(0))) state.SkipWithError("names lost");
  }
  state.SetComplexityN(state.range(0));
}

// The same with every name declared in the formula (var v0; var v1; ...).
void CompileManyLocals(benchmark::State& state) {
  const std::string formula = ManyNames(state.range(0), "var ");
  ExprSymbolTable table;
  for (auto _ : state) {
    Expression e;
    if (!e.Compile(formula, table)) state.SkipWithError(e.Error().c_str());
  }
  state.SetComplexityN(state.range(0));
}

// n calls of f, each the argument of the next: f(f(...f(a)...)).
std::string Chain(const std::string& f, int n) {
  std::string chain = "a";
  for (int i = 0; i < n; ++i) chain = f + "(" + chain + ")";
  return chain;
}

// a op b op a ..., of n operators.
std::string Operators(const std::string& op, int n) {
  std::string chain = "a";
  for (int i = 0; i < n; ++i) chain += " " + op + (i % 2 ? " a" : " b");
  return chain;
}

// n statements in turn.
std::string Repeated(const std::string& statement, int n) {
  std::string body;
  for (int i = 0; i < n; ++i) body += statement + "; ";
  return body;
}

// A formula that never ends, from the same variables every time: how long
// one evaluation runs before the loop budget stops it, the time a runaway
// formula freezes its frame for. "simple" (while (1) { a += 1 }) is the
// unit: every other shape should stop within about 30 times its time.
void RunawayFormula(benchmark::State& state, const std::string& formula) {
  float a = 0.5f;
  float b = 0.5f;
  float c = 0.0f;
  ExprSymbolTable table;
  table.AddVariable("a", a);
  table.AddVariable("b", b);
  table.AddVariable("c", c);
  table.AddConstants();
  Expression e;
  if (!CompileOrSkip(state, e, formula, table)) return;
  for (auto _ : state) {
    a = 0.5f;
    b = 0.5f;
    c = 0.0f;
    benchmark::DoNotOptimize(e.Value());
    if (!e.Stopped()) state.SkipWithError("the formula ended");
  }
}

}  // namespace

// Each formula evaluated, in place and out of line.
#define FORMULA(name, plain, text)                                       \
  BENCHMARK_CAPTURE(EvaluateFormula, name, text);                        \
  BENCHMARK_TEMPLATE(PlainFormula, plain)->Name("PlainFormula/" #name); \
  BENCHMARK_TEMPLATE(CompiledFormula, plain)->Name("CompiledFormula/" #name)

// The formula "x": what one evaluation costs beyond the loop around it.
FORMULA(variable, Variable, kVariable);
FORMULA(sine_wave, SineWave, kSineWave);
FORMULA(polynomial, Polynomial, kPolynomial);
FORMULA(branch, Branch, kBranch);
FORMULA(sin_cos, SinCos, kSinCos);
FORMULA(loop, Loop, kLoop);
FORMULA(long, Long, kLong);
FORMULA(pow_abs_sin, PowAbsSin, kPowAbsSin);
FORMULA(exp_sqrt_log, ExpSqrtLog, kExpSqrtLog);
FORMULA(switch, Switch, kSwitch);
FORMULA(damped, Damped, kDamped);
FORMULA(saw, Saw, kSaw);
FORMULA(steps, Steps, kSteps);
FORMULA(if_else, IfElse, kIfElse);
FORMULA(atan2, Atan2, kAtan2);
FORMULA(root, Root, kRoot);
FORMULA(short_circuit, ShortCircuit, kShortCircuit);
// Runaway formulas, by shape: the worst the charge of a pass has to weigh.
#define RUNAWAY(name, text) BENCHMARK_CAPTURE(RunawayFormula, name, text)->Unit(benchmark::kMillisecond)
RUNAWAY(simple, "while (1) { a += 1 }");
// Chains of functions, each call waiting on the one before.
RUNAWAY(asinh_chain, "while (1) { a := " + Chain("asinh", 90) + " }");
RUNAWAY(sin_chain, "while (1) { a := " + Chain("sin", 90) + " }");
RUNAWAY(tanh_chain, "while (1) { a := " + Chain("tanh", 90) + " }");
RUNAWAY(cot_chain, "while (1) { a := " + Chain("cot", 90) + " }");
RUNAWAY(not_chain, "while (1) { a := " + Chain("not", 95) + " }");
// fmod at its slowest, 3e38 by a denormal.
RUNAWAY(fmod, "b := 3e38; c := 1e-20 * 1e-20; while (1) { a := b % c }");
RUNAWAY(erfc_sum, "b := 20; while (1) { a := erfc(b) + erfc(b) + erfc(b) + erfc(b) }");
// Operators called through a function of their own, and a division.
RUNAWAY(word_chain, "while (1) { a := " + Operators("and", 200) + " }");
RUNAWAY(compare_chain, "while (1) { a := " + Operators("<", 200) + " }");
RUNAWAY(divide_chain, "while (1) { a := " + Operators("/", 200) + " }");
// Long bodies: cheap statements, and a function in every statement.
RUNAWAY(long_body, "while (1) { " + Repeated("a := a * 0.5 + b", 400) + "}");
RUNAWAY(sin_body, "while (1) { " + Repeated("a := sin(a) * b", 400) + "}");
// Statements that each wait on the variable the one before stored.
RUNAWAY(compound_body, "while (1) { " + Repeated("a += 1", 23) + "}");
RUNAWAY(swap_body, "while (1) { " + Repeated("swap(a, b)", 29) + "}");
// A branch the predictor cannot follow.
RUNAWAY(branches, "while (1) { a := frac(a * 9.13 + 0.1); if (a < 0.5) { b += 1 } else { c += 1 } }");
// Nested loops: short inner loops, whose last pass goes uncharged, and an
// endless inner loop.
RUNAWAY(nested_short, "while (1) { c := 0; while (c < 2) { c += 1; a := " + Chain("asinh", 40) + " } }");
RUNAWAY(nested_endless, "while (1) { while (1) { a := " + Chain("asinh", 90) + " } }");
#undef RUNAWAY
BENCHMARK(CompileFormula);
BENCHMARK(CompileManyNames)->Arg(1000)->Arg(8000)->Arg(65000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(CompileManyLocals)->Arg(1000)->Arg(8000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();

VELMORA_BENCHMARK_MAIN()
