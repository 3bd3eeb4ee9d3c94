/*
 * Renders one change set either as JSON or as plain text. Both forms always show touched lines and
 * touched evidence, even when there are none, and add requirement changes, rewordings and removed
 * evidence only when the set holds them. The JSON side drives a writer, where each key must be
 * followed by its value and each begin by its end; the text side appends to a string. Small
 * helpers are shared within each side, so touched and removed tags look the same.
 */
#include "output/diff_render.h"

#include <iterator>

#include "output/json_writer.h"

namespace zandrel {

namespace {

// Writes a bare array, so the caller must have written the key first. An empty list still gives an
// array.
void write_tags(JsonWriter& writer, const std::vector<TouchedTag>& tags) {
  writer.begin_array();
  for (const TouchedTag& tag : tags) {
    writer.begin_object();
    writer.key("requirementId");
    writer.string(tag.requirement_id);
    writer.key("stage");
    writer.string(tag.stage);
    writer.key("path");
    writer.string(tag.path);
    writer.key("line");
    writer.number(tag.line);
    writer.end_object();
  }
  writer.end_array();
}

void append_tag_lines(std::string& out, const std::vector<TouchedTag>& tags) {
  for (const TouchedTag& tag : tags) {
    out += "  [" + tag.stage + "->" + tag.requirement_id + "] " + tag.path + ":" +
           std::to_string(tag.line) + "\n";
  }
}

void write_string_array(JsonWriter& writer, const std::vector<std::string>& values) {
  writer.begin_array();
  for (const std::string& value : values) writer.string(value);
  writer.end_array();
}

// "2-4, 9": ascending line numbers with runs folded.
std::string line_ranges(const LineSet& lines) {
  std::string out;
  auto it = lines.begin();
  while (it != lines.end()) {
    const uint64_t first = *it;
    uint64_t last = first;
    while (std::next(it) != lines.end() && *std::next(it) == last + 1) last = *++it;
    // `it` still stands on the last line of the run, so this moves to the start of the next one.
    ++it;
    if (!out.empty()) out += ", ";
    out += std::to_string(first);
    if (last != first) {
      out += '-';
      out += std::to_string(last);
    }
  }
  return out;
}

void write_wording(JsonWriter& writer, const Wording& wording) {
  writer.begin_object();
  // An absent field is left out rather than written as an empty string, so a reader of the JSON
  // can tell the two apart.
  if (wording.title) {
    writer.key("title");
    writer.string(*wording.title);
  }
  if (wording.text) {
    writer.key("text");
    writer.string(*wording.text);
  }
  writer.end_object();
}

void write_rewords(JsonWriter& writer, const std::vector<Reword>& reworded) {
  writer.begin_array();
  for (const Reword& reword : reworded) {
    writer.begin_object();
    writer.key("id");
    writer.string(reword.id);
    // Without an earlier wording the key is omitted, while "after" and "suspectEvidence" are
    // written for each rewording.
    if (reword.before) {
      writer.key("before");
      write_wording(writer, *reword.before);
    }
    writer.key("after");
    write_wording(writer, reword.after);
    writer.key("suspectEvidence");
    writer.begin_array();
    for (const LockSite& site : reword.sites) {
      writer.begin_object();
      writer.key("path");
      writer.string(site.path);
      writer.key("stage");
      writer.string(site.stage);
      writer.end_object();
    }
    writer.end_array();
    writer.end_object();
  }
  writer.end_array();
}

// `wording` on one line: its title and, when either side has a text, its
// text, each quoted with its white space runs as single spaces.
std::string wording_line(const Wording& wording, bool with_text) {
  // Unlike the JSON, an absent title or text shows here as empty quotes.
  std::string line = "title \"" + canonical_field(wording.title.value_or("")) + "\"";
  if (with_text) line += "; text \"" + canonical_field(wording.text.value_or("")) + "\"";
  return line;
}

}  // namespace

// Only a count of one takes the singular; zero reads "0 evidence sites become suspect".
std::string reword_headline(const Reword& reword) {
  const size_t count = reword.sites.size();
  return reword.id + " reworded: " + std::to_string(count) +
         (count == 1 ? " evidence site becomes suspect" : " evidence sites become suspect");
}

std::string render_diff_json(const ChangeSet& set) {
  JsonWriter writer;
  writer.begin_object();
  writer.key("touchedLines");
  writer.begin_object();
  for (const auto& [path, lines] : set.touched) {
    writer.key(path);
    writer.begin_array();
    // The JSON lists each line number by itself, where the text form folds runs: 2, 3, 4 here
    // against "2-4" there.
    for (uint64_t line : lines) writer.number(line);
    writer.end_array();
  }
  writer.end_object();
  writer.key("touchedEvidence");
  write_tags(writer, set.touched_tags);
  // An absent value drops the key altogether. A value with nothing in it still writes the key with
  // three empty arrays, so the two cases stay distinct.
  if (const auto& changes = set.requirement_changes) {
    writer.key("requirementChanges");
    writer.begin_object();
    writer.key("added");
    write_string_array(writer, changes->added);
    writer.key("removed");
    write_string_array(writer, changes->removed);
    writer.key("retitled");
    writer.begin_array();
    for (const Retitle& r : changes->retitled) {
      writer.begin_object();
      writer.key("id");
      writer.string(r.id);
      writer.key("from");
      writer.string(r.from);
      writer.key("to");
      writer.string(r.to);
      writer.end_object();
    }
    writer.end_array();
    writer.end_object();
  }
  // Unlike "touchedEvidence", this key appears only when there is something to list.
  if (!set.removed_tags.empty()) {
    writer.key("removedEvidence");
    write_tags(writer, set.removed_tags);
  }
  if (!set.reworded.empty()) {
    writer.key("reworded");
    write_rewords(writer, set.reworded);
  }
  writer.end_object();
  // The outermost object has to be closed before the text is taken.
  return writer.take() + "\n";
}

std::string render_diff_text(const ChangeSet& set) {
  std::string out = "touched lines:";
  if (set.touched.empty()) out += " none";
  out += '\n';
  for (const auto& [path, lines] : set.touched) {
    out += "  " + path + ": " + line_ranges(lines) + "\n";
  }
  out += "touched evidence:";
  if (set.touched_tags.empty()) out += " none";
  out += '\n';
  append_tag_lines(out, set.touched_tags);
  if (const auto& changes = set.requirement_changes) {
    out += "requirement changes:";
    // "none" means that changes were supplied but hold no difference; with no value at all the
    // heading is missing too.
    if (changes->added.empty() && changes->removed.empty() && changes->retitled.empty()) {
      out += " none";
    }
    out += '\n';
    for (const std::string& id : changes->added) out += "  added " + id + "\n";
    for (const std::string& id : changes->removed) out += "  removed " + id + "\n";
    for (const Retitle& r : changes->retitled) {
      out += "  retitled " + r.id + ": \"" + r.from + "\" -> \"" + r.to + "\"\n";
    }
  }
  if (!set.reworded.empty()) {
    out += "reworded requirements:\n";
    for (const Reword& reword : set.reworded) {
      // Decided once for both lines, so they show the same fields: when only the new wording has a
      // text, the "was" line shows an empty one beside it.
      const bool with_text = reword.after.text || (reword.before && reword.before->text);
      out += "  " + reword_headline(reword) + "\n";
      if (reword.before) out += "    was: " + wording_line(*reword.before, with_text) + "\n";
      out += "    now: " + wording_line(reword.after, with_text) + "\n";
    }
  }
  if (!set.removed_tags.empty()) {
    out += "lost evidence:\n";
    append_tag_lines(out, set.removed_tags);
  }
  // Counts entries of the touched map and tags on touched lines; lost evidence is not included.
  out += std::to_string(set.touched.size()) + " file(s) touched, " +
         std::to_string(set.touched_tags.size()) + " tag(s) on touched lines\n";
  return out;
}

}  // namespace zandrel
