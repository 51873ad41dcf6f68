// ExpressionProgram: the compiled form of a formula, between the emitter that
// writes it and the evaluator that runs it: the step codes with one line of
// meaning each and the fields each step reads, the step record (Instr), and
// the listing of a program (one line a step, as `luac -l` lists bytecode).
// Internal to the expression compiler (Expression.h is the public face).
// Plain C++, no GL, no files.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace expression {

// The fields of Instr a step reads, as its line below names them and the
// listing prints them.
enum Field : uint16_t {
  kK = 1 << 0,        // k
  kK2 = 1 << 1,       // k2
  kK3 = 1 << 2,       // k3
  kK4 = 1 << 3,       // k4
  kP = 1 << 4,        // p: v = *p
  kP2 = 1 << 5,       // p2: v2 = *p2
  kSlot = 1 << 6,     // arg as a stack slot: slot = _stack[arg]
  kTarget = 1 << 7,   // arg as the target, arg steps on from this one
  kCharge = 1 << 8,   // charge
  kPower = 1 << 9,    // count as a whole exponent
  kArgs = 1 << 10,    // count as the number of arguments, all but the last in slots from arg
  kFn = 1 << 11,      // fn
  kFn2 = 1 << 12,     // fn2
  kCombine = 1 << 13  // combine
};

