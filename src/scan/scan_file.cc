// The per-file step of the scan. Most files hold no tag at all, so instead
// of extracting the regions of every line, the scanner looks for lines that
// could hold a tag-shaped token (a "[" closed by "]" on the same line with
// "->" in between) and carries the multi-line comment state over the lines in
// between. Every other line would produce nothing anyway.
#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/text.h"
#include "scan/byte_search.h"
#include "scan/markdown_code.h"
#include "scan/region_state.h"
#include "zandrel/scan.h"

namespace zandrel {
namespace {

constexpr size_t NPOS = std::string_view::npos;

bool is_stop(char c) { return c == '[' || c == ']' || c == '\n'; }

// The position of the "[" of the next bracket pair at or after `from` that
// lies on one line, encloses no other bracket and holds "->"; NPOS if none.
// Every tag-shaped token of every region is such a pair.
//
// The search goes from arrow to arrow, since arrows are rarer than brackets
// and a text without one (many files) then costs a single fast pass. An
// arrow belongs to a pair when the nearest "[", "]" or line end before it is
// a "[" and the nearest after it is a "]". The arrows up to that "]" (or
// whatever ended the look forward) share the answer, and no look back goes
// past where the last one forward stopped, so every byte is looked at a
// bounded number of times whatever the text.
size_t next_candidate(std::string_view text, size_t from) {
  const char* const data = text.data();
  const size_t n = text.size();
  size_t pos = from;
  size_t floor = from;  // looks back stop here; data[floor - 1] is a stop or before `from`
  for (;;) {
    const size_t arrow = find_pair(data, pos, n, '-', '>');
    if (arrow == n) return NPOS;
    const size_t close = find_any_of(data, arrow + 2, n, ']', '[', '\n');
    if (close == n) return NPOS;
    // Most arrows ("p->q") have no "]" ahead of them and need no look back.
    if (data[close] == ']') {
      size_t open = arrow;
      while (open > floor && !is_stop(data[open - 1])) --open;
      if (open > from && data[open - 1] == '[') return open - 1;
    }
    pos = close + 1;
    floor = close + 1;
  }
}

// Up to this many tags on one line are checked for repeats one by one.
constexpr size_t FEW_TAGS = 8;

bool is_c_like(Lang lang) { return lang == Lang::Rust || lang == Lang::Cpp || lang == Lang::JsTs; }

// True when the id part of the tag-shaped `token`, after its first arrow and
// any white space, starts with one of `prefixes`.
bool names_a_prefix(std::string_view token, std::span<const std::string> prefixes) {
  const std::string_view id = trim_white_space(token.substr(token.find("->") + 2));
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](const std::string& prefix) { return id.starts_with(prefix); });
}

bool holds_ignore_marker(const std::vector<std::string_view>& regions) {
  return std::any_of(regions.begin(), regions.end(), [](std::string_view region) {
    return region.find(IGNORE_MARKER) != std::string_view::npos;
  });
}

}  // namespace

TextRules text_rules(const ScanOptions& options) {
  return TextRules{options.id_prefixes, options.tag_errors, options.markdown_code};
}

ScanResult scan_file(std::string_view text, Lang lang, std::string_view path,
                     const StageSet& stages, std::span<const std::string> id_prefixes) {
  return scan_file(text, lang, path, stages, TextRules{.id_prefixes = id_prefixes});
}

