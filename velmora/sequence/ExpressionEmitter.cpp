// ExpressionEmitter: fusion rules and the emitter (see ExpressionEmitter.h).
//
// Index
//   [SECTION] Fusion rules: one-step forms of operations and pairs of steps
//   [SECTION] Emitter: tree to a flat program
#include "sequence/ExpressionEmitter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "sequence/Expression.h"

namespace expression {

namespace {

// ---------------------------------------------------------------------------
// [SECTION] Fusion rules
// ---------------------------------------------------------------------------

bool IsLeaf(const Node& n) { return n.kind == Node::Const || n.kind == Node::Var; }

// The operations of two arguments with steps that take one operand as a
// leaf or from a slot (avg, sum and mul of two take the general path).
bool HasPairSteps(Op op) {
  return IsBinary(op) || op == OpAdd || op == OpSub || op == OpMul || op == OpDiv || op == OpMin || op == OpMax;
}

// A power of two of at least 1: fmod by it has an exact short form.
bool IsWholePowerOfTwo(float k) {
  int exponent = 0;
  return k >= 1.0f && std::isfinite(k) && std::frexp(k, &exponent) == 0.5f;
}

// The one-step form of `acc op k` (right) or `k op acc` (left); OpBinK /
// OpKBin for the operations without their own. Short forms (fmod by a
// power of two) only where steps fuse.
Op ConstantForm(Op op, bool right, float k, bool fuse) {
  switch (op) {
    case OpAdd: return OpAddK;
    case OpMul: return OpMulK;
    case OpSub: return right ? OpSubK : OpKSub;
    case OpDiv: return right ? OpDivK : OpKDiv;
    case OpPow: return right ? OpPowK : OpKBin;
    case OpMod: return right ? (fuse && IsWholePowerOfTwo(k) ? OpModPow2K : OpModK) : OpKBin;
    case OpMin: return right ? OpMinK : OpKMin;
    case OpMax: return right ? OpMaxK : OpKMax;
    default: return right ? OpBinK : OpKBin;
  }
}

// The same with a variable operand.
Op VariableForm(Op op, bool right) {
  switch (op) {
    case OpAdd: return OpAddV;
    case OpMul: return OpMulV;
    case OpSub: return right ? OpSubV : OpVSub;
    case OpDiv: return right ? OpDivV : OpVDiv;
    case OpMin: return right ? OpMinV : OpVMin;
    case OpMax: return right ? OpMaxV : OpVMax;
    default: return right ? OpBinV : OpVBin;
  }
}

// The branch that jumps unless `acc op k` holds (k on the right; mirrored
// when the constant is on the left). False for the other operations.
bool JumpUnlessForm(Op op, bool mirrored, Op& jump) {
  switch (op) {
    case OpLt: jump = mirrored ? OpJumpUnlessGtK : OpJumpUnlessLtK; return true;
    case OpLe: jump = mirrored ? OpJumpUnlessGeK : OpJumpUnlessLeK; return true;
    case OpGt: jump = mirrored ? OpJumpUnlessLtK : OpJumpUnlessGtK; return true;
    case OpGe: jump = mirrored ? OpJumpUnlessLeK : OpJumpUnlessGeK; return true;
    case OpEq: jump = OpJumpUnlessEqK; return true;
    case OpNe: jump = OpJumpUnlessNeK; return true;
    default: return false;
  }
}

// v * k or k * v.
bool IsScaledVariable(const Node& n, float*& p, float& k) {
  if (n.kind != Node::Operation || n.op != OpMul || n.args.size() != 2) return false;
  const Node* v = n.args[0].get();
  const Node* c = n.args[1].get();
  if (v->kind == Node::Const) std::swap(v, c);
  if (v->kind != Node::Var || c->kind != Node::Const) return false;
  p = v->p;
  k = c->k;
  return true;
}

// v + k, k + v or v - k (as v + -k: a - b is a + -b for every float).
bool IsOffsetVariable(const Node& n, float*& p, float& k) {
  if (n.kind != Node::Operation || (n.op != OpAdd && n.op != OpSub) || n.args.size() != 2) return false;
  const Node* v = n.args[0].get();
  const Node* c = n.args[1].get();
  if (n.op == OpAdd && v->kind == Node::Const) std::swap(v, c);
  if (v->kind != Node::Var || c->kind != Node::Const) return false;
  p = v->p;
  k = n.op == OpSub ? -c->k : c->k;
  return true;
}

// The step of acc op (v + k2), for the four arithmetic operators.
Op OffsetVariableForm(Op op) {
  switch (op) {
    case OpAdd: return OpAddVPlusK;
    case OpSub: return OpSubVPlusK;
    case OpMul: return OpMulVPlusK;
    case OpDiv: return OpDivVPlusK;
    default: return OpEnd;
  }
}

// acc + k after `last` (acc - k too, with -k: a - b is a + -b for every
// float).
bool FuseTerm(Instr& last, float k) {
  switch (last.op) {
    case OpMulK: last.op = OpMulAddK; last.k2 = k; return true;
    case OpLoadV: last.op = OpLoadVAddK; last.k2 = k; return true;
    case OpLoadVMulK: last.op = OpLoadVMulKAddK; last.k3 = k; return true;
    case OpLoadVMulV: last.op = OpLoadVMulVAddK; last.k3 = k; return true;
    case OpSinMulK: last.op = OpSinMulAddK; last.k2 = k; return true;
    case OpCosMulK: last.op = OpCosMulAddK; last.k2 = k; return true;
    case OpSinVMulKMulK: last.op = OpSinVMulKMulAddK; last.k4 = k; return true;
    case OpCosVMulKMulK: last.op = OpCosVMulKMulAddK; last.k4 = k; return true;
    default: return false;
  }
}

// acc * k after `last`.
bool FuseFactor(Instr& last, float k) {
  switch (last.op) {
    case OpLoadV: last.op = OpLoadVMulK; last.k2 = k; return true;
    case OpLoadVMulK: last.op = OpLoadVMulKMulK; last.k3 = k; return true;
    case OpLoadVSquare: last.op = OpLoadVSquareMulK; last.k2 = k; return true;
    case OpSin: last.op = OpSinMulK; last.k = k; return true;
    case OpCos: last.op = OpCosMulK; last.k = k; return true;
    case OpSinVMulK: last.op = OpSinVMulKMulK; last.k3 = k; return true;
    case OpCosVMulK: last.op = OpCosVMulKMulK; last.k3 = k; return true;
    default: return false;
  }
}

// The one-step form of f(load) for a function f of one argument after the
// step that loads its argument; OpEnd when there is none. sin and cos have
// their own steps of v, v * k and v * v2, which the factor and term after
// them fuse into.
Op FunctionOfLoad(uint8_t f, uint8_t load) {
  if (f == OpSin || f == OpCos) {
    const bool sin = f == OpSin;
    switch (load) {
      case OpLoadV: return sin ? OpSinV : OpCosV;
      case OpLoadVMulK: return sin ? OpSinVMulK : OpCosVMulK;
      case OpLoadVMulV: return sin ? OpSinVMulV : OpCosVMulV;
      default: break;
    }
  }
  return IsVariableLoad(load) ? static_cast<Op>(FuncOf(load)) : OpEnd;
}

// The function's step fused into the step that loads its argument.
bool FuseFunctionOfLoad(Instr& last, const Instr& f) {
  if (!IsFunction(f.op)) return false;
  const Op fused = FunctionOfLoad(f.op, last.op);
  if (fused == OpEnd) return false;
  if (IsFuncOf(fused)) last.fn = FunctionOf(f.op);
  last.op = fused;
  return true;
}

// v * k3 + v2 from v * k2 then + v2.
bool FuseScaledVariablePlusVariable(Instr& last, float* v2) {
  if (last.op != OpLoadVMulK) return false;
  last.op = OpLoadVMulKAddV;
  last.k3 = last.k2;
  last.p2 = v2;
  return true;
}

// The branch on `v op k` after the step that loads v.
bool FuseJumpOfVariable(Instr& last, const Instr& jump) {
  static_assert(OpJumpUnlessVNeK - OpJumpUnlessVLtK == OpJumpUnlessNeK - OpJumpUnlessLtK,
                "the branches on a variable follow the branches on the accumulator");
  if (last.op != OpLoadV) return false;
  last.op = static_cast<uint8_t>(OpJumpUnlessVLtK + (jump.op - OpJumpUnlessLtK));
  last.k2 = jump.k;
  last.arg = jump.arg;
  return true;
}

bool FuseStore(Instr& last, float* p) {
  if (last.op == OpLoadK) {
    last.op = OpStoreK;
    last.p2 = p;
    return true;
  }
  if (last.p != p) return false;
  switch (last.op) {
    case OpAddV: last.op = OpAddToV; return true;
    case OpVSub: last.op = OpSubFromV; return true;
    case OpMulV: last.op = OpMulToV; return true;
    case OpVDiv: last.op = OpDivIntoV; return true;
    case OpLoadVAddK: last.op = OpAddKToV; return true;
    default: return false;
  }
}

// Fuses `in` into `last`, the step before it, where the pair has a one-step
// form: each fused step does exactly what the two did in turn.
bool Fuse(Instr& last, const Instr& in) {
  switch (in.op) {
    case OpAddK: return FuseTerm(last, in.k);
    case OpSubK: return FuseTerm(last, -in.k);
    case OpMulK: return FuseFactor(last, in.k);
    case OpAddV: return FuseScaledVariablePlusVariable(last, in.p);
    case OpSquare:
      if (last.op != OpLoadV) return false;
      last.op = OpLoadVSquare;
      return true;
    case OpNeg:
      if (last.op != OpLoadV) return false;
      last.op = OpLoadVNeg;
      return true;
    case OpDivV:
      if (last.op != OpLoadK) return false;
      last.op = OpLoadKDivV;
      last.k2 = last.k;  // before p, which shares k's place
      last.p = in.p;
      return true;
    case OpMulV:
      if (last.op != OpLoadV && last.op != OpLoadVNeg) return false;
      last.op = last.op == OpLoadV ? OpLoadVMulV : OpLoadVNegMulV;
      last.p2 = in.p;
      return true;
    case OpStoreV: return FuseStore(last, in.p);
    case OpJumpUnlessLtK: case OpJumpUnlessLeK: case OpJumpUnlessGtK: case OpJumpUnlessGeK:
    case OpJumpUnlessEqK: case OpJumpUnlessNeK:
      return FuseJumpOfVariable(last, in);
    case OpAbs:
      if (last.op != OpLoadV) return FuseFunctionOfLoad(last, in);
      last.op = OpLoadVAbs;
      return true;
    default: return FuseFunctionOfLoad(last, in);
  }
}

// ---------------------------------------------------------------------------
// [SECTION] Emitter
// ---------------------------------------------------------------------------

// A loop pass is charged by what its tree costs to run (condition, body
// and step, nested loops included), in ticks of about a quarter of the
// simplest loop's pass (while (1) { a += 1 }): one charge for every
// kTicksPerCharge ticks, and one at least, so that no pass the budget
// allows runs longer than about 30 of those passes, whatever the loop
// holds. The tree, not the steps it compiles to, sets the charge: fused and
// plain steps stop a formula at the same pass and agree on it, stopped or
// not.
constexpr int kTicksPerCharge = 128;

// What a call of an operation costs, by its slowest arguments (fmod of
// 3e38 by 1e-40, tan of 3e38) and in a chain of calls each waiting on the
// one before (asinh(asinh(...))), with some room: the C library's
// functions 8 to 48 ticks, fmod, which works through the exponents bit by
// bit, 256; a comparison, a word operator (and, xor) or a division 3, as
// the first two are called through BinaryOf and a division waits on its
// divider; a function or an operator of one argument (-a, abs, not) 2, as
// it is a step of its own for a single node.
int32_t TicksOf(Op op) {
  switch (op) {
    case OpMod: return 256;
    case OpTanh: case OpAsinh: case OpCot: case OpErfc: case OpRoundn: return 48;
    case OpTan: case OpSinh: case OpErf: case OpNcdf: case OpLog1p: case OpPow: case OpAtan2: case OpLogn:
    case OpRoot: case OpShl: return 32;
    case OpSec: case OpCsc: case OpSinc: case OpAtan: return 24;
    case OpSin: case OpCos: case OpAsin: case OpAcos: case OpCosh: case OpAcosh: case OpAtanh: case OpExp:
    case OpExpm1: case OpLog: case OpLog10: case OpLog2: case OpShr: case OpHypot: return 16;
    case OpSqrt: case OpFloor: case OpCeil: case OpRound: case OpTrunc: case OpFrac: return 8;
    case OpEqual: case OpNotEqual: case OpClamp: case OpIclamp: case OpInrange: case OpMin: case OpMax: case OpAvg:
    case OpSum: case OpProd: return 4;
    case OpEq: case OpNe: case OpLt: case OpLe: case OpGt: case OpGe: case OpAnd: case OpOr: case OpXor:
    case OpNand: case OpNor: case OpXnor: case OpDiv: return 3;
    default: return IsFunction(op) || op == OpNeg ? 2 : 1;
  }
}

// What one node costs a pass, apart from its arguments: a branch (an
// if, a case, a loop's test) may be mispredicted; a compound assignment
// (a += 1) and a swap read a variable that the step before may just have
// stored, and wait for it.
int32_t TicksOf(const Node& n) {
  switch (n.kind) {
    case Node::Operation: return TicksOf(n.op);
    case Node::Select: case Node::MultiCase: case Node::Loop: return 8;
    case Node::Assign: return n.op == OpLoadK ? 1 : 4;
    case Node::Swap: return 4;
    default: return 1;  // a number, a name, a statement
  }
}

// The charge stays far inside int32: a formula of 131,072 tokens has a few
// hundred thousand nodes at most, of 256 ticks at most each.
int32_t ChargeOf(int64_t ticks) { return 1 + static_cast<int32_t>(ticks / kTicksPerCharge); }

// More than one evaluation's budget: stops a formula at its first pass.
constexpr int32_t kWholeBudget = Expression::kMaxLoopIterations + 1;

// The steps whose `arg` is a branch target.
bool IsJump(int op) { return (StepFields(op) & kTarget) != 0; }

// Tree to program for an accumulator machine: every node leaves its value
// in the accumulator; a compound left operand waits in a stack slot while
// its right operand is computed. Slots are numbered at compile time, so a
// jump out of the middle of an expression (break, continue) leaves nothing
// to unwind. Leaves fold into the instruction that uses them, comparisons
// into the branch they feed, and frequent pairs fuse, so a driver formula
// is a few steps with its value kept in a register.
// Operands run left to right: a left operand that is more than a bare
// variable has its value before the right operand runs, so a fused step
// that reads the left operand's variable after the right operand's steps
// is only taken where the right operand writes no variable. A bare
// variable is read by the step that applies the operator, after the right
// operand, fused or not.
class Emitter {
 public:
  Emitter(std::vector<Instr>& program, bool fuse) : _program(program), _fuse(fuse) {}

