// Expression: compilation, evaluation and the collect pass (see
// Expression.h for the dialect). The text goes through ExpressionParser
// (lexer, parser, folding) and ExpressionEmitter (the program of
// ExpressionProgram.h, with its fused steps); the evaluator here runs that
// program, with ExpressionOps' arithmetic for the operations that have no
// step of their own.
//
// Index
//   [SECTION] Compilation
//   [SECTION] Evaluation
//   [SECTION] Collect pass
#include "sequence/Expression.h"

#include <algorithm>
#include <cmath>

#include "sequence/ExpressionEmitter.h"

using namespace expression;

// ---------------------------------------------------------------------------
// [SECTION] Compilation
// ---------------------------------------------------------------------------

Expression::Expression() { Release(); }

Expression::~Expression() = default;

std::string Expression::Listing() const { return ListProgram(_program, _names); }

void Expression::Release() {
  // The null program: the constant NaN, what an expression that never
  // compiled answers.
  Instr nan{};
  nan.op = OpLoadK;
  nan.k = kNaN;
  Instr end{};
  end.op = OpEnd;
  _program = {nan, end};
  Link();
  _stack.assign(1, 0.0f);
  _locals.clear();
  _names.clear();
  _stopped = false;
  _valid = false;
  _error.clear();
}

bool Expression::Compile(std::string_view text, const ExprSymbolTable& table, Steps steps) {
  Release();
  NodePtr root;
  std::string error;
  if (!Parse(text, &table, nullptr, &_locals, &_names, root, error)) {
    _error = error;
    _locals.clear();
    _names.clear();
    return false;
  }
  std::vector<Instr> program;
  const int slots = EmitProgram(*root, program, steps == Steps::Fused);
  _program = std::move(program);
  Link();
  _stack.assign(static_cast<size_t>(slots) + 1, 0.0f);
  _valid = true;
  return true;
}

// ---------------------------------------------------------------------------
// [SECTION] Evaluation
// ---------------------------------------------------------------------------

// Direct threaded dispatch (the labels-as-values extension of GCC and
// Clang): every step ends with its own jump to the code the next step
// carries, which branch prediction follows far better than one shared
// switch, with no table to read in between. Every program closes with
// OpEnd, so there is no bound to test either.
#define EXPRESSION_STEP_LABEL(name, ...) &&Do##name,
#define EXPRESSION_FUNC_OF_LABEL(name, ...) &&DoFuncOf##name,
#define EXPRESSION_SAVE_LABEL(name, ...) &&DoSave##name,
#define EXPRESSION_SAVE_FUNC_OF_LABEL(name, ...) &&DoSaveFuncOf##name,
#define EXPRESSION_COMBINE_LABEL(name, ...) &&DoCombineFuncOf##name,
#define EXPRESSION_APPLIED_LABEL(name, ...) &&DoApplied,
// A load, and its twin that first puts the accumulator in a slot.
#define EXPRESSION_LOAD_STEP(name, value) \
  Do##name : acc = value;                 \
  NEXT;                                   \
  DoSave##name : _stack[in->arg] = acc;   \
  acc = value;                            \
  NEXT;
// A load of variables, its twin that applies `fn` to the value, and the
// one that combines the accumulator with that.
#define EXPRESSION_VARIABLE_LOAD_STEP(name, value)  \
  EXPRESSION_LOAD_STEP(name, value)                 \
  EXPRESSION_LOAD_STEP(FuncOf##name, in->fn(value)) \
  DoCombineFuncOf##name : {                         \
    const float r = in->fn(value);                  \
    acc = Arithmetic(in->combine, acc, r);          \
    NEXT;                                           \
  }
// A function of one argument applied to the accumulator, by a direct call.
#define EXPRESSION_FUNCTION_STEP(name, value) \
  Do##name : {                                \
    const float v = acc;                      \
    acc = value;                              \
    NEXT;                                     \
  }
// An operation of two arguments, the left from a stack slot, in place.
#define EXPRESSION_BINARY_STEP(name, value) \
  Do##name : {                              \
    const float l = _stack[in->arg];        \
    const float r = acc;                    \
    acc = value;                            \
    NEXT;                                   \
  }
// The same for the functions that are one call of the C library.
#define EXPRESSION_LIBRARY_STEP(name, f) EXPRESSION_FUNCTION_STEP(name, ::f(v))
#define EXPRESSION_LIBRARY_BINARY_STEP(name, f) EXPRESSION_BINARY_STEP(name, ::f(l, r))
#define NEXT goto*(++in)->step

