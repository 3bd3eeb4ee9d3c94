// Time of reading a large test result file: 100,000 GoogleTest-shaped cases
// (about 46 MB, a tenth of them failing, each with two requirement
// properties), read and turned into records by the reader (expat), against
// the same records built from a pugixml tree of the same bytes, and against
// reading the bytes alone. The three run in turns, five rounds in one
// process after a round to warm up, and the medians of their processor
// times are compared; then each runs once more in a child process of its
// own, for the growth of its peak memory. These are the measurements the
// reader's choice of parser rests on. A fourth way reads the file and binds
// it to a report of the 200,000 requirements its cases name (by their
// "requirements" property), the whole cost of test results in a check.
//
// With a benchmark corpus (bench/make-corpus.py), it also walks and reads
// the corpus as the scan's one-core floor does (bench/walk_and_read.h), in
// each round after the four ways, and sets reading and binding the result
// file against that: the ratio of each round, then their median, so that a
// machine whose speed drifts during the run weighs on both sides alike.
// Both sides are measured in a steady state: the corpus is in the page
// cache and its buffer reused, and the warm-up round lets the allocator
// settle (on the machine measured, a first round that touches its memory
// fresh pays up to twice as much: a page costs 11 to 38 us to fault in).
//
//   test_results_bench [DIR [CORPUS]]   writes its file in DIR (default: the
//                                       system's temporary directory) and
//                                       removes it
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "common/read_file.h"
#include "common/text.h"
#include "common/text_store.h"
#include "test_results/report_builder.h"
#include "walk_and_read.h"
#include "zandrel/test_results.h"
#include "zandrel/verification.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t CASES = 100'000;
constexpr int ROUNDS = 5;
constexpr int WARM_UP_ROUNDS = 1;

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A report as GoogleTest writes it: a hundred cases to a suite, each with
// its properties, every tenth with a failure.
std::string generated_report() {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"AllTests\">\n";
  for (size_t suite = 0; suite < CASES / 100; ++suite) {
    const std::string s = std::to_string(suite);
    xml += "  <testsuite name=\"Suite" + s + "\" tests=\"100\">\n";
    for (size_t i = suite * 100; i < suite * 100 + 100; ++i) {
      const std::string n = std::to_string(i);
      xml += "    <testcase name=\"Case" + n +
             "_does_something_reasonably_descriptive\" file=\"/home/builder/project/src/module" +
             std::to_string(suite % 50) + "/tests/suite_" + s + "_test.cc\" line=\"" +
             std::to_string(i % 100 * 10 + 1) +
             "\" status=\"run\" result=\"completed\" time=\"0.001\" "
             "timestamp=\"2026-12-14T07:33:39.810\" classname=\"Suite" +
             s +
             "\">\n      <properties>\n        <property name=\"requirements\" "
             "value=\"REQ-A-" +
             n + ", REQ-B-" + n +
             "\"/>\n        <property name=\"stage\" value=\"unit\"/>\n      </properties>\n";
      if (i % 10 == 0) {
        xml += "      <failure message=\"file.cc:" + n +
               "&#x0A;Expected equality of these values:&#x0A;  3&#x0A;  1 + 1\" "
               "type=\"\"><![CDATA[file.cc:" +
               n + "\nExpected equality of these values:\n  3\n  1 + 1\n" + std::string(200, 'x') +
               "]]></failure>\n";
      }
      xml += "    </testcase>\n";
    }
    xml += "  </testsuite>\n";
  }
  return xml + "</testsuites>\n";
}

// The reader's records built from a pugixml tree: the document parsed in
// place, checked for UTF-8 (pugixml does not), then walked without
// recursion, feeding the same builder the reader feeds from expat.
size_t pugixml_cases(std::string text) {
  if (!zandrel::is_valid_utf8(text)) return 0;
  pugi::xml_document document;
  if (!document.load_buffer_inplace(text.data(), text.size(), pugi::parse_default,
                                    pugi::encoding_utf8)) {
    return 0;
  }
  zandrel::TextStore store;
  std::vector<zandrel::TestCaseResult> cases;
  zandrel::ReportBuilder builder(0, store, cases);
  std::vector<zandrel::XmlAttribute> attributes;
  std::vector<pugi::xml_node> stack;  // open elements; the next sibling is visited after each
  pugi::xml_node node = document.document_element();
  while (node) {
    if (node.type() == pugi::node_element) {
      attributes.clear();
      for (const pugi::xml_attribute a : node.attributes()) {
        attributes.push_back({a.name(), a.value()});
      }
      if (builder.start_element(node.name(), attributes)) return 0;
      if (node.first_child()) {
        stack.push_back(node);
        node = node.first_child();
        continue;
      }
      builder.end_element();
    } else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
      builder.text(node.value());
    }
    while (!node.next_sibling() && !stack.empty()) {
      node = stack.back();
      stack.pop_back();
      builder.end_element();
    }
    node = stack.empty() ? pugi::xml_node() : node.next_sibling();
  }
  return cases.size();
}

// A manifest of the requirements the generated cases name, each requiring
// the unit stage.
zandrel::Manifest named_requirements() {
  zandrel::Manifest manifest;
  manifest.roots = {"."};
  for (const char* prefix : {"REQ-A-", "REQ-B-"}) {
    for (size_t i = 0; i < CASES; ++i) {
      zandrel::Requirement r;
      r.id = prefix + std::to_string(i);
      r.required_stages = {"unit"};
      manifest.requirements.push_back(std::move(r));
    }
  }
  return manifest;
}