// Every step, in code order, as lists, each entry X(name, fields it reads)
// with its meaning: acc is the accumulator (the value so far), k..k4 the
// step's constants, v and v2 the variables it is bound to, slot a value put
// aside, target the step a branch goes on at. The step codes, the
// evaluator's table of steps and the listing's names and fields are all
// made from these lists, so none can fall out of step with another.
#define EXPRESSION_STEPS(X)                                                                          \
  /* Control, variables and stack slots. */                                                          \
  X(End, 0)                             /* the evaluation's value is acc; closes every program */    \
  X(StoreV, kP)                         /* v = acc */                                                \
  X(StoreK, kK | kP2)                   /* acc = k; v2 = acc */                                      \
  X(LoadSlot, kSlot)                    /* acc = slot */                                             \
  X(StoreSlot, kSlot)                   /* slot = acc */                                             \
  X(Jump, kTarget)                      /* on at target */                                           \
  X(JumpIfFalse, kTarget)               /* on at target when acc is 0 */                             \
  X(JumpIfTrue, kTarget)                /* on at target when acc is not 0 (NaN counts as true) */    \
  X(Loop, kTarget | kCharge)            /* back to target, charge taken from the budget; past it     \
                                           the evaluation stops with NaN */                          \
  X(LoopBudget, 0)                      /* the whole budget, the stop flag clear: opens a program    \
                                           with a loop (only those can stop) */                      \
  X(Return, 0)                          /* the evaluation's value is NaN */                          \
  X(Swap, kP | kP2)                     /* v and v2 exchanged; acc = the new v2 */                   \
  /* A comparison with a constant fused into the branch it feeds. */                                 \
  X(JumpUnlessLtK, kK | kTarget)        /* on at target unless acc < k */                            \
  X(JumpUnlessLeK, kK | kTarget)        /* on at target unless acc <= k */                           \
  X(JumpUnlessGtK, kK | kTarget)        /* on at target unless acc > k */                            \
  X(JumpUnlessGeK, kK | kTarget)        /* on at target unless acc >= k */                           \
  X(JumpUnlessEqK, kK | kTarget)        /* on at target unless acc == k */                           \
  X(JumpUnlessNeK, kK | kTarget)        /* on at target unless acc != k */                           \
  /* The same after the load of v, so a case over a variable is one step. */                         \
  X(JumpUnlessVLtK, kP | kK2 | kTarget) /* acc = v; on at target unless acc < k2 */                  \
  X(JumpUnlessVLeK, kP | kK2 | kTarget) /* acc = v; on at target unless acc <= k2 */                 \
  X(JumpUnlessVGtK, kP | kK2 | kTarget) /* acc = v; on at target unless acc > k2 */                  \
  X(JumpUnlessVGeK, kP | kK2 | kTarget) /* acc = v; on at target unless acc >= k2 */                 \
  X(JumpUnlessVEqK, kP | kK2 | kTarget) /* acc = v; on at target unless acc == k2 */                 \
  X(JumpUnlessVNeK, kP | kK2 | kTarget) /* acc = v; on at target unless acc != k2 */                 \
  /* A constant operand. */                                                                          \
  X(AddK, kK)                           /* acc = acc + k */                                          \
  X(SubK, kK)                           /* acc = acc - k */                                          \
  X(KSub, kK)                           /* acc = k - acc */                                          \
  X(MulK, kK)                           /* acc = acc * k */                                          \
  X(DivK, kK)                           /* acc = acc / k */                                          \
  X(KDiv, kK)                           /* acc = k / acc */                                          \
  X(PowK, kK)                           /* acc = pow(acc, k) */                                      \
  X(ModK, kK)                           /* acc = fmod(acc, k) */                                     \
  X(ModPow2K, kK)                       /* acc = fmod(acc, k) for a power of two k >= 1, exactly     \
                                           (ModPowerOfTwo) */                                        \
  X(MinK, kK)                           /* acc = min(acc, k) */                                      \
  X(MaxK, kK)                           /* acc = max(acc, k) */                                      \
  X(KMin, kK)                           /* acc = min(k, acc) */                                      \
  X(KMax, kK)                           /* acc = max(k, acc) */                                      \
  /* A variable operand. */                                                                          \
  X(AddV, kP)                           /* acc = acc + v */                                          \
  X(SubV, kP)                           /* acc = acc - v */                                          \
  X(VSub, kP)                           /* acc = v - acc */                                          \
  X(MulV, kP)                           /* acc = acc * v */                                          \
  X(DivV, kP)                           /* acc = acc / v */                                          \
  X(VDiv, kP)                           /* acc = v / acc */                                          \
  X(MinV, kP)                           /* acc = min(acc, v) */                                      \
  X(MaxV, kP)                           /* acc = max(acc, v) */                                      \
  X(VMin, kP)                           /* acc = min(v, acc) */                                      \
  X(VMax, kP)                           /* acc = max(v, acc) */                                      \
  /* Frequent pairs of steps as one. */                                                              \
  X(MulAddK, kK | kK2)                  /* acc = acc * k + k2 */                                     \
  X(AddVMulK, kP | kK2)                 /* acc = acc + v * k2 */                                     \
  X(SubVMulK, kP | kK2)                 /* acc = acc - v * k2 */                                     \
  X(VMulKSub, kP | kK2)                 /* acc = v * k2 - acc */                                     \
  X(Square, 0)                          /* acc = acc * acc */                                        \
  X(Cube, 0)                            /* acc = acc * acc * acc */                                  \
  X(PowN, kPower)                       /* acc = acc^count by squaring (PowN) */                     \
  X(ClampK, kK | kK2)                   /* acc = clamp(k, acc, k2) */                                \
  /* Compound assignments. */                                                                        \
  X(AddToV, kP)                         /* acc = acc + v; v = acc */                                 \
  X(SubFromV, kP)                       /* acc = v - acc; v = acc */                                 \
  X(MulToV, kP)                         /* acc = acc * v; v = acc */                                 \
  X(DivIntoV, kP)                       /* acc = v / acc; v = acc */                                 \
  X(AddKToV, kP | kK2)                  /* acc = v + k2; v = acc */                                  \
  /* Any other operation of two arguments, with a constant or a variable. */                         \
  X(BinK, kK | kFn2)                    /* acc = fn2(acc, k) */                                      \
  X(KBin, kK | kFn2)                    /* acc = fn2(k, acc) */                                      \
  X(BinV, kP | kFn2)                    /* acc = fn2(acc, v) */                                      \
  X(VBin, kP | kFn2)                    /* acc = fn2(v, acc) */                                      \
  /* An operand such as (a + 2) without a slot. */                                                   \
  X(AddVPlusK, kP | kK2)                /* acc = acc + (v + k2) */                                   \
  X(SubVPlusK, kP | kK2)                /* acc = acc - (v + k2) */                                   \
  X(MulVPlusK, kP | kK2)                /* acc = acc * (v + k2) */                                   \
  X(DivVPlusK, kP | kK2)                /* acc = acc / (v + k2) */                                   \
  /* The left operand from a stack slot. */                                                          \
  X(Add, kSlot)                         /* acc = slot + acc */                                       \
  X(Sub, kSlot)                         /* acc = slot - acc */                                       \
  X(Mul, kSlot)                         /* acc = slot * acc */                                       \
  X(Div, kSlot)                         /* acc = slot / acc */                                       \
  X(Neg, 0)                             /* acc = -acc */                                             \
  /* sin and cos of acc with the factor and term after them. */                                      \
  X(SinMulK, kK)                        /* acc = sin(acc) * k */                                     \
  X(CosMulK, kK)                        /* acc = cos(acc) * k */                                     \
  X(SinMulAddK, kK | kK2)               /* acc = sin(acc) * k + k2 */                                \
  X(CosMulAddK, kK | kK2)               /* acc = cos(acc) * k + k2 */