  // Returns the number of stack slots the program uses.
  int EmitRoot(const Node& n) {
    MarkWriters(n);
    MeasureLoops(n);
    Emit(n, true);
    Append(Make(OpEnd));
    if (_fuse) EndJumpsToTheEnd();
    ChargeEveryWayBack();
    // Jumps are relative, so a step put in front moves none of them.
    if (_hasLoops) _program.insert(_program.begin(), Make(OpLoopBudget));
    return _slots;
  }

 private:
  struct LoopJumps {
    int result;  // slot of the loop's value; -1 when nothing reads it
    std::vector<size_t> breaks;
    std::vector<size_t> continues;
  };

  static Instr Make(Op op) {
    Instr in{};
    in.op = op;
    return in;
  }

  // A jump that lands on End ends where it is: one step less on every
  // branch that leaves an if/else or a switch at the end of the formula.
  void EndJumpsToTheEnd() {
    for (size_t i = 0; i < _program.size(); ++i) {
      Instr& in = _program[i];
      if (in.op == OpJump && _program[i + static_cast<size_t>(in.arg)].op == OpEnd) in.op = OpEnd;
    }
  }

  // Only a pass back to a loop's start jumps backwards, and it charges the
  // budget. Any other jump that does not go forward could only be a slip
  // of this emitter (a jump never patched jumps to itself): it becomes a
  // pass back that costs the whole budget, so that no program can run
  // unbounded; its formula then ends in NaN at once instead of freezing
  // the frame. It has no loop to measure, and its steps would charge fused
  // and plain programs differently.
  void ChargeEveryWayBack() {
    for (Instr& in : _program) {
      if (!IsJump(in.op) || in.op == OpLoop || in.arg > 0) continue;
      in.op = OpLoop;
      in.charge = kWholeBudget;
      _hasLoops = true;
    }
  }