double peak_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// The growth of the peak resident memory while `run` runs in a child
// process, after `prepare`, in MiB, or a negative number when the child
// fails. The child starts with the parent's resident memory as its peak;
// what the parent's heap holds freed is given back first, so that `run`
// cannot grow into it unseen.
double memory_growth(const std::function<void()>& prepare, const std::function<size_t()>& run) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return -1;
  ::malloc_trim(0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    prepare();
    const double before = peak_mib();
    const double grown = run() > 0 ? peak_mib() - before : -1;
    const ssize_t written = ::write(pipe_ends[1], &grown, sizeof grown);
    ::_exit(written == sizeof grown ? 0 : 1);
  }
  ::close(pipe_ends[1]);
  double grown = -1;
  if (::read(pipe_ends[0], &grown, sizeof grown) != sizeof grown) grown = -1;
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return grown;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3) {
    std::fprintf(stderr, "usage: test_results_bench [DIR [CORPUS]]\n");
    return 2;
  }
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  const fs::path file = dir / "test_results_bench.xml";
  std::ofstream(file, std::ios::binary) << generated_report();
  const double mib = static_cast<double>(fs::file_size(file)) / (1 << 20);

  struct Way {
    const char* name;
    std::function<size_t()> run;
    std::function<void()> prepare = [] {};  // before each run, off the clock
    std::vector<double> seconds = {};
  };
  std::vector<Way> ways = {
      {"read the bytes alone",
       [&] { return zandrel::read_regular_file(file).value().size() > 0 ? size_t{1} : 0; }},
      {"read + expat (reader)",
       [&] {
         const auto results = zandrel::read_test_results({file});
         return results.ok() ? results.value().cases.size() : 0;
       }},
      {"read + pugixml", [&] { return pugixml_cases(zandrel::read_regular_file(file).value()); }},
  };
  // The memory of reading, measured before the parent holds the inputs of
  // binding and the heap the timed rounds leave behind.
  std::vector<double> memory;
  for (const Way& way : ways) memory.push_back(memory_growth(way.prepare, way.run));

  // Binding takes the unbound report as the command does, moved in: the
  // copy it moves is made before the clock starts, and the bound report is
  // let go after it stops.
  const zandrel::Manifest manifest = named_requirements();
  const zandrel::TraceReport unverified = zandrel::build_trace(manifest, zandrel::ScanResult{});
  zandrel::TraceReport unbound;
  zandrel::TraceReport bound;
  ways.push_back({"read + bind 200k reqs",
                  [&] {
                    const auto results = zandrel::read_test_results({file});
                    if (!results.ok()) return size_t{0};
                    bound = zandrel::verify_trace(
                        std::move(unbound), manifest, results.value(),
                        zandrel::VerifyOptions{.root = dir, .files = {}, .read_source = {}});
                    return bound.verification->list_ends.size();
                  },
                  [&] {
                    bound = {};
                    unbound = unverified;
                  }});
  memory.push_back(memory_growth(ways.back().prepare, ways.back().run));

  const bool with_corpus = argc == 3;
  std::vector<zandrel::Glob> globs;
  for (const char* pattern : {"**/__pycache__/**", "**/*.pyc"}) {
    if (auto glob = zandrel::Glob::compile(pattern)) globs.push_back(*std::move(glob));
  }
  std::vector<double> walks;
  ReadTotals totals;
  for (int round = -WARM_UP_ROUNDS; round < ROUNDS; ++round) {
    for (Way& way : ways) {
      way.prepare();
      const double before = cpu_seconds();
      const size_t got = way.run();
      if (round >= 0) way.seconds.push_back(cpu_seconds() - before);
      if (got == 0) {
        std::fprintf(stderr, "%s failed\n", way.name);
        return 1;
      }
    }
    if (with_corpus) {
      const double before = cpu_seconds();
      totals = walk_and_read(argv[2], globs);
      if (round >= 0) walks.push_back(cpu_seconds() - before);
    }
  }
  bound = {};
  fs::remove(file);

  const double floor = median(ways[0].seconds);
  const double expat = median(ways[1].seconds);
  std::printf(
      "%zu cases, %.1f MiB; processor time, median of %d rounds in turn after %d to warm up\n",
      CASES, mib, ROUNDS, WARM_UP_ROUNDS);
  for (size_t i = 0; i < ways.size(); ++i) {
    const double m = median(ways[i].seconds);
    std::printf("  %-24s %7.3f s  %7.1f MiB/s  %5.2f x read  %5.2f x expat  memory %6.1f MiB\n",
                ways[i].name, m, mib / m, m / floor, m / expat, memory[i]);
  }

  if (with_corpus) {
    std::vector<double> reading;
    std::vector<double> binding;
    for (int round = 0; round < ROUNDS; ++round) {
      reading.push_back(ways[1].seconds[round] / walks[round]);
      binding.push_back(ways[3].seconds[round] / walks[round]);
    }
    std::printf(
        "  walk and read the corpus (%zu files, %.1f MiB): %.3f s; round by round, reading %zu "
        "cases is %.2f x that, reading and binding them %.2f x\n",
        totals.files, static_cast<double>(totals.bytes) / (1 << 20), median(walks), CASES,
        median(reading), median(binding));
  }
  return 0;
}
