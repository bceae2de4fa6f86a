#!/usr/bin/env python3
"""Runs the worked examples of the user guide and compares their output.

Every ```console block of docs/**/*.md is one example. A line beginning with
"$ " is a command, a line beginning with "> " continues it, and the lines after
it up to the next command are its expected output (standard output and
standard error merged, as a terminal shows them).

Each block runs in one bash session (state carries from one command to the
next) in a fresh temporary directory holding a copy of docs/examples/, with the
programs' directory first on PATH, every KIV_* variable removed, LC_ALL=C.UTF-8
and TZ=UTC. With --kit BUILD the build tree is first installed into a
temporary prefix and PKG_CONFIG_PATH names its pkg-config files, so that
examples build programs with `pkg-config kivjoin` as a user does. Log lines (prog|seconds|LEVEL|...) are compared after the
volatile numbers are replaced: the seconds field, the CPU time and memory of
STAT/SUCC lines and the time of DEBUG profiler lines. Record counts stay exact.

  check_examples.py --bin build/bin                check every page
  check_examples.py --bin build/bin docs/x.md      check one page
  check_examples.py --bin build/bin --also README.md  every page and the README
  check_examples.py --bin build/bin --kit build    also install the kit for the examples
  check_examples.py --bin build/bin --show x.md    print the blocks with actual output
  check_examples.py --bin build/bin --update x.md  write actual output into the pages
  check_examples.py --self-test                    test the parser and the normaliser

Relative links between the pages must lead to an existing file and heading.
Exit status 0 when every example matches and every link resolves, 1 otherwise.
"""

import argparse
import concurrent.futures
import difflib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import uuid

FENCE_OPEN = re.compile(r"^(\s*)```console\s*$")
FENCE_CLOSE = re.compile(r"^\s*```\s*$")
LOG_LINE = re.compile(r"^([^|\s]+)\|(\d+)\|(INFO|WARNING|STAT|SUCC|FAIL|DEBUG)\|(.*)$")
# "bash: line 3: x: No such file or directory" reads "bash: x: ..." as in a terminal
BASH_LINE = re.compile(r"^bash: line \d+: ", re.M)
BLOCK_TIMEOUT = 60  # seconds per block


class Command:
    def __init__(self, line, text):
        self.line = line  # 1-based line of the "$ " line in the page
        self.text = text  # the command, continuation lines joined by newlines
        self.expected = []  # expected output lines
        self.actual = None  # actual output lines, once run


class Block:
    def __init__(self, path, line, indent):
        self.path = path
        self.line = line  # line of the opening fence
        self.indent = indent
        self.end = None  # line of the closing fence
        self.commands = []
        self.error = None  # a problem of the block itself


def parse_page(path, text):
    """The console blocks of one page, with their commands and expected output."""
    blocks = []
    block = None
    for number, raw in enumerate(text.split("\n"), start=1):
        if block is None:
            m = FENCE_OPEN.match(raw)
            if m:
                block = Block(path, number, m.group(1))
            continue
        if FENCE_CLOSE.match(raw):
            block.end = number
            if not block.commands and block.error is None:
                block.error = "console block without a command"
            blocks.append(block)
            block = None
            continue
        line = raw[len(block.indent):] if raw.startswith(block.indent) else raw.lstrip()
        if line.startswith("$ ") or line == "$":
            block.commands.append(Command(number, line[2:]))
        elif line.startswith("> ") and block.commands and not block.commands[-1].expected:
            block.commands[-1].text += "\n" + line[2:]
        elif not block.commands:
            if block.error is None:
                block.error = "line %d: output before the first command" % number
        else:
            block.commands[-1].expected.append(line)
    if block is not None:
        block.error = "console block not closed"
        blocks.append(block)
    return blocks


def normalise(line):
    """A log line with its volatile numbers replaced; other lines unchanged."""
    m = LOG_LINE.match(line)
    if not m:
        return line
    prog, _, level, rest = m.groups()
    fields = rest.split("|")
    if level in ("STAT", "SUCC") and len(fields) >= 3:
        # records|cpu seconds|memory: the count stays exact
        fields[1] = "<cpu>"
        fields[2] = "<memory>"
    elif level == "DEBUG" and len(fields) >= 3 and fields[0] == "profiler":
        fields[2] = "<time>"
    return "%s|<s>|%s|%s" % (prog, level, "|".join(fields))


def split_output(data, marker, count):
    """Cuts the merged output of a block into the outputs of its commands.

    Each command's output is followed by a newline and the marker; output
    that ends without a newline reads as if it had one (a terminal shows the
    next prompt on a new line)."""
    text = data.decode("utf-8", errors="backslashreplace")
    parts = text.split(marker)
    outputs = []
    for part in parts[:count]:
        part = part[:-1] if part.endswith("\n") else part
        part = part[:-1] if part.endswith("\n") else part
        part = BASH_LINE.sub("bash: ", part)
        outputs.append(part.split("\n") if part else [])
    while len(outputs) < count:
        outputs.append([])
    # output after the last marker (a background job) goes to the last command
    tail = "".join(parts[count:]).strip("\n")
    if tail and outputs:
        outputs[-1].extend(tail.split("\n"))
    return outputs