  static Instr Constant(float k) {
    Instr in = Make(OpLoadK);
    in.k = k;
    return in;
  }

  // A load right after the store of a slot takes the store in: its twin
  // saves the accumulator first (nothing can land between the two).
  size_t Append(Instr in) {
    if (IsLoad(in.op) && Fusable() && _program.back().op == OpStoreSlot) {
      in.arg = _program.back().arg;
      in.op = SaveOf(in.op);
      _program.back() = in;
    } else {
      _program.push_back(in);
    }
    return _program.size() - 1;
  }

  // Whether the next step may fuse into the last: steps fuse, and no jump
  // lands between.
  bool Fusable() const { return _fuse && !_program.empty() && _program.size() != _label; }

  // Marks every node whose steps may write a variable (an assignment or a
  // swap below it, or the node itself); returns whether n is one. One pass
  // ahead, so that asking costs no walk of the subtree each time.
  bool MarkWriters(const Node& n) {
    bool writes = n.kind == Node::Assign || n.kind == Node::Swap;
    for (const NodePtr& a : n.args)
      if (a && MarkWriters(*a)) writes = true;
    if (writes) _writers.insert(&n);
    return writes;
  }

  bool MayWrite(const Node& n) const { return _writers.count(&n) != 0; }

  // Records the charge of every loop in n's tree, from the ticks of each;
  // returns the ticks of n's tree. One pass ahead, as MarkWriters.
  int64_t MeasureLoops(const Node& n) {
    int64_t ticks = TicksOf(n);
    for (const NodePtr& a : n.args)
      if (a) ticks += MeasureLoops(*a);
    if (n.kind == Node::Loop) _charges[&n] = ChargeOf(ticks);
    return ticks;
  }

