// ExpressionParser: lexer, tree building with folding, and the parser
// (see ExpressionParser.h).
//
// Index
//   [SECTION] Lexer: text to tokens, comments
//   [SECTION] Parse tree: building and folding nodes
//   [SECTION] Parser: tokens to a folded tree
#include "sequence/ExpressionParser.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace expression {

namespace {

// ---------------------------------------------------------------------------
// [SECTION] Lexer
// ---------------------------------------------------------------------------

enum TokenKind { TokNumber, TokName, TokString, TokOperator, TokOpen, TokClose, TokComma, TokEnd };

struct Token {
  TokenKind kind;
  std::string text;  // names lower-cased; operator spelling; bracket character; string contents
  float number;
  size_t pos;
  bool inRange = true;  // a number within the float range
};

// Bounds the work and memory of one compilation; far beyond any formula a
// person types (10,000 short statements fit).
constexpr size_t kMaxTokens = size_t(1) << 17;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Longest first so that ":=" is not read as ':' then '=', nor "<=>" as "<=".
const char* const kOperators[] = {"<=>", ":=", "+=", "-=", "*=", "/=", "%=", "==", "!=", "<>", "<=",
                                  ">=",  "+",  "-",  "*",  "/",  "%",  "^",  "=",  "<",  ">",  "&",
                                  "|",   "?",  ":",  ";",  "~"};

// Moves i past blanks and comments (// and # to the end of the line, /* */).
// False on a comment that is never closed.
bool SkipBlanks(std::string_view s, size_t& i) {
  while (i < s.size()) {
    if (std::isspace(static_cast<unsigned char>(s[i]))) {
      ++i;
    } else if (s[i] == '#' || s.substr(i, 2) == "//") {
      i = std::min(s.find('\n', i), s.size());
    } else if (s.substr(i, 2) == "/*") {
      const size_t end = s.find("*/", i + 2);
      if (end == std::string_view::npos) return false;
      i = end + 2;
    } else {
      return true;
    }
  }
  return true;
}

// Decimal digits from s[j] on, gathered into value as the formula library
// gathers them, in float: value = value * 10 + digit, rounded at each step.
// Returns how many there were.
size_t GatherDigits(std::string_view s, size_t& j, float& value) {
  const size_t start = j;
  for (; j < s.size() && IsDigit(s[j]); ++j) {
    value *= 10.0f;
    value += static_cast<float>(s[j] - '0');
  }
  return j - start;
}

// The exponent's digits; a count far past any float's range stays there.
int GatherExponent(std::string_view s, size_t& j) {
  int exponent = 0;
  for (; j < s.size() && IsDigit(s[j]); ++j) exponent = std::min(exponent * 10 + (s[j] - '0'), 100000);
  return exponent;
}

// Digits, a fraction and an exponent, read the formula library's way, not
// correctly rounded: the whole digits and the fraction's digits each
// gathered in float, the fraction divided by its power of ten in double and
// rounded to float before it is added (so 1.18 is 1.18000007), an exponent
// scaling in double with one more rounding. An 'e' must be followed by
// digits ("2e" is refused). A literal beyond the float range, too large or
// too small for a normal float, is marked: compiling refuses it, as the
// library does, while the library's collect pass reads past it.
bool LexNumber(std::string_view s, size_t& i, Token& t) {
  size_t j = i;
  float value = 0.0f;
  GatherDigits(s, j, value);
  if (j < s.size() && s[j] == '.') {
    ++j;
    float fraction = 0.0f;
    const size_t count = GatherDigits(s, j, fraction);
    if (count > 0) value += static_cast<float>(static_cast<double>(fraction) / std::pow(10.0, count));
  }
  const float mantissa = value;
  if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
    ++j;
    const bool negative = j < s.size() && s[j] == '-';
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j >= s.size() || !IsDigit(s[j])) return false;
    const double scale = std::pow(10.0, GatherExponent(s, j));
    if (mantissa != 0.0f) value = static_cast<float>(negative ? mantissa / scale : mantissa * scale);
  }
  const bool underflow = mantissa != 0.0f && std::fabs(value) < std::numeric_limits<float>::min();
  t.inRange = std::isfinite(value) && !underflow;
  t.kind = TokNumber;
  t.text.assign(s.substr(i, j - i));
  t.number = value;
  i = j;
  return true;
}

// 'text', a backslash taking the next character as it is.
bool LexString(std::string_view s, size_t& i, Token& t) {
  size_t j = i + 1;
  for (; j < s.size() && s[j] != '\''; ++j) {
    if (s[j] == '\\' && j + 1 < s.size()) ++j;
    t.text += s[j];
  }
  if (j >= s.size()) return false;
  t.kind = TokString;
  i = j + 1;
  return true;
}

bool LexOperator(std::string_view s, size_t& i, Token& t) {
  for (const char* op : kOperators) {
    const std::string_view o(op);
    if (s.substr(i, o.size()) == o) {
      t.kind = TokOperator;
      t.text = o;
      i += o.size();
      return true;
    }
  }
  return false;
}

bool Lex(std::string_view s, std::vector<Token>& out, std::string& error) {
  size_t i = 0;
  for (;;) {
    if (!SkipBlanks(s, i)) {
      error = "comment not closed";
      return false;
    }
    if (i >= s.size()) break;
    if (out.size() >= kMaxTokens) {
      error = "formula too long";
      return false;
    }
    const char c = s[i];
    Token t{TokEnd, std::string(), 0.0f, i};
    bool ok = true;
    if (IsDigit(c) || (c == '.' && i + 1 < s.size() && IsDigit(s[i + 1]))) {
      ok = LexNumber(s, i, t);
    } else if (IsNameStart(c)) {
      size_t j = i + 1;
      // A '.' belongs to a name only between name characters (a.b).
      while (j < s.size() &&
             (IsNameChar(s[j]) || (s[j] == '.' && j + 1 < s.size() && IsNameChar(s[j + 1]))))
        ++j;
      t.kind = TokName;
      t.text = Lower(s.substr(i, j - i));
      i = j;
    } else if (c == '\'') {
      ok = LexString(s, i, t);
    } else if (c == '(' || c == '[' || c == '{') {
      t.kind = TokOpen;
      t.text = std::string(1, c);
      ++i;
    } else if (c == ')' || c == ']' || c == '}') {
      t.kind = TokClose;
      t.text = std::string(1, c);
      ++i;
    } else if (c == ',') {
      t.kind = TokComma;
      ++i;
    } else {
      ok = LexOperator(s, i, t);
    }
    if (!ok) {
      error = "unexpected '" + std::string(1, c) + "' at " + std::to_string(t.pos);
      return false;
    }
    out.push_back(std::move(t));
  }
  out.push_back(Token{TokEnd, std::string(), 0.0f, s.size()});
  return true;
}

