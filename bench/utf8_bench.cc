// Speed of UTF-8 validation on the texts the scan reads: our is_valid_utf8
// against simdjson's validate_utf8, which picks the widest vector
// instructions the processor has. Every file of a known language under the
// tree is loaded into memory first, so that the figures hold only the
// validation. Each figure is the best of five passes over all the texts:
// "cold" validates the texts one after the other, from memory; "warm" times
// the second validation of each text, which then sits in the cache, as a
// file the scan has just read does.
//
//   utf8_bench [TREE]   (default /work/corpus, made by bench/make-corpus.py)
//
// Built only when CMake finds simdjson (Debian: libsimdjson-dev).
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "common/text.h"
#include "zandrel/regions.h"

namespace {

std::vector<std::string> load_texts(const std::filesystem::path& tree) {
  std::vector<std::string> texts;
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(tree, error);
  for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().filename() == ".git") {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(error) || !zandrel::lang_for(it->path().filename().native())) continue;
    std::ifstream in(it->path(), std::ios::binary);
    texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return texts;
}

using Check = std::function<bool(const std::string&)>;
using Clock = std::chrono::steady_clock;

struct Figures {
  double cold_ms = 1e30;
  double warm_ms = 1e30;
  size_t valid = 0;  // texts found valid
};

Figures measure(const std::vector<std::string>& texts, const Check& check) {
  Figures figures;
  for (int pass = 0; pass < 5; ++pass) {
    size_t valid = 0;
    const auto start = Clock::now();
    for (const std::string& text : texts) valid += check(text) ? 1 : 0;
    const std::chrono::duration<double, std::milli> cold = Clock::now() - start;
    figures.cold_ms = std::min(figures.cold_ms, cold.count());
    figures.valid = valid;

    std::chrono::duration<double, std::milli> warm{0};
    for (const std::string& text : texts) {
      bool again = check(text);
      const auto before = Clock::now();
      again = check(text) && again;
      warm += Clock::now() - before;
      valid -= again ? 1 : 0;
    }
    if (valid != 0) std::printf("a validator changed its mind\n");
    figures.warm_ms = std::min(figures.warm_ms, warm.count());
  }
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path tree = argc > 1 ? argv[1] : "/work/corpus";
  const std::vector<std::string> texts = load_texts(tree);
  size_t bytes = 0;
  for (const std::string& text : texts) bytes += text.size();
  std::printf("%zu texts, %.1f MB (simdjson uses %s)\n", texts.size(),
              static_cast<double>(bytes) / 1e6,
              simdjson::get_active_implementation()->name().c_str());

  const Figures ours =
      measure(texts, [](const std::string& text) { return zandrel::is_valid_utf8(text); });
  const Figures theirs =
      measure(texts, [](const std::string& text) { return simdjson::validate_utf8(text); });
  const auto print = [&](const char* name, const Figures& f) {
    const double mb = static_cast<double>(bytes) / 1e6;
    std::printf("%-24s cold %7.2f ms (%5.2f GB/s)  warm %7.2f ms (%5.2f GB/s)  %zu valid\n", name,
                f.cold_ms, mb / f.cold_ms, f.warm_ms, mb / f.warm_ms, f.valid);
  };
  print("is_valid_utf8", ours);
  print("simdjson::validate_utf8", theirs);
  if (ours.valid != theirs.valid) {
    std::printf("the two disagree\n");
    return 1;
  }
  return 0;
}
