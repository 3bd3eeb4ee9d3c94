// Time and memory of build_trace and render_json on a large synthetic
// repository (100,000 requirements and 1,000,000 tag hits at full size),
// generated in memory. Run without arguments: every measurement runs in a
// fresh child process, so that each peak-memory figure is its own.
//
//   trace_bench                  all measurements, at 1/4, 1/2 and full size,
//                                each the best of three fresh processes
//   trace_bench run own 1        one measurement: build, then the streaming writer
//   trace_bench run dom 1        one measurement: build, then a JSON DOM dumped
//   trace_bench verify           checks that both renderings agree byte for byte
//
// Peak memory is the growth of the maximum resident set size (getrusage)
// from the moment the input has been generated, so it covers what building
// and rendering add beyond the input.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/output.h"
#include "zandrel/manifest.h"
#include "zandrel/tag.h"
#include "zandrel/trace.h"

namespace {

using zandrel::Evidence;
using zandrel::ExternalEvidence;
using zandrel::FileEvidence;
using zandrel::Finding;
using zandrel::Manifest;
using zandrel::Requirement;
using zandrel::RequirementTrace;
using zandrel::ScanResult;
using zandrel::TraceReport;

constexpr uint64_t FULL_REQUIREMENTS = 100'000;
constexpr uint64_t FULL_HITS = 1'000'000;

// A small deterministic generator, so every run sees the same input.
class Random {
 public:
  uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  uint64_t below(uint64_t n) { return next() % n; }