// A literal by the time the formula library checks neighbouring tokens:
// true and false have become 1 and 0 then.
bool IsLiteral(const Token& t) {
  return t.kind == TokNumber || (t.kind == TokName && (t.text == "true" || t.text == "false"));
}

// The formula library checks every pair of neighbouring tokens before it
// parses: two literals side by side are refused wherever they stand, so a
// missing operator ("x*2 0.5", "1 true", "max(1 2, 3)") is an error, not
// two statements.
bool CheckNeighbours(const std::vector<Token>& tokens, std::string& error) {
  for (size_t i = 1; i < tokens.size(); ++i) {
    if (IsLiteral(tokens[i - 1]) && IsLiteral(tokens[i])) {
      error = "two numbers side by side at " + std::to_string(tokens[i].pos);
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// [SECTION] Parse tree
// ---------------------------------------------------------------------------

NodePtr MakeNode(Node::Kind kind, std::vector<NodePtr> args = {}) {
  NodePtr n(new Node);
  n->kind = kind;
  for (const NodePtr& a : args)
    if (a) n->height = std::max(n->height, a->height + 1);
  n->args = std::move(args);
  return n;
}

NodePtr MakeConst(float k) {
  NodePtr n = MakeNode(Node::Const);
  n->k = k;
  return n;
}

// null: NaN, a constant to fold with, but none where the formula library
// asks whether a repeat loop's condition or body is one.
NodePtr MakeNull() {
  NodePtr n = MakeConst(kNaN);
  n->null = true;
  return n;
}

NodePtr MakeVar(float* p) {
  NodePtr n = MakeNode(Node::Var);
  n->p = p;
  return n;
}

template <typename... Nodes>
std::vector<NodePtr> List(Nodes... nodes) {
  std::vector<NodePtr> list;
  (list.push_back(std::move(nodes)), ...);
  return list;
}

bool IsChained(Op op) { return op == OpMin || op == OpMax || op == OpSum || op == OpProd; }

NodePtr MakeOp(Op op, std::vector<NodePtr> args) {
  // min, max, sum and mul of many arguments fold left one by one, as the
  // n-argument forms do: a chain of two-argument steps gives the same
  // floats and fuses with its leaves.
  if (IsChained(op) && args.size() > 2) {
    NodePtr chain = std::move(args[0]);
    const Op pair = op == OpSum ? OpAdd : (op == OpProd ? OpMul : op);
    for (size_t i = 1; i < args.size(); ++i) chain = MakeOp(pair, List(std::move(chain), std::move(args[i])));
    return chain;
  }
  bool allConst = true;
  for (const NodePtr& a : args) allConst = allConst && a->kind == Node::Const;
  if (allConst) {
    std::vector<float> values;
    for (const NodePtr& a : args) values.push_back(a->k);
    return MakeConst(ApplyOp(op, values.data(), static_cast<int>(values.size())));
  }
  NodePtr n = MakeNode(Node::Operation, std::move(args));
  n->op = op;
  return n;
}

NodePtr MakeSelect(NodePtr c, NodePtr a, NodePtr b) {
  if (c->kind == Node::Const) return Truth(c->k) ? std::move(a) : std::move(b);
  return MakeNode(Node::Select, List(std::move(c), std::move(a), std::move(b)));
}

// op: OpLoadK for a plain assignment, else the operation of +=, -=, ...
NodePtr MakeAssign(float* target, Op op, NodePtr value) {
  NodePtr n = MakeNode(Node::Assign, List(std::move(value)));
  n->p = target;
  n->op = op;
  return n;
}

NodePtr MakeSequence(std::vector<NodePtr> list) {
  if (list.size() == 1) return std::move(list[0]);
  return MakeNode(Node::Sequence, std::move(list));
}

// The statement whose value a list of statements gives, a list in it
// ("~{1; 2}") looked into.
const Node& LastStatement(const Node& n) { return n.kind == Node::Sequence ? LastStatement(*n.args.back()) : n; }

// A constant, or statements that are all constants ("1; 2", "1; ~{2; 3}"),
// which the formula library folds to the last.
bool FoldsToConstants(const Node& n) {
  if (n.kind != Node::Sequence) return n.kind == Node::Const && !n.null;
  return std::all_of(n.args.begin(), n.args.end(), [](const NodePtr& s) { return FoldsToConstants(*s); });
}

// The formula library refuses a return statement as an operand of a binary
// operator, and checks the operands as it has built them: a block of that
// one statement, or an if whose constant condition leaves just it, counts
// (folded here as there), and so does a return behind a '-' that the
// library turns into the operator ("x + -~{return [x]}" is "x - ~{...}").
// More than the return, a function's argument or a sign alone is taken.
bool ReturnOperand(Op op, const Node& a, const Node& b) {
  const bool negated = (op == OpAdd || op == OpSub) && b.kind == Node::Operation && b.op == OpNeg &&
                       b.args[0]->kind == Node::Return;
  return a.kind == Node::Return || b.kind == Node::Return || negated;
}

// Whether the node's value is 1 or 0 already (a comparison, a logical
// operation, a branch between two such), so that its truth is itself.
bool IsTruthValue(const Node& n) {
  if (n.kind == Node::Const) return n.k == 0.0f || n.k == 1.0f;
  if (n.kind == Node::Select) return IsTruthValue(*n.args[1]) && IsTruthValue(*n.args[2]);
  if (n.kind != Node::Operation) return false;
  switch (n.op) {
    case OpEq: case OpNe: case OpLt: case OpLe: case OpGt: case OpGe: case OpAnd: case OpOr:
    case OpXor: case OpNand: case OpNor: case OpXnor: case OpNot: case OpEqual: case OpNotEqual:
    case OpInrange:
      return true;
    default:
      return false;
  }
}

// a & b & ..., mand(a, b, ...) (all: OpMand) and a | b | ..., mor(...)
// (any: OpMor) as the formula library runs them: each operand only while the
// result is still open, so an assignment in a skipped one does not happen;
// the value 1 or 0 (the last operand's truth, b != 0, NaN counting as true).
NodePtr MakeShortCircuit(Op op, std::vector<NodePtr> args) {
  NodePtr result = std::move(args.back());
  if (!IsTruthValue(*result)) result = MakeOp(OpNe, List(std::move(result), MakeConst(0.0f)));
  for (size_t i = args.size() - 1; i-- > 0;) {
    if (op == OpMand) result = MakeSelect(std::move(args[i]), std::move(result), MakeConst(0.0f));
    else result = MakeSelect(std::move(args[i]), MakeConst(1.0f), std::move(result));
  }
  return result;
}

NodePtr MakeSwap(float* a, float* b) {
  NodePtr n = MakeNode(Node::Swap);
  n->p = a;
  n->p2 = b;
  return n;
}

NodePtr MakeMultiCase(NodePtr condition, NodePtr consequent, NodePtr next) {
  return MakeNode(Node::MultiCase, List(std::move(condition), std::move(consequent), std::move(next)));
}

NodePtr MakeLoop(NodePtr condition, NodePtr body, NodePtr step, bool testAfter) {
  NodePtr n = MakeNode(Node::Loop, List(std::move(condition), std::move(body), std::move(step)));
  n->testAfter = testAfter;
  return n;
}

// ---------------------------------------------------------------------------
// [SECTION] Parser
// ---------------------------------------------------------------------------

// Bounds the height of the tree as it is built (a long chain of '+' is as
// high as it is long, a switch as its cases, sum() of n arguments as n - 1
// additions), which the emitter and the tree's release walk recursively:
// low enough that the walk fits an 8 MB stack even in the sanitized build,
// whose frames are several times larger. Every chain is checked as it
// grows, and every expression and operand as the parser returns it, so no
// tree the parser keeps is more than a few levels past the bound.
constexpr int kMaxHeight = 500;

// Where a list of statements ends.
enum class ListEnd { Text, Brace, Until };

class Parser {
 public:
  // table null: collect mode, every free name is recorded and read as 0.
  // Compile mode only: locals, storage for var declarations; names, the
  // name of every variable bound.
  Parser(const std::vector<Token>& tokens, const ExprSymbolTable* table,
         std::vector<std::string>* collected, std::deque<float>* locals, VariableNames* names)
      : _t(tokens), _table(table), _collected(collected), _localStore(locals), _names(names) {}

  NodePtr ParseAll(std::string& error) {
    NodePtr root = Statements(ListEnd::Text);
    if (root && Peek().kind != TokEnd) Fail("unexpected '" + Peek().text + "'");
    if (_error.empty()) _error = _unknown;
    if (!_error.empty()) {
      error = _error;
      return nullptr;
    }
    return root;
  }

 private:
  // Deep enough for any formula a person types, shallow enough that the
  // recursion cannot exhaust the thread's stack.
  static constexpr int kMaxDepth = 200;

  struct DepthGuard {
    explicit DepthGuard(Parser& p) : parser(p) { ++parser._depth; }
    ~DepthGuard() { --parser._depth; }
    Parser& parser;
  };

  const Token& Peek(size_t ahead = 0) const { return _t[std::min(_i + ahead, _t.size() - 1)]; }
  const Token& Next() { return _t[_i < _t.size() - 1 ? _i++ : _i]; }
  bool IsOp(const char* op, size_t ahead = 0) const {
    return Peek(ahead).kind == TokOperator && Peek(ahead).text == op;
  }
  bool IsName(const char* word, size_t ahead = 0) const {
    return Peek(ahead).kind == TokName && Peek(ahead).text == word;
  }
  bool IsBracket(TokenKind kind, char c) const { return Peek().kind == kind && Peek().text[0] == c; }

  NodePtr FailAt(const Token& t, const std::string& message) {
    if (_error.empty()) _error = message + " at " + std::to_string(t.pos);
    return nullptr;
  }
  NodePtr Fail(const std::string& message) { return FailAt(Peek(), message); }

  // Consumes an expected operator or bracket.
  bool Expect(TokenKind kind, const char* text) {
    if (Peek().kind != kind || Peek().text != text) {
      Fail(std::string("expected '") + text + "'");
      return false;
    }
    Next();
    return true;
  }
  bool ExpectOp(const char* op) { return Expect(TokOperator, op); }

  NodePtr Bounded(NodePtr n) {
    if (n && n->height > kMaxHeight) return Fail("formula nested too deeply");
    return n;
  }

  NodePtr Binary(Op op, NodePtr a, NodePtr b) {
    if (!Operands(op, a, b)) return nullptr;
    return Bounded(MakeOp(op, List(std::move(a), std::move(b))));
  }

  // a & b (OpMand), a | b (OpMor).
  NodePtr ShortCircuit(Op op, NodePtr a, NodePtr b) {
    if (!Operands(op, a, b)) return nullptr;
    return Bounded(MakeShortCircuit(op, List(std::move(a), std::move(b))));
  }

  // Both operands of a binary operator were read, and may be its operands.
  bool Operands(Op op, const NodePtr& a, const NodePtr& b) {
    if (!a || !b) return false;
    if (ReturnOperand(op, *a, *b)) return FailedWith("a return statement cannot be an operand");
    return true;
  }

  NodePtr Unary(Op op, NodePtr a) {
    if (!a) return nullptr;
    return MakeOp(op, List(std::move(a)));
  }

  // --- Statements ----------------------------------------------------------

  // Whether the token `ahead` ends the list.
  bool AtListEnd(ListEnd end, size_t ahead = 0) const {
    switch (end) {
      case ListEnd::Text: return Peek(ahead).kind == TokEnd;
      case ListEnd::Brace: return Peek(ahead).kind == TokClose && Peek(ahead).text == "}";
      case ListEnd::Until: return IsName("until", ahead);
    }
    return false;
  }

  // The last token read was a ';': an if statement whose last part is an
  // else-part without braces takes the ';' after it as its own.
  bool AfterSeparator() const { return _i > 0 && _t[_i - 1].kind == TokOperator && _t[_i - 1].text == ";"; }

  // Statements, the value of the last, as the formula library reads them:
  // each separated from the next by a ';' or by nothing, where an
  // expression cannot go on ("while (c) { a } (2)", "if (c) a; else b; 3",
  // "{ if (c) {a} else {b} if (d) { e } }"); no empty statement (";x" and
  // "x;;" are refused) and a trailing ';' allowed. In a block or a repeat
  // body a statement of one token that follows without a ';' may not end
  // it: "{ if (c) a; else b; x }", "3", "break" are refused there, "x + 1",
  // "(3)", "x;" taken. Names declared inside end with the list.
  NodePtr Statements(ListEnd end) {
    const size_t scope = _declared.size();
    std::vector<NodePtr> list;
    for (;;) {
      const bool returns = IsName("return");
      NodePtr s = Statement();
      if (!s) return nullptr;
      list.push_back(std::move(s));
      if (returns && end == ListEnd::Until && AtListEnd(end))
        return Fail("expected ';' after a return statement before until");
      if (AtListEnd(end)) break;
      if (IsOp(";")) {
        Next();
        if (AtListEnd(end)) break;
      } else if (!FollowsWithoutSeparator(end)) {
        return nullptr;
      }
    }
    EndScope(scope);
    return MakeSequence(std::move(list));
  }

  // The next statement starts here, with no ';' before it: not on a token
  // no statement starts with, nor with not ("x + 1 not(0)", and after an if
  // that took its ';' too: "if (c) a; else b; not(0)"), nor with one
  // token that ends a block or a repeat body.
  bool FollowsWithoutSeparator(ListEnd end) {
    const Token& t = Peek();
    if (t.kind == TokComma || t.kind == TokClose || (t.kind == TokOperator && t.text != "~") || IsName("not"))
      return FailedWith("expected ';' between statements");
    if (end == ListEnd::Text || !AtListEnd(end, 1)) return true;
    return FailedWith("expected ';' before '" + t.text + "', a statement of one token that ends the " +
                      (end == ListEnd::Brace ? "block" : "repeat body"));
  }

  NodePtr Statement() {
    if (IsName("var")) return Declaration();
    if (IsName("break")) return NoOperand(Break());
    if (IsName("continue")) {
      if (!_loops) return Fail("continue outside a loop");
      if (_loops == _loopsBeforeHeader) return Fail("continue in a loop's step or until condition");
      Next();
      _jumped = true;
      return MakeNode(Node::Continue);
    }
    if (IsName("return")) return NoOperand(Return());
    return Expression();
  }

  // A break[v] or a return [...] just read is no operand: a number, a name
  // or a ~ right after its ']' would be multiplied with it, which the
  // formula library refuses; an opening bracket starts a new statement.
  NodePtr NoOperand(NodePtr n) {
    if (!n || _t[_i - 1].kind != TokClose) return n;
    if (Peek().kind == TokNumber || AtMultipliedName())
      return Fail("a break or return value cannot be multiplied");
    return n;
  }

  // The step of a for loop, the condition of repeat..until: a continue
  // there would go back to the same place, a pass that never ends, so the
  // parser refuses it (one in a loop inside them belongs to that loop).
  NodePtr LoopHeader() {
    const int saved = _loopsBeforeHeader;
    _loopsBeforeHeader = _loops;
    NodePtr n = Expression();
    _loopsBeforeHeader = saved;
    return n;
  }

  // A block in braces (an empty one is worth NaN) or a single statement:
  // the body of if, else and case. block: whether it was a block.
  NodePtr Body(bool& block) {
    block = IsBracket(TokOpen, '{');
    if (!block) return Statement();
    if (Peek(1).kind == TokClose && Peek(1).text == "}") {
      Next();
      Next();
      return MakeConst(kNaN);
    }
    return Block();
  }

  // Statements in braces: the body of a loop, ~{...}.
  NodePtr Block() {
    if (!Expect(TokOpen, "{")) return nullptr;
    NodePtr list = Statements(ListEnd::Brace);
    if (!list || !Expect(TokClose, "}")) return nullptr;
    return list;
  }

  // After a then-part that is no block, the ';' that the formula library
  // requires right there, or the end of the text: not the end of a block
  // ("{ if (c) break }" is refused, "{ if (c) break; }" taken) nor a
  // closing bracket ("(if (c) a)"), and a then-part that is an if/else
  // which took its own ';' needs a second. The ';' goes with the if only
  // when an else follows it; without else it stays for the list around.
  bool EndOfThenPart() {
    if (IsOp(";")) {
      if (IsName("else", 1)) Next();
      return true;
    }
    if (IsName("else")) return FailedWith("expected ';' before else");
    if (Peek().kind == TokEnd) return true;
    return FailedWith("expected ';' after the then-part of an if");
  }

  // After an else-part that is no block, its ';', taken along, unless the
  // part ends the text or the block around it ("{ if (c) a; else b }").
  bool EndOfElsePart() {
    if (AfterSeparator() || Peek().kind == TokEnd || IsBracket(TokClose, '}')) return true;
    if (!IsOp(";")) return FailedWith("expected ';'");
    Next();
    return true;
  }

  bool FailedWith(const std::string& message) {
    Fail(message);
    return false;
  }

  // var name [:= value] | var name[size] [:= {values}]. The collect pass
  // reports the declared name like any other; compiling refuses a name that
  // is already bound, which is what the driver's procedure always makes of
  // a declaration (it binds every collected name first).
  NodePtr Declaration() {
    Next();
    if (Peek().kind != TokName || IsReserved(Peek().text)) return Fail("expected a name after var");
    const std::string name = Next().text;
    const bool vector = IsBracket(TokOpen, '[');
    if (vector && !VectorSize()) return nullptr;
    NodePtr init;
    if (IsOp(":=")) {
      Next();
      init = vector ? VectorValues() : Expression();
      if (!init) return nullptr;
    }
    if (!init) init = MakeConst(0.0f);
    if (!_table) {
      _collected->push_back(name);
      return init;
    }
    if (_table->SymbolExists(name) || FindLocal(name)) return Fail("'" + name + "' is already defined");
    if (vector) return Fail("vector variables are not supported");
    float* value = Bind(name, &_localStore->emplace_back(0.0f));
    _locals.emplace(name, value);
    _declared.push_back(name);
    return MakeAssign(value, OpLoadK, std::move(init));
  }

  bool VectorSize() {
    Next();
    return Expression() && Expect(TokClose, "]");
  }

  NodePtr VectorValues() {
    if (!Expect(TokOpen, "{")) return nullptr;
    std::vector<NodePtr> values = Arguments("}");
    if (values.empty()) return nullptr;
    return MakeSequence(std::move(values));
  }

  // break or break[value].
  NodePtr Break() {
    if (!_loops) return Fail("break outside a loop");
    Next();
    _jumped = true;
    std::vector<NodePtr> value;
    if (IsBracket(TokOpen, '[')) {
      Next();
      value = Arguments("]");
      if (value.size() != 1) return value.empty() ? nullptr : Fail("break takes one value");
    }
    return MakeNode(Node::Break, std::move(value));
  }

  // return [a, b, ...]: the values are computed, the formula's value is NaN.
  NodePtr Return() {
    Next();
    if (!Expect(TokOpen, "[")) return nullptr;
    std::vector<NodePtr> values;
    if (IsBracket(TokClose, ']')) {
      Next();
    } else {
      values = Arguments("]");
      if (values.empty()) return nullptr;
    }
    return MakeNode(Node::Return, std::move(values));
  }

  // a, b, ... up to the closing bracket (consumed); empty on a failure.
  std::vector<NodePtr> Arguments(const char* close) {
    std::vector<NodePtr> args;
    for (;;) {
      NodePtr a = Expression();
      if (!a) return {};
      args.push_back(std::move(a));
      if (Peek().kind == TokComma) {
        Next();
        continue;
      }
      if (!Expect(TokClose, close)) return {};
      return args;
    }
  }

  // --- Expressions ---------------------------------------------------------

  static bool AssignmentOp(const Token& t, Op& op) {
    if (t.kind != TokOperator) return false;
    static const std::pair<const char*, Op> kAssign[] = {
        {":=", OpLoadK}, {"+=", OpAdd}, {"-=", OpSub}, {"*=", OpMul}, {"/=", OpDiv}, {"%=", OpMod}};
    for (const auto& a : kAssign)
      if (t.text == a.first) {
        op = a.second;
        return true;
      }
    return false;
  }

  NodePtr Expression() {
    DepthGuard guard(*this);
    if (_depth > kMaxDepth) return Fail("formula nested too deeply");
    return Bounded(Assignment());
  }

  // Assignment binds loosest and to the right: x := y := 2 * a.
  NodePtr Assignment() {
    if (Peek().kind == TokName && IsOp("<=>", 1)) return SwapOperator();
    Op op;
    if (Peek().kind != TokName || !AssignmentOp(Peek(1), op)) return Ternary();
    const std::string name = Next().text;
    Next();
    float* target = Target(name);
    if (!target) return nullptr;
    NodePtr value = Expression();
    if (!value) return nullptr;
    return MakeAssign(target, op, std::move(value));
  }

  // c ? a : b, right associative.
  NodePtr Ternary() {
    NodePtr c = Or();
    if (!c || !IsOp("?")) return c;
    Next();
    NodePtr a = Expression();
    if (!a || !ExpectOp(":")) return nullptr;
    NodePtr b = Expression();
    if (!b) return nullptr;
    return MakeSelect(std::move(c), std::move(a), std::move(b));
  }

  // A word the formula library never multiplies implicitly: the reserved
  // words, not (a function here) among them.
  static bool IsWordName(const Token& t) { return t.kind == TokName && (IsWord(t.text) || t.text == "not"); }

  // A name the formula library multiplies with what stands before it: not a
  // word; ~ is lexed as a name there.
  bool AtMultipliedName() const { return (Peek().kind == TokName && !IsWordName(Peek())) || IsOp("~"); }

  // A loop, a switch, a [*] or a ~{...} or ~(...) list just read, ending
  // here. The formula library takes no word right after one, a word
  // operator, & or | included ("~{x} and 0", "while (c) { x } | 1" and
  // "[*] {...} until" lack their ';'), nor a [*]; a symbol operator
  // continues the expression ("while (c) { x } + 1"), a number or a name
  // multiplies it ("~{x} 2") and an opening bracket starts a new statement
  // (ImplicitProduct).
  NodePtr Construct(NodePtr n, const char* what) {
    if (!n) return nullptr;
    if (IsWordName(Peek()) || IsOp("&") || IsOp("|") || AtMultiCase())
      return Fail("expected ';' after " + std::string(what));
    return n;
  }

  NodePtr Or() {
    NodePtr a = And();
    for (;;) {
      if (!a) return nullptr;
      Op op;
      if (IsOp("|")) op = OpMor;
      else if (IsName("or")) op = OpOr;
      else if (IsName("xor")) op = OpXor;
      else if (IsName("nor")) op = OpNor;
      else if (IsName("xnor")) op = OpXnor;
      else return a;
      Next();
      a = op == OpMor ? ShortCircuit(op, std::move(a), And()) : Binary(op, std::move(a), And());
    }
  }

  NodePtr And() {
    NodePtr a = Compare();
    for (;;) {
      if (!a) return nullptr;
      Op op;
      if (IsOp("&")) op = OpMand;
      else if (IsName("and")) op = OpAnd;
      else if (IsName("nand")) op = OpNand;
      else return a;
      Next();
      a = op == OpMand ? ShortCircuit(op, std::move(a), Compare()) : Binary(op, std::move(a), Compare());
    }
  }

  bool ComparisonOp(Op& op) const {
    if (IsOp("=") || IsOp("==")) op = OpEq;
    else if (IsOp("!=") || IsOp("<>")) op = OpNe;
    else if (IsOp("<")) op = OpLt;
    else if (IsOp("<=")) op = OpLe;
    else if (IsOp(">")) op = OpGt;
    else if (IsOp(">=")) op = OpGe;
    else return false;
    return true;
  }

  NodePtr Compare() {
    NodePtr a = Peek().kind == TokString ? StringComparison() : Additive();
    for (;;) {
      if (!a) return nullptr;
      Op op;
      if (!ComparisonOp(op)) return a;
      Next();
      a = Binary(op, std::move(a), Additive());
    }
  }

  // 'abc' == 'abc': strings only ever meet strings, so the comparison is
  // made here, once.
  NodePtr StringComparison() {
    const std::string left = Next().text;
    Op op;
    if (!ComparisonOp(op)) return Fail("a string can only be compared with a string");
    Next();
    if (Peek().kind != TokString) return Fail("a string can only be compared with a string");
    const int order = left.compare(Next().text);
    const float sides[2] = {static_cast<float>(order), 0.0f};
    return MakeConst(ApplyOp(op, sides, 2));
  }

  NodePtr Additive() {
    NodePtr a = Multiplicative();
    for (;;) {
      if (!a) return nullptr;
      Op op;
      if (IsOp("+")) op = OpAdd;
      else if (IsOp("-")) op = OpSub;
      else return a;
      Next();
      a = Binary(op, std::move(a), Multiplicative());
    }
  }

  // Implicit multiplication, as the formula library inserts it: a number
  // before a name or an opening bracket (2x, 2(x+1), 2 ~{x}); a name before
  // a number or a name (x 2, pi x, x sin(x)); a closing bracket before a
  // number or a name ((x)2, {a} 2, "while (c) { a } 3", "} ~{3}"); never
  // where a word stands on either side (true, if, not, ...), and a [*]
  // only after a number. An opening bracket after a variable or a plain
  // group multiplies too (a(x+1), (a)(b), {a}[b]), but after anything else
  // that ends in a bracket (a function call, a loop, a switch, a [*], a ~
  // list, an if statement) it starts a new statement ("while (c) { a } (2)"
  // and "sin(x) (2)" are 2), which inside a bracket is refused.
  bool ImplicitProduct() const {
    const Token& left = _t[_i - 1];
    const Token& right = Peek();
    if (AtMultiCase()) return left.kind == TokNumber;
    const bool name = AtMultipliedName();
    const bool open = right.kind == TokOpen;
    switch (left.kind) {
      case TokNumber: return name || open;
      case TokName: return !IsReserved(left.text) && (name || open || right.kind == TokNumber);
      case TokClose: return name || right.kind == TokNumber || (open && _i == _groupEnd);
      default: return false;
    }
  }

  NodePtr Multiplicative() {
    NodePtr a = Prefix();
    for (;;) {
      if (!a) return nullptr;
      const Op op = IsOp("/") ? OpDiv : (IsOp("%") ? OpMod : OpMul);
      const bool implicit = op == OpMul && !IsOp("*");  // no operator to skip
      if (implicit && !ImplicitProduct()) return a;
      if (!implicit) Next();
      a = Binary(op, std::move(a), Prefix());
    }
  }

  NodePtr Prefix() {
    DepthGuard guard(*this);
    if (_depth > kMaxDepth) return Fail("formula nested too deeply");
    return Bounded(Signed());
  }

  // Signs bind looser than '^': -2^2 is -(2^2).
  NodePtr Signed() {
    if (IsOp("-")) {
      Next();
      return Unary(OpNeg, Prefix());
    }
    if (IsOp("+")) {
      Next();
      return Prefix();
    }
    return Power();
  }

  // Right associative: 2^3^2 is 2^(3^2); the exponent may carry a sign.
  NodePtr Power() {
    NodePtr base = Primary();
    if (!base || !IsOp("^")) return base;
    Next();
    return Binary(OpPow, std::move(base), Prefix());
  }

  NodePtr Primary() {
    const Token& t = Peek();
    switch (t.kind) {
      case TokNumber:
        if (_table && !t.inRange) return Fail("number beyond the float range");
        Next();
        return MakeConst(t.number);
      case TokOpen: {
        if (AtMultiCase()) return Construct(MultiCase(), "a [*]");
        const char close = t.text[0] == '(' ? ')' : (t.text[0] == '[' ? ']' : '}');
        Next();
        NodePtr inner = Expression();
        if (!inner) return nullptr;
        // An if/else statement that took the ';' after its else-part ends
        // the brackets: "{ if (c) a; else b; x }" is refused.
        const bool afterIfElse = AfterSeparator();
        // The library takes "(x + 1;)" as "(x + 1)", but refuses "[x;]".
        if (close == ')' && IsOp(";")) Next();
        const std::string closing(1, close);
        if (afterIfElse && !IsBracket(TokClose, close))
          return Fail("expected '" + closing + "' after an if/else statement");
        if (!Expect(TokClose, closing.c_str())) return nullptr;
        _groupEnd = _i;
        return inner;
      }
      case TokName:
        return Name();
      case TokOperator:
        if (t.text == "~") return Multi();
        return Fail("unexpected '" + t.text + "'");
      case TokString:
        return Fail("a string can only be compared with a string");
      case TokEnd:
        return Fail("unexpected end of formula");
      default:
        return Fail("unexpected '" + t.text + "'");
    }
  }

  NodePtr Name() {
    const std::string name = Next().text;
    if (name == "true") return MakeConst(1.0f);
    if (name == "false") return MakeConst(0.0f);
    if (name == "null") return MakeNull();
    if (name == "if") return If();
    if (name == "switch") return Construct(Switch(), "a switch");
    if (name == "while") return Construct(While(), "a while loop");
    if (name == "for") return Construct(For(), "a for loop");
    if (name == "repeat") return Construct(Repeat(), "a repeat loop");
    if (name == "swap") return SwapCall();
    if (const FunctionInfo* f = FindFunction(name)) return Call(*f);
    if (IsWord(name)) return Fail("unexpected '" + name + "'");
    if (!_table) {
      _collected->push_back(name);
      return MakeVar(&_unbound);
    }
    if (float* local = FindLocal(name)) return MakeVar(Bind(name, local));
    const ExprSymbolTable::Symbol* s = _table->Find(name);
    if (!s) return MakeVar(Unknown(name));
    if (!s->address) return MakeConst(s->constant);
    return MakeVar(Bind(name, s->address));
  }

  // A variable the program reads or writes, its name kept for the listing.
  float* Bind(const std::string& name, float* p) {
    if (_names) _names->try_emplace(p, name);
    return p;
  }

  // The variable an assignment writes.
  float* Target(const std::string& name) {
    if (IsReserved(name)) {
      Fail("cannot assign to '" + name + "'");
      return nullptr;
    }
    if (!_table) {
      _collected->push_back(name);
      return &_unbound;
    }
    if (float* local = FindLocal(name)) return Bind(name, local);
    const ExprSymbolTable::Symbol* s = _table->Find(name);
    if (!s) return Unknown(name);
    if (!s->address) {
      Fail("cannot assign to the constant '" + name + "'");
      return nullptr;
    }
    return Bind(name, s->address);
  }

  // A name the table does not hold: the formula is refused, but the parse
  // goes on, so that a formula refused for its form says so instead of
  // naming the first name it could not bind (the driver binds no name of a
  // formula whose collect pass failed). The first such name is the error of
  // a formula that parses.
  float* Unknown(const std::string& name) {
    if (_unknown.empty()) _unknown = "unknown symbol '" + name + "' at " + std::to_string(Peek().pos);
    return &_unbound;
  }

  // A declared name is never declared again while it is in scope, so one
  // entry a name holds them all.
  float* FindLocal(const std::string& name) const {
    const auto found = _locals.find(name);
    return found == _locals.end() ? nullptr : found->second;
  }

  // The names declared since the scope began go out of it.
  void EndScope(size_t scope) {
    for (; _declared.size() > scope; _declared.pop_back()) _locals.erase(_declared.back());
  }

  // f(a, b, ...).
  NodePtr Call(const FunctionInfo& f) {
    if (!Expect(TokOpen, "(")) return nullptr;
    std::vector<NodePtr> args = Arguments(")");
    if (args.empty()) return nullptr;
    if ((f.arity >= 0 && static_cast<int>(args.size()) != f.arity) || args.size() > 255)
      return Fail(std::string("wrong number of arguments to ") + f.name);
    if (f.op == OpMand || f.op == OpMor) return Bounded(MakeShortCircuit(f.op, std::move(args)));
    return Bounded(MakeOp(f.op, std::move(args)));
  }

  // if(c, a, b), or the statement: if (c) a; [else b;], where a missing
  // else gives NaN. A then-part that is no block ends with a ';' or the end
  // of the text (EndOfThenPart), an else-part that is none with a ';', the
  // end of the text or of a block (EndOfElsePart); the else-part takes its
  // ';' along, so a statement after it that starts with a sign joins the
  // whole if: "if (c) 2; else 3; - x" is (if ...) - x. An else if goes on
  // with the chain itself (ElseIf), so what follows the chain applies to
  // the whole of it: "if (a) {1} else if (b) {2} 3" is 3 when a holds.
  NodePtr If() {
    if (!Expect(TokOpen, "(")) return nullptr;
    NodePtr c = Expression();
    if (!c) return nullptr;
    if (Peek().kind == TokComma) {
      Next();
      std::vector<NodePtr> rest = Arguments(")");
      if (rest.size() != 2) return rest.empty() ? nullptr : Fail("wrong number of arguments to if");
      return MakeSelect(std::move(c), std::move(rest[0]), std::move(rest[1]));
    }
    if (!Expect(TokClose, ")")) return nullptr;
    bool block;
    NodePtr then = Body(block);
    if (!then || (!block && !EndOfThenPart())) return nullptr;
    if (block && IsOp(";") && IsName("else", 1)) Next();
    NodePtr otherwise;
    if (!IsName("else")) {
      otherwise = MakeConst(kNaN);
    } else if (IsName("if", 1)) {
      Next();
      otherwise = ElseIf();
    } else {
      Next();
      otherwise = Body(block);
      if (otherwise && !block && !EndOfElsePart()) return nullptr;
    }
    if (!otherwise) return nullptr;
    return MakeSelect(std::move(c), std::move(then), std::move(otherwise));
  }

  // The if of an else if, each a level deeper.
  NodePtr ElseIf() {
    DepthGuard guard(*this);
    if (_depth > kMaxDepth) return Fail("formula nested too deeply");
    Next();
    return Bounded(If());
  }

  using Case = std::pair<NodePtr, NodePtr>;  // condition, consequent

  // switch { case c: a; ... default: b; }: the first case that holds, else
  // the default (NaN without one). The cases nest as a chain of selects.
  NodePtr Switch() {
    std::vector<Case> cases;
    NodePtr fallback;
    if (!CaseList(true, cases, fallback)) return nullptr;
    return ChainCases(cases, fallback ? std::move(fallback) : MakeConst(kNaN), MakeSelect);
  }

  // [*] { case c: a; ... }: every case that holds, in order, the value of
  // the last one run (0 when none runs); at least one case, no default.
  NodePtr MultiCase() {
    _i += 3;  // [*]
    std::vector<Case> cases;
    NodePtr none;
    if (!CaseList(false, cases, none)) return nullptr;
    return ChainCases(cases, nullptr, MakeMultiCase);
  }

  bool AtMultiCase() const {
    return IsBracket(TokOpen, '[') && IsOp("*", 1) && Peek(2).kind == TokClose && Peek(2).text == "]";
  }

  // { case c: a; ... } up to the closing brace (consumed), with a switch's
  // one default among them (withDefault); a [*] has a case at least. Every
  // part ends with a ';' of its own, a block too, and an if/else that took
  // one a second ("case c: if (d) a; else b;;").
  bool CaseList(bool withDefault, std::vector<Case>& cases, NodePtr& fallback) {
    if (!Expect(TokOpen, "{")) return false;
    while (!IsBracket(TokClose, '}') || (!withDefault && cases.empty())) {
      NodePtr c;
      if (IsName("case")) {
        Next();
        if (!(c = Expression())) return false;
      } else if (!withDefault) {
        Fail(IsName("default") ? "a [*] takes no default" : "expected case");
        return false;
      } else if (!IsName("default") || fallback) {
        Fail("expected case or default");
        return false;
      } else {
        Next();
      }
      NodePtr value;
      bool block;
      if (!ExpectOp(":") || !(value = Body(block))) return false;
      if (!ExpectOp(";")) return false;
      if (c) cases.emplace_back(std::move(c), std::move(value));
      else fallback = std::move(value);
    }
    Next();
    return true;
  }

  // The cases linked from the last to the first, each on the chain built so
  // far (tail at its end), one level each: a chain past the height bound
  // ends there, so nothing is built on a part that was refused.
  NodePtr ChainCases(std::vector<Case>& cases, NodePtr tail, NodePtr (*link)(NodePtr, NodePtr, NodePtr)) {
    for (size_t i = cases.size(); i-- > 0;) {
      tail = Bounded(link(std::move(cases[i].first), std::move(cases[i].second), std::move(tail)));
      if (!tail) return nullptr;
    }
    return tail;
  }

  // Always a block: the formula library refuses "while (c) x += 1".
  NodePtr LoopBody() {
    bool jumps;
    return InLoop([this] { return Block(); }, jumps);
  }

  // A loop's body, read by parse; jumps: whether a break or continue of the
  // loop's own is in it (one in a loop inside belongs to that loop).
  template <typename ParseBody>
  NodePtr InLoop(ParseBody parse, bool& jumps) {
    const bool outer = _jumped;
    _jumped = false;
    ++_loops;
    NodePtr body = parse();
    --_loops;
    jumps = _jumped;
    _jumped = outer;
    return body;
  }

  NodePtr While() {
    NodePtr c;
    if (!Expect(TokOpen, "(") || !(c = Expression()) || !Expect(TokClose, ")")) return nullptr;
    NodePtr body = LoopBody();
    if (!body) return nullptr;
    return MakeLoop(std::move(c), std::move(body), nullptr, false);
  }

  // for (init; condition; step) body, the step may be left out; a name the
  // init declares ends with the loop.
  NodePtr For() {
    if (!Expect(TokOpen, "(")) return nullptr;
    const size_t scope = _declared.size();
    NodePtr init = IsName("var") ? Declaration() : Expression();
    NodePtr c, step;
    if (!init || !ExpectOp(";") || !(c = Expression()) || !ExpectOp(";")) return nullptr;
    if (!IsBracket(TokClose, ')') && !(step = LoopHeader())) return nullptr;
    if (!Expect(TokClose, ")")) return nullptr;
    NodePtr body = LoopBody();
    if (!body) return nullptr;
    EndScope(scope);
    return MakeSequence(List(std::move(init), MakeLoop(std::move(c), std::move(body), std::move(step), false)));
  }

  // repeat statements until (condition): the body runs at least once. A
  // condition that folds to a constant ("until (1)", "until (1 > 2)",
  // "until (not(0))") is decided by the body, as the formula library does:
  // a body with a break or continue of its own (not one of a loop inside
  // it) makes an ordinary loop, whatever the constant; otherwise a true
  // constant and a body that folds to constants give the body's value
  // ("repeat 2 until (1)" is 2), and anything else is refused. null is no
  // constant there: "until (null)" runs the body once. In the collect pass
  // the constants are names, so only compiling decides "until (pi > 3)".
  NodePtr Repeat() {
    bool jumps = false;
    NodePtr body = IsName("until") ? MakeNull() : InLoop([this] { return Statements(ListEnd::Until); }, jumps);
    if (!body || !Expect(TokName, "until") || !Expect(TokOpen, "(")) return nullptr;
    const Token& start = Peek();
    NodePtr c = LoopHeader();
    if (!c || !Expect(TokClose, ")")) return nullptr;
    if (c->kind != Node::Const || c->null || jumps) return MakeLoop(std::move(c), std::move(body), nullptr, true);
    if (Truth(c->k) && FoldsToConstants(*body)) return MakeConst(LastStatement(*body).k);
    return FailAt(start, "a repeat loop's condition is constant, and its body neither breaks nor is constant");
  }

  // swap(a, b): exchanges two variables.
  NodePtr SwapCall() {
    if (!Expect(TokOpen, "(")) return nullptr;
    float* a = SwapTarget();
    if (!a || Peek().kind != TokComma) return a ? Fail("expected ','") : nullptr;
    Next();
    float* b = SwapTarget();
    if (!b || !Expect(TokClose, ")")) return nullptr;
    return MakeSwap(a, b);
  }

  // a <=> b, the same as swap(a, b).
  NodePtr SwapOperator() {
    float* a = SwapTarget();
    if (!a) return nullptr;
    Next();
    float* b = SwapTarget();
    return b ? MakeSwap(a, b) : nullptr;
  }

  float* SwapTarget() {
    if (Peek().kind != TokName) {
      Fail("swap exchanges variables");
      return nullptr;
    }
    return Target(Next().text);
  }

  // ~(a, b, ...) and ~{a; b; ...}: each in turn, the value of the last.
  NodePtr Multi() {
    Next();
    if (IsBracket(TokOpen, '{')) return Construct(Block(), "a ~{...} block");
    if (!Expect(TokOpen, "(")) return nullptr;
    std::vector<NodePtr> list = Arguments(")");
    if (list.empty()) return nullptr;
    return Construct(MakeSequence(std::move(list)), "a ~(...) list");
  }

  const std::vector<Token>& _t;
  size_t _i = 0;
  int _depth = 0;
  size_t _groupEnd = 0;  // the token after the last plain group read (0: none, never first)
  int _loops = 0;  // loops around the current statement: break and continue need one
  bool _jumped = false;  // a break or continue of the innermost loop was read
  int _loopsBeforeHeader = -1;  // _loops where a continue would be in a step or until condition
  const ExprSymbolTable* _table;
  std::vector<std::string>* _collected;
  std::deque<float>* _localStore;
  VariableNames* _names;
  std::unordered_map<std::string, float*> _locals;  // declared names in scope
  std::vector<std::string> _declared;               // the same in order of declaration
  float _unbound = 0.0f;  // what a name no variable is bound to reads: collect mode, an unknown name
  std::string _error;
  std::string _unknown;  // the first unknown name, the error if the formula parses
};

}  // namespace

bool Parse(std::string_view text, const ExprSymbolTable* table, std::vector<std::string>* collected,
           std::deque<float>* locals, VariableNames* names, NodePtr& root, std::string& error) {
  std::vector<Token> tokens;
  if (!Lex(text, tokens, error) || !CheckNeighbours(tokens, error)) return false;
  Parser parser(tokens, table, collected, locals, names);
  root = parser.ParseAll(error);
  return root != nullptr;
}

}  // namespace expression