  // Marks the next step as a jump target: nothing fuses across it.
  size_t Label() {
    _label = _program.size();
    return _label;
  }

  // Fuses `in` into the previous step where the pair has a one-step form,
  // unless a jump lands between the two.
  void AppendFusing(Instr in) {
    if (Fusable() && FuseKeepingSave(_program.back(), in)) return;
    Append(in);
  }

  // A load's twin fuses as its load does, as long as the pair is a load
  // too (it must not read the accumulator the twin has just saved).
  static bool FuseKeepingSave(Instr& last, const Instr& in) {
    if (!IsSave(last.op)) return Fuse(last, in);
    Instr load = last;
    load.op = LoadOf(last.op);
    if (!Fuse(load, in) || !IsLoad(load.op)) return false;
    load.op = SaveOf(load.op);
    last = load;
    return true;
  }

  void Slot(Op op, int slot) {
    Instr in = Make(op);
    in.arg = slot;
    Append(in);
  }

  void PushAccumulator() {
    Slot(OpStoreSlot, _depth++);
    _slots = std::max(_slots, _depth);
  }

  void PatchJumpsHere(const std::vector<size_t>& at) {
    const size_t here = Label();
    for (size_t i : at) _program[i].arg = static_cast<int32_t>(here - i);
  }

  // used: whether anything reads the value; a loop whose value nobody reads
  // keeps none, and a bare name or number in that place is left out.
  void Emit(const Node& n, bool used) {
    switch (n.kind) {
      case Node::Const:
        if (used) Append(Constant(n.k));
        return;
      case Node::Var: {
        if (!used) return;
        Instr in = Make(OpLoadV);
        in.p = n.p;
        Append(in);
        return;
      }
      case Node::Select: return EmitSelect(n, used);
      case Node::Assign: return EmitAssign(n);
      case Node::Sequence:
        for (size_t i = 0; i < n.args.size(); ++i) Emit(*n.args[i], used && i + 1 == n.args.size());
        return;
      case Node::Loop: return EmitLoop(n, used);
      case Node::Break: return EmitBreak(n);
      case Node::Continue:
        _loops.back().continues.push_back(Append(Make(OpJump)));
        return;
      case Node::Return:
        for (const NodePtr& a : n.args) Emit(*a, false);
        Append(Make(OpReturn));
        return;
      case Node::Operation: return EmitOperation(n);
      case Node::Swap: return EmitSwap(n);
      case Node::MultiCase: return EmitMultiCase(n, used);
    }
  }

