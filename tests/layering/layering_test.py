#!/usr/bin/env python3
"""Holds the module map: each module under src/ (and the public header it
owns under include/zandrel/) includes only its own files and those of the
modules listed for it below, and every source file is named in
CMakeLists.txt. Run from anywhere: layering_test.py SOURCE_DIR."""

import pathlib
import re
import sys

# Module -> the modules it may include, lower in the map. The command (cli)
# sits on top and may use every module.
ALLOWED = {
    "common": set(),
    "vocabulary": {"common"},
    "git_diff": {"common"},
    "test_results": {"common"},
    "manifest": {"common", "vocabulary"},
    "scan": {"common", "vocabulary", "manifest"},
    "trace": {"common", "vocabulary", "manifest", "scan", "test_results"},
    "repository": {"common", "vocabulary", "manifest", "scan", "test_results", "trace"},
    "change_set": {"common", "vocabulary", "git_diff", "manifest", "scan", "trace"},
    "lint": {"common", "vocabulary", "manifest", "trace"},
    "review": {"common", "vocabulary", "manifest", "scan", "trace", "change_set"},
    "output": {"common", "vocabulary", "git_diff", "manifest", "scan", "test_results",
               "trace", "change_set", "lint"},
    "git_runner": {"common", "vocabulary", "manifest", "scan"},
}
ALLOWED["cli"] = set(ALLOWED) - {"cli"} | {"review", "output"}

# Public headers (under include/zandrel/) and the module that owns each.
PUBLIC_OWNER = {
    "check.h": "common", "export.h": "common", "result.h": "common",
    "text_sink.h": "common", "version.h": "common",
    "vocabulary.h": "vocabulary",
    "manifest.h": "manifest", "lock.h": "manifest",
    "scan.h": "scan", "tag.h": "scan", "regions.h": "scan", "file_rules.h": "scan",
    "trace.h": "trace", "finding.h": "trace", "verification.h": "trace",
    "lock_comparison.h": "trace",
    "waivers.h": "trace",
    "git_diff.h": "git_diff", "line_set.h": "git_diff",
    "lint.h": "lint", "review.h": "review", "repository.h": "repository",
    "output/formats.h": "output",
    "test_results.h": "test_results",
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def module_of_include(name):
    """The module an #include "name" line reaches, or None for a header
    outside the modules (a generated one, a third party's)."""
    if name.startswith("zandrel/"):
        rest = name[len("zandrel/"):]
        if rest not in PUBLIC_OWNER:
            raise SystemExit(f"layering: no owner listed for public header {name}")
        return PUBLIC_OWNER[rest]
    head = name.split("/", 1)[0]
    return head if head in ALLOWED else None


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    problems = []
    files = [(p, p.relative_to(root / "src").parts[0])
             for p in sorted((root / "src").rglob("*")) if p.suffix in (".h", ".cc")]
    files += [(p, PUBLIC_OWNER[str(p.relative_to(root / "include/zandrel"))])
              for p in sorted((root / "include/zandrel").rglob("*.h"))
              if str(p.relative_to(root / "include/zandrel")) in PUBLIC_OWNER]
    for path, module in files:
        if module not in ALLOWED:
            problems.append(f"{path.relative_to(root)}: module {module} is not in the map")
            continue
        for name in INCLUDE.findall(path.read_text(encoding="utf-8")):
            target = module_of_include(name)
            if target and target != module and target not in ALLOWED[module]:
                problems.append(f"{path.relative_to(root)}: {module} includes {name} ({target})")
    for header in sorted((root / "include/zandrel").rglob("*.h")):
        if str(header.relative_to(root / "include/zandrel")) not in PUBLIC_OWNER:
            problems.append(f"{header.relative_to(root)}: public header with no owner listed")

    cmake = (root / "CMakeLists.txt").read_text(encoding="utf-8")
    listed = set(re.findall(r"(?:src|tests|bench|fuzz)/[\w/.-]+\.cc", cmake))
    for directory in ("src", "tests", "bench", "fuzz"):
        for source in sorted((root / directory).rglob("*.cc")):
            rel = str(source.relative_to(root))
            if rel not in listed and not rel.startswith("tests/layering/bad/"):
                problems.append(f"{rel}: not named in CMakeLists.txt")

    for line in problems:
        print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
