// ExpressionOps: the operations of the formula dialect, one home each: the
// function names, the reserved words and the characters of names, and the
// float arithmetic that both constant folding and the evaluator use, so the
// two never disagree. The operations' codes are the program's
// (ExpressionProgram.h). Internal to the expression compiler (Expression.h
// is the public face). Plain C++, no GL, no files.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "sequence/ExpressionProgram.h"

namespace expression {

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
// The characters of names: a letter first, then letters, digits or '_'.
bool IsNameStart(char c);
bool IsNameChar(char c);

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

// clamp(low, v, high), for the function and its step alike: the low bound
// tested first, a NaN v left NaN.
inline float Clamp(float low, float v, float high) { return v < low ? low : (v > high ? high : v); }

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