  // The condition, then a branch taken when it is false; returns the
  // branch to patch.
  size_t EmitJumpUnless(const Node& c) {
    Op jump;
    if (_fuse && c.kind == Node::Operation && c.args.size() == 2) {
      for (int side = 1; side >= 0; --side) {
        const Node& k = *c.args[static_cast<size_t>(side)];
        if (k.kind != Node::Const || !JumpUnlessForm(c.op, side == 0, jump)) continue;
        Emit(*c.args[static_cast<size_t>(1 - side)], true);
        Instr in = Make(jump);
        in.k = k.k;
        AppendFusing(in);
        return _program.size() - 1;
      }
    }
    Emit(c, true);
    return Append(Make(OpJumpIfFalse));
  }

  void EmitSelect(const Node& n, bool used) {
    const size_t branch = EmitJumpUnless(*n.args[0]);
    Emit(*n.args[1], used);
    const size_t jump = Append(Make(OpJump));
    PatchJumpsHere({branch});
    Emit(*n.args[2], used);
    PatchJumpsHere({jump});
  }

  // x := value, or x op= value as x = x op value.
  void EmitAssign(const Node& n) {
    Emit(*n.args[0], true);
    if (n.op != OpLoadK) EmitWithVariable(n.op, n.p, false);
    Instr in = Make(OpStoreV);
    in.p = n.p;
    AppendFusing(in);
  }

