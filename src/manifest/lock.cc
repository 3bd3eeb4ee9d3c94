// Fingerprints of requirements and the text of the lock file: reading it
// strictly, writing it deterministically.
#include "zandrel/lock.h"

#include <toml++/toml.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <system_error>

#include "common/sha256.h"
#include "common/text.h"
#include "manifest/toml_text.h"

namespace zandrel {
namespace {

namespace fs = std::filesystem;

// The version of the lock format this reader reads and this writer writes.
constexpr int64_t LOCK_VERSION = 1;

constexpr size_t FINGERPRINT_LENGTH = 64;

bool is_fingerprint(std::string_view text) {
  return text.size() == FINGERPRINT_LENGTH && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// `text` in NFC. ICU reports a failure only for input it cannot hold, which
// a valid UTF-8 string of this program's sizes is not.
std::string nfc(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
  ZANDREL_CHECK(U_SUCCESS(status), "ICU provides the NFC normalizer");
  const icu::UnicodeString wide = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  const icu::UnicodeString normal = normalizer->normalize(wide, status);
  ZANDREL_CHECK(U_SUCCESS(status), "NFC of a valid UTF-8 text cannot fail");
  std::string out;
  normal.toUTF8String(out);
  return out;
}

// The reader's parts: each fails with the complete message, located at
// `node` when the reader knows its line.
class LockReader {
 public:
  explicit LockReader(std::string_view name) : name_(name) {}

  LockError at(const toml::node& node, const std::string& problem) const {
    return at_line(node.source().begin ? node.source().begin.line : 0, problem);
  }
  LockError at_line(uint64_t line, const std::string& problem) const {
    std::string message = name_;
    if (line != 0) message += ":" + std::to_string(line);
    return LockError{message + ": " + problem};
  }

  Result<Lock, LockError> read(const toml::table& root) const {
    for (const auto& [key, node] : root) {
      if (key.str() != "version" && key.str() != "requirements") {
        return at_line(key.source().begin.line,
                       "unknown key '" + std::string(key.str()) +
                           "' (a lock holds only 'version' and 'requirements')");
      }
    }
    const toml::node* version = root.get("version");
    if (version == nullptr) {
      return at_line(0, "no 'version' (expected version = " + std::to_string(LOCK_VERSION) + ")");
    }
    if (!version->is_integer() || version->as_integer()->get() != LOCK_VERSION) {
      return at(*version, "unsupported version (this zandrel reads version = " +
                              std::to_string(LOCK_VERSION) + ")");
    }
    Lock lock;
    const toml::node* requirements = root.get("requirements");
    if (requirements == nullptr) return lock;
    if (!requirements->is_table()) {
      return at(*requirements, "'requirements' must be a table, found " +
                                   std::string(toml_type_name(requirements->type())));
    }
    for (const auto& [key, node] : *requirements->as_table()) {
      auto entry = read_entry(std::string(key.str()), node);
      if (!entry.ok()) return entry.error();
      lock.entries.push_back(std::move(entry).value());
    }
    // The reader keeps the keys of a table in byte order already; sorting
    // states what the rest relies on.
    std::sort(lock.entries.begin(), lock.entries.end(),
              [](const LockEntry& a, const LockEntry& b) { return a.id < b.id; });
    return lock;
  }

 private:
  Result<LockEntry, LockError> read_entry(const std::string& id, const toml::node& node) const {
    const std::string where = "requirement '" + id + "'";
    if (!node.is_table()) {
      return at(node,
                where + " must be a table, found " + std::string(toml_type_name(node.type())));
    }
    const toml::table& table = *node.as_table();
    for (const auto& [key, value] : table) {
      if (key.str() != "fingerprint" && key.str() != "evidence") {
        return at_line(key.source().begin.line, "unknown key '" + std::string(key.str()) + "' in " +
                                                    where + " (expected fingerprint and evidence)");
      }
    }
    LockEntry entry;
    entry.id = id;
    entry.line = table.source().begin ? table.source().begin.line : 0;
    const toml::node* fingerprint = table.get("fingerprint");
    if (fingerprint == nullptr) return at(table, where + " has no 'fingerprint'");
    if (!fingerprint->is_string() || !is_fingerprint(fingerprint->as_string()->get())) {
      return at(*fingerprint, "fingerprint of '" + id + "' is not 64 lowercase hexadecimal digits");
    }
    entry.fingerprint = fingerprint->as_string()->get();
    const toml::node* evidence = table.get("evidence");
    if (evidence == nullptr) return at(table, where + " has no 'evidence'");
    if (!evidence->is_array()) {
      return at(*evidence, "evidence of '" + id + "' must be an array, found " +
                               std::string(toml_type_name(evidence->type())));
    }
    for (const toml::node& element : *evidence->as_array()) {
      auto site = read_site(id, element);
      if (!site.ok()) return site.error();
      if (std::find(entry.sites.begin(), entry.sites.end(), site.value()) != entry.sites.end()) {
        return at(element, "evidence of '" + id + "' lists " + site.value().path + " (" +
                               site.value().stage + ") twice");
      }
      entry.sites.push_back(std::move(site).value());
    }
    std::sort(entry.sites.begin(), entry.sites.end());
    return entry;
  }

  Result<LockSite, LockError> read_site(const std::string& id, const toml::node& node) const {
    const std::string where = "an evidence site of '" + id + "'";
    if (!node.is_table()) {
      return at(node, where + " must be a table { path, stage }, found " +
                          std::string(toml_type_name(node.type())));
    }
    const toml::table& table = *node.as_table();
    for (const auto& [key, value] : table) {
      if (key.str() != "path" && key.str() != "stage") {
        return at(node, "unknown key '" + std::string(key.str()) + "' in " + where +
                            " (expected path and stage)");
      }
    }
    LockSite site;
    for (auto [key, field] : {std::pair{"path", &site.path}, std::pair{"stage", &site.stage}}) {
      const toml::node* value = table.get(key);
      if (value == nullptr || !value->is_string() || value->as_string()->get().empty()) {
        return at(node, where + " needs a non-empty string '" + std::string(key) + "'");
      }
      *field = value->as_string()->get();
    }
    return site;
  }

  std::string name_;
};

// `text` as a TOML basic string, quotes included: `"` and `\` escaped, and
// every control character written as an escape.
std::string toml_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          constexpr char DIGITS[] = "0123456789ABCDEF";
          out += "\\u00";
          out += DIGITS[(static_cast<unsigned char>(c) >> 4) & 0xf];
          out += DIGITS[static_cast<unsigned char>(c) & 0xf];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

constexpr std::string_view LOCK_HEADER =
    "# zandrel.lock: each requirement's wording (its fingerprint) and the evidence\n"
    "# sites confirmed for it, as last acknowledged with `zandrel ack`.\n"
    "# Written by zandrel; commit it, and do not edit it by hand.\n";

}  // namespace

// [impl->ZR-LOCK-001]
std::string canonical_field(std::string_view text) {
  const std::string normal = nfc(is_valid_utf8(text) ? std::string(text) : lossy_utf8(text));
  std::string out;
  for (const std::string_view word : split_white_space(normal)) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

std::string canonical_form(const Requirement& requirement) {
  return canonical_field(requirement.id) + "\n" + canonical_field(requirement.title.value_or("")) +
         "\n" + canonical_field(requirement.text.value_or("")) + "\n";
}

std::string requirement_fingerprint(const Requirement& requirement) {
  return sha256_hex(canonical_form(requirement));
}

const LockEntry* Lock::find(std::string_view id) const {
  const auto it =
      std::lower_bound(entries.begin(), entries.end(), id,
                       [](const LockEntry& e, std::string_view key) { return e.id < key; });
  return it != entries.end() && it->id == id ? &*it : nullptr;
}

Result<Lock, LockError> parse_lock(std::string_view text, std::string_view name) {
  const LockReader reader(name);
  auto root = parse_toml(text);
  if (!root.ok()) return LockError{std::string(name) + ": not TOML: " + root.error().detail};
  return reader.read(root.value());
}

Result<std::optional<Lock>, LockError> read_lock(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (status.type() == fs::file_type::not_found) return std::optional<Lock>();
  auto text = read_text_file(path);
  if (!text.ok()) return LockError{path.string() + ": cannot read (" + text.error().message + ")"};
  auto lock = parse_lock(text.value(), path.string());
  if (!lock.ok()) return lock.error();
  return std::optional<Lock>(std::move(lock).value());
}

std::string render_lock(const Lock& lock) {
  std::string out(LOCK_HEADER);
  out += "version = " + std::to_string(LOCK_VERSION) + "\n";
  for (size_t i = 0; i < lock.entries.size(); ++i) {
    const LockEntry& entry = lock.entries[i];
    ZANDREL_CHECK(i == 0 || lock.entries[i - 1].id < entry.id, "lock entries are sorted by id");
    ZANDREL_CHECK(std::adjacent_find(entry.sites.begin(), entry.sites.end(),
                                     [](const LockSite& a, const LockSite& b) {
                                       return !(a < b);
                                     }) == entry.sites.end(),
                  "lock sites are sorted and distinct");
    out += "\n[requirements." + toml_string(entry.id) + "]\n";
    out += "fingerprint = \"" + entry.fingerprint + "\"\n";
    if (entry.sites.empty()) {
      out += "evidence = []\n";
      continue;
    }
    out += "evidence = [\n";
    for (const LockSite& site : entry.sites) {
      out +=
          "  { path = " + toml_string(site.path) + ", stage = " + toml_string(site.stage) + " },\n";
    }
    out += "]\n";
  }
  return out;
}

}  // namespace zandrel