// Loads: the steps that set acc from constants and variables alone, never
// reading it. Each comes with twins, named by a prefix:
//   Save<load> (+ kSlot): slot = acc first, then the load, so the left
//     operand of a binary operation goes aside in the step that starts its
//     right operand.
// and the loads of variables also with
//   FuncOf<load> (+ kFn): acc = fn(the load's value), itself a load (with
//     its own Save twin, SaveFuncOf<load>);
//   CombineFuncOf<load> (+ kFn, kCombine): acc = acc combine fn(the load's
//     value), combine one of + - * /, so acc op f(load) needs no slot.
#define EXPRESSION_VARIABLE_LOADS(X)                                                                 \
  X(LoadV, kP)                          /* acc = v */                                                \
  X(LoadVAddK, kP | kK2)                /* acc = v + k2 */                                           \
  X(LoadVMulK, kP | kK2)                /* acc = v * k2 */                                           \
  X(LoadVSquare, kP)                    /* acc = v * v */                                            \
  X(LoadVSquareMulK, kP | kK2)          /* acc = v * v * k2 */                                       \
  X(LoadVMulV, kP | kP2)                /* acc = v * v2 */                                           \
  X(LoadVMulKAddK, kP | kK2 | kK3)      /* acc = v * k2 + k3 */                                      \
  X(LoadVMulKAddV, kP | kK3 | kP2)      /* acc = v * k3 + v2 */                                      \
  X(LoadVNeg, kP)                       /* acc = -v */                                               \
  X(LoadKDivV, kK2 | kP)                /* acc = k2 / v */                                           \
  X(LoadVNegMulV, kP | kP2)             /* acc = -v * v2 */                                          \
  X(LoadVMulKMulK, kP | kK2 | kK3)      /* acc = v * k2 * k3 (t*pi*2) */                             \
  X(LoadVMulVAddK, kP | kP2 | kK3)      /* acc = v * v2 + k3 */                                      \
  X(LoadVAbs, kP)                       /* acc = |v| */
// F names the function twins of the loads of variables.
#define EXPRESSION_LOADS(X, F)                                                                       \
  EXPRESSION_VARIABLE_LOADS(X) EXPRESSION_VARIABLE_LOADS(F)                                          \
  X(LoadK, kK)                          /* acc = k */                                                \
  /* sin and cos of v, v * k2 (times k3, plus k4) and v * v2, by direct calls. */                    \
  X(SinV, kP)                           /* acc = sin(v) */                                           \
  X(CosV, kP)                           /* acc = cos(v) */                                           \
  X(SinVMulK, kP | kK2)                 /* acc = sin(v * k2) */                                      \
  X(CosVMulK, kP | kK2)                 /* acc = cos(v * k2) */                                      \
  X(SinVMulV, kP | kP2)                 /* acc = sin(v * v2) */                                      \
  X(CosVMulV, kP | kP2)                 /* acc = cos(v * v2) */                                      \
  X(SinVMulKMulK, kP | kK2 | kK3)       /* acc = sin(v * k2) * k3 */                                 \
  X(CosVMulKMulK, kP | kK2 | kK3)       /* acc = cos(v * k2) * k3 */                                 \
  X(SinVMulKMulAddK, kP | kK2 | kK3 | kK4) /* acc = sin(v * k2) * k3 + k4 */                         \
  X(CosVMulKMulAddK, kP | kK2 | kK3 | kK4) /* acc = cos(v * k2) * k3 + k4 */