  // break[v] gives the loop the value v, a bare break NaN. The loop is
  // held by its place in the list: a loop inside v grows the list, which
  // may move it.
  void EmitBreak(const Node& n) {
    const size_t loop = _loops.size() - 1;
    const int result = _loops[loop].result;
    const bool used = result >= 0;
    if (!n.args.empty()) Emit(*n.args[0], used);
    else if (used) Append(Constant(kNaN));
    if (used) Slot(OpStoreSlot, result);
    _loops[loop].breaks.push_back(Append(Make(OpJump)));
  }

  // Every case whose condition holds runs, in order, the chain walked here
  // rather than recursively. The value of the last one run lives in a slot
  // when something reads it, 0 until a case runs:
  //   0 -> r; c1; unless -> next; a1 -> r; next: c2; ...; r
  void EmitMultiCase(const Node& n, bool used) {
    const int result = _depth;
    if (used) {
      Append(Make(OpLoadK));
      PushAccumulator();
    }
    for (const Node* c = &n; c; c = c->args[2].get()) {
      const size_t branch = EmitJumpUnless(*c->args[0]);
      Emit(*c->args[1], used);
      if (used) Slot(OpStoreSlot, result);
      PatchJumpsHere({branch});
    }
    if (used) {
      Slot(OpLoadSlot, result);
      --_depth;
    }
  }

  void EmitSwap(const Node& n) {
    Instr in = Make(OpSwap);
    in.p = n.p;
    in.p2 = n.p2;
    Append(in);
  }

