// The entry point of a benchmark that drives the engine without the shell:
// the layers are connected first, as the player's start-up does, then
// Google Benchmark runs what the file registered. A benchmark that could not
// run (no GL context, no production, a file it cannot decode) makes the
// process exit with status 1, so that a script or a person running it sees
// the failure instead of a table with a line of text in it.
#pragma once
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "application/Application.h"

// Passes every report on to the display reporter the command line chose,
// counting the runs that ended in an error.
class ErrorCountingReporter : public benchmark::BenchmarkReporter {
 public:
  ErrorCountingReporter() : m_display(benchmark::CreateDefaultDisplayReporter()) {}
  bool ReportContext(const Context& context) override { return m_display->ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) m_errors += run.error_occurred ? 1 : 0;
    m_display->ReportRuns(runs);
  }
  void Finalize() override { m_display->Finalize(); }
  int Errors() const { return m_errors; }

 private:
  std::unique_ptr<benchmark::BenchmarkReporter> m_display;
  int m_errors = 0;
};

// Runs the benchmarks the command line selected; returns the exit status.
inline int RunSelectedBenchmarks() {
  ErrorCountingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.Errors() > 0 ? 1 : 0;
}

#define VELMORA_BENCHMARK_MAIN()                                      \
  int main(int argc, char** argv) {                                   \
    ConnectEngineLayers();                                            \
    benchmark::Initialize(&argc, argv);                               \
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
    return RunSelectedBenchmarks();                                   \
  }