void Expression::Link() {
  const void* const* steps = nullptr;
  Run(nullptr, &steps);
  for (Instr& in : _program) in.step = steps[in.op];
  _start = _program.data();
}

// Aligned to a cache line so that its steps sit at the same offsets within
// their lines and fetch blocks in every binary, wherever the linker puts it.
__attribute__((aligned(64))) float Expression::Run(const Instr* in, const void* const** steps) const {
  static const void* const kSteps[] = {EXPRESSION_STEPS(EXPRESSION_STEP_LABEL)
                                           EXPRESSION_LOADS(EXPRESSION_STEP_LABEL, EXPRESSION_FUNC_OF_LABEL)
                                           EXPRESSION_LOADS(EXPRESSION_SAVE_LABEL, EXPRESSION_SAVE_FUNC_OF_LABEL)
                                           EXPRESSION_VARIABLE_LOADS(EXPRESSION_COMBINE_LABEL)
                                           EXPRESSION_FUNCTIONS(EXPRESSION_STEP_LABEL, EXPRESSION_STEP_LABEL)
                                               EXPRESSION_BINARY(EXPRESSION_STEP_LABEL, EXPRESSION_STEP_LABEL)
                                                   EXPRESSION_APPLIED(EXPRESSION_APPLIED_LABEL)};
  static_assert(sizeof kSteps / sizeof kSteps[0] == OpCount, "one step per operation");
  // Steps call out (sin, the applied operations), so what lives across
  // them costs a saved register on every evaluation: only the step pointer
  // and the table stay; the slots and the budget, which few formulas use,
  // are reached through the object. A program without a loop never stops,
  // so the flag Release cleared stays clear.
  if (steps) {
    *steps = kSteps;
    return 0.0f;
  }
  float acc = 0.0f;
  goto* in->step;
DoEnd:
  return acc;
DoStoreV:
  *in->p = acc;
  NEXT;
DoStoreK:
  acc = in->k; *in->p2 = acc;
  NEXT;
DoLoadSlot:
  acc = _stack[in->arg];
  NEXT;
DoStoreSlot:
  _stack[in->arg] = acc;
  NEXT;
DoJump:
  in += in->arg - 1; NEXT;
DoJumpIfFalse:
  if (!Truth(acc)) in += in->arg - 1;
  NEXT;
DoJumpIfTrue:
  if (Truth(acc)) in += in->arg - 1;
  NEXT;
DoLoop:
  _budget -= in->charge;
  if (_budget < 0) {
    _stopped = true;
    return kNaN;
  }
  in += in->arg - 1;
  NEXT;
DoLoopBudget:
  _stopped = false;
  _budget = kMaxLoopIterations;
  NEXT;
DoReturn:
  return kNaN;
DoSwap:
  acc = *in->p;
  *in->p = *in->p2;
  *in->p2 = acc;
  NEXT;
DoJumpUnlessLtK:
  if (!(acc < in->k)) in += in->arg - 1;
  NEXT;
DoJumpUnlessLeK:
  if (!(acc <= in->k)) in += in->arg - 1;
  NEXT;
DoJumpUnlessGtK:
  if (!(acc > in->k)) in += in->arg - 1;
  NEXT;
DoJumpUnlessGeK:
  if (!(acc >= in->k)) in += in->arg - 1;
  NEXT;
DoJumpUnlessEqK:
  if (!(acc == in->k)) in += in->arg - 1;
  NEXT;
DoJumpUnlessNeK:
  if (!(acc != in->k)) in += in->arg - 1;
  NEXT;
DoJumpUnlessVLtK:
  acc = *in->p;
  if (!(acc < in->k2)) in += in->arg - 1;
  NEXT;
DoJumpUnlessVLeK:
  acc = *in->p;
  if (!(acc <= in->k2)) in += in->arg - 1;
  NEXT;
DoJumpUnlessVGtK:
  acc = *in->p;
  if (!(acc > in->k2)) in += in->arg - 1;
  NEXT;
DoJumpUnlessVGeK:
  acc = *in->p;
  if (!(acc >= in->k2)) in += in->arg - 1;
  NEXT;
DoJumpUnlessVEqK:
  acc = *in->p;
  if (!(acc == in->k2)) in += in->arg - 1;
  NEXT;
DoJumpUnlessVNeK:
  acc = *in->p;
  if (!(acc != in->k2)) in += in->arg - 1;
  NEXT;
DoAddK:
  acc += in->k;
  NEXT;
DoSubK:
  acc -= in->k;
  NEXT;
DoKSub:
  acc = in->k - acc;
  NEXT;
DoMulK:
  acc *= in->k;
  NEXT;
DoDivK:
  acc /= in->k;
  NEXT;
DoKDiv:
  acc = in->k / acc;
  NEXT;
DoPowK:
  acc = std::pow(acc, in->k);
  NEXT;
DoModK:
  acc = std::fmod(acc, in->k);
  NEXT;
DoModPow2K:
  acc = ModPowerOfTwo(acc, in->k);
  NEXT;
DoMinK:
  acc = std::min(acc, in->k);
  NEXT;
DoMaxK:
  acc = std::max(acc, in->k);
  NEXT;
DoKMin:
  acc = std::min(in->k, acc);
  NEXT;
DoKMax:
  acc = std::max(in->k, acc);
  NEXT;
DoAddV:
  acc += *in->p;
  NEXT;
DoSubV:
  acc -= *in->p;
  NEXT;
DoVSub:
  acc = *in->p - acc;
  NEXT;
DoMulV:
  acc *= *in->p;
  NEXT;
DoDivV:
  acc /= *in->p;
  NEXT;
DoVDiv:
  acc = *in->p / acc;
  NEXT;
DoMinV:
  acc = std::min(acc, *in->p);
  NEXT;
DoMaxV:
  acc = std::max(acc, *in->p);
  NEXT;
DoVMin:
  acc = std::min(*in->p, acc);
  NEXT;
DoVMax:
  acc = std::max(*in->p, acc);
  NEXT;
DoMulAddK:
  acc = acc * in->k + in->k2;
  NEXT;
DoAddVMulK:
  acc = acc + *in->p * in->k2;
  NEXT;
DoSubVMulK:
  acc = acc - *in->p * in->k2;
  NEXT;
DoVMulKSub:
  acc = *in->p * in->k2 - acc;
  NEXT;
DoAddVPlusK:
  acc = acc + (*in->p + in->k2);
  NEXT;
DoSubVPlusK:
  acc = acc - (*in->p + in->k2);
  NEXT;
DoMulVPlusK:
  acc = acc * (*in->p + in->k2);
  NEXT;
DoDivVPlusK:
  acc = acc / (*in->p + in->k2);
  NEXT;
DoSquare:
  acc *= acc;
  NEXT;
DoCube:
  acc = acc * acc * acc;
  NEXT;
DoPowN:
  acc = PowN(acc, in->count);
  NEXT;
DoClampK:
  acc = Clamp(in->k, acc, in->k2);
  NEXT;
DoAddToV:
  acc += *in->p; *in->p = acc;
  NEXT;
DoSubFromV:
  acc = *in->p - acc; *in->p = acc;
  NEXT;
DoMulToV:
  acc *= *in->p; *in->p = acc;
  NEXT;
DoDivIntoV:
  acc = *in->p / acc; *in->p = acc;
  NEXT;
DoAddKToV:
  acc = *in->p + in->k2; *in->p = acc;
  NEXT;
DoBinK:
  acc = in->fn2(acc, in->k);
  NEXT;
DoKBin:
  acc = in->fn2(in->k, acc);
  NEXT;
DoBinV:
  acc = in->fn2(acc, *in->p);
  NEXT;
DoVBin:
  acc = in->fn2(*in->p, acc);
  NEXT;
DoAdd:
  acc = _stack[in->arg] + acc;
  NEXT;
DoSub:
  acc = _stack[in->arg] - acc;
  NEXT;
DoMul:
  acc = _stack[in->arg] * acc;
  NEXT;
DoDiv:
  acc = _stack[in->arg] / acc;
  NEXT;
DoNeg:
  acc = -acc;
  NEXT;
DoSinMulK:
  acc = std::sin(acc) * in->k;
  NEXT;
DoCosMulK:
  acc = std::cos(acc) * in->k;
  NEXT;
DoSinMulAddK:
  acc = std::sin(acc) * in->k + in->k2;
  NEXT;
DoCosMulAddK:
  acc = std::cos(acc) * in->k + in->k2;
  NEXT;
EXPRESSION_VARIABLE_LOAD_STEP(LoadV, *in->p)
EXPRESSION_VARIABLE_LOAD_STEP(LoadVAddK, *in->p + in->k2)
EXPRESSION_VARIABLE_LOAD_STEP(LoadVMulK, *in->p * in->k2)
EXPRESSION_VARIABLE_LOAD_STEP(LoadVSquare, *in->p * *in->p)
EXPRESSION_VARIABLE_LOAD_STEP(LoadVSquareMulK, (*in->p * *in->p) * in->k2)
EXPRESSION_VARIABLE_LOAD_STEP(LoadVMulV, *in->p * *in->p2)
EXPRESSION_VARIABLE_LOAD_STEP(LoadVMulKAddK, *in->p * in->k2 + in->k3)
EXPRESSION_VARIABLE_LOAD_STEP(LoadVMulKAddV, *in->p * in->k3 + *in->p2)
EXPRESSION_VARIABLE_LOAD_STEP(LoadVNeg, -*in->p)
EXPRESSION_VARIABLE_LOAD_STEP(LoadKDivV, in->k2 / *in->p)
EXPRESSION_VARIABLE_LOAD_STEP(LoadVNegMulV, -*in->p * *in->p2)
EXPRESSION_VARIABLE_LOAD_STEP(LoadVMulKMulK, *in->p * in->k2 * in->k3)
EXPRESSION_VARIABLE_LOAD_STEP(LoadVMulVAddK, *in->p * *in->p2 + in->k3)
EXPRESSION_VARIABLE_LOAD_STEP(LoadVAbs, std::fabs(*in->p))
EXPRESSION_LOAD_STEP(LoadK, in->k)
EXPRESSION_LOAD_STEP(SinV, std::sin(*in->p))
EXPRESSION_LOAD_STEP(CosV, std::cos(*in->p))
EXPRESSION_LOAD_STEP(SinVMulK, std::sin(*in->p * in->k2))
EXPRESSION_LOAD_STEP(CosVMulK, std::cos(*in->p * in->k2))
EXPRESSION_LOAD_STEP(SinVMulV, std::sin(*in->p * *in->p2))
EXPRESSION_LOAD_STEP(CosVMulV, std::cos(*in->p * *in->p2))
EXPRESSION_LOAD_STEP(SinVMulKMulK, std::sin(*in->p * in->k2) * in->k3)
EXPRESSION_LOAD_STEP(CosVMulKMulK, std::cos(*in->p * in->k2) * in->k3)
EXPRESSION_LOAD_STEP(SinVMulKMulAddK, std::sin(*in->p * in->k2) * in->k3 + in->k4)
EXPRESSION_LOAD_STEP(CosVMulKMulAddK, std::cos(*in->p * in->k2) * in->k3 + in->k4)
EXPRESSION_FUNCTIONS(EXPRESSION_FUNCTION_STEP, EXPRESSION_LIBRARY_STEP)
EXPRESSION_BINARY(EXPRESSION_BINARY_STEP, EXPRESSION_LIBRARY_BINARY_STEP)
DoApplied:
  {
      // n arguments: n - 1 in slots, the last in the accumulator.
      float* args = _stack.data() + in->arg;
      const int n = in->count;
      args[n - 1] = acc;
      acc = ApplyOp(static_cast<Op>(in->op), args, n);
      NEXT;
    }
}

#undef NEXT
#undef EXPRESSION_FUNCTION_STEP
#undef EXPRESSION_BINARY_STEP
#undef EXPRESSION_LIBRARY_STEP
#undef EXPRESSION_LIBRARY_BINARY_STEP
#undef EXPRESSION_LOAD_STEP
#undef EXPRESSION_VARIABLE_LOAD_STEP
#undef EXPRESSION_APPLIED_LABEL
#undef EXPRESSION_SAVE_LABEL
#undef EXPRESSION_SAVE_FUNC_OF_LABEL
#undef EXPRESSION_COMBINE_LABEL
#undef EXPRESSION_FUNC_OF_LABEL
#undef EXPRESSION_STEP_LABEL

// ---------------------------------------------------------------------------
// [SECTION] Collect pass
// ---------------------------------------------------------------------------

bool CollectExpressionVariables(std::string_view text, std::vector<std::string>& names) {
  std::vector<std::string> collected;
  NodePtr root;
  std::string error;
  if (!Parse(text, nullptr, &collected, nullptr, nullptr, root, error)) return false;
  std::sort(collected.begin(), collected.end());
  collected.erase(std::unique(collected.begin(), collected.end()), collected.end());
  names = std::move(collected);
  return true;
}
