// Time of loading a large manifest, step by step (the TOML parse alone, the
// raw records read from it, the whole load with validation), and of matching
// exclude patterns that would make a backtracking matcher explode. Prints one
// line per measurement; each time is the best of three.
//
//   manifest_bench               100,000 requirements with sign-offs, then globs
#include <toml++/toml.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/glob.h"
#include "manifest/raw.h"
#include "zandrel/manifest.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each requirement needs the qc stage, which the header declares as an empty table; types
// alternate, so requirement 0 is NFR and requirement 1 is FR.
std::string large_manifest(size_t requirements) {
  std::string text =
      "[scan]\nroots = [\".\"]\nexclude = [\"vendor/**\", \"docs/plans/*\"]\n"
      "[types]\nFR = { description = \"Functional\" }\nNFR = {}\n[stages.qc]\n";
  for (size_t i = 0; i < requirements; ++i) {
    const std::string id = "REQ-BENCH-" + std::to_string(i);
    text += "[[requirements]]\nid = \"" + id + "\"\ntitle = \"Requirement number " +
            std::to_string(i) + "\"\ntype = \"" + (i % 2 ? "FR" : "NFR") +
            "\"\npriority = \"should\"\nrequired_stages = [\"doc\", \"impl\", \"qc\"]\n";
  }
  // Every tenth requirement gets a sign-off, so 100,000 requirements carry 10,000. Both loops
  // share the same bound, so each sign-off names an id written above.
  for (size_t i = 0; i < requirements; i += 10) {
    text += "[[signoffs]]\nrequirement = \"REQ-BENCH-" + std::to_string(i) +
            "\"\nstage = \"qc\"\nurl = \"https://qa.example.com/" + std::to_string(i) + "\"\n";
  }
  return text;
}

// The best of three runs of `step`, in seconds.
template <typename Step>
double best_of_three(Step step) {
  // Starts above any real run time, so the first run always replaces it.
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    const auto start = Clock::now();
    step();
    best = std::min(best, seconds_since(start));
  }
  return best;
}

// Times three nested amounts of work on the same text and prints the later two as differences:
// with a parse of 1.0 s, raw records at 1.3 s and a load of 1.8 s, the line shows +0.3 and +0.5.
// The three minima come from separate runs, so noise can make a small difference negative.
void bench_load(size_t requirements) {
  const std::string text = large_manifest(requirements);
  const double parse = best_of_three([&] {
    try {
      // The table is also destroyed inside the step, so freeing it counts towards the parse time.
      const toml::table parsed = toml::parse(text);
    } catch (const toml::parse_error&) {
      std::exit(1);
    }
  });
  const double raw = best_of_three([&] {
    // A failed step ends the program, so an early error return is never reported as a fast time.
    if (!zandrel::parse_raw_manifest(text).ok()) std::exit(1);
  });
  const double load = best_of_three([&] {
    const auto loaded = zandrel::load_text(text, std::filesystem::current_path());
    if (!loaded.ok()) {
      std::fprintf(stderr, "load failed: %s\n", loaded.error().message.c_str());
      std::exit(1);
    }
  });
  std::printf(
      "load_text  %7zu requirements  %6.1f MB  %7.3f s  (TOML parse %.3f s, raw records +%.3f s, "
      "validation +%.3f s)\n",
      requirements, static_cast<double>(text.size()) / 1e6, load, parse, raw - parse, load - raw);
}

// Compiles the pattern before the clock starts, then divides one timing of all the repeats by
// their number.
void bench_glob(const char* pattern, const std::string& path, int repeats) {
  const auto glob = zandrel::Glob::compile(pattern);
  if (!glob) {
    std::fprintf(stderr, "pattern does not compile: %s\n", pattern);
    std::exit(1);
  }
  const auto start = Clock::now();
  bool matched = false;
  // Each result flips or keeps the flag, so every call's result is used. The digit printed is the
  // parity of the matches, not the answer: a path that matches 1,000 times ends at 0.
  for (int i = 0; i < repeats; ++i) matched = glob->matches(path) != matched;
  const double elapsed = seconds_since(start);
  std::printf("glob  %-40s path %5zu chars  %9.2f us/match  (%d)\n", pattern, path.size(),
              elapsed * 1e6 / repeats, matched ? 1 : 0);
}

}  // namespace

int main() {
  bench_load(10'000);
  bench_load(100'000);
  // The path holds no "b", so the match must fail, and a backtracking matcher would first try
  // every way of sharing the letters among the stars.
  bench_glob("*a*a*a*a*a*a*a*a*a*a*b", std::string(300, 'a'), 1000);
  std::string components;
  // Builds the same trap from whole components: 150 of "a", then a final "c" where the pattern
  // wants "b".
  for (int i = 0; i < 150; ++i) components += "a/";
  bench_glob("**/a/**/a/**/a/**/a/**/a/**/b", components + "c", 1000);
  // An ordinary pattern that does match, for comparison; it is short, hence the larger repeat
  // count.
  bench_glob("src/**/*.rs", "src/module/sub/deeper/file_name.rs", 100000);
  return 0;
}