// Functions of one argument, acc = f(acc), reading no field: C(name, f) for
// those that are one call of the C library's float function f, X(name,
// value) with the float value of v for the others. The evaluator's step for
// each calls it directly (or inline, as sqrt and abs); ApplyOp and the
// function twins of the loads reach it through FunctionOf, which hands out
// f itself, so that a call by address lands in the library with no wrapper
// between.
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

// Operators and functions of two arguments, acc = op(slot, acc), reading
// kSlot, the same way (C for one call of the C library, X with the float
// value of l and r); the steps with a constant or a variable operand
// (BinK..VBin) call them through BinaryOf.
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

// Functions of three and of any number of arguments, acc = op(the count
// arguments), reading kSlot and kArgs: one step hands them to ApplyOp
// (three: low, value, high). Mand and Mor name the short-circuit
// functions, which the parser builds as branches: no step runs them.
#define EXPRESSION_APPLIED(X)                                                                        \
  X(Clamp) X(Iclamp) X(Inrange)                                                                      \
  X(Min) X(Max) X(Avg) X(Sum) X(Prod) X(Mand) X(Mor)

#define EXPRESSION_OP_CODE(name, ...) Op##name,
#define EXPRESSION_FUNC_OF_CODE(name, ...) OpFuncOf##name,
#define EXPRESSION_SAVE_CODE(name, ...) OpSave##name,
#define EXPRESSION_SAVE_FUNC_OF_CODE(name, ...) OpSaveFuncOf##name,
#define EXPRESSION_COMBINE_CODE(name, ...) OpCombineFuncOf##name,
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

// A step's code is one byte: 240 of its 256 values are taken, so 16 more
// steps fit before op (and the Instr it sits in) must grow. A new load of
// variables costs five codes (the load and its four twins), another load
// two.
static_assert(OpCount == 240, "the codes taken, as the note above counts them");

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
// (acc combine f(load)), from the twin's saving form.
inline bool IsSaveFuncOf(int op) { return IsSave(op) && IsFuncOf(LoadOf(op)); }
inline uint8_t CombineOf(int saveFuncOf) { return static_cast<uint8_t>(kFirstCombine + (LoadOf(saveFuncOf) - kFirstFuncOf)); }
inline bool IsFunction(int op) { return op >= kFirstFunction && op < kFirstBinary; }
inline bool IsBinary(int op) { return op >= kFirstBinary && op < kFirstApplied; }

// One step of a program; its line in the lists above says which fields it
// reads.
struct Instr {
  // The evaluator's code for op, set once the program is complete: each
  // step jumps straight to the next one's code.
  const void* step;
  uint8_t op;
  // The exponent of PowN; the number of arguments of an applied operation.
  uint8_t count;
  // The operator (OpAdd, OpSub, OpMul or OpDiv) by which a CombineFuncOf..
  // step combines the accumulator with its value.
  uint8_t combine;
  int32_t arg;  // stack slot, or a branch's target relative to this step
  union {
    float k;   // constant operand
    float* p;  // bound variable
  };
  union {
    float k2;                    // second constant of a fused step
    float* p2;                   // second variable of a fused step
    int32_t charge;              // loop budget a pass back to the loop's start costs
    float (*fn2)(float, float);  // the operation of two arguments of BinK..VBin
  };
  // Third and fourth constants of a fused step (v * k2 + k3, v * k3 + v2,
  // sin(v * k2) * k3 + k4).
  float k3;
  float k4;
  float (*fn)(float);  // the function a load's twin applies to its value
};

// The names of the variables a program is bound to, by address.
using VariableNames = std::unordered_map<const float*, std::string>;

// The step's name as the lists spell it, a twin with its prefix
// (SaveFuncOfLoadVMulK).
const char* StepName(int op);
// The fields the step reads (Field bits), as its line in the lists says.
uint16_t StepFields(int op);
// One line a step: its index, its name and the fields it reads, variables
// by name, functions by their step's name, a branch's target by its index:
//    0  JumpUnlessVLtK    p=x k2=1 -> 3
std::string ListProgram(const std::vector<Instr>& program, const VariableNames& names);

}  // namespace expression
