// The command line of production_shots, read into the work of
// ProductionShots.h and run: the checks of every argument live here, so that
// a number the tool cannot take is named and refused before anything runs,
// and the tests call the tool as a user types it.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

// The arguments after the program's name:
//   shoot <dir> [width height [every [offset]]] [--from F] [--to L]
//   compare <before> <after> [tolerance]
// Every number is a whole number in its range (width and height 1 to 16384,
// every 1 on, offset, --from and --to 0 on, tolerance 0 to 255), written in
// digits only; --to is not before --from. -h or --help anywhere: the usage
// on `out`, status 0. Exit status otherwise: the work's, or 2 with the usage
// on `err` for a wrong command, or with a line naming the argument it
// cannot take.
int RunShotCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);
