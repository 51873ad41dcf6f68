// ExpressionProgram: the names of the steps and the listing of a program
// (see ExpressionProgram.h), both made from the lists of steps.
#include "sequence/ExpressionProgram.h"

#include <algorithm>
#include <cstdio>

#include "sequence/ExpressionOps.h"

namespace expression {

namespace {

#define EXPRESSION_NAME(name, ...) #name,
#define EXPRESSION_FUNC_OF_NAME(name, ...) "FuncOf" #name,
#define EXPRESSION_SAVE_NAME(name, ...) "Save" #name,
#define EXPRESSION_SAVE_FUNC_OF_NAME(name, ...) "SaveFuncOf" #name,
#define EXPRESSION_COMBINE_NAME(name, ...) "CombineFuncOf" #name,
const char* const kStepNames[] = {
    EXPRESSION_STEPS(EXPRESSION_NAME) EXPRESSION_LOADS(EXPRESSION_NAME, EXPRESSION_FUNC_OF_NAME)
    EXPRESSION_LOADS(EXPRESSION_SAVE_NAME, EXPRESSION_SAVE_FUNC_OF_NAME)
    EXPRESSION_VARIABLE_LOADS(EXPRESSION_COMBINE_NAME)
    EXPRESSION_FUNCTIONS(EXPRESSION_NAME, EXPRESSION_NAME)
    EXPRESSION_BINARY(EXPRESSION_NAME, EXPRESSION_NAME) EXPRESSION_APPLIED(EXPRESSION_NAME)};
static_assert(sizeof kStepNames / sizeof kStepNames[0] == OpCount, "a name for every step");
#undef EXPRESSION_COMBINE_NAME
#undef EXPRESSION_SAVE_FUNC_OF_NAME
#undef EXPRESSION_SAVE_NAME
#undef EXPRESSION_FUNC_OF_NAME
#undef EXPRESSION_NAME

// The fields each step reads: its own line's for the lists that name them,
// with the twins' and the families' own added.
#define EXPRESSION_FIELDS(name, fields) fields,
#define EXPRESSION_FUNC_OF_FIELDS(name, fields) (fields) | kFn,
#define EXPRESSION_SAVE_FIELDS(name, fields) (fields) | kSlot,
#define EXPRESSION_SAVE_FUNC_OF_FIELDS(name, fields) (fields) | kFn | kSlot,
#define EXPRESSION_COMBINE_FIELDS(name, fields) (fields) | kFn | kCombine,
#define EXPRESSION_FUNCTION_FIELDS(name, ...) 0,
#define EXPRESSION_BINARY_FIELDS(name, ...) kSlot,
#define EXPRESSION_APPLIED_FIELDS(name) kSlot | kArgs,
const uint16_t kStepFields[] = {
    EXPRESSION_STEPS(EXPRESSION_FIELDS) EXPRESSION_LOADS(EXPRESSION_FIELDS, EXPRESSION_FUNC_OF_FIELDS)
    EXPRESSION_LOADS(EXPRESSION_SAVE_FIELDS, EXPRESSION_SAVE_FUNC_OF_FIELDS)
    EXPRESSION_VARIABLE_LOADS(EXPRESSION_COMBINE_FIELDS)
    EXPRESSION_FUNCTIONS(EXPRESSION_FUNCTION_FIELDS, EXPRESSION_FUNCTION_FIELDS)
    EXPRESSION_BINARY(EXPRESSION_BINARY_FIELDS, EXPRESSION_BINARY_FIELDS)
    EXPRESSION_APPLIED(EXPRESSION_APPLIED_FIELDS)};
static_assert(sizeof kStepFields / sizeof kStepFields[0] == OpCount, "the fields of every step");
#undef EXPRESSION_APPLIED_FIELDS
#undef EXPRESSION_BINARY_FIELDS
#undef EXPRESSION_FUNCTION_FIELDS
#undef EXPRESSION_COMBINE_FIELDS
#undef EXPRESSION_SAVE_FUNC_OF_FIELDS
#undef EXPRESSION_SAVE_FIELDS
#undef EXPRESSION_FUNC_OF_FIELDS
#undef EXPRESSION_FIELDS

// Appends " label=value" to a line.
void Field(std::string& line, const char* label, const std::string& value) {
  line += ' ';
  line += label;
  line += '=';
  line += value;
}

// Every bit of a float: 9 significant digits tell any two apart.
std::string Number(float k) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(k));
  return text;
}

std::string Variable(const float* p, const VariableNames& names) {
  const auto named = names.find(p);
  if (named != names.end()) return named->second;
  char text[32];
  std::snprintf(text, sizeof text, "%p", static_cast<const void*>(p));
  return text;
}

// The step whose function that is (functions of one or of two arguments).
template <typename F>
std::string FunctionName(F f, int first, int end, F (*of)(int)) {
  for (int op = first; op < end; ++op)
    if (of(op) == f) return kStepNames[op];
  return "?";
}

// The fields the step reads, in the order of the Field flags.
std::string Operands(const Instr& in, size_t index, const VariableNames& names) {
  const uint16_t fields = StepFields(in.op);
  std::string line;
  if (fields & kSlot) Field(line, "slot", std::to_string(in.arg));
  if (fields & kP) Field(line, "p", Variable(in.p, names));
  if (fields & kP2) Field(line, "p2", Variable(in.p2, names));
  if (fields & kK) Field(line, "k", Number(in.k));
  if (fields & kK2) Field(line, "k2", Number(in.k2));
  if (fields & kK3) Field(line, "k3", Number(in.k3));
  if (fields & kK4) Field(line, "k4", Number(in.k4));
  if (fields & kFn) Field(line, "fn", FunctionName(in.fn, kFirstFunction, kFirstBinary, &FunctionOf));
  if (fields & kFn2) Field(line, "fn2", FunctionName(in.fn2, kFirstBinary, kFirstApplied, &BinaryOf));
  if (fields & kCombine) Field(line, "combine", StepName(in.combine));
  if (fields & kPower) Field(line, "n", std::to_string(in.count));
  if (fields & kArgs) Field(line, "args", std::to_string(in.count));
  if (fields & kCharge) Field(line, "charge", std::to_string(in.charge));
  if (fields & kTarget) line += " -> " + std::to_string(static_cast<int64_t>(index) + in.arg);
  return line;
}

}  // namespace

const char* StepName(int op) { return op >= 0 && op < OpCount ? kStepNames[op] : "?"; }

uint16_t StepFields(int op) { return op >= 0 && op < OpCount ? kStepFields[op] : 0; }

std::string ListProgram(const std::vector<Instr>& program, const VariableNames& names) {
  std::string listing;
  for (size_t i = 0; i < program.size(); ++i) {
    char head[64];
    std::snprintf(head, sizeof head, "%4zu  %s", i, StepName(program[i].op));
    std::string line = head;
    const std::string operands = Operands(program[i], i, names);
    // The fields start in one column after all but the longest names.
    if (!operands.empty()) line.resize(std::max<size_t>(line.size(), 22), ' ');
    listing += line + operands + '\n';
  }
  return listing;
}

}  // namespace expression
