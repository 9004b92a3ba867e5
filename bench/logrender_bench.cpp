// The log renderer alone: 120-byte lines with a server timestamp, rendered with the default
// layout and colour on (the heaviest everyday path), in bytes of input per second; at a
// terminal every line also passes the filter that lets only colour sequences through.
#include "cli/kit/log_render.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using vantor::cli::LogColors;
using vantor::cli::LogRenderer;

// About 1 MiB of lines of 120 bytes: a timestamp that moves on every few lines, and a body
// with a level word now and then; `coloured` lines carry the server's own SGR colours, and every
// sixteenth of them a sequence the terminal filter drops.
std::string sampleInput(bool coloured = false) {
  const char *bodies[] = {
      "INFO  request served path=/v1/chat/completions tokens=512 latency_ms=83 status=200 ok",
      "WARN  kv cache pressure high, evicting oldest sequences to keep batch size at target",
      "DEBUG scheduler tick: 3 running, 1 waiting, 0 swapped; gpu util 87% memory 71% ok",
      "ERROR upstream closed the connection before the reply was complete; retrying once",
  };
  std::string input;
  int line = 0;
  while (input.size() < (1 << 20)) {
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "2026-03-01T09:%02d:%02d.%09dZ ", line / 600 % 60,
                  line / 10 % 60, line * 7919 % 1000000000);
    std::string text = std::string(stamp) + bodies[line % 4];
    text.resize(119, ' ');
    if (coloured) { // the level word in green
      text.insert(text.find(' ') + 1, "\x1b[32m");
      text.insert(text.find(' ', text.find('m') + 1), "\x1b[0m");
      if (line % 16 == 0) text += "\x1b]0;title\a";
    }
    input += text + "\n";
    ++line;
  }
  return input;
}

void renderInput(benchmark::State &state, const LogRenderer &renderer,
                 const std::string &input = sampleInput()) {
  std::size_t written = 0;
  for (auto _ : state) {
    std::size_t offset = 0;
    const auto status = renderer.render(
        [&written](std::string_view bytes) -> vantor::Status {
          written += bytes.size();
          return {};
        },
        [&](char *buf, std::size_t n) -> vantor::Result<std::size_t> {
          const std::size_t count = std::min(n, input.size() - offset);
          std::copy_n(input.data() + offset, count, buf);
          offset += count;
          return count;
        });
    benchmark::DoNotOptimize(status);
  }
  benchmark::DoNotOptimize(written);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void BM_RenderTimestampsAndColour(benchmark::State &state) {
  ::setenv("TZ", "Europe/Berlin", 1);
  renderInput(state, LogRenderer("2006-01-02 15:04:05", true, LogColors::forBackground(false)));
}
BENCHMARK(BM_RenderTimestampsAndColour);

void BM_RenderFullLayoutAndColour(benchmark::State &state) {
  ::setenv("TZ", "Europe/Berlin", 1);
  renderInput(state,
              LogRenderer("2006-01-02T15:04:05.000-07:00", true, LogColors::forBackground(false)));
}
BENCHMARK(BM_RenderFullLayoutAndColour);

void BM_RenderPassThrough(benchmark::State &state) {
  renderInput(state, LogRenderer("", false));
}
BENCHMARK(BM_RenderPassThrough);

LogRenderer atTerminal(LogRenderer renderer) {
  renderer.setTerminal(true);
  return renderer;
}

void BM_RenderTimestampsAndColourAtATerminal(benchmark::State &state) {
  ::setenv("TZ", "Europe/Berlin", 1);
  renderInput(
      state, atTerminal(LogRenderer("2006-01-02 15:04:05", true, LogColors::forBackground(false))));
}
BENCHMARK(BM_RenderTimestampsAndColourAtATerminal);

void BM_RenderServerColoursAtATerminal(benchmark::State &state) {
  ::setenv("TZ", "Europe/Berlin", 1);
  renderInput(state,
              atTerminal(LogRenderer("2006-01-02 15:04:05", true, LogColors::forBackground(false))),
              sampleInput(true));
}
BENCHMARK(BM_RenderServerColoursAtATerminal);

void BM_RenderPassThroughAtATerminal(benchmark::State &state) {
  renderInput(state, atTerminal(LogRenderer("", false)), sampleInput(true));
}
BENCHMARK(BM_RenderPassThroughAtATerminal);

} // namespace

BENCHMARK_MAIN();
