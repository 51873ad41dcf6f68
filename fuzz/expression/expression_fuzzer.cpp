// libFuzzer target for the formula compiler and evaluator, statements
// included: the input is a formula. It goes through the expression driver's
// compile steps (x and the constants bound, the collected names added as
// variables), is evaluated at a few times, then compiled again against the
// bare table. Sanitizers catch memory and arithmetic faults; a formula that
// never ends must stop at the loop budget (libFuzzer's -timeout catches a
// hang). The checks below catch a collect pass and a compiler that disagree
// on what parses, a stop reported without its NaN, and fused steps that
// give another value than the same formula with one step per operation
// (Expression::Steps::Plain), or leave a variable with another value: both
// run at each time from the same variables, and must agree bit for bit,
// every NaN being one value (no step tells NaNs apart, and a fused step
// may take the NaN from the other operand). A run that spends the loop
// budget is compared too: the budget is charged by the loop's tree, the
// same for both, so both stop at the same pass, or neither does.
// A finding shows what the formula compiled to: a failed check prints the
// program's listing before it aborts, and with VELMORA_FUZZ_LISTING set
// every program is listed before it runs, so replaying a crash file
// (tools/fuzz_expression.sh does) prints the listing above the sanitizer's
// report.
// Inputs reach the compiler's bound on a formula's length (131,072 tokens).
// Built by tools/fuzz_expression.sh.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "sequence/Expression.h"

namespace {

const bool kListEveryProgram = std::getenv("VELMORA_FUZZ_LISTING") != nullptr;
const float kTimes[] = {0.0f, 1.25f, -3.5f};
constexpr float kStart = 0.5f;  // every collected variable's value before a run

[[noreturn]] void Fail(const char* why, const std::string& listing) {
  std::fprintf(stderr, "expression fuzzer: %s; the program:\n%s", why, listing.c_str());
  std::abort();
}

[[noreturn]] void Fail(const Expression& e, const char* why) { Fail(why, e.Listing()); }

void Evaluate(const Expression& e, float& x) {
  if (kListEveryProgram) std::fprintf(stderr, "the program:\n%s", e.Listing().c_str());
  for (float t : kTimes) {
    x = t;
    const float v = e.Value();
    if (e.Stopped() && !std::isnan(v)) Fail(e, "stopped without NaN");
  }
}

// The same value for the evaluator: the same bits, or NaN both.
bool Same(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The variables a formula may write, bound by address: x and the collected
// names.
struct Variables {
  float x = 0.0f;
  std::deque<float> values;

  void Start(float t) {
    x = t;
    for (float& v : values) v = kStart;
  }
  bool SameAs(const Variables& other) const {
    if (!Same(x, other.x)) return false;
    for (size_t i = 0; i < values.size(); ++i)
      if (!Same(values[i], other.values[i])) return false;
    return true;
  }
};

// The fused program and the plain one, from the same variables at each
// time: the same value, the same stop, and the same variables after.
void CompareWithPlainSteps(const Expression& fused, const Expression& plain, Variables& variables) {
  if (kListEveryProgram) std::fprintf(stderr, "the plain program:\n%s", plain.Listing().c_str());
  for (float t : kTimes) {
    variables.Start(t);
    const float value = fused.Value();
    const Variables after = variables;
    variables.Start(t);
    const float plainValue = plain.Value();
    const bool sameValue = Same(value, plainValue);
    const bool sameStop = fused.Stopped() == plain.Stopped();
    if (sameValue && sameStop && after.SameAs(variables)) continue;
    std::fprintf(stderr, "at x = %g: fused %.9g%s, plain %.9g%s\n", static_cast<double>(t),
                 static_cast<double>(value), fused.Stopped() ? " (stopped)" : "", static_cast<double>(plainValue),
                 plain.Stopped() ? " (stopped)" : "");
    Fail(!sameValue  ? "fused steps give another value than plain steps"
         : !sameStop ? "fused steps stop where plain steps do not, or the other way round"
                     : "fused steps leave a variable another value than plain steps",
         fused.Listing() + "the plain program:\n" + plain.Listing());
  }
}

// The collect pass reads every name as a variable, the constants too, as
// the formula library's does: with pi, epsilon and inf bound as constants a
// formula may compile that it refuses ("repeat pi until (1)", whose body is
// a constant only while pi is one). With them bound as variables the text
// parses only where the collect pass takes it (a formula that parses and
// names an unknown variable is refused for that name alone).
bool ParsesWithConstantsAsVariables(const std::string& text) {
  float values[4] = {};
  ExprSymbolTable table;
  table.AddVariable("x", values[0]);
  table.AddVariable("pi", values[1]);
  table.AddVariable("epsilon", values[2]);
  table.AddVariable("inf", values[3]);
  Expression e;
  return e.Compile(text, table) || e.Error().rfind("unknown symbol", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Variables variables;
  float& x = variables.x;
  ExprSymbolTable table;
  table.AddVariable("x", x);
  table.AddConstants();

  std::vector<std::string> names;
  const bool collected = CollectExpressionVariables(text, names);
  for (const std::string& name : names)
    if (IsValidExpressionSymbol(name) && !table.SymbolExists(name))
      table.AddVariable(name, variables.values.emplace_back(kStart));

  Expression e;
  const bool compiled = e.Compile(text, table);
  // Whatever compiles also parses for the collect pass, the constants read
  // as variables.
  if (compiled && !collected && ParsesWithConstantsAsVariables(text))
    Fail(e, "compiled, but the collect pass refused it");
  if (compiled != e.IsValid() || (!compiled && e.Error().empty())) Fail(e, "a result and its state disagree");
  Evaluate(e, x);

  Expression plainSteps;
  if (plainSteps.Compile(text, table, Expression::Steps::Plain) != compiled)
    Fail(plainSteps, "the plain steps and the fused ones disagree on what compiles");
  if (compiled) CompareWithPlainSteps(e, plainSteps, variables);

  ExprSymbolTable bare;
  bare.AddVariable("x", x);
  Expression againstBare;
  if (againstBare.Compile(text, bare) && !collected)
    Fail(againstBare, "compiled bare, but the collect pass refused it");
  Evaluate(againstBare, x);
  return 0;
}
