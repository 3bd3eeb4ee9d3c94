#!/usr/bin/env python3
"""Write a large synthetic repository for the end-to-end benchmark.

    make-large-repo.py OUTDIR [--divisor D]

At full size (D = 1): a zandrel.toml declaring 100,000 requirements (every
tenth also requires a "qc" sign-off, every twentieth has one) and 1,000,000
evidence tags in 12,000 Rust files under src/module_M/, one tag per line
between lines of code; one tag in 200 names an id the manifest does not
declare. D = 4 writes a quarter of everything. The output is the same for the
same arguments. Prints a one-line summary.
"""
import argparse, os, shutil, sys

FULL_REQUIREMENTS = 100_000
FULL_TAGS = 1_000_000
MODULES = 200
FILES_PER_MODULE = 60
STAGES = ["doc", "impl", "unit", "int"]
TYPES = ["FR", "NFR", None]
PRIORITIES = ["must", "should", "could"]


class Random:
    """xorshift64: the same sequence on every machine."""

    def __init__(self):
        self.state = 0x9E3779B97F4A7C15

    def below(self, n):
        s = self.state
        s ^= (s << 13) & 0xFFFFFFFFFFFFFFFF
        s ^= s >> 7
        s ^= (s << 17) & 0xFFFFFFFFFFFFFFFF
        self.state = s
        return s % n


def requirement_id(index):
    return f"REQ-M{index // 1000}-{index % 1000:04d}"


def manifest(count):
    out = ['[scan]\nroots = ["src"]\n\n[types]\nFR = {}\nNFR = {}\n\n'
           '[stages.qc]\ndescription = "QC engineer sign-off"\n']
    for i in range(count):
        stages = '"doc", "impl", "unit"' + (', "qc"' if i % 10 == 0 else "")
        kind = TYPES[i % 3]
        out.append(f'\n[[requirements]]\nid = "{requirement_id(i)}"\n'
                   f'title = "The service handles case {i % 1000} of module {i // 1000}"\n'
                   + (f'type = "{kind}"\n' if kind else "")
                   + f'priority = "{PRIORITIES[i % 3]}"\nrequired_stages = [{stages}]\n')
    for i in range(0, count, 20):
        out.append(f'\n[[signoffs]]\nrequirement = "{requirement_id(i)}"\nstage = "qc"\n'
                   f'url = "https://qa.example.com/run/{i}/1"\n')
    return "".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("outdir")
    ap.add_argument("--divisor", type=int, default=1)
    args = ap.parse_args()
    if args.divisor < 1:
        sys.exit("make-large-repo.py: --divisor must be at least 1")
    requirements = FULL_REQUIREMENTS // args.divisor
    tags = FULL_TAGS // args.divisor
    if os.path.exists(args.outdir):
        shutil.rmtree(args.outdir)
    os.makedirs(args.outdir)
    with open(os.path.join(args.outdir, "zandrel.toml"), "w") as f:
        f.write(manifest(requirements))

    random = Random()
    files = {}
    for _ in range(tags):
        index = random.below(requirements + requirements // 200)
        stage = STAGES[random.below(4)]
        name = (index % MODULES, random.below(FILES_PER_MODULE))
        files.setdefault(name, []).append(f"// [{stage}->{requirement_id(index)}]\n")
    for (module, number), lines in sorted(files.items()):
        folder = os.path.join(args.outdir, "src", f"module_{module}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, f"file_{number}.rs"), "w") as f:
            for k, line in enumerate(lines):
                f.write(f"fn step_{k}() -> u32 {{ {k} }}\n")
                f.write(line)
    print(f"{args.outdir}: {requirements} requirements, {tags} tags in {len(files)} files")


if __name__ == "__main__":
    main()
