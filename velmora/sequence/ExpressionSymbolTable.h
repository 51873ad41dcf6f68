// ExprSymbolTable: the names a formula may use, bound to floats the caller
// owns (variables) or to fixed values (constants), and the rules a name
// must follow. Lookups ignore case and take a constant time, so binding
// every name of a formula costs time in step with their number. Part of
// the expression compiler's public face (Expression.h includes it); plain
// C++, no GL, no files.
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>

class ExprSymbolTable {
 public:
  // False when the name is not a valid symbol, is a reserved word or a
  // function name, or is already in the table.
  bool AddVariable(std::string_view name, float& value);
  bool AddConstant(std::string_view name, float value);
  // pi, epsilon and inf; false when one of them could not be added.
  bool AddConstants();
  bool SymbolExists(std::string_view name) const;
  void Clear();

  struct Symbol {
    float* address;  // null for a constant
    float constant;
  };
  const Symbol* Find(std::string_view name) const;

 private:
  bool Add(std::string_view name, const Symbol& symbol);

  std::unordered_map<std::string, Symbol> _symbols;  // by lower-case name
};

// A letter first, then letters, digits, '_' or '.', and '.' not in last place.
bool IsValidExpressionSymbol(std::string_view name);
