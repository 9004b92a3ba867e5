// One frame of the live status screen at 120x40: 8 pods, a full history in every series (GPU
// band and sparklines drawn) and 2000 log lines kept. The screen redraws the whole frame on
// every message, so a frame should take well under 1 ms.
#include "cli/placement/status_render.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace {

using namespace vantor;
using namespace vantor::cli;

// Builds one GPU reading booked for the full 32768 MiB of its card. The index shifts the figures
// so cards can be told apart: card(0) gives 20000 MiB used at 40 percent, card(3) would give 20003
// MiB at 43.
apitypes::PodGPU card(int i) {
  apitypes::PodGPU gpu;
  gpu.card = fmt::format("gpu{}", i);
  gpu.bookedMemoryMiB = 32768;
  gpu.usedMemoryMiB = 20000 + i;
  gpu.cardMemoryMiB = 32768;
  gpu.computePercent = 40 + i;
  return gpu;
}

StatusView frameView() {
  StatusView view;
  apitypes::Placement p;
  p.name = "qwen";
  p.model = "Qwen/Qwen3.8-27B";
  p.flavor = "r9700-1";
  p.replicas = 8;
  p.resources = apitypes::PlacementResources{};
  p.resources->cardCount = 1;
  p.resources->memoryGiB = 32;
  p.status = apitypes::PlacementStatus{};
  p.status->phase = "Live";
  p.status->message = "serving";
  view.placement = p;
  for (int i = 0; i < 8; ++i) {
    apitypes::Pod pod;
    pod.name = fmt::format("qwen-7f9c{}-{}", i, i);
    pod.phase = "Running";
    pod.ready = "1/1";
    pod.gpu = {card(0)};
    view.pods.push_back(pod);
  }
  // The metrics and the log source below belong to this same pod, pods[3], whose name comes out as
  // qwen-7f9c3-3; change them together.
  view.selected = 3;

  apitypes::PodMetrics m;
  m.pod = view.pods[3].name;
  m.gpus = {card(0)};
  m.cpu = apitypes::PodCPU{1500, 2000, 4000};
  m.memory = apitypes::PodMemory{8192, 16384, 32768};
  m.network = apitypes::PodNetwork{2048, 1048576, 10};
  apitypes::PodVolume volume;
  volume.claim = "ws";
  // The LL suffix is needed: 5 GiB is 5368709120 bytes, which does not fit a 32-bit int.
  volume.usedBytes = 5LL << 30;
  volume.capacityBytes = 50LL << 30;
  m.volumes = {volume};
  m.sources = {{"kubelet", "ok", "", std::nullopt}, {"gpu", "ok", "", std::nullopt}};

  SeriesRing ring;
  // Reuses m as the moving sample, so its GPU and volume lists must be filled before this loop.
  // Memory climbs steadily from 16000 to 23363 MiB, while compute is a sawtooth: 91 at i = 7, then
  // 4 at i = 8.
  for (int i = 0; i < 200; ++i) {
    m.gpus[0].usedMemoryMiB = 16000 + (i * 37) % 8000;
    m.gpus[0].computePercent = (i * 13) % 100;
    m.cpu->usedMilliCores = 1000 + (i * 7) % 900;
    m.memory->usedMiB = 8000 + i;
    m.network->rxBytesPerSecond = 1024 * i;
    m.volumes[0].usedBytes = (5LL << 30) + i;
    ring.sample(m);
  }
  // Taken after the loop, so the current figures equal the newest sample in the series.
  view.metrics = m;
  view.series = ring.data;

  for (int i = 0; i < 2000; ++i) {
    view.lines.push_back(fmt::format(
        "2026-12-15T06:00:{:02}.123Z INFO engine: request {} done in 153ms (prompt 812 tokens, "
        "completion 96 tokens)",
        i % 60, i));
  }
  // Both times come from one clock reading, which keeps the age of the data at exactly 3 seconds
  // whenever the benchmark runs.
  view.now = std::chrono::system_clock::now();
  view.fetchedAt = view.now - std::chrono::seconds(3);
  view.follow = true;
  view.logSource = "qwen-7f9c3-3/main";
  view.graph = true;
  view.windowLabel = "15m + live";
  return view;
}

// The view is built once, outside the timed loop, so only rendering is measured. Frame sizes are
// summed as they come, so the total needs no multiplying by the iteration count.
void BM_StatusFrame120x40(benchmark::State &state) {
  const StatusView view = frameView();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string frame = renderStatus(120, 40, view);
    bytes += frame.size();
    benchmark::DoNotOptimize(frame);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_StatusFrame120x40)->Unit(benchmark::kMicrosecond);

} // namespace

// Defines main, so it has to stay outside the unnamed namespace.
BENCHMARK_MAIN();