  // The loop's value (its last body value, 0 before the first) lives in a
  // slot when something reads it: break[v] writes it, the exit reads it.
  //   while/for:     top: cond; unless -> end; body; cont: step; loop -> top
  //   repeat..until: top: body; cont: cond; if true -> end; loop -> top
  void EmitLoop(const Node& n, bool used) {
    const int result = used ? _depth : -1;
    if (used) {
      Append(Make(OpLoadK));
      PushAccumulator();
    }
    _hasLoops = true;
    _loops.push_back(LoopJumps{result, {}, {}});
    const size_t top = Label();
    std::vector<size_t> exits;
    if (!n.testAfter) exits.push_back(EmitJumpUnless(*n.args[0]));
    Emit(*n.args[1], used);
    if (used) Slot(OpStoreSlot, result);
    PatchJumpsHere(_loops.back().continues);
    if (n.args[2]) Emit(*n.args[2], false);
    if (n.testAfter) {
      Emit(*n.args[0], true);
      exits.push_back(Append(Make(OpJumpIfTrue)));
    }
    const size_t back = _program.size();
    Instr loop = Make(OpLoop);
    loop.arg = -static_cast<int32_t>(back - top);
    loop.charge = _charges.at(&n);
    Append(loop);
    exits.insert(exits.end(), _loops.back().breaks.begin(), _loops.back().breaks.end());
    PatchJumpsHere(exits);
    if (used) {
      Slot(OpLoadSlot, result);
      --_depth;
    }
    _loops.pop_back();
  }

  void EmitOperation(const Node& n) {
    if (n.args.size() == 2 && HasPairSteps(n.op)) return EmitBinary(n.op, *n.args[0], *n.args[1]);
    if (_fuse && n.op == OpClamp && n.args[0]->kind == Node::Const && n.args[2]->kind == Node::Const) {
      Emit(*n.args[1], true);
      Instr in = Make(OpClampK);
      in.k = n.args[0]->k;
      in.k2 = n.args[2]->k;
      Append(in);
      return;
    }
    // Every argument but the last waits in a slot; the last stays in the
    // accumulator and is laid beside them when the step runs.
    const int first = _depth;
    const size_t count = n.args.size();
    for (size_t i = 0; i + 1 < count; ++i) {
      Emit(*n.args[i], true);
      PushAccumulator();
    }
    Emit(*n.args[count - 1], true);
    Instr in = Make(n.op);
    in.count = static_cast<uint8_t>(count);
    in.arg = first;
    AppendFusing(in);
    _slots = std::max(_slots, first + static_cast<int>(count));
    _depth = first;
  }

  // rest, then the step that combines it with a variable and a constant.
  void EmitWithVariableAndConstant(const Node& rest, Op fused, float* p, float k) {
    Emit(rest, true);
    Instr in = Make(fused);
    in.p = p;
    in.k2 = k;
    Append(in);
  }

  // a + v*k, v*k + a, a - v*k, v*k - a as one step after a; v*k on the
  // left only where the right operand writes no variable, as that step
  // reads v after it.
  bool EmitWithScaledVariable(Op op, const Node& a, const Node& b) {
    if (!_fuse || (op != OpAdd && op != OpSub)) return false;
    float* p;
    float k;
    Op fused;
    const Node* rest;
    if (!IsLeaf(a) && IsScaledVariable(b, p, k)) {
      fused = op == OpAdd ? OpAddVMulK : OpSubVMulK;
      rest = &a;
    } else if (!IsLeaf(b) && !MayWrite(b) && IsScaledVariable(a, p, k)) {
      fused = op == OpAdd ? OpAddVMulK : OpVMulKSub;
      rest = &b;
    } else {
      return false;
    }
    EmitWithVariableAndConstant(*rest, fused, p, k);
    return true;
  }

