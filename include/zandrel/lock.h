// Requirement fingerprints and the lock file: the SHA-256 of a requirement's
// wording in a canonical form anyone can recompute, and "zandrel.lock", which
// records for each acknowledged requirement that fingerprint and the evidence
// sites it was confirmed against. Reading, checking and writing the lock's
// text; the trace compares it with a report (zandrel/lock_comparison.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zandrel/export.h"
#include "zandrel/manifest.h"
#include "zandrel/result.h"

namespace zandrel {

// The name of the lock file, beside the manifest.
inline constexpr std::string_view LOCK_FILE_NAME = "zandrel.lock";

// The one field of a canonical form: `text` in Unicode Normalization Form C,
// each run of White_Space characters turned into one space, with none
// leading or trailing. Invalid UTF-8 is read with each bad byte as U+FFFD.
// Cannot fail.
ZANDREL_EXPORT std::string canonical_field(std::string_view text);

// The bytes a requirement's fingerprint is the digest of: its id, its title
// and its text, each as canonical_field gives it (an absent title or text
// as an empty one), each followed by a line feed: "id\ntitle\ntext\n".
// Cannot fail.
ZANDREL_EXPORT std::string canonical_form(const Requirement& requirement);

// The SHA-256 of canonical_form(requirement), in 64 lowercase hexadecimal
// digits. Cannot fail.
ZANDREL_EXPORT std::string requirement_fingerprint(const Requirement& requirement);

// A place evidence was confirmed at: a file, by repository-relative path,
// and the stage its tag names. Lines are left out, so that edits around a
// tag do not disturb the lock. Ordered by path, then stage.
struct LockSite {
  std::string path;
  std::string stage;
  friend auto operator<=>(const LockSite&, const LockSite&) = default;
};

// One acknowledged requirement.
struct LockEntry {
  std::string id;
  std::string fingerprint;      // 64 lowercase hexadecimal digits
  std::vector<LockSite> sites;  // ascending, each once
  uint64_t line = 0;            // of its table in the lock file; 0 when not read from one
  friend bool operator==(const LockEntry& a, const LockEntry& b) {
    return a.id == b.id && a.fingerprint == b.fingerprint && a.sites == b.sites;
  }
};

// The content of a lock file.
struct ZANDREL_EXPORT Lock {
  std::vector<LockEntry> entries;  // ascending by id (byte order), ids distinct

  // The entry of `id`, or nullptr when the lock has none. Cannot fail.
  const LockEntry* find(std::string_view id) const;
};

// Why a lock file cannot be read: one complete message naming the file and,
// when known, the line, e.g. "zandrel.lock:7: fingerprint of 'REQ-A-001' is
// not 64 lowercase hexadecimal digits".
struct LockError {
  std::string message;
};

// Reads `text` as the content of a lock file called `name` (as the messages
// name it). Fails, with the first fault met, for text that is not TOML, a
// missing or unsupported `version`, a key the format does not name, a value
// of the wrong type, a fingerprint that is not 64 lowercase hexadecimal
// digits, an evidence site without a path or stage or listed twice.
ZANDREL_EXPORT Result<Lock, LockError> parse_lock(std::string_view text, std::string_view name);

// Reads the lock file `path`: nothing when no file is there; fails when it
// cannot be read (not a regular file, unreadable, not UTF-8, larger than
// MAX_INPUT_BYTES) or as parse_lock fails, the messages naming `path`.
ZANDREL_EXPORT Result<std::optional<Lock>, LockError> read_lock(const std::filesystem::path& path);

// The text of a lock file holding `lock`: a header comment, `version = 1`,
// then one table per entry in id order, each site on its own line. The same
// lock always gives the same bytes, and parse_lock reads them back to an
// equal lock. The entries must be in order with distinct ids and sorted,
// distinct sites (a broken invariant otherwise). Cannot fail.
ZANDREL_EXPORT std::string render_lock(const Lock& lock);

}  // namespace zandrel
