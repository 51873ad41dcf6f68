// ExpressionOps: the operations of the formula dialect, one home each: their
// codes (the evaluator's steps and the operations handed to ApplyOp), the
// function names and reserved words, and the float arithmetic that both
// constant folding and the evaluator use, so the two never disagree.
// Internal to the expression compiler (Expression.h is the public face).
// Plain C++, no GL, no files.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace expression {

// Every operation, in code order, as lists: the steps the evaluator runs
// itself and the operations it hands to ApplyOp. The operation codes and
// the evaluator's table of steps are both made from these lists, so the two
// cannot fall out of step.
//   Control, variables and stack slots (Swap exchanges v and v2, its
//     value v2's new one); End closes every program, and
//     LoopBudget opens those with a loop (only they can stop, so only they
//     pay for filling the budget and clearing the stop flag).
//   JumpUnless..K: a comparison with a constant fused into the branch it
//     feeds (jump unless acc op k); JumpUnlessV..K loads v first (acc = v,
//     jump unless v op k2), so a switch or an if/else chain over a variable
//     is a compare-and-jump step per case.
//   ..K, K.., ..V, V..: acc op k, k op acc, acc op v, v op acc.
//   Frequent pairs as one step: acc * k + k2, acc + v * k2, acc - v * k2,
//     v * k2 - acc, whole powers of acc, clamp(k, acc, k2).
//   acc + (v + k2), acc - (v + k2), acc * (v + k2), acc / (v + k2): an
//     operand such as (a+2) without a slot.
//   Functions of one argument: sin and cos of acc times k (plus k2).
//   Compound assignments: v = acc + v, v - acc, acc * v, v / acc, v + k2.
//   BinK, KBin, BinV, VBin: any other operation of two arguments (in
//     `fn2`) with a constant or variable operand.
//   Add, Sub, Mul, Div: the left operand from a stack slot.
#define EXPRESSION_STEPS(X)                                                                          \
  X(End) X(StoreV) X(StoreK) X(LoadSlot) X(StoreSlot)                                                \
  X(Jump) X(JumpIfFalse) X(JumpIfTrue) X(Loop) X(LoopBudget) X(Return) X(Swap)                       \
  X(JumpUnlessLtK) X(JumpUnlessLeK) X(JumpUnlessGtK) X(JumpUnlessGeK) X(JumpUnlessEqK)               \
  X(JumpUnlessNeK)                                                                                   \
  X(JumpUnlessVLtK) X(JumpUnlessVLeK) X(JumpUnlessVGtK) X(JumpUnlessVGeK) X(JumpUnlessVEqK)          \
  X(JumpUnlessVNeK)                                                                                  \
  X(AddK) X(SubK) X(KSub) X(MulK) X(DivK) X(KDiv) X(PowK) X(ModK) X(ModPow2K)                        \
  X(MinK) X(MaxK) X(KMin) X(KMax)                                                                    \
  X(AddV) X(SubV) X(VSub) X(MulV) X(DivV) X(VDiv) X(MinV) X(MaxV) X(VMin) X(VMax)                    \
  X(MulAddK) X(AddVMulK) X(SubVMulK) X(VMulKSub) X(Square) X(Cube) X(PowN) X(ClampK)                 \
  X(AddToV) X(SubFromV) X(MulToV) X(DivIntoV) X(AddKToV)                                             \
  X(BinK) X(KBin) X(BinV) X(VBin)                                                                    \
  X(AddVPlusK) X(SubVPlusK) X(MulVPlusK) X(DivVPlusK)                                                \
  X(Add) X(Sub) X(Mul) X(Div) X(Neg)                                                                 \
  X(SinMulK) X(CosMulK) X(SinMulAddK) X(CosMulAddK)