 private:
  uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

std::string format(const char* pattern, uint64_t a, uint64_t b) {
  char buf[128];
  const int n = std::snprintf(buf, sizeof buf, pattern, static_cast<unsigned long long>(a),
                              static_cast<unsigned long long>(b));
  return std::string(buf, static_cast<size_t>(n));
}

std::string requirement_id(uint64_t index) {
  return format("REQ-M%llu-%04llu", index / 1000, index % 1000);
}

struct Input {
  Manifest manifest;
  ScanResult scan;
};

// `divisor` 1 is the full size; 4 is a quarter of it.
Input generate(uint64_t divisor) {
  const uint64_t requirement_count = FULL_REQUIREMENTS / divisor;
  const uint64_t hit_count = FULL_HITS / divisor;
  Random random;
  Input input;
  Manifest& m = input.manifest;
  m.roots = {"."};
  m.custom_stages.push_back({"qc", "QC engineer signoff"});
  m.types = {{"FR", std::nullopt}, {"NFR", std::nullopt}};
  m.requirements.reserve(requirement_count);
  const char* const TYPES[] = {"FR", "NFR", nullptr};
  for (uint64_t i = 0; i < requirement_count; ++i) {
    Requirement r;
    r.id = requirement_id(i);
    r.title = format("The service handles case %llu of module %llu", i % 1000, i / 1000);
    if (const char* type = TYPES[i % 3]) r.req_type = type;
    r.required_stages = {"doc", "impl", "unit"};
    if (i % 10 == 0) r.required_stages.push_back("qc");
    r.priority = static_cast<zandrel::Priority>(i % 3);
    m.requirements.push_back(std::move(r));
  }
  m.signoffs.reserve(requirement_count / 20);
  for (uint64_t i = 0; i < requirement_count; i += 20) {
    m.signoffs.push_back(
        {requirement_id(i), "qc", format("https://qa.example.com/run/%llu/%llu", i, 1)});
  }

  const char* const STAGES[] = {"doc", "impl", "unit", "int"};
  ScanResult& scan = input.scan;
  scan.hits.reserve(hit_count);
  for (uint64_t h = 0; h < hit_count; ++h) {
    // One hit in 200 names an id the manifest does not declare.
    const uint64_t index = random.below(requirement_count + requirement_count / 200);
    const uint64_t module = index % 200;
    scan.hits.push_back({STAGES[random.below(4)], requirement_id(index),
                         format("src/module_%llu/file_%llu.rs", module, random.below(60)),
                         1 + random.below(2000)});
  }
  const uint64_t error_count = hit_count / 1000;
  scan.parse_errors.reserve(error_count);
  scan.scan_errors.reserve(error_count / 10);
  for (uint64_t e = 0; e < error_count; ++e) {
    scan.parse_errors.push_back({format("src/module_%llu/file_%llu.rs", e % 200, e % 60), 1 + e});
  }
  for (uint64_t e = 0; e < error_count / 10; ++e) {
    scan.scan_errors.push_back(
        {format("vendor/blob_%llu_%llu.c", e, 0), "Permission denied (os error 13)"});
  }
  return input;
}

// The same document built as a DOM and printed by the JSON library.
std::string render_with_dom(const TraceReport& report) {
  using nlohmann::ordered_json;
  const zandrel::TraceSummary summary = report.summary();
  ordered_json doc = ordered_json::object();
  doc["schemaVersion"] = 1;
  ordered_json& s = doc["summary"];
  s["requirementCount"] = summary.requirement_count;
  s["completeCount"] = summary.complete_count;
  s["incompleteCount"] = summary.incomplete_count;
  s["findingCount"] = report.findings.size();
  const auto by_type = zandrel::counts_by_type(report.requirements);
  if (!by_type.empty()) {
    ordered_json& counts = s["countsByType"];
    for (const auto& [type, count] : by_type) counts[type] = count;
  }
  ordered_json& requirements = doc["requirements"] = ordered_json::array();
  for (const RequirementTrace& entry : report.requirements) {
    ordered_json r = ordered_json::object();
    r["id"] = entry.id;
    if (entry.title) r["title"] = *entry.title;
    if (entry.req_type) r["type"] = *entry.req_type;
    r["requiredStages"] = entry.required_stages;
    ordered_json& stages = r["stages"] = ordered_json::object();
    for (const auto& [name, stage] : entry.stages) {
      ordered_json st = ordered_json::object();
      st["complete"] = stage.complete;
      ordered_json& evidence = st["evidence"] = ordered_json::array();
      for (const Evidence& e : stage.evidence) {
        ordered_json item = ordered_json::object();
        if (const auto* f = std::get_if<FileEvidence>(&e)) {
          item["path"] = f->path;
          item["line"] = f->line;
        } else {
          item["url"] = std::get<ExternalEvidence>(e).url;
        }
        evidence.push_back(std::move(item));
      }
      stages[name] = std::move(st);
    }
    requirements.push_back(std::move(r));
  }
  ordered_json& findings = doc["findings"] = ordered_json::array();
  for (const Finding& f : report.findings) {
    ordered_json item = ordered_json::object();
    item["code"] = f.code;
    item["severity"] = std::string(zandrel::label(f.severity));
    if (f.requirement_id) item["requirementId"] = *f.requirement_id;
    if (f.stage) item["stage"] = *f.stage;
    if (f.criterion) item["criterion"] = *f.criterion;
    if (f.path) item["path"] = *f.path;
    if (f.line) item["line"] = *f.line;
    if (f.suggested_revision) item["suggestedRevision"] = *f.suggested_revision;
    item["message"] = f.message;
    findings.push_back(std::move(item));
  }
  return doc.dump(2);
}

std::vector<const RequirementTrace*> all_entries(const TraceReport& report) {
  std::vector<const RequirementTrace*> entries;
  entries.reserve(report.requirements.size());
  for (const RequirementTrace& entry : report.requirements) entries.push_back(&entry);
  return entries;
}

double max_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// User plus system CPU time of this process so far: unlike the wall clock
// it does not count the time other processes on a busy machine take.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Measurement {
  std::string mode;
  uint64_t divisor = 1;
  size_t requirements = 0;
  size_t hits = 0;
  size_t findings = 0;
  double build_wall = 0;
  double render_wall = 0;
  double build_cpu = 0;
  double render_cpu = 0;
  double doc_mib = 0;
  double report_mib = 0;  // resident growth once the report is built
  double peak_mib = 0;    // resident growth once the document is rendered
};

Measurement measure(std::string_view mode, uint64_t divisor) {
  const Input input = generate(divisor);
  Measurement m;
  m.mode = mode;
  m.divisor = divisor;
  m.requirements = input.manifest.requirements.size();
  m.hits = input.scan.hits.size();
  const double baseline = max_rss_mib();

  const double c0 = cpu_seconds();
  const auto t0 = std::chrono::steady_clock::now();
  const TraceReport report = zandrel::build_trace(input.manifest, input.scan);
  m.build_wall = seconds_since(t0);
  m.build_cpu = cpu_seconds() - c0;
  m.report_mib = max_rss_mib() - baseline;

  const double c1 = cpu_seconds();
  const auto t1 = std::chrono::steady_clock::now();
  const std::string document =
      mode == "dom" ? render_with_dom(report) : zandrel::render_json(report, all_entries(report));
  m.render_wall = seconds_since(t1);
  m.render_cpu = cpu_seconds() - c1;
  m.peak_mib = max_rss_mib() - baseline;
  m.findings = report.findings.size();
  m.doc_mib = static_cast<double>(document.size()) / (1024.0 * 1024.0);
  return m;
}

void print(const Measurement& m, int runs) {
  std::printf(
      "%-4s 1/%-2llu reqs %6zu hits %7zu findings %5zu | best of %d, cpu: build %.3f s render "
      "%.3f s total %.3f s, wall total %.3f s | doc %5.1f MiB | report %5.1f MiB, peak %5.1f "
      "MiB, peak/doc %.2f\n",
      m.mode.c_str(), static_cast<unsigned long long>(m.divisor), m.requirements, m.hits,
      m.findings, runs, m.build_cpu, m.render_cpu, m.build_cpu + m.render_cpu,
      m.build_wall + m.render_wall, m.doc_mib, m.report_mib, m.peak_mib, m.peak_mib / m.doc_mib);
  std::fflush(stdout);
}

int verify() {
  const Input input = generate(100);
  const TraceReport report = zandrel::build_trace(input.manifest, input.scan);
  const std::string own = zandrel::render_json(report, all_entries(report));
  const std::string dom = render_with_dom(report);
  std::printf("verify 1/100: streaming writer and DOM documents %s (%zu bytes)\n",
              own == dom ? "are identical" : "DIFFER", own.size());
  return own == dom ? 0 : 1;
}

// Runs this program again with `args` in a child process and returns what
// it printed, or nothing when it failed.
std::optional<std::string> run_child(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

// The best times (the machine is shared, so slower runs measure the others)
// and the largest memory figures of `runs` fresh processes.
std::optional<Measurement> best_of(int runs, const std::string& self, const char* mode,
                                   const char* divisor) {
  std::optional<Measurement> best;
  for (int r = 0; r < runs; ++r) {
    const std::optional<std::string> out = run_child({self, "measure", mode, divisor});
    if (!out) return std::nullopt;
    Measurement m;
    m.mode = mode;
    m.divisor = std::strtoull(divisor, nullptr, 10);
    if (std::sscanf(out->c_str(), "%zu %zu %zu %lf %lf %lf %lf %lf %lf %lf", &m.requirements,
                    &m.hits, &m.findings, &m.build_wall, &m.render_wall, &m.build_cpu,
                    &m.render_cpu, &m.doc_mib, &m.report_mib, &m.peak_mib) != 10) {
      return std::nullopt;
    }
    if (!best) {
      best = m;
      continue;
    }
    if (m.build_cpu + m.render_cpu < best->build_cpu + best->render_cpu) {
      best->build_cpu = m.build_cpu;
      best->render_cpu = m.render_cpu;
      best->build_wall = m.build_wall;
      best->render_wall = m.render_wall;
    }
    best->report_mib = std::max(best->report_mib, m.report_mib);
    best->peak_mib = std::max(best->peak_mib, m.peak_mib);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 3 && (args[0] == "run" || args[0] == "measure")) {
    const Measurement m =
        measure(args[1], std::strtoull(std::string(args[2]).c_str(), nullptr, 10));
    if (args[0] == "run") {
      print(m, 1);
    } else {
      std::printf("%zu %zu %zu %.6f %.6f %.6f %.6f %.6f %.6f %.6f\n", m.requirements, m.hits,
                  m.findings, m.build_wall, m.render_wall, m.build_cpu, m.render_cpu, m.doc_mib,
                  m.report_mib, m.peak_mib);
    }
    return 0;
  }
  if (args.size() == 1 && args[0] == "verify") return verify();
  if (!args.empty()) {
    std::fprintf(stderr, "usage: trace_bench [run own|dom DIVISOR | verify]\n");
    return 2;
  }
  int failures = verify();
  constexpr int RUNS = 3;
  for (const char* mode : {"own", "dom"}) {
    for (const char* divisor : {"4", "2", "1"}) {
      const std::optional<Measurement> m = best_of(RUNS, argv[0], mode, divisor);
      if (m) {
        print(*m, RUNS);
      } else {
        std::printf("%s 1/%s: the measuring process failed\n", mode, divisor);
        ++failures;
      }
    }
  }
  return failures == 0 ? 0 : 1;
}
