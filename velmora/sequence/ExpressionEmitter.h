// ExpressionEmitter: a folded parse tree to the flat program of the
// accumulator machine (ExpressionProgram.h) that Expression::Value runs. Leaves fold into the step
// that uses them, comparisons into the branch they feed, and frequent pairs
// of steps fuse into one (the fusion rules live here, beside the emitter
// that applies them); every fused step gives the floats its parts give.
// Unfused, the same tree is a program of one step per operation, which
// gives the same floats and leaves the variables the same: tests and the
// fuzzer hold each fused program to it.
// Internal to the expression compiler; plain C++, no GL, no files.
#pragma once
#include <vector>

#include "sequence/ExpressionParser.h"

namespace expression {

// Appends the program of the tree (closed by End, opened by LoopBudget when
// it has a loop); returns the number of stack slots the program uses. With
// fuse false no steps fuse: leaves still fold into the step that uses them
// (whole powers still multiply out), but no pair of steps becomes one, no
// comparison goes into its branch, no operand takes a fused or short form.
int EmitProgram(const Node& root, std::vector<Instr>& program, bool fuse = true);

}  // namespace expression
