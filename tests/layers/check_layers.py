#!/usr/bin/env python3
"""Fails when an include of the library crosses from one layer into another it may not use.

The layers, from the bottom: rtl, utils, tags, core, config, handlers (logging/README.md).
Sources and internal headers under logging/<layer>/ and public headers under
include/diduzedido/<layer>/ are checked alike; vcl/ sits on top of all of them.
"""
import re
import sys
from pathlib import Path

LAYERS = ["rtl", "utils", "tags", "core", "config", "handlers"]

# What each layer may include besides itself. The handlers sit on top, yet know neither
# the logger nor any configuration store.
MAY_INCLUDE = {
    "rtl": set(),
    "utils": {"rtl"},
    "tags": {"rtl", "utils"},
    "core": {"rtl", "utils", "tags"},
    "config": {"rtl", "utils", "tags", "core"},
    "handlers": {"rtl", "utils"},
}

# The handler interface, which the logger and the configuration stores work through, and
# the console handler, the logger's default.
ALLOWED_FILES = {
    "core": {"handlers/BaseOutputHandler.h", "handlers/ConsoleOutputHandler.h"},
    "config": {"handlers/BaseOutputHandler.h", "handlers/HandlerSetting.h"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"](?:diduzedido/)?([a-z]+)/([A-Za-z0-9_.]+\.h)[>"]')


def violations(root: Path):
    for layer in LAYERS:
        for folder in (root / "logging" / layer, root / "include" / "diduzedido" / layer):
            for path in sorted(folder.glob("*.[ch]*")):
                for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                    match = INCLUDE.match(line)
                    if not match or match.group(1) not in MAY_INCLUDE or match.group(1) == layer:
                        continue
                    target = f"{match.group(1)}/{match.group(2)}"
                    if match.group(1) not in MAY_INCLUDE[layer] and target not in ALLOWED_FILES.get(layer, set()):
                        yield f"{path.relative_to(root)}:{number}: {layer}/ includes {target}"


def main() -> int:
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2]
    found = list(violations(root))
    for violation in found:
        print(violation)
    print(f"{len(found)} include(s) crossing into a layer not allowed")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