def clean_environment(bin_dir, pkg_config_dir=None):
    env = {k: v for k, v in os.environ.items() if not k.startswith("KIV_")}
    if pkg_config_dir:
        env["PKG_CONFIG_PATH"] = pkg_config_dir
    env["LC_ALL"] = "C.UTF-8"
    env.pop("LANG", None)
    env.pop("LANGUAGE", None)
    env["TZ"] = "UTC"
    if bin_dir:
        env["PATH"] = os.path.abspath(bin_dir) + os.pathsep + env.get("PATH", "/usr/bin:/bin")
    return env


def install_kit(build_dir, prefix):
    """Installs the build tree into prefix; its pkg-config directory, or None."""
    proc = subprocess.run(["cmake", "--install", build_dir, "--prefix", prefix],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if proc.returncode != 0:
        sys.stderr.write(proc.stdout.decode("utf-8", errors="backslashreplace"))
        return None
    return os.path.join(prefix, "lib", "pkgconfig")


def run_block(block, bin_dir, examples_dir, timeout=BLOCK_TIMEOUT, pkg_config_dir=None):
    if block.error:
        return
    marker = "@@kiv-docs-%s@@" % uuid.uuid4().hex
    with tempfile.TemporaryDirectory(prefix="kiv-docs-") as work:
        if os.path.isdir(examples_dir):
            shutil.copytree(examples_dir, work, dirs_exist_ok=True)
        # bash -c names itself "bash" in its messages, as an interactive shell does
        script = "".join("%s\nprintf '\\n%s' >&2\n" % (c.text, marker) for c in block.commands)
        # own process group, so that a timeout also ends background jobs that
        # still hold the output pipe
        proc = subprocess.Popen(
            ["bash", "--noprofile", "--norc", "-c", script, "bash"],
            cwd=work, env=clean_environment(bin_dir, pkg_config_dir), stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
        try:
            data, _ = proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            block.error = "timed out after %d seconds" % timeout
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            data, _ = proc.communicate()
    outputs = split_output(data, marker, len(block.commands))
    for command, output in zip(block.commands, outputs):
        command.actual = output


def check_block(block):
    """Messages for every mismatch of one block (empty when it passes)."""
    problems = []
    if block.error:
        problems.append("%s:%d: %s" % (block.path, block.line, block.error))
    for command in block.commands:
        if command.actual is None:
            continue
        actual = command.actual
        expected = [normalise(l) for l in command.expected]
        got = [normalise(l) for l in actual]
        if expected == got:
            continue
        diff = difflib.unified_diff(expected, got, "expected", "actual", lineterm="")
        problems.append("%s:%d: output differs\n$ %s\n%s" % (
            block.path, command.line, command.text.replace("\n", "\n> "), "\n".join(diff)))
    return problems


def render_block(block):
    lines = []
    for command in block.commands:
        text = command.text.split("\n")
        lines.append("$ " + text[0])
        lines.extend("> " + t for t in text[1:])
        lines.extend(command.actual if command.actual is not None
                     else command.expected)
    return [block.indent + l if l else l for l in lines]


def update_page(path, blocks):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for block in reversed(blocks):
        if block.end is None or block.error:
            continue
        lines[block.line:block.end - 1] = render_block(block)
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#+\s+(.*?)\s*#*\s*$")


def slug(heading):
    """The anchor a Markdown renderer (GitHub) gives a heading."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower().replace("`", ""))
    return text.replace(" ", "-")


def anchors(path):
    found = set()
    in_fence = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.lstrip().startswith("```"):
                in_fence = not in_fence
            m = None if in_fence else HEADING.match(line)
            if m:
                found.add(slug(m.group(1)))
    return found


def check_links(path, text):
    """Messages for relative links to missing files or headings."""
    problems = []
    in_fence = False
    for number, line in enumerate(text.split("\n"), start=1):
        if line.lstrip().startswith("```"):
            in_fence = not in_fence
        if in_fence:
            continue
        for m in LINK.finditer(line):
            target = m.group(1)
            if re.match(r"^[a-z]+:", target):
                continue
            file_part, _, anchor = target.partition("#")
            goal = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) \
                if file_part else path
            if not os.path.exists(goal):
                problems.append("%s:%d: link to a missing file: %s" % (path, number, target))
            elif anchor and goal.endswith(".md") and anchor not in anchors(goal):
                problems.append("%s:%d: link to a missing heading: %s" % (path, number, target))
    return problems


def find_pages(docs_dir):
    pages = []
    for root, dirs, files in os.walk(docs_dir):
        dirs[:] = sorted(d for d in dirs if d != "examples")
        pages.extend(os.path.join(root, n) for n in sorted(files) if n.endswith(".md"))
    return pages


def self_test():
    page = "\n".join([
        "text",
        "```console",
        "$ printf 'a\\nb\\n'",
        "a",
        "b",
        "$ echo one \\",
        "> two",
        "one two",
        "$ true",
        "```",
        "```sh",
        "$ not a console block",
        "```",
        "  ```console",
        "  $ x",
        "  y",
        "  ```",
        "```console",
        "stray",
        "```",
    ])
    blocks = parse_page("p.md", page)
    assert len(blocks) == 3, blocks
    b = blocks[0]
    assert [c.text for c in b.commands] == ["printf 'a\\nb\\n'", "echo one \\\ntwo", "true"]
    assert [c.line for c in b.commands] == [3, 6, 9]
    assert b.commands[0].expected == ["a", "b"] and b.commands[2].expected == []
    assert blocks[1].commands[0].text == "x" and blocks[1].commands[0].expected == ["y"]
    assert blocks[2].error and "output before" in blocks[2].error
    assert parse_page("p.md", "```console\n$ x\n")[0].error == "console block not closed"

    cases = [
        ("kiv_cat|0|SUCC|3|0.002|4", "kiv_cat|<s>|SUCC|3|<cpu>|<memory>"),
        ("kiv_sort|12|STAT|0|1.250|512", "kiv_sort|<s>|STAT|0|<cpu>|<memory>"),
        ("kiv_cat|1|INFO|fields|5|", "kiv_cat|<s>|INFO|fields|5|"),
        ("kiv_cat|0|FAIL|||Can't open input file: 'x'.",
         "kiv_cat|<s>|FAIL|||Can't open input file: 'x'."),
        ("kiv_sort|0|DEBUG|profiler|sort|0.031", "kiv_sort|<s>|DEBUG|profiler|sort|<time>"),
        ("kiv_cat|0|DEBUG|null check|x|y", "kiv_cat|<s>|DEBUG|null check|x|y"),
        ("1|0|INFO is data", "1|0|INFO is data"),
        ("a|b|c", "a|b|c"),
    ]
    for line, want in cases:
        assert normalise(line) == want, (line, normalise(line), want)
    # the record count of a summary stays exact
    assert normalise("kiv_cat|0|SUCC|3|0.1|4") != normalise("kiv_cat|0|SUCC|4|0.1|4")

    m = "@M@"
    assert split_output(b"a\nb\n\n@M@\n@M@x\n@M@", m, 3) == [["a", "b"], [], ["x"]]
    assert split_output(b"a\n\n\n@M@", m, 1) == [["a", ""]]
    assert split_output(b"\n@M@", m, 2) == [[], []]
    assert split_output(b"bash: line 12: x: No such file\n@M@", m, 1) == [["bash: x: No such file"]]
    assert slug("Text to text, `-v` and `kiv_validate`") == "text-to-text--v-and-kiv_validate"
    assert slug("Byte strings: `string` and `string(n)`") == "byte-strings-string-and-stringn"
    print("self-test passed")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("pages", nargs="*", help="pages to check (default: every page)")
    parser.add_argument("--also", action="append", default=[], metavar="PAGE",
                        help="a page outside the guide to check as well (repeatable)")
    parser.add_argument("--bin", help="directory of the programs, put first on PATH")
    parser.add_argument("--docs", default=os.path.join(here, "..", "..", "docs"),
                        help="the guide's directory (default: docs/ of this tree)")
    parser.add_argument("--kit", metavar="BUILD",
                        help="install this build tree into a temporary prefix for the examples")
    parser.add_argument("--show", action="store_true",
                        help="print every block with the actual output")
    parser.add_argument("--update", action="store_true",
                        help="write the actual output into the pages")
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    parser.add_argument("--timeout", type=int, default=BLOCK_TIMEOUT,
                        help="seconds a block may run (default %(default)s)")
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return self_test()

    docs = os.path.normpath(args.docs)
    pages = (args.pages or find_pages(docs)) + args.also
    blocks = []
    problems = []
    for page in pages:
        with open(page, encoding="utf-8") as f:
            text = f.read()
        blocks.extend(parse_page(page, text))
        problems.extend(check_links(page, text))
    examples = os.path.join(docs, "examples")
    with tempfile.TemporaryDirectory(prefix="kiv-docs-kit-") as prefix:
        pkg_config_dir = None
        if args.kit:
            pkg_config_dir = install_kit(args.kit, prefix)
            if pkg_config_dir is None:
                problems.append("installing %s failed" % args.kit)
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            list(pool.map(lambda b: run_block(b, args.bin, examples, args.timeout,
                                              pkg_config_dir), blocks))

    for block in blocks:
        problems.extend(check_block(block))
        if args.show:
            print("%s:%d:" % (block.path, block.line))
            print("```console")
            print("\n".join(render_block(block)))
            print("```", flush=True)
    if args.update:
        for page in pages:
            update_page(page, [b for b in blocks if b.path == page])
    for p in problems:
        print(p + "\n", file=sys.stderr)
    commands = sum(len(b.commands) for b in blocks)
    print("%d pages, %d examples, %d commands, %d problems" % (
        len(pages), len(blocks), commands, len(problems)), file=sys.stderr)
    return 1 if problems and not args.update else 0


if __name__ == "__main__":
    sys.exit(main())
