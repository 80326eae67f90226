#!/usr/bin/env python3
"""Prints which library of src/ includes which, and fails on an include that goes the wrong way
or on a cycle among the program's own headers.

    scripts/include-graph.py            the library graph, then any violation
    scripts/include-graph.py --folders  the same between folders (src/picture/codecs, ...)

Each library may include only those listed for it in ALLOWED, and a header that PRIVATE_TO_FOLDER
matches only files of its own folder; the tests, benchmarks and fuzz targets are not checked.
Exit status 1 when something is wrong.
"""
import os
import re
import sys

SRC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")

# Folder prefix (under src/) -> library; the first match wins.
LIBRARIES = [
    ("platform/", "platform"),
    ("picture/", "picture"),
    ("compose/", "compose"),
    ("services/about/", "serviceswindows"),
    ("services/feedback/", "serviceswindows"),
    ("services/newversion/", "serviceswindows"),
    ("services/windowdrag", "serviceswindows"),
    ("services/windowlook", "serviceswindows"),
    ("services/", "services"),
    ("app/combine/", "cli"),
    ("app/", "app"),
]

ALLOWED = {
    "platform": set(),
    "picture": {"platform"},
    "compose": {"picture", "platform"},
    "services": {"platform"},
    "serviceswindows": {"services", "platform"},
    "cli": {"compose", "picture", "platform", "services"},
    "app": {"compose", "picture", "platform", "services", "serviceswindows"},
}

# Headers only their own folder may include: the PNG reader's and writer's pieces, which the rest
# of the program reaches through the codecs' doors (picturedecoder.h, picturewriter.h,
# picturetext.h).
PRIVATE_TO_FOLDER = re.compile(r"^picture/codecs/png[^/]*\.h$")

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def library_of(path):
    for prefix, library in LIBRARIES:
        if path.startswith(prefix):
            return library
    return None


def program_files():
    for root, _, names in os.walk(SRC):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                full = os.path.join(root, name)
                yield os.path.relpath(full, SRC).replace(os.sep, "/")


def includes_of(path):
    with open(os.path.join(SRC, path), encoding="utf-8") as source:
        for line in source:
            match = INCLUDE.match(line)
            if match and os.path.exists(os.path.join(SRC, match.group(1))):
                yield match.group(1)


def header_cycle(graph):
    """A cycle among headers as a list of paths, or None."""
    state = {}
    stack = []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for target in graph.get(node, ()):
            if state.get(target) == "open":
                return stack[stack.index(target):] + [target]
            if target not in state:
                found = visit(target)
                if found:
                    return found
        stack.pop()
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def main():
    by_folder = "--folders" in sys.argv[1:]
    files = list(program_files())
    edges = {}
    headers = {}
    problems = []
    for path in files:
        source_library = library_of(path)
        if source_library is None:
            problems.append(f"{path}: in no library")
            continue
        for target in includes_of(path):
            target_library = library_of(target)
            if path.endswith(".h"):
                headers.setdefault(path, set()).add(target)
            if PRIVATE_TO_FOLDER.match(target) and os.path.dirname(target) != os.path.dirname(path):
                problems.append(f"{path} includes {target}: private to {os.path.dirname(target)}/")
            if target_library != source_library and target_library not in ALLOWED[source_library]:
                problems.append(f"{path} includes {target}: {source_library} may not use "
                                f"{target_library}")
            if by_folder:
                key = (os.path.dirname(path), os.path.dirname(target))
            else:
                key = (source_library, target_library)
            if key[0] != key[1]:
                edges.setdefault(key[0], set()).add(key[1])

    for source in sorted(edges):
        print(f"{source} -> {', '.join(sorted(edges[source]))}")
    cycle = header_cycle(headers)
    if cycle:
        problems.append("headers include each other: " + " -> ".join(cycle))
    folder_cycle = header_cycle(edges)
    if folder_cycle:
        problems.append("cycle: " + " -> ".join(folder_cycle))
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
