// `zandrel ack`: acknowledges requirements in zandrel.lock, recording the
// fingerprint of each one's wording and the evidence sites it is confirmed
// against. Never touches the manifest.
#include <map>
#include <set>

#include "cli/cli.h"
#include "common/file_write.h"
#include "common/nearest.h"
#include "common/stream_text.h"
#include "zandrel/lock_comparison.h"

namespace zandrel::cli {
namespace {

// "a.c (impl), b.c (unit)" with `sign` before each, the paths escaped for
// the terminal (stream_text): they are the repository's.
std::string sites_text(const std::vector<LockSite>& sites, std::string_view sign) {
  std::string text;
  for (const LockSite& site : sites) {
    if (!text.empty()) text += ", ";
    text += std::string(sign) + stream_text(site.path) + " (" + site.stage + ")";
  }
  return text;
}

// What acknowledging turns `before` (nullptr: not in the lock) into `after`
// (nullptr: leaves the lock), or "" when nothing changes.
std::string change_text(const LockEntry* before, const LockEntry* after) {
  // This test must come before the one on `before`, because an entry leaving the lock has a
  // `before` but no `after` to count sites from.
  if (after == nullptr) return "no longer declared; its entry leaves the lock";
  const std::string count = std::to_string(after->sites.size()) + " evidence site(s)";
  if (before == nullptr) return "not in the lock; " + count;
  std::vector<std::string> parts;
  if (before->fingerprint != after->fingerprint) parts.push_back("reworded; " + count);
  std::vector<LockSite> added;
  std::vector<LockSite> gone;
  // Both site lists must be sorted in the same order for set_difference to work. Going from {a.c,
  // b.c} to {a.c, c.c} puts c.c in `added` and b.c in `gone`.
  std::set_difference(after->sites.begin(), after->sites.end(), before->sites.begin(),
                      before->sites.end(), std::back_inserter(added));
  std::set_difference(before->sites.begin(), before->sites.end(), after->sites.begin(),
                      after->sites.end(), std::back_inserter(gone));
  if (!added.empty() || !gone.empty()) {
    std::string text = "evidence ";
    text += sites_text(added, "+");
    // Either list may be empty and then adds no text, so the separator is needed only when both
    // have sites, as in "evidence +c.c (impl), -b.c (unit)".
    if (!added.empty() && !gone.empty()) text += ", ";
    text += sites_text(gone, "-");
    parts.push_back(text);
  }
  std::string text;
  // With no parts this stays empty, which run_ack takes to mean the entry is unchanged.
  for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
  return text;
}

}  // namespace

std::filesystem::path lock_path(const std::string& root) {
  // Joining with "." would give "./zandrel.lock" in messages instead of the plain name.
  if (root == ".") return std::filesystem::path(LOCK_FILE_NAME);
  return std::filesystem::path(root) / LOCK_FILE_NAME;
}

std::optional<std::optional<Lock>> read_lock_or_report(std::string_view command,
                                                       const std::string& root) {
  Result<std::optional<Lock>, LockError> read = read_lock(lock_path(root));
  if (!read.ok()) {
    fail(std::string(command) + ": " + read.error().message);
    return std::nullopt;
  }
  return std::move(read).value();
}

// [impl->ZR-ACK-001]
int run_ack(const AckOptions& options) {
  // Naming nothing is accepted only with --all or --dry-run, so further down an empty id list can
  // stand for every requirement.
  if (options.ids.empty() && !options.all && !options.dry_run) {
    return fail(
        "zandrel ack: name the requirements to acknowledge, or give --all for every one "
        "(--dry-run alone lists what --all would change)");
  }
  if (!options.ids.empty() && options.all) {
    return fail("zandrel ack: give requirement ids or --all, not both");
  }
  std::optional<TracedRepository> traced =
      trace_or_report(options.root, options.strict, options.jobs);
  if (!traced) return EXIT_USAGE;
  const Manifest& manifest = traced->repository.manifest;
  // The keys and pointers refer into the manifest that `traced` owns, so `traced` must not be
  // moved while this map is in use.
  std::map<std::string_view, const Requirement*> declared;
  for (const Requirement& requirement : manifest.requirements) {
    declared.emplace(requirement.id, &requirement);
  }
  // Every id is checked before the lock is read, so one unknown name stops the whole command and
  // the valid ids beside it are not acknowledged.
  for (const std::string& id : options.ids) {
    if (declared.contains(id)) continue;
    std::vector<std::string_view> names;
    for (const auto& [name, requirement] : declared) names.push_back(name);
    std::string message = "zandrel ack: unknown requirement '" + id + "'";
    if (const std::optional<std::string_view> near = nearest_name(id, names)) {
      message += "; did you mean '" + std::string(*near) + "'?";
    }
    return fail(message);
  }
  std::optional<std::optional<Lock>> read = read_lock_or_report("zandrel ack", options.root);
  if (!read) return EXIT_USAGE;
  // Remembered separately because a missing lock and a lock without entries both become an empty
  // `before`, yet only the missing one still has to be created.
  const bool had_lock = read->has_value();
  const Lock before = had_lock ? **read : Lock{};

  // The entries after acknowledging, by id: all of them anew for --all (and
  // a dry run naming none), else the lock's with the named ones replaced.
  const bool every = options.ids.empty();
  std::map<std::string, LockEntry> after;
  // Starting from nothing when every requirement is taken drops entries whose requirement is no
  // longer declared. When ids are named, such entries stay, as do those of the requirements not
  // named.
  if (!every) {
    for (const LockEntry& entry : before.entries) after.emplace(entry.id, entry);
  }
  const std::set<std::string> named(options.ids.begin(), options.ids.end());
  for (const RequirementTrace& entry : traced->report.requirements) {
    if (!every && !named.contains(entry.id)) continue;
    const auto found = declared.find(entry.id);
    if (found == declared.end()) continue;
    after.insert_or_assign(entry.id, lock_entry(*found->second, entry));
  }
  Lock lock;
  // Walking the map gives the entries in ascending id order, so their order does not depend on the
  // manifest or on the ids as typed.
  for (auto& [id, entry] : after) lock.entries.push_back(std::move(entry));

  std::vector<std::string> changes;
  // The union of old and new ids, so that both added and dropped entries are compared. The views
  // point into `before` and `lock`, whose entries must not change from here on.
  std::set<std::string_view> ids;
  for (const LockEntry& entry : before.entries) ids.insert(entry.id);
  for (const LockEntry& entry : lock.entries) ids.insert(entry.id);
  for (const std::string_view id : ids) {
    const std::string text = change_text(before.find(id), lock.find(id));
    if (!text.empty()) changes.push_back(stream_text(id) + ": " + text);
  }
  std::string out;
  for (const std::string& change : changes) out += change + "\n";
  const std::string name = lock_path(options.root).string();
  // Leaves before the write and returns EXIT_CLEAN even when changes are pending, so the status
  // does not tell whether the lock is current.
  if (options.dry_run) {
    out += changes.empty() ? name + " is up to date\n"
                           : "dry run: " + std::to_string(changes.size()) +
                                 " requirement(s) would change; nothing was written\n";
    write_stdout(out);
    return EXIT_CLEAN;
  }
  // Without a lock file the run goes on even when nothing changed, so acknowledging a manifest
  // with no requirements still creates the lock.
  if (changes.empty() && had_lock) {
    write_stdout(name + " is up to date\n");
    return EXIT_CLEAN;
  }
  const Result<size_t, WriteError> written =
      write_file_atomically(lock_path(options.root), render_lock(lock));
  // The change lines gathered in `out` are printed only after the write succeeds, so a failed
  // write reports its error alone.
  if (!written.ok()) return fail("zandrel ack: " + written.error().message);
  out += "wrote " + name + ": " + std::to_string(changes.size()) + " requirement(s) changed, " +
         std::to_string(lock.entries.size()) + " acknowledged\n";
  write_stdout(out);
  keep_until_exit(std::move(traced));
  return EXIT_CLEAN;
}

}  // namespace zandrel::cli
