/*
 * Builds, as strings, the crafted inputs that HostileInputs.h declares: raw and glTF JSON, GLB
 * files that Glb assembles from a JSON body and a list of accessor data, OBJ and MTL text, SVG
 * paths, and formula-language expressions. The GLB builders share one triangle's accessors and
 * mesh, so their index references resolve to real accessors 0 and 1. Every list is joined by
 * putting a comma before each part except the first. The sizes come from the arguments, so each
 * test picks how large its input is.
 */
#include "support/HostileInputs.h"

#include <cstdint>
#include <vector>

#include "support/GlbBuilder.h"

namespace hostile {

namespace {

// The three corners and the index list of one triangle: accessors 0 and 1.
const GlbData kPositions{Bytes<float>({0, 0, 0, 1, 0, 0, 0, 1, 0}), 5126, "VEC3", 3, "\"min\":[0,0,0],\"max\":[1,1,0]"};
// The accessor order here must match the index references in kTriangleMesh and in the GLB bodies
// below.
const GlbData kIndices{Bytes<uint16_t>({0, 1, 2}), 5123, "SCALAR", 3, ""};
// Refers to mesh 0's positions as accessor 0 and its indices as accessor 1, which only works when
// the accessor list starts with kPositions, kIndices.
const char* const kTriangleMesh = "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1}]}]";

// Joins `count` consecutive indices: IndexList(3, 4) gives "3,4,5,6", and a count of 0 gives "".
std::string IndexList(int first, int count) {
  std::string list;
  for (int i = 0; i < count; ++i) list += (i ? "," : "") + std::to_string(first + i);
  return list;
}

}  // namespace

// NestedArrays(3) gives "[[[]]]"; a depth of 0 gives the empty string.
std::string NestedArrays(int depth) { return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']'); }

std::string GltfDeepExtras(int depth) {
  return "{\"asset\":{\"version\":\"2.0\"},\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"extras\":" + NestedArrays(depth) +
         "}]}";
}

// Example with chains 2 and depth 3: roots "0,3", nodes 0→1→2 with skin 0 and 3→4→5 with skin 1,
// and joints [0,1,2] and [3,4,5].
std::string GlbSkinnedChains(int chains, int depth) {
  // Caps each skin's joint list at 128 entries, so that the chain depth can grow without the skins
  // growing with it.
  const int joints = depth < 128 ? depth : 128;
  std::string nodes, skins, roots;
  for (int c = 0; c < chains; ++c) {
    // Each chain's nodes follow the previous chain's nodes, so chain c owns nodes c*depth to
    // c*depth+depth-1.
    const int first = c * depth;
    roots += (c ? "," : "") + std::to_string(first);
    skins += std::string(c ? "," : "") + "{\"joints\":[" + IndexList(first, joints) + "]}";
    for (int i = 0; i < depth; ++i) {
      // The last node of a chain gets no children field.
      const std::string children = i + 1 < depth ? ",\"children\":[" + std::to_string(first + i + 1) + "]" : "";
      nodes += std::string(c || i ? "," : "") + "{\"mesh\":0,\"skin\":" + std::to_string(c) +
               ",\"translation\":[0,1,0]" + children + "}";
    }
  }
  return Glb("\"scenes\":[{\"nodes\":[" + roots + "]}],\"nodes\":[" + nodes + "],\"skins\":[" + skins + "]," +
                 kTriangleMesh,
             {kPositions, kIndices});
}

std::string GlbSharedMesh(int primitives, int nodes) {
  std::string list, nodeList;
  for (int p = 0; p < primitives; ++p) list += std::string(p ? "," : "") + "{\"attributes\":{\"POSITION\":0},\"indices\":1}";
  for (int n = 0; n < nodes; ++n) nodeList += std::string(n ? "," : "") + "{\"mesh\":0}";
  return Glb("\"scenes\":[{\"nodes\":[" + IndexList(0, nodes) + "]}],\"nodes\":[" + nodeList +
                 "],\"meshes\":[{\"primitives\":[" + list + "]}]",
             {kPositions, kIndices});
}

// POSITION points to the third accessor (index 2), which has count 0 and whose JSON carries the
// byte offset 2^64 - 1.
std::string GlbFarAccessorOffset() {
  return Glb("\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
             "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":2},\"indices\":1}]}]",
             {kPositions, kIndices, {Bytes<float>({0, 0, 0}), 5126, "VEC3", 0, "\"byteOffset\":18446744073709551615"}});
}

std::string GlbManyAnimatedNodes(int nodes) {
  std::string nodeList, channels;
  for (int n = 0; n < nodes; ++n) {
    nodeList += std::string(n ? "," : "") + "{}";
    channels += std::string(n ? "," : "") + "{\"sampler\":0,\"target\":{\"node\":" + std::to_string(n) +
                ",\"path\":\"translation\"}}";
  }
  // Names the last min(nodes, 128) nodes as joints: for 200 nodes, the joints are 72 to 199.
  const int joints = nodes < 128 ? nodes : 128;
  return Glb("\"scenes\":[{\"nodes\":[" + IndexList(0, nodes) + "]}],\"nodes\":[" + nodeList +
                 "],\"skins\":[{\"joints\":[" + IndexList(nodes - joints, joints) +
                 "]}],\"animations\":[{\"samplers\":[{\"input\":0,\"output\":1}],\"channels\":[" + channels + "]}]",
             {{Bytes<float>({0.0f, 2.0f}), 5126, "SCALAR", 2, ""}, {Bytes<float>({0, 0, 0, 2, 4, 6}), 5126, "VEC3", 2, ""}});
}

