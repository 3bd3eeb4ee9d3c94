/*
 * Turns a lint result into a JSON document, a plain text listing, or that listing followed by the
 * agent prompt, with finding_text and write_finding_json setting the form of each finding.
 */
#include "output/lint_render.h"

#include "output/escaped_text.h"
#include "output/json_writer.h"
#include "output/output.h"

namespace zandrel {

std::string render_lint_json(const lint::LintResult& result) {
  JsonWriter writer;
  writer.begin_object();
  writer.key("requirementCount");
  writer.number(result.requirement_count);
  writer.key("findingCount");
  writer.number(result.findings.size());
  writer.key("findings");
  writer.begin_array();
  for (const Finding& finding : result.findings) write_finding_json(writer, finding);
  writer.end_array();
  writer.end_object();
  return writer.take() + "\n";
}

std::string render_lint_text(const lint::LintResult& result) {
  std::string out;
  for (const Finding& finding : result.findings) {
    out += finding_text(finding);
    out += '\n';
  }
  out += std::to_string(result.requirement_count) + " requirement(s), " +
         std::to_string(result.findings.size()) + " finding(s)\n";
  return out;
}

std::string render_lint_prompt(const lint::LintResult& result) {
  std::string text;
  // render_lint_text copies strings as they are, so escaping must happen before it runs. The
  // temporary result leaves its second field empty because the listing reads only the findings and
  // the count.
  if (needs_escaping(result.findings)) {
    text = render_lint_text({escaped_findings(result.findings), "", result.requirement_count});
  } else {
    text = render_lint_text(result);
  }
  return text + "\n" + result.agent_prompt;
}

}  // namespace zandrel