// Loads: the steps that set the accumulator from constants and variables
// alone, never reading it. Each has a twin (Save..) that first stores the
// accumulator in a stack slot (`arg`), so the left operand of a binary
// operation goes aside in the same step that starts its right operand.
//   Of variables, as one step: v, v + k2, v * k2, v * v, v * v * k2, v * v2,
//     v * k2 + k3, v * k3 + v2, -v, k2 / v, -v * v2, v * k2 * k3 (t*pi*2),
//     v * v2 + k3, |v|. Each also has a twin (FuncOf..) that applies a
//     function of one argument (in `fn`) to its value, itself a load, and
//     one (CombineFuncOf..) that combines the accumulator with that value
//     by + - * or / (in `count`), so acc op f(load) needs no slot.
//   k.
//   sin and cos of v, v * k2 (times k3, plus k4) and v * v2, with direct
//     calls and the factor and term after them.
#define EXPRESSION_VARIABLE_LOADS(X)                                                                 \
  X(LoadV) X(LoadVAddK) X(LoadVMulK) X(LoadVSquare) X(LoadVSquareMulK) X(LoadVMulV) X(LoadVMulKAddK) \
  X(LoadVMulKAddV) X(LoadVNeg) X(LoadKDivV) X(LoadVNegMulV) X(LoadVMulKMulK) X(LoadVMulVAddK)        \
  X(LoadVAbs)
// F names the function twins of the loads of variables.
#define EXPRESSION_LOADS(X, F)                                                                       \
  EXPRESSION_VARIABLE_LOADS(X) EXPRESSION_VARIABLE_LOADS(F)                                          \
  X(LoadK) X(SinV) X(CosV) X(SinVMulK) X(CosVMulK) X(SinVMulV) X(CosVMulV)                           \
  X(SinVMulKMulK) X(CosVMulKMulK) X(SinVMulKMulAddK) X(CosVMulKMulAddK)

// Functions of one argument: C(name, f) for those that are one call of the
// C library's float function f, X(name, value) with the float value of v
// for the others. The evaluator has a step for each that applies it to the
// accumulator with a direct call (or inline, as sqrt and abs); ApplyOp and
// the function twins of the loads reach it through FunctionOf, which
// hands out f itself, so that a call by address lands in the library with
// no wrapper between.
#define EXPRESSION_FUNCTIONS(X, C)                                                                   \
  C(Sin, sinf) C(Cos, cosf) X(Not, Bool(!Truth(v))) X(Abs, std::fabs(v)) C(Acos, acosf)              \
  C(Acosh, acoshf) C(Asin, asinf) C(Asinh, asinhf) C(Atan, atanf) C(Atanh, atanhf) C(Ceil, ceilf)    \
  C(Cosh, coshf) X(Cot, 1.0f / std::tan(v)) X(Csc, 1.0f / std::sin(v)) X(Deg2Rad, v * (kPi / 180.0f)) \
  X(Deg2Grad, v * (10.0f / 9.0f)) X(Grad2Deg, v * (9.0f / 10.0f)) C(Erf, erff) C(Erfc, erfcf)        \
  C(Exp, expf) C(Expm1, expm1f) C(Floor, floorf) X(Frac, v - std::trunc(v)) C(Log, logf)             \
  C(Log10, log10f) C(Log1p, log1pf) X(Log2, std::log(v) / kLn2)                                      \
  X(Ncdf, 0.5f * std::erfc(-v / std::sqrt(2.0f))) X(Rad2Deg, v * kDegreesPerRadian)                  \
  C(Round, roundf) X(Sec, 1.0f / std::cos(v)) X(Sgn, v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f))    \
  X(Sinc, v == 0.0f ? 1.0f : std::sin(v) / v) C(Sinh, sinhf) X(Sqrt, std::sqrt(v)) C(Tan, tanf)      \
  C(Tanh, tanhf) C(Trunc, truncf)

