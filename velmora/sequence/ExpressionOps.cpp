// ExpressionOps: function names, reserved words, name characters and the
// float semantics of every operation (see ExpressionOps.h).
#include "sequence/ExpressionOps.h"

#include <algorithm>
#include <cctype>

namespace expression {

// Every function name of the dialect; "pow" and "mod" share the operators'
// codes. "not" is a function only: "not 1" does not parse.
const FunctionInfo kFunctions[] = {
    {"abs", OpAbs, 1},         {"acos", OpAcos, 1},       {"acosh", OpAcosh, 1},
    {"asin", OpAsin, 1},       {"asinh", OpAsinh, 1},     {"atan", OpAtan, 1},
    {"atanh", OpAtanh, 1},     {"ceil", OpCeil, 1},       {"cos", OpCos, 1},
    {"cosh", OpCosh, 1},       {"cot", OpCot, 1},         {"csc", OpCsc, 1},
    {"deg2rad", OpDeg2Rad, 1}, {"deg2grad", OpDeg2Grad, 1}, {"grad2deg", OpGrad2Deg, 1},
    {"erf", OpErf, 1},         {"erfc", OpErfc, 1},
    {"exp", OpExp, 1},         {"expm1", OpExpm1, 1},     {"floor", OpFloor, 1},
    {"frac", OpFrac, 1},       {"log", OpLog, 1},         {"log10", OpLog10, 1},
    {"log1p", OpLog1p, 1},     {"log2", OpLog2, 1},       {"ncdf", OpNcdf, 1},
    {"rad2deg", OpRad2Deg, 1}, {"round", OpRound, 1},     {"sec", OpSec, 1},
    {"sgn", OpSgn, 1},         {"sin", OpSin, 1},         {"sinc", OpSinc, 1},
    {"sinh", OpSinh, 1},       {"sqrt", OpSqrt, 1},       {"tan", OpTan, 1},
    {"tanh", OpTanh, 1},       {"trunc", OpTrunc, 1},     {"atan2", OpAtan2, 2},
    {"hypot", OpHypot, 2},     {"logn", OpLogn, 2},       {"root", OpRoot, 2},
    {"roundn", OpRoundn, 2},   {"equal", OpEqual, 2},     {"not_equal", OpNotEqual, 2},
    {"shl", OpShl, 2},         {"shr", OpShr, 2},
    {"pow", OpPow, 2},         {"mod", OpMod, 2},         {"clamp", OpClamp, 3},
    {"iclamp", OpIclamp, 3},   {"inrange", OpInrange, 3}, {"min", OpMin, -1},
    {"max", OpMax, -1},        {"avg", OpAvg, -1},        {"sum", OpSum, -1},
    {"mul", OpProd, -1},       {"mand", OpMand, -1},      {"mor", OpMor, -1},
    {"not", OpNot, 1},
};

const FunctionInfo* FindFunction(std::string_view name) {
  for (const FunctionInfo& f : kFunctions)
    if (name == f.name) return &f;
  return nullptr;
}

// Words that are operators, literals or statements, never names of
// variables. "in", "like" and "ilike" are string operators of the dialect
// this evaluator does not offer: they stay reserved so "x in 1" is refused
// rather than read as a product.
const char* const kWords[] = {"and",   "or",     "xor",   "nand",     "nor",    "xnor",
                              "in",    "like",   "ilike", "if",       "else",   "switch",
                              "case",  "default", "while", "for",     "repeat", "until",
                              "break", "continue", "return", "var",   "true",   "false",
                              "null",  "swap"};

bool IsWord(std::string_view name) {
  for (const char* w : kWords)
    if (name == w) return true;
  return false;
}

bool IsReserved(std::string_view name) { return IsWord(name) || FindFunction(name); }

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Relative comparison of equal(): the operators compare exactly.
bool NearlyEqual(float a, float b) {
  if (a == b) return true;
  const float scale = std::max(1.0f, std::max(std::fabs(a), std::fabs(b)));
  return std::fabs(a - b) <= scale * 1e-6f;
}

// The n-th root for any degree, as the formula library takes it: a negative
// number has a root only by a whole odd degree (root(-8, 3) = -2,
// root(-27, -3) = -1/3); by an even or fractional one it has none.
float Root(float v, float degree) {
  if (v < 0.0f) {
    if (std::fabs(std::fmod(degree, 2.0f)) != 1.0f) return kNaN;
    return -std::pow(-v, 1.0f / degree);
  }
  return std::pow(v, 1.0f / degree);
}

// Rounds to a number of decimals; the count is clamped to 0..16, so a
// negative count rounds to a whole number (roundn(1234.5, -2) is 1235).
float RoundN(float v, float digits) {
  const float count = std::isnan(digits) ? 0.0f : std::min(16.0f, std::max(0.0f, std::trunc(digits)));
  const float scale = std::pow(10.0f, count);
  return std::round(v * scale) / scale;
}

// The float semantics of every value operation, used both by the evaluator
// and by constant folding so the two never disagree. a holds n arguments.
float ApplyOp(Op op, const float* a, int n) {
  switch (op) {
    case OpAdd: case OpSub: case OpMul: case OpDiv: return Arithmetic(op, a[0], a[1]);
    case OpNeg: return -a[0];
    case OpClamp: return Clamp(a[0], a[1], a[2]);
    case OpIclamp:  // pushes a value inside (low, high) out to a bound, the low one up to the middle
      if (a[1] <= a[0] || a[1] >= a[2]) return a[1];
      return 2.0f * a[1] <= a[0] + a[2] ? a[0] : a[2];
    case OpInrange: return Bool(a[0] <= a[1] && a[1] <= a[2]);
    case OpMin: {
      float r = a[0];
      for (int i = 1; i < n; ++i) r = std::min(r, a[i]);
      return r;
    }
    case OpMax: {
      float r = a[0];
      for (int i = 1; i < n; ++i) r = std::max(r, a[i]);
      return r;
    }
    case OpSum:
    case OpAvg: {
      float r = a[0];
      for (int i = 1; i < n; ++i) r += a[i];
      return op == OpAvg ? r / static_cast<float>(n) : r;
    }
    case OpProd: {
      float r = a[0];
      for (int i = 1; i < n; ++i) r *= a[i];
      return r;
    }
    default:
      if (IsFunction(op)) return FunctionOf(op)(a[0]);
      return IsBinary(op) ? BinaryOf(op)(a[0], a[1]) : kNaN;
  }
}

namespace {

#define EXPRESSION_FUNCTION(name, value) \
  float name(float v) { return value; }
#define EXPRESSION_LIBRARY_FUNCTION(name, f)
EXPRESSION_FUNCTIONS(EXPRESSION_FUNCTION, EXPRESSION_LIBRARY_FUNCTION)
#undef EXPRESSION_FUNCTION

#define EXPRESSION_BINARY_FUNCTION(name, value) \
  float Binary##name(float l, float r) { return value; }
EXPRESSION_BINARY(EXPRESSION_BINARY_FUNCTION, EXPRESSION_LIBRARY_FUNCTION)
#undef EXPRESSION_BINARY_FUNCTION
#undef EXPRESSION_LIBRARY_FUNCTION

#define EXPRESSION_ADDRESS(name, value) &name,
#define EXPRESSION_LIBRARY_ADDRESS(name, f) &::f,
const Function kFunctionsOf[] = {EXPRESSION_FUNCTIONS(EXPRESSION_ADDRESS, EXPRESSION_LIBRARY_ADDRESS)};
#undef EXPRESSION_ADDRESS
#define EXPRESSION_BINARY_ADDRESS(name, value) &Binary##name,
const Binary kBinariesOf[] = {EXPRESSION_BINARY(EXPRESSION_BINARY_ADDRESS, EXPRESSION_LIBRARY_ADDRESS)};
#undef EXPRESSION_BINARY_ADDRESS
#undef EXPRESSION_LIBRARY_ADDRESS

}  // namespace

Function FunctionOf(int op) { return kFunctionsOf[op - kFirstFunction]; }
Binary BinaryOf(int op) { return kBinariesOf[op - kFirstBinary]; }

bool IsCommutative(Op op) {
  switch (op) {
    case OpAdd: case OpMul: case OpEq: case OpNe: case OpAnd: case OpOr:
    case OpXor: case OpNand: case OpNor: case OpXnor:
      return true;
    default:
      return false;
  }
}

}  // namespace expression
