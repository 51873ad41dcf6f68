// Expression: the compiler and evaluator of the formulas that expression
// drivers carry (sin(x*3)*0.5+0.5). The dialect is the one the productions
// were written in: 32-bit float arithmetic, case-insensitive names, '^' right
// associative, '=' as equality beside == != <> < <= > >=, the word operators
// and/or/xor/nand/nor/xnor, the short-circuit & and | (mand and mor too:
// later operands run only while the result is open), not(x), implicit
// multiplication (2x, 2(x+1), (a)(b), x a, pi x, x sin(x), a(x+1) for a name
// that is no function), if(c,a,b) and c?a:b, the usual functions, the constants pi,
// epsilon (1e-6) and inf, true, false and null (NaN), and string literals
// compared with each other ('abc' == 'abc'). Numbers are read as the
// formula library reads them (digits gathered in float: 1.18 is
// 1.18000007), and so are root(v, n) of any degree, log2, rad2deg, iclamp,
// shl and shr.
// Formulas may also be small programs: statements separated by ';' (the value
// is the last one's), assignments := += -= *= /= %= (inside expressions too),
// if/else, switch/case/default, [*] { case c: e; ... } (every case that holds
// runs, in order; the value is the last one's, 0 when none runs), while, for
// (the step may be left out) and repeat..until with break (the loop's value
// NaN) or break[v] and continue, ~(a, b) and ~{a; b}, var declarations,
// swap(a, b) and a <=> b, return [..] (value NaN), and comments //, # and
// /* */. Statements follow each other as the formula library reads them:
// after a ';', or with none where the expression before cannot go on
// ("if (c) a; else b; 3", "while (c) { a } (2)", "sin(x) (2)": after a
// function call, a loop, a switch, a [*], a ~ list or an if statement an
// opening bracket starts a new statement, refused inside a bracket, where
// after a variable or a plain group it multiplies). A
// ';' is needed: before else; right after an if's then-part that is no
// block, unless the text ends there ("{ if (c) break }" is refused); after
// an else-part that is no block, unless it ends the text or a block, and
// that ';' goes with the if, so a ';' more makes an empty statement only
// after other ifs ("if (c) a; else b;;" is taken, "if (c) {a} else {b};;"
// refused); after every case, a block or an if/else that took its own too;
// before a statement of one token that ends a block or a repeat body
// ("{ if (c) a; else b; 3; }"); and between a loop, a switch, a [*] or a
// ~{...} or ~(...) list and any word, & or | ("~{x} and 0"); between a
// value and not ("x + 1; not(0)"), an if/else that took its ';' too ("if
// (c) a; else b;; not(0)"); and after a return [..] right before until.
// Two numbers side by side are refused,
// true and false counting as numbers ("x*2 0.5", "1 true"). A number or
// a name after a closing bracket multiplies ("{a} 2", "while (c) { a } 3",
// the whole of an else if chain: "if (c) {1} else if (d) {2} 3"), as do a
// ~ list after a number, a name or a closing bracket and a [*] after a
// number; a word (true, not, if, ...) never does. An if/else that took its
// ';' ends the brackets it stands in ("(if (c) a; else b;)"). A ';' before
// a closing bracket is taken in "(x;)" only. Loop bodies need braces,
// empty statements, a break[v] or return [..] multiplied by what follows
// its ']' ("return [] 5") are refused, and so are a return statement as
// the operand of a binary operator, as it comes out after folding ("x +
// ~{return [x]}", "if (1) { return [2] } + x", "x + -~{return [x]}"; as
// a function's argument, under a sign alone or as part of a longer
// operand it is taken), and continue in a for loop's step or an until
// condition, which would start the same pass again without end. A repeat
// loop whose condition folds to a constant ("until (1)", "until (1 > 2)")
// is decided by its body: with a break or continue of its own (not of a
// loop inside) it is a loop whatever the constant, without one a true
// constant and a body of constants give the body's value ("repeat 2 until
// (1)" is 2), and anything else is refused; "until (null)" is no
// constant, the body runs once.
// A formula compiles into a flat program for an accumulator machine
// (constants folded, small whole powers as multiplications, fmod by a power
// of two in an exact short form, constant and variable operands fused into
// the step that uses them, comparisons fused into their branches, frequent
// pairs of steps fused, sin(x*k)*a+b and every function of variables
// (exp(-x*a), sqrt(x + 1), log(1 + x*x)) as one step, the left operand put
// aside by the step that starts the right one), so an evaluation is a
// handful of threaded steps with the value in a register; every fused step
// gives the floats its parts give, and reads the variables when they would:
// a left operand that is more than a bare variable is computed before the
// right operand runs (a := 1; (a * 2) + (a := 10) is 12), a bare variable
// is read when its operator applies (a + (a := 10) is 20).
// ExpressionProgram.h says what each step does, and Listing() shows the
// steps a formula compiled to. Loops are charged on every pass back to
// their start, and an evaluation that runs past the budget stops with NaN
// (Stopped() says so), so a formula that never ends costs a bounded time
// per frame.
// Variables are bound by address: the symbol table holds pointers to floats
// owned by the caller, which must outlive every program compiled against it.
// No GL, no files; main thread only (the value stack is per expression).
#pragma once
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sequence/ExpressionSymbolTable.h"