std::string GltfVersion1() {
  return "{\"asset\":{\"version\":\"1.0\"},\"scene\":\"s\",\"scenes\":{\"s\":{\"nodes\":[\"n\"]}},"
         "\"nodes\":{\"n\":{\"meshes\":[\"m\"]}},\"meshes\":{\"m\":{\"primitives\":[]}}}";
}

// The quad uses material m1, so a library from MtlLibrary needs at least two materials to define
// it.
std::string ObjRepeatedLibrary(int lines, const std::string& library) {
  std::string obj;
  for (int i = 0; i < lines; ++i) obj += "mtllib " + library + "\n";
  return obj + "o quad\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nusemtl m1\nf 1 2 3 4\n";
}

std::string MtlLibrary(int materials) {
  std::string mtl;
  for (int i = 0; i < materials; ++i) mtl += "newmtl m" + std::to_string(i) + "\nKd 0.5 0.25 1\nNs 10\n";
  return mtl;
}

std::string SvgHugeCubics(int cubics, float width) {
  std::string d = "M0 0";
  const std::string w = std::to_string(width);
  // Each relative segment ends `width` to the right at the same height, so the path spans cubics ×
  // width units; odd segments point their first control point the other way.
  for (int i = 0; i < cubics; ++i) d += (i % 2 ? " c0 -" : " c0 ") + w + " " + w + " " + w + " " + w + " 0";
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\"><path d=\"" + d + "\"/></svg>";
}

std::string SvgLongPath(int edges) {
  std::string d = "M0 0";
  // SvgLongPath(3) gives "M0 0 L1 1 L2 0 L3 1".
  for (int i = 1; i <= edges; ++i) d += " L" + std::to_string(i) + " " + (i % 2 ? "1" : "0");
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\"><path d=\"" + d + "\"/></svg>";
}

std::string NestedCalls(const std::string& function, const std::string& leaf, int arguments, int depth) {
  std::string rest;
  for (int i = 1; i < arguments; ++i) rest += "," + leaf;
  std::string calls = leaf;
  // NestedCalls("f", "x", 3, 2) gives "f(f(x,x,x),x,x)"; a depth of 0 returns the leaf alone.
  for (int i = 0; i < depth; ++i) calls = function + "(" + calls + rest + ")";
  return calls;
}

std::vector<std::string> RepeatedConstructs(int count) {
  std::string cases, elses, calls, closes, choices, sums, ands, words;
  for (int i = 0; i < count; ++i) {
    const std::string test = "x > " + std::to_string(i);
    const std::string value = std::to_string(i % 2);
    cases += " case " + test + ": " + value + ";";
    elses += "if (" + test + ") " + value + "; else ";
    calls += "if(" + test + ", " + value + ", ";
    closes += ")";
    choices += test + " ? " + value + " : ";
    // The first part adds no operator, so each chain has `count` operands: with a count of 3, the
    // + chain is "x + x + x".
    if (i == 0) continue;
    sums += " + x";
    ands += " & x";
    words += " and x";
  }
  // Ends the open chains with one more value: with a count of 3, the if() chain is "if(x > 0, 0,
  // if(x > 1, 1, if(x > 2, 0, 1)))".
  const std::string last = std::to_string(count % 2);
  return {"switch {" + cases + " }", elses + last + ";", calls + last + closes, choices + last, "x" + sums,
          "x" + ands, "x" + words, "~{ x; x" + sums + " }", "max(x, x" + sums + ")", "[*] {" + cases + " }"};
}

// Each place puts a constant before the operand (1 for &, 0 for |), so a short-circuit does not
// settle the result before the operand is reached.
std::vector<std::string> ShortCircuitPlaces(const std::string& operand) {
  return {"1 & " + operand,
          "0 | " + operand,
          "mand(1, " + operand + ")",
          "mor(0, x, " + operand + ")",
          "1 & if (x, " + operand + ", 1)",
          "x ? 1 & " + operand + " : 0",
          "[*] { case x: 1 & (" + operand + "); }"};
}

std::vector<std::string> Formulas() {
  return {
      "while ((g += 1) < 3) { break[while ((s += 1) < 2) { s }] }",
      "while ((g += 1) < 3) { for (i := 0; i < 1; ~{continue}) { 1 } }",
      "while ((g += 1) < 3) { repeat 1; until (~{continue}) }",
      NestedCalls("sum", "x", 255, 70),
      "while ((g += 1) < 3) { for (i := 0; i < 1; ) { continue } }",
  };
}

}  // namespace hostile
