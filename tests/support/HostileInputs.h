// Crafted production files of the kinds an attacker would try against the
// player: each once hung it, exhausted its memory or its stack, or held its
// start for minutes. Generated here (the big ones are megabytes), for the
// loader tests, the formula tests and the hostile pack the player plays.
#pragma once
#include <string>
#include <vector>

namespace hostile {

// `depth` nested JSON arrays: "[[[...]]]".
std::string NestedArrays(int depth);

// glTF
// A .gltf whose node "extras" nests `depth` arrays.
std::string GltfDeepExtras(int depth);
// `chains` chains of `depth` nodes, each node skinned with its chain's
// first 128 nodes as joints and the one triangle mesh.
std::string GlbSkinnedChains(int chains, int depth);
// One mesh of `primitives` primitives over one accessor, used by `nodes`
// root nodes.
std::string GlbSharedMesh(int primitives, int nodes);
// A primitive whose position accessor has count 0 and byte offset 2^64 - 1.
std::string GlbFarAccessorOffset();
// `nodes` root nodes, each moved by an animation channel and named as a
// joint of one skin: every lookup by index.
std::string GlbManyAnimatedNodes(int nodes);
// A glTF 1.0 document (meshes as an object of named members).
std::string GltfVersion1();

// OBJ: one quad after `lines` lines naming the library `library`.
std::string ObjRepeatedLibrary(int lines, const std::string& library);
// A material library of `materials` materials named m0, m1, ...
std::string MtlLibrary(int materials);

// SVG
// One path of `cubics` cubic segments, each `width` units wide, in a
// 100 x 100 document.
std::string SvgHugeCubics(int cubics, float width);
// One path of `edges` straight edges (a zigzag).
std::string SvgLongPath(int edges);

// Expression driver formulas
// `function` of `arguments` leaves whose first argument is again such a
// call, `depth` calls deep: sum(sum(x,x,...),x,...).
std::string NestedCalls(const std::string& function, const std::string& leaf, int arguments, int depth);
// Each construct of the formula language that repeats, `count` parts long:
// a switch's cases, an if/else statement chain, nested if() calls, a ?:
// chain, chains of +, & and `and`, a ~{...} statement list and an
// argument list whose second member is a + chain, and a [*]'s cases. The
// parts are worth 0 and 1 in turn, truth values that the short-circuit
// operators look through.
std::vector<std::string> RepeatedConstructs(int count);
// `operand` in the places where a switch past the nesting bound once
// crashed the player while it loaded: under &, |, mand and mor, inside if()
// and ?:, and under & in a [*]'s case, in brackets.
std::vector<std::string> ShortCircuitPlaces(const std::string& operand);
// Formulas that once crashed the player or froze it on its first frame, in
// this order: a loop inside a break's value (read after its memory was
// freed); continue in a for loop's step and in an until condition (a jump
// to itself that the loop budget never charged); sum() of 255 arguments
// nested 70 deep (a stack overflow); an endless loop whose continue skips
// to an empty step (stopped by the budget every frame).
std::vector<std::string> Formulas();

}  // namespace hostile