namespace expression {
struct Instr;
}

class Expression {
 public:
  // Passes back to the start of a loop that one evaluation may make. A pass
  // costs one more for every 128 ticks of the loop's tree (condition, body
  // and step, nested loops included), each node weighed by what it costs
  // to run (an operator a tick, a branch 8, sin 16, fmod 256), so whatever
  // a loop holds, the budget bounds the time; fused and plain steps pay the
  // same, as the charge comes from the tree.
  static constexpr int kMaxLoopIterations = 1000000;

  Expression();
  ~Expression();
  // The program points into the expression's own local variables.
  Expression(const Expression&) = delete;
  Expression& operator=(const Expression&) = delete;

  // How the steps are laid out: Fused, the program the drivers run; Plain,
  // one step per operation, nothing fused. Both give the same value and
  // leave the variables the same (NaN being one value): tests and the
  // fuzzer compare them.
  enum class Steps { Fused, Plain };

  // Compiles text against the table. On failure the program is the null
  // program (value NaN) and Error() says why.
  bool Compile(std::string_view text, const ExprSymbolTable& table, Steps steps = Steps::Fused);
  // Back to the null program.
  void Release();

  float Value() const { return Run(_start, nullptr); }
  // True when the last Value() ran out of loop budget (and gave NaN).
  bool Stopped() const { return _stopped; }
  bool IsValid() const { return _valid; }
  const std::string& Error() const { return _error; }
  // The compiled program, one line a step (End included) with the fields
  // it reads: what a formula compiled to, for tests and fuzz findings.
  std::string Listing() const;

 private:
  // Runs the program from `in`; with `steps` set it runs nothing and hands
  // out the table of each op's code instead (only the evaluator can name it).
  float Run(const expression::Instr* in, const void* const** steps) const;
  // Sets every step's code from its op, and the step Value starts from.
  void Link();

  std::vector<expression::Instr> _program;
  // Its first step, which Value hands to Run: read in the caller, as a
  // register argument, it costs the evaluation no load of its own.
  const expression::Instr* _start;
  mutable std::vector<float> _stack;
  std::deque<float> _locals;  // var declarations; a deque keeps their addresses
  std::unordered_map<const float*, std::string> _names;  // of the variables bound, for the listing
  mutable int _budget;  // loop passes left in the running evaluation
  mutable bool _stopped;
  bool _valid;
  std::string _error;
};

// The free variable names of a formula (every name that is neither a
// function, a reserved word nor a number, assigned and declared names
// included), lower-cased, sorted and unique. False, leaving names untouched,
// when the formula does not parse.
bool CollectExpressionVariables(std::string_view text, std::vector<std::string>& names);