// Operators and functions of two arguments, the same way (C for one call
// of the C library, X with the float value of l and r): each has a step
// that applies it to a stack slot (l) and the accumulator (r) in place,
// and the steps with a constant or a variable operand call it through
// BinaryOf.
#define EXPRESSION_BINARY(X, C)                                                                      \
  C(Mod, fmodf) C(Pow, powf) X(Eq, Bool(l == r)) X(Ne, Bool(l != r))                                 \
  X(Lt, Bool(l < r)) X(Le, Bool(l <= r)) X(Gt, Bool(l > r)) X(Ge, Bool(l >= r))                      \
  X(And, Bool(Truth(l) && Truth(r))) X(Or, Bool(Truth(l) || Truth(r)))                               \
  X(Xor, Bool(Truth(l) != Truth(r))) X(Nand, Bool(!(Truth(l) && Truth(r))))                          \
  X(Nor, Bool(!(Truth(l) || Truth(r)))) X(Xnor, Bool(Truth(l) == Truth(r)))                          \
  C(Atan2, atan2f) C(Hypot, hypotf) X(Logn, std::log(l) / std::log(r))                               \
  X(Root, Root(l, r)) X(Roundn, RoundN(l, r)) X(Equal, Bool(NearlyEqual(l, r)))                      \
  X(NotEqual, Bool(!NearlyEqual(l, r))) X(Shl, l * std::pow(2.0f, std::trunc(r)))                    \
  X(Shr, l / std::pow(2.0f, std::trunc(r)))

// Functions of three and any number of arguments (three: low, value, high). Mand and Mor name the short-circuit functions,
// which the parser builds as branches: no step runs them.
#define EXPRESSION_APPLIED(X)                                                                        \
  X(Clamp) X(Iclamp) X(Inrange)                                                                      \
  X(Min) X(Max) X(Avg) X(Sum) X(Prod) X(Mand) X(Mor)

#define EXPRESSION_OP_CODE(name, ...) Op##name,
#define EXPRESSION_FUNC_OF_CODE(name) OpFuncOf##name,
#define EXPRESSION_SAVE_CODE(name) OpSave##name,
#define EXPRESSION_SAVE_FUNC_OF_CODE(name) OpSaveFuncOf##name,
#define EXPRESSION_COMBINE_CODE(name) OpCombineFuncOf##name,
enum Op : uint8_t {
  EXPRESSION_STEPS(EXPRESSION_OP_CODE) EXPRESSION_LOADS(EXPRESSION_OP_CODE, EXPRESSION_FUNC_OF_CODE)
  EXPRESSION_LOADS(EXPRESSION_SAVE_CODE, EXPRESSION_SAVE_FUNC_OF_CODE)
  EXPRESSION_VARIABLE_LOADS(EXPRESSION_COMBINE_CODE)
  EXPRESSION_FUNCTIONS(EXPRESSION_OP_CODE, EXPRESSION_OP_CODE)
  EXPRESSION_BINARY(EXPRESSION_OP_CODE, EXPRESSION_OP_CODE) EXPRESSION_APPLIED(EXPRESSION_OP_CODE) OpCount
};
#undef EXPRESSION_SAVE_FUNC_OF_CODE
#undef EXPRESSION_COMBINE_CODE
#undef EXPRESSION_SAVE_CODE
#undef EXPRESSION_FUNC_OF_CODE
#undef EXPRESSION_OP_CODE

#define EXPRESSION_ONE(...) +1
// The loads (those of variables, their function twins, the others), their
// saving twins, the combining twins of the function twins, the functions
// of one argument, of two, then the operations only ApplyOp runs.
constexpr int kFirstLoad = 0 EXPRESSION_STEPS(EXPRESSION_ONE);
constexpr int kFirstFuncOf = kFirstLoad EXPRESSION_VARIABLE_LOADS(EXPRESSION_ONE);
constexpr int kFirstSave = kFirstLoad EXPRESSION_LOADS(EXPRESSION_ONE, EXPRESSION_ONE);
constexpr int kFirstCombine = kFirstSave EXPRESSION_LOADS(EXPRESSION_ONE, EXPRESSION_ONE);
constexpr int kFirstFunction = kFirstCombine EXPRESSION_VARIABLE_LOADS(EXPRESSION_ONE);
constexpr int kFirstBinary = kFirstFunction EXPRESSION_FUNCTIONS(EXPRESSION_ONE, EXPRESSION_ONE);
constexpr int kFirstApplied = kFirstBinary EXPRESSION_BINARY(EXPRESSION_ONE, EXPRESSION_ONE);
#undef EXPRESSION_ONE

