// ExprSymbolTable: names bound to variables and constants, and the rules of
// a name (see ExpressionSymbolTable.h).
#include "sequence/ExpressionSymbolTable.h"

#include <limits>

#include "sequence/ExpressionOps.h"

using namespace expression;

const ExprSymbolTable::Symbol* ExprSymbolTable::Find(std::string_view name) const {
  const std::string key = Lower(name);
  for (const Symbol& s : _symbols)
    if (s.name == key) return &s;
  return nullptr;
}

bool ExprSymbolTable::SymbolExists(std::string_view name) const { return Find(name) != nullptr; }

bool ExprSymbolTable::AddVariable(std::string_view name, float& value) {
  if (!IsValidExpressionSymbol(name) || IsReserved(Lower(name)) || SymbolExists(name)) return false;
  _symbols.push_back(Symbol{Lower(name), &value, 0.0f});
  return true;
}

bool ExprSymbolTable::AddConstant(std::string_view name, float value) {
  if (!IsValidExpressionSymbol(name) || IsReserved(Lower(name)) || SymbolExists(name)) return false;
  _symbols.push_back(Symbol{Lower(name), nullptr, value});
  return true;
}

bool ExprSymbolTable::AddConstants() {
  const bool pi = AddConstant("pi", kPi);
  // The productions' formulas were written against an epsilon of 1e-6, not
  // the float type's 1.19e-7.
  const bool epsilon = AddConstant("epsilon", kEpsilon);
  return pi && epsilon && AddConstant("inf", std::numeric_limits<float>::infinity());
}

void ExprSymbolTable::Clear() { _symbols.clear(); }

bool IsValidExpressionSymbol(std::string_view name) {
  if (name.empty() || !IsNameStart(name[0])) return false;
  for (char c : name)
    if (!IsNameChar(c) && c != '.') return false;
  return name.back() != '.';
}
