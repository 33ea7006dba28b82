#!/usr/bin/env python3
"""Checks that the names the docs write in backticks are in the tree.

README.md and every page of docs/ name files and functions in backticks. A name that the
tree no longer has is a claim that no longer holds, so each one is looked up:

- a path that ends in a source file's name (`.cpp`, `.h`, `.py`, `CMakeLists.txt` ...) or
  starts with one of the tree's top folders (`src/`, `tests/`, `bench/` ...) must exist
  from the top of the tree, from src/ or from src/tools/ (the docs name headers as the
  code includes them: `screen/screen.h`), or with an ending added (`bench/scan_bench`);
  a bare file name must be some file's name; a glob (`*_test.cpp`) must match one;
- a function (`name()`) and a code name with an underscore (`wn_putsa`,
  `MAX_LINKS_FOLLOWED`) must stand as a whole word in the tree's code or build files,
  outside comments.

What is not a name of the tree is passed over: command lines (a space inside), options,
installed and build paths, member names in examples (`../evil.txt`), screen texts, URLs,
and the dated history of measurements (docs/performance-history.md).

Usage: check_docs.py TOP  -- prints each name that is missing, with its page and line;
exits 1 when any is missing, 0 otherwise.
"""
import fnmatch
import os
import re
import sys

CODE_DIRS = ("src", "tests", "bench", "cmake", "scripts", "packaging", "man", ".ci")
CODE_ENDINGS = (".cpp", ".h", ".py", ".cmake", ".sh", ".txt", ".1", ".in", ".supp", "")
SOURCE_ENDINGS = (".cpp", ".h", ".py", ".cmake", ".sh", ".md", ".1", ".supp", ".in")
TOP_DIRS = ("src", "tests", "docs", "bench", "cmake", "scripts", "packaging", "man", ".ci")
PATH_ROOTS = ("", "src", "src/tools")

TICKED = re.compile(r"`([^`\n]+)`")
FUNCTION = re.compile(r"^([A-Za-z_][A-Za-z0-9_:]*)\(\)$")
CODE_NAME = re.compile(r"^[A-Za-z][A-Za-z0-9]*(?:_[A-Za-z0-9]+)+$")
PATHLIKE = re.compile(r"^[A-Za-z0-9_.*+-]+(?:/[A-Za-z0-9_.*+-]*)*$")


def pages(top):
    yield os.path.join(top, "README.md")
    docs = os.path.join(top, "docs")
    for name in sorted(os.listdir(docs)):
        # The dated history tells what was measured then, names of its time included.
        if name.endswith(".md") and name != "performance-history.md":
            yield os.path.join(docs, name)


def without_comments(text, name):
    """The text less its comments: a name that only a comment mentions is not in the tree."""
    if name.endswith((".cpp", ".h")):
        text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
        return re.sub(r"//[^\n]*", " ", text)
    if name.endswith((".py", ".cmake", ".sh", ".txt", ".supp", ".in")) or "." not in name:
        return re.sub(r"(?m)^\s*#[^\n]*", " ", text)
    return text


def code_text(top):
    """Every code and build file's text, joined: what a name must stand in."""
    chunks = []
    for base in CODE_DIRS:
        for root, dirs, files in os.walk(os.path.join(top, base)):
            dirs[:] = [d for d in dirs if not d.startswith("build") and d != "__pycache__"]
            for f in files:
                if os.path.splitext(f)[1] in CODE_ENDINGS:
                    try:
                        with open(os.path.join(root, f), encoding="utf-8", errors="replace") as h:
                            chunks.append(without_comments(h.read(), f))
                    except OSError:
                        pass
    with open(os.path.join(top, "CMakeLists.txt"), encoding="utf-8") as h:
        chunks.append(h.read())
    return "\n".join(chunks)


def tracked_files(top):
    """The tree's files, as paths from the top (build trees and caches left out)."""
    found = []
    for root, dirs, files in os.walk(top):
        dirs[:] = [d for d in dirs if not d.startswith(("build", ".git")) and d != "__pycache__"]
        for f in files:
            found.append(os.path.relpath(os.path.join(root, f), top))
    return found


def is_source_name(segment):
    return segment.endswith(SOURCE_ENDINGS) or segment == "CMakeLists.txt"


def checked_path(word, top_dirs):
    """Whether a ticked word names a file or folder of the tree (rather than a member
    name in an example, an installed path or a build product)."""
    if not PATHLIKE.match(word) or word.startswith(("/", "~", "./", "../")):
        return False
    segments = word.rstrip("/").split("/")
    if segments[0].startswith("build"):
        return False
    return is_source_name(segments[-1]) or (len(segments) > 1 and segments[0] in top_dirs)


def path_exists(top, word, files):
    word = word.rstrip("/")
    if "/" not in word:
        return any(fnmatch.fnmatch(os.path.basename(f), word) for f in files)
    for root in PATH_ROOTS:
        candidate = os.path.normpath(os.path.join(root, word))
        pattern = candidate if any(c in word for c in "*?") else candidate + "*"
        if any(f == candidate or f.startswith(candidate + "/") or fnmatch.fnmatch(f, pattern)
               for f in files):
            return True
    return False


def word_in(text, name):
    return re.search(r"(?<![A-Za-z0-9_])" + re.escape(name) + r"(?![A-Za-z0-9_])", text) is not None


def missing_names(top):
    code = code_text(top)
    files = tracked_files(top)
    found = []
    for page in pages(top):
        rel = os.path.relpath(page, top)
        with open(page, encoding="utf-8") as h:
            lines = h.read().split("\n")
        fenced = False
        for number, line in enumerate(lines, 1):
            if line.startswith("```"):
                fenced = not fenced
                continue
            if fenced:
                continue
            for word in TICKED.findall(line):
                word = word.strip()
                if " " in word or "=" in word or "://" in word:
                    continue
                function = FUNCTION.match(word)
                if function:
                    name = function.group(1).split("::")[-1]
                    if not word_in(code, name):
                        found.append(f"{rel}:{number}: function `{word}` is not in the tree")
                elif checked_path(word, TOP_DIRS):
                    if not path_exists(top, word, files):
                        found.append(f"{rel}:{number}: path `{word}` is not in the tree")
                elif CODE_NAME.match(word):
                    if not word_in(code, word):
                        found.append(f"{rel}:{number}: name `{word}` is not in the tree")
    return found


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    found = missing_names(os.path.abspath(top))
    for line in found:
        print(line)
    print(f"{len(found)} names missing" if found else "every name the docs give is in the tree")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