inline bool IsLoad(int op) { return op >= kFirstLoad && op < kFirstSave; }
inline bool IsSave(int op) { return op >= kFirstSave && op < kFirstCombine; }
// A load of variables, and its twin that applies a function to its value.
inline bool IsVariableLoad(int op) { return op >= kFirstLoad && op < kFirstFuncOf; }
inline uint8_t FuncOf(int load) { return static_cast<uint8_t>(load + (kFirstFuncOf - kFirstLoad)); }
inline bool IsFuncOf(int op) { return op >= kFirstFuncOf && op < FuncOf(kFirstFuncOf); }
// A load's twin that stores the accumulator first, and back.
inline uint8_t SaveOf(int load) { return static_cast<uint8_t>(load + (kFirstSave - kFirstLoad)); }
inline uint8_t LoadOf(int save) { return static_cast<uint8_t>(save - (kFirstSave - kFirstLoad)); }
// The step that combines the accumulator with the value of a function twin
// (acc op f(load), op in `count`), from the twin's saving form.
inline bool IsSaveFuncOf(int op) { return IsSave(op) && IsFuncOf(LoadOf(op)); }
inline uint8_t CombineOf(int saveFuncOf) { return static_cast<uint8_t>(kFirstCombine + (LoadOf(saveFuncOf) - kFirstFuncOf)); }
inline bool IsFunction(int op) { return op >= kFirstFunction && op < kFirstBinary; }
inline bool IsBinary(int op) { return op >= kFirstBinary && op < kFirstApplied; }

struct FunctionInfo {
  const char* name;
  Op op;
  int arity;  // -1: variadic
};

// The function of that (lower-case) name; null when there is none. "pow"
// and "mod" share the operators' codes; "not" is a function only.
const FunctionInfo* FindFunction(std::string_view name);
// Operators, literals and statements: never names of variables.
bool IsWord(std::string_view name);
bool IsReserved(std::string_view name);
std::string Lower(std::string_view s);

constexpr float kPi = 3.14159265358979323846f;
// The library's constants, each rounded to float once from its exact value
// (log2 divides by ln 2; rad2deg multiplies by 180/pi).
constexpr float kLn2 = static_cast<float>(0.693147180559945309417);
constexpr float kDegreesPerRadian = static_cast<float>(180.0 / 3.14159265358979323846);
constexpr float kEpsilon = 0.000001f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

inline bool Truth(float v) { return v != 0.0f; }  // NaN counts as true
inline float Bool(bool b) { return b ? 1.0f : 0.0f; }

// l op r for the four arithmetic operators (OpAdd, OpSub, OpMul, OpDiv).
inline float Arithmetic(int op, float l, float r) {
  switch (op) {
    case OpAdd: return l + r;
    case OpSub: return l - r;
    case OpMul: return l * r;
    default: return l / r;
  }
}

// x^n for a whole n >= 2 by squaring, as the formula library multiplies out
// small whole powers.
inline float PowN(float v, int n) {
  float result = 1.0f;
  for (;;) {
    if (n & 1) result *= v;
    n >>= 1;
    if (!n) return result;
    v *= v;
  }
}

// fmod(v, d) for a power of two d >= 1, exactly: v / d and d * trunc(v / d)
// are exact, and so is the difference, which fmod's result is; the sign
// (of a zero too) is v's. Floats from 2^23 on are whole already.
inline float ModPowerOfTwo(float v, float d) {
  const float q = v / d;
  const float whole = std::fabs(q) < 8388608.0f ? static_cast<float>(static_cast<int32_t>(q)) : q;
  return std::copysign(v - d * whole, v);
}

// The whole exponents written as multiplications.
constexpr float kMaxMultipliedPower = 32.0f;

// The float semantics of every value operation. a holds n arguments.
float ApplyOp(Op op, const float* a, int n);
// The function of one argument of that code (IsFunction(op)).
using Function = float (*)(float);
Function FunctionOf(int op);
// The operation of two arguments of that code (IsBinary(op)).
using Binary = float (*)(float, float);
Binary BinaryOf(int op);

// Relative comparison of equal(): the operators compare exactly.
bool NearlyEqual(float a, float b);
// The n-th root for any degree, as the formula library takes it.
float Root(float v, float degree);
// Rounds to a number of decimals (the count clamped to 0..16).
float RoundN(float v, float digits);
bool IsCommutative(Op op);

}  // namespace expression
