// ExprSymbolTable: names bound to variables and constants, and the rules of
// a name (see ExpressionSymbolTable.h).
#include "sequence/ExpressionSymbolTable.h"

#include <limits>

#include "sequence/ExpressionOps.h"

using namespace expression;

const ExprSymbolTable::Symbol* ExprSymbolTable::Find(std::string_view name) const {
  const auto found = _symbols.find(Lower(name));
  return found == _symbols.end() ? nullptr : &found->second;
}

bool ExprSymbolTable::SymbolExists(std::string_view name) const { return Find(name) != nullptr; }

bool ExprSymbolTable::Add(std::string_view name, const Symbol& symbol) {
  if (!IsValidExpressionSymbol(name)) return false;
  std::string key = Lower(name);
  return !IsReserved(key) && _symbols.emplace(std::move(key), symbol).second;
}

bool ExprSymbolTable::AddVariable(std::string_view name, float& value) { return Add(name, Symbol{&value, 0.0f}); }

bool ExprSymbolTable::AddConstant(std::string_view name, float value) { return Add(name, Symbol{nullptr, value}); }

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
