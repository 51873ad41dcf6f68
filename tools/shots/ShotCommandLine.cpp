// The command line of production_shots. See ShotCommandLine.h.
#include "ShotCommandLine.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "ProductionShots.h"

namespace {

// The window's side: the largest a GL viewport is sure to take, and small
// enough that a row's bytes stay far inside an int.
constexpr int kLargestSide = 16384;

void WriteUsage(std::FILE* stream) {
  std::fprintf(stream,
               "usage: production_shots shoot <dir> [width height [every [offset]]] [--from F] [--to L]\n"
               "       production_shots compare <before> <after> [tolerance]\n");
}

int Usage(std::FILE* err) {
  WriteUsage(err);
  return 2;
}

// -h or --help anywhere on the line, as the scripts take it.
bool AsksForHelp(const std::vector<std::string>& args) {
  for (const std::string& word : args)
    if (word == "-h" || word == "--help") return true;
  return false;
}

// A whole number from low to high, in digits only: no sign, no space, no
// suffix. strtol reports a value past a long as ERANGE, and the range check
// covers the rest, so no text reaches an int it does not fit.
bool ReadNumber(const std::string& text, int low, int high, int& number) {
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (errno == ERANGE || *end != '\0' || value < low || value > high) return false;
  number = static_cast<int>(value);
  return true;
}

// ReadNumber, with a line naming the argument when the text is not one.
bool TakeNumber(const char* name, const std::string& text, int low, int high, int& number, std::FILE* err) {
  if (ReadNumber(text, low, high, number)) return true;
  std::fprintf(err, "%s \"%s\": not a whole number from %d to %d\n", name, text.c_str(), low, high);
  return false;
}

// Takes --from and --to, each with its frame, out of args wherever they
// stand; false, with a line, for one without its frame, a frame it cannot
// take, or another word starting with "--".
bool TakeRange(std::vector<std::string>& args, ShotPlan& plan, std::FILE* err) {
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word.compare(0, 2, "--") != 0) {
      rest.push_back(word);
      continue;
    }
    if (word != "--from" && word != "--to") {
      std::fprintf(err, "unknown option %s\n", word.c_str());
      return false;
    }
    if (i + 1 == args.size()) {
      std::fprintf(err, "%s: no frame after it\n", word.c_str());
      return false;
    }
    int& frame = word == "--from" ? plan.firstFrame : plan.lastFrame;
    if (!TakeNumber(word.c_str(), args[++i], 0, INT_MAX, frame, err)) return false;
  }
  args = rest;
  return true;
}

// <dir> [width height [every [offset]]], the range taken out.
bool TakeShape(const std::vector<std::string>& args, ShotPlan& plan, std::FILE* err) {
  if (args.size() > 2 && (!TakeNumber("width", args[1], 1, kLargestSide, plan.width, err) ||
                          !TakeNumber("height", args[2], 1, kLargestSide, plan.height, err)))
    return false;
  if (args.size() > 3 && !TakeNumber("every", args[3], 1, INT_MAX, plan.every, err)) return false;
  return args.size() <= 4 || TakeNumber("offset", args[4], 0, INT_MAX, plan.offset, err);
}

// shoot <dir> [width height [every [offset]]] [--from F] [--to L]
int Shoot(std::vector<std::string> args, std::FILE* out, std::FILE* err) {
  ShotPlan plan;
  if (!TakeRange(args, plan, err)) return 2;
  if (args.empty() || args.size() == 2 || args.size() > 5) return Usage(err);
  if (!TakeShape(args, plan, err)) return 2;
  if (plan.lastFrame >= 0 && plan.lastFrame < plan.firstFrame) {
    std::fprintf(err, "--to %d is before --from %d\n", plan.lastFrame, plan.firstFrame);
    return 2;
  }
  plan.offset %= plan.every;
  return ShootProduction(args[0], plan, out, err);
}

// compare <before> <after> [tolerance]
int Compare(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  if (args.size() < 2 || args.size() > 3) return Usage(err);
  int tolerance = 1;
  if (args.size() == 3 && !TakeNumber("tolerance", args[2], 0, 255, tolerance, err)) return 2;
  return ComparePictures(args[0], args[1], tolerance, out, err);
}

}  // namespace

int RunShotCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  if (AsksForHelp(args)) {
    WriteUsage(out);
    return 0;
  }
  if (args.empty()) return Usage(err);
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "shoot") return Shoot(rest, out, err);
  if (args[0] == "compare") return Compare(rest, out, err);
  return Usage(err);
}
