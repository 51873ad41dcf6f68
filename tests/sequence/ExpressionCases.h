// Formula test helpers shared by the expression suites: the variables x, a
// and b bound by address with the constants, a table of formulas with their
// expected values, and a bit-for-bit float comparison.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sequence/Expression.h"

// x, a and b bound by address, with the constants pi, epsilon and inf.
struct ExpressionBound {
  float x = 1.5f;
  float a = 2.0f;
  float b = -0.5f;
  ExprSymbolTable table;
  ExpressionBound() {
    table.AddVariable("x", x);
    table.AddVariable("a", a);
    table.AddVariable("b", b);
    table.AddConstants();
  }
};

struct ExpressionCase {
  const char* formula;
  float expected;
};

// The same float, bit for bit (0 and -0 differ), or NaN for both.
inline bool SameFloat(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  uint32_t bitsA, bitsB;
  std::memcpy(&bitsA, &a, sizeof a);
  std::memcpy(&bitsB, &b, sizeof b);
  return bitsA == bitsB;
}

// Each case against fresh variables (a formula may assign to them):
// equal floats, or bit for bit (0 and -0 apart) when bitExact.
inline void ExpectExpressionValues(const std::vector<ExpressionCase>& cases, bool bitExact = false) {
  for (const ExpressionCase& c : cases) {
    ExpressionBound bound;
    Expression e;
    ASSERT_TRUE(e.Compile(c.formula, bound.table)) << c.formula << ": " << e.Error();
    const float got = e.Value();
    if (bitExact || std::isnan(c.expected))
      EXPECT_TRUE(SameFloat(got, c.expected)) << c.formula << ": expected " << c.expected << ", got " << got;
    else
      EXPECT_EQ(got, c.expected) << c.formula;
  }
}
