#!/usr/bin/env python3
"""Extracts the C++ blocks of a Markdown file so that the build can compile (and run) them,
and the named blocks of other languages so that a script can run them as written.

A block is a fenced ```cpp block. Hidden HTML comments right around it complete it without
showing the reader scaffolding:

    <!-- name: usage -->          names the block (default: block<N>, N counting from 1)
    <!-- before:                  code placed before the block (includes, an enclosing
    ...                           function's head); the comment may span lines
    -->
    ```cpp
    ...
    ```
    <!-- after: } -->             code placed after it

A block whose completed text defines main() is a whole program: the build runs it.

A fenced block of another language (```sh ...) counts only when a name comment stands
right before it; it is printed as it stands, without scaffolding.

    extract_blocks.py README.md OUT_DIR     writes OUT_DIR/<name>.cpp and OUT_DIR/blocks.cmake
    extract_blocks.py README.md --print N   prints the block named N (a C++ block completed)
"""
import pathlib
import re
import sys

DIRECTIVE = re.compile(r"<!--\s*(name|before|after):(.*?)-->", re.S)
FENCE = re.compile(r"```(\S*)")


class Block:
    def __init__(self, index, line, language="cpp"):
        self.name = f"block{index}"
        self.line = line  # 1-based line of the block's first code line
        self.language = language
        self.before = ""
        self.code = ""
        self.after = ""

    def text(self, source):
        if self.language != "cpp":
            return self.code
        parts = []
        if self.before:
            parts.append(self.before.strip("\n") + "\n")
        parts.append(f'#line {self.line} "{source}"\n')
        parts.append(self.code)
        if self.after:
            parts.append(self.after.strip("\n") + "\n")
        return "".join(parts)

    def is_program(self, source):
        return re.search(r"\bint\s+main\s*\(", self.text(source)) is not None

    def needs(self, source):
        text = self.text(source)
        needs = []
        if "diduzedido/VCL.DIDUzedido.h" in text:
            needs.append("vcl")
        if "diduzedido/rtl/BoostDescribe.h" in text:
            needs.append("boost")
        return needs


def parse(markdown):
    """The C++ blocks and the named blocks of other languages, in the order they stand."""
    blocks, pending = [], {}
    lines = markdown.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.strip().startswith("<!--"):
            end = i
            while "-->" not in lines[end]:
                end += 1
            for kind, value in DIRECTIVE.findall("\n".join(lines[i:end + 1])):
                if kind == "after":
                    if not blocks or blocks[-1].language != "cpp":
                        sys.exit(f"line {i + 1}: 'after' without a C++ block before it")
                    blocks[-1].after = value
                else:
                    pending[kind] = value.strip() if kind == "name" else value
            i = end + 1
            continue
        fence = FENCE.fullmatch(line.strip())
        if fence:
            cpp_blocks = sum(1 for b in blocks if b.language == "cpp")
            block = Block(cpp_blocks + 1, i + 2, fence.group(1))
            i += 1
            while i < len(lines) and lines[i].strip() != "```":
                block.code += lines[i] + "\n"
                i += 1
            if i == len(lines):
                sys.exit(f"line {block.line - 1}: the fenced block is never closed")
            if block.language == "cpp" or "name" in pending:
                if block.language != "cpp" and "before" in pending:
                    sys.exit(f"line {block.line - 1}: only a C++ block takes code before it")
                block.name = pending.pop("name", block.name)
                block.before = pending.pop("before", "")
                blocks.append(block)
        elif line.strip() and pending:
            sys.exit(f"line {i + 1}: a hidden directive must stand right before a fenced block")
        i += 1
    names = [b.name for b in blocks]
    if len(set(names)) != len(names):
        sys.exit("two blocks share a name")
    return blocks


def main(argv):
    if not (len(argv) == 3 or (len(argv) == 4 and argv[2] == "--print")):
        sys.exit(__doc__)
    source = pathlib.Path(argv[1]).resolve()
    blocks = parse(source.read_text(encoding="utf-8"))
    if len(argv) == 4:
        for block in blocks:
            if block.name == argv[3]:
                sys.stdout.write(block.text(source))
                return
        sys.exit(f"no C++ block named {argv[3]}")
    out = pathlib.Path(argv[2])
    out.mkdir(parents=True, exist_ok=True)
    manifest = []
    for block in (b for b in blocks if b.language == "cpp"):
        path = out / f"{block.name}.cpp"
        text = block.text(source)
        if not path.exists() or path.read_text(encoding="utf-8") != text:  # keep the build incremental
            path.write_text(text, encoding="utf-8")
        manifest.append(f'list(APPEND README_BLOCKS "{block.name}")\n'
                        f'set(README_BLOCK_{block.name}_PROGRAM {"ON" if block.is_program(source) else "OFF"})\n'
                        f'set(README_BLOCK_{block.name}_NEEDS "{";".join(block.needs(source))}")\n')
    (out / "blocks.cmake").write_text("set(README_BLOCKS)\n" + "".join(manifest), encoding="utf-8")


if __name__ == "__main__":
    main(sys.argv)