  // a op (v + k) as one step after a, where a is no leaf (a leaf pairs
  // with the sum the other way round); (v + k) op b too where op commutes
  // and b writes no variable, as that step reads v after b.
  bool EmitWithOffsetVariable(Op op, const Node& a, const Node& b) {
    const Op fused = OffsetVariableForm(op);
    if (!_fuse || fused == OpEnd || IsLeaf(a) || IsLeaf(b)) return false;
    float* p;
    float k;
    const Node* rest = &a;
    if (!IsOffsetVariable(b, p, k)) {
      if (!IsCommutative(op) || MayWrite(b) || !IsOffsetVariable(a, p, k)) return false;
      rest = &b;
    }
    EmitWithVariableAndConstant(*rest, fused, p, k);
    return true;
  }

  void EmitBinary(Op op, const Node& left, const Node& right) {
    if (EmitWithScaledVariable(op, left, right) || EmitWithOffsetVariable(op, left, right)) return;
    const Node* a = &left;
    const Node* b = &right;
    // A leaf goes right where the order does not matter: x*3 for 3*x.
    if (IsLeaf(*a) && (!IsLeaf(*b) || a->kind == Node::Const) && IsCommutative(op)) std::swap(a, b);
    if (IsLeaf(*b)) {
      Emit(*a, true);
      EmitWithLeaf(op, *b, true);
    } else if (IsLeaf(*a)) {
      Emit(*b, true);
      EmitWithLeaf(op, *a, false);
    } else {
      Emit(*a, true);
      PushAccumulator();
      Emit(*b, true);
      Instr in = Make(op);
      in.arg = --_depth;
      in.count = 2;
      if (!CombineWithFunctionOfLoad(in)) Append(in);
    }
  }

  // a op f(load) for an arithmetic operator: the step that put a aside and
  // computed f(load) does op too, so a never goes through its slot.
  bool CombineWithFunctionOfLoad(const Instr& in) {
    const bool arithmetic = in.op == OpAdd || in.op == OpSub || in.op == OpMul || in.op == OpDiv;
    if (!arithmetic || !Fusable()) return false;
    Instr& last = _program.back();
    if (!IsSaveFuncOf(last.op) || last.arg != in.arg) return false;
    last.op = CombineOf(last.op);
    last.combine = in.op;
    return true;
  }

  // acc op leaf (right) or leaf op acc (left) as one step.
  void EmitWithLeaf(Op op, const Node& leaf, bool right) {
    if (leaf.kind == Node::Var) return EmitWithVariable(op, leaf.p, right);
    if (op == OpPow && right && EmitWholePower(leaf.k)) return;
    Instr in = Make(ConstantForm(op, right, leaf.k, _fuse));
    in.k = leaf.k;
    if (in.op == OpBinK || in.op == OpKBin) in.fn2 = BinaryOf(op);
    AppendFusing(in);
  }

  void EmitWithVariable(Op op, float* p, bool right) {
    Instr in = Make(VariableForm(op, right));
    in.p = p;
    if (in.op == OpBinV || in.op == OpVBin) in.fn2 = BinaryOf(op);
    AppendFusing(in);
  }

  // x^n for a small whole n as multiplications, as the formula library
  // does: exact for n = 2, within a rounding step of pow otherwise.
  bool EmitWholePower(float n) {
    if (!(n >= 2.0f && n <= kMaxMultipliedPower) || n != std::trunc(n)) return false;
    Instr in = Make(n == 2.0f ? OpSquare : (n == 3.0f ? OpCube : OpPowN));
    in.count = static_cast<uint8_t>(n);
    AppendFusing(in);
    return true;
  }

  std::vector<Instr>& _program;
  const bool _fuse;
  std::unordered_set<const Node*> _writers;  // nodes whose steps may write a variable
  std::unordered_map<const Node*, int32_t> _charges;  // of every loop, by its ticks
  std::vector<LoopJumps> _loops;
  size_t _label = SIZE_MAX;  // the last jump target
  int _depth = 0;
  int _slots = 0;
  bool _hasLoops = false;
};


}  // namespace

int EmitProgram(const Node& root, std::vector<Instr>& program, bool fuse) {
  return Emitter(program, fuse).EmitRoot(root);
}

}  // namespace expression
