#!/usr/bin/env python3
"""Checks that a static library needs no symbol of the project that the
libraries it links do not define: a use of a higher layer, or of one it does
not link, fails. Usage: check_symbols.py LIBRARY --links DEP... --all LIB..."""
import subprocess
import sys


def symbols(path, undefined):
    args = ["nm", "--undefined-only" if undefined else "--defined-only", path]
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if undefined and len(parts) == 2 and parts[0] == "U":
            names.add(parts[1])
        elif not undefined and len(parts) == 3 and parts[1] in "TDBR":
            names.add(parts[2])
    return names


def main():
    argv = sys.argv[1:]
    library = argv[0]
    links = argv[argv.index("--links") + 1:argv.index("--all")]
    everything = argv[argv.index("--all") + 1:]
    project = set().union(*(symbols(lib, False) for lib in everything))
    available = set().union(*(symbols(lib, False) for lib in [library] + links))
    missing = sorted((symbols(library, True) & project) - available)
    if missing:
        demangled = subprocess.run(["c++filt"], input="\n".join(missing), capture_output=True,
                                   text=True).stdout
        print(f"{library} needs what it does not link:\n{demangled}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
