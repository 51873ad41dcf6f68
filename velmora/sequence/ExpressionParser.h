// ExpressionParser: formula text to a folded parse tree. The lexer reads
// numbers, names, strings, operators and comments; the parser builds the
// tree by the dialect's precedence (see Expression.h) and folds every
// operation whose operands are all constants through ExpressionOps, so
// folding and evaluation give the same floats. In collect mode (no symbol
// table) it records every free name instead of binding it.
// Internal to the expression compiler; plain C++, no GL, no files.
#pragma once
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sequence/ExpressionOps.h"
#include "sequence/ExpressionSymbolTable.h"

namespace expression {

// A node of the parse tree; operations whose operands are all constants are
// folded as soon as they are built.
struct Node;
using NodePtr = std::unique_ptr<Node>;

struct Node {
  enum Kind {
    Const,      // k
    Var,        // *p
    Operation,  // op over args
    Select,     // condition, then, else
    Assign,     // *p = args[0], or *p = *p op args[0] for a compound op
    Sequence,   // every arg in turn; the value of the last
    Loop,       // condition, body, step (may be null); testAfter: repeat..until
    Break,      // leaves the innermost loop, with the value of args[0] (NaN without)
    Continue,   // to the innermost loop's step and condition
    Return,     // evaluates args, then ends the evaluation with NaN
    Swap,       // exchanges *p and *p2
    MultiCase,  // condition, consequent, the next case (may be null): every case
                // whose condition holds runs, in order; the value of the last
                // one run, 0 when none does
  } kind = Const;
  Op op = OpLoadK;
  float k = 0.0f;
  float* p = nullptr;
  float* p2 = nullptr;
  bool testAfter = false;
  bool null = false;  // a Const read from null, which the formula library keeps apart from constants
  int height = 1;  // levels below and including this one
  std::vector<NodePtr> args;
};

// Lexes and parses text. table null: collect mode, every free name is
// pushed to collected and read as 0. Compile mode only: locals, storage for
// var declarations; names, the name of every variable bound. False, with
// the reason in error, when the text does not parse.
bool Parse(std::string_view text, const ExprSymbolTable* table, std::vector<std::string>* collected,
           std::deque<float>* locals, VariableNames* names, NodePtr& root, std::string& error);

}  // namespace expression
