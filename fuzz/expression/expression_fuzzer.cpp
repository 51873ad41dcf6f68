// libFuzzer target for the formula compiler and evaluator, statements
// included: the input is a formula. It goes through the expression driver's
// compile steps (x and the constants bound, the collected names added as
// variables), is evaluated at a few times, then compiled again against the
// bare table. Sanitizers catch memory and arithmetic faults; a formula that
// never ends must stop at the loop budget (libFuzzer's -timeout catches a
// hang). The checks below catch a collect pass and a compiler that disagree
// on what parses, and a stop reported without its NaN.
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
#include <deque>
#include <string>
#include <vector>

#include "sequence/Expression.h"

namespace {

const bool kListEveryProgram = std::getenv("VELMORA_FUZZ_LISTING") != nullptr;

[[noreturn]] void Fail(const Expression& e, const char* why) {
  std::fprintf(stderr, "expression fuzzer: %s; the program:\n%s", why, e.Listing().c_str());
  std::abort();
}

void Evaluate(const Expression& e, float& x) {
  if (kListEveryProgram) std::fprintf(stderr, "the program:\n%s", e.Listing().c_str());
  for (float t : {0.0f, 1.25f, -3.5f}) {
    x = t;
    const float v = e.Value();
    if (e.Stopped() && !std::isnan(v)) Fail(e, "stopped without NaN");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  float x = 0.0f;
  ExprSymbolTable table;
  table.AddVariable("x", x);
  table.AddConstants();

  std::vector<std::string> names;
  const bool collected = CollectExpressionVariables(text, names);
  std::deque<float> values;
  for (const std::string& name : names)
    if (IsValidExpressionSymbol(name) && !table.SymbolExists(name)) table.AddVariable(name, values.emplace_back(0.5f));

  Expression e;
  const bool compiled = e.Compile(text, table);
  // Whatever compiles also parses for the collect pass.
  if (compiled && !collected) Fail(e, "compiled, but the collect pass refused it");
  if (compiled != e.IsValid() || (!compiled && e.Error().empty())) Fail(e, "a result and its state disagree");
  Evaluate(e, x);

  ExprSymbolTable bare;
  bare.AddVariable("x", x);
  Expression plain;
  if (plain.Compile(text, bare) && !collected) Fail(plain, "compiled bare, but the collect pass refused it");
  Evaluate(plain, x);
  return 0;
}