ScanResult scan_file(std::string_view text, Lang lang, std::string_view path,
                     const StageSet& stages, const TextRules& rules) {
  ScanResult result;
  const std::span<const std::string> id_prefixes = rules.id_prefixes;
  const bool prefixed_errors = rules.tag_errors == TagErrors::Prefixed;

  // The tags of the line being scanned, as stage "\n" id, once the line
  // holds more than a few: they are then looked up here rather than compared
  // one by one, so that a line of many distinct tags costs linear time.
  std::unordered_set<std::string> line_tags;
  const auto line_tag_key = [](std::string_view stage, std::string_view id) {
    std::string key;
    key.reserve(stage.size() + 1 + id.size());
    key.append(stage).append(1, '\n').append(id);
    return key;
  };

  // The records of one line, given its comment regions.
  const auto scan_line = [&](const std::vector<std::string_view>& regions, uint64_t line_no) {
    if (holds_ignore_marker(regions)) return;
    const size_t first_hit = result.hits.size();
    const auto line_hits = [&] { return std::span(result.hits).subspan(first_hit); };
    line_tags.clear();
    bool parse_error_reported = false;
    for (std::string_view region : regions) {
      for (std::string_view token : find_tag_tokens(region)) {
        TagClass tag = classify_tag(token, stages, id_prefixes);
        if (ValidTag* valid = std::get_if<ValidTag>(&tag)) {
          // The same tag twice on one line counts once.
          const std::span<const TagHit> on_line = line_hits();
          bool seen = false;
          if (on_line.size() < FEW_TAGS) {
            seen = std::any_of(on_line.begin(), on_line.end(), [&](const TagHit& hit) {
              return hit.stage == valid->stage && hit.id == valid->id;
            });
          } else {
            if (line_tags.empty()) {
              for (const TagHit& hit : on_line) line_tags.insert(line_tag_key(hit.stage, hit.id));
            }
            seen = !line_tags.insert(line_tag_key(valid->stage, valid->id)).second;
          }
          if (!seen) {
            result.hits.push_back(
                TagHit{std::move(valid->stage), std::move(valid->id), std::string(path), line_no});
          }
        } else if (!parse_error_reported &&
                   (!prefixed_errors || names_a_prefix(token, id_prefixes))) {
          result.parse_errors.push_back(TagParseError{std::string(path), line_no});
          parse_error_reported = true;
        }
      }
    }
  };

  if (lang == Lang::Markdown && rules.markdown_code == MarkdownCode::Skip) {
    // Code blocks make the state of a line depend on every line before it:
    // the file is read whole, once it is known to hold a candidate at all.
    if (next_candidate(text, 0) == NPOS) return result;
    const std::vector<ProsePiece> prose = markdown_prose(text);
    std::vector<std::string_view> regions;
    for (size_t i = 0; i < prose.size();) {
      const uint64_t line_no = prose[i].line;
      regions.clear();
      for (; i < prose.size() && prose[i].line == line_no; ++i) regions.push_back(prose[i].text);
      scan_line(regions, line_no);
    }
    return result;
  }

  bool in_block = false;
  std::optional<std::string> in_triple;
  size_t done = 0;       // start of the first line not yet accounted for
  uint64_t line_no = 1;  // number of the line starting at `done`
  while (done <= text.size()) {
    const size_t candidate = next_candidate(text, done);
    if (candidate == NPOS) break;
    size_t line_start = candidate;
    while (line_start > done && text[line_start - 1] != '\n') --line_start;
    const size_t newline = text.find('\n', candidate);
    const size_t line_end = newline == NPOS ? text.size() : newline;

    // Bring line number and comment state up to the candidate's line.
    const std::string_view skipped = text.substr(done, line_start - done);
    line_no += count_byte(skipped.data(), skipped.size(), '\n');
    if (is_c_like(lang)) {
      in_block = carry_block_state(skipped, in_block);
    } else if (lang == Lang::Python) {
      const char open = carry_triple_state(skipped, in_triple ? (*in_triple)[0] : 0);
      if (open == 0) {
        in_triple.reset();
      } else {
        in_triple = std::string(3, open);
      }
    }

    std::string_view line = text.substr(line_start, line_end - line_start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (lang == Lang::Python) {
      PythonRegions regions = python_regions(line, in_triple);
      in_triple = std::move(regions.in_triple);
      scan_line(regions.regions, line_no);
    } else {
      CommentRegions regions = comment_regions(line, lang, in_block);
      in_block = regions.in_block;
      scan_line(regions.regions, line_no);
    }
    done = line_end + 1;
    ++line_no;
  }
  return result;
}

}  // namespace zandrel
