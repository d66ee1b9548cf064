"""The layers of the source tree, checked from its files and its objects.

  layers.py includes ROOT          includes go down only, and never in a circle
  layers.py calls ROOT OBJECTS...  calls (symbol references between object
                                   files) go down only, and never in a circle
  layers.py sources ROOT           src/sources.list names every source once,
                                   and only sources that exist; its programs
                                   name only parts it has
  layers.py parts ROOT NAME        prints the parts of the program NAME
                                   (the list's NAME_program line)
  layers.py program ROOT PARTS OBJECTS...
                                   the objects are those of the list's parts
                                   (PARTS: names joined by commas, or
                                   NAME_program for a program's), no more

From the top: the web page's run (src/page), the run driver (src/driver),
the program's modules side by side, none using another (src/image,
src/screen, src/keyboard), the PC model (src/platform/pc), its front-ends
(src/platform/terminal, src/platform/web), and the services under
everything (src/platform/posix, src/platform/host, src/platform/dos). The headers in src/platform/ itself are the seam between
the program and whatever platform is linked; pc/front_end.h is the seam
between the model and its front-ends.
"""
import os
import re
import subprocess
import sys

LEVELS = {"page": 5, "driver": 4, "image": 3, "screen": 3, "keyboard": 3,
          "platform/pc": 2, "platform/terminal": 1, "platform/web": 1,
          "platform/posix": 0, "platform/host": 0, "platform/dos": 0}
# A lower part may name these of a higher one: the interface a front-end
# implements, and main, which the DOS program's start-up calls. The web
# page's entry point is called by its script only, never from below.
SEAMS = {"platform/pc/front_end", "driver/main"}
# The program's modules stand side by side: none of them uses another; the
# driver connects them (the scan's progress report to the bar, say).
SIDE_BY_SIDE = {"image", "screen", "keyboard"}


def part(path):
    """The part a path under src/ belongs to, or None for the seam headers."""
    for name in sorted(LEVELS, key=len, reverse=True):
        if path == name or path.startswith(name + "/"):
            return name
    return None


def sources(root):
    src = os.path.join(root, "src")
    for folder, _, files in os.walk(src):
        for name in sorted(files):
            if name.endswith((".cpp", ".h", ".S")):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, src), path


def cycles(graph):
    """The strongly connected groups of more than one node (Tarjan)."""
    index, low, stack, on, found, counter = {}, {}, [], set(), [], [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                found.append(sorted(group))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return found


def downward(problems, what, source, target):
    a, b = part(source), part(target)
    if a is None or b is None or a == b:
        return
    if target in SEAMS:
        return
    if LEVELS[b] > LEVELS[a]:
        message = "%s: %s (%s) reaches %s (%s), a higher part" % (what, source, a, target, b)
    elif a in SIDE_BY_SIDE and b in SIDE_BY_SIDE:
        message = "%s: %s (%s) reaches %s (%s), a module beside it" % (what, source, a, target, b)
    else:
        return
    if message not in problems:
        problems.append(message)


def check_includes(root):
    problems = []
    graph = {}
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
    for relative, path in sources(root):
        stem = os.path.splitext(relative)[0]
        for name in include.findall(open(path, encoding="utf-8").read()):
            target = os.path.splitext(name)[0]
            if not os.path.exists(os.path.join(root, "src", name)):
                continue  # a target's own header (target_caps.h), or a system one
            graph.setdefault(stem, set()).add(target)
            downward(problems, "include", stem, target)
    # A header and its source file are one unit: a circle through either is one.
    for group in cycles({k: v - {k} for k, v in graph.items()}):
        problems.append("include circle: " + " -> ".join(group))
    return problems


def check_calls(root, objects):
    defined, wanted = {}, {}
    for path in objects:
        unit = object_unit(root, path)
        out = subprocess.run(["nm", "-P", path], capture_output=True, text=True, check=True)
        for line in out.stdout.splitlines():
            fields = line.split()
            if len(fields) < 2:
                continue
            symbol, kind = fields[0], fields[1]
            if kind == "U":
                wanted.setdefault(unit, set()).add(symbol)
            elif kind in "TDBRVW":
                defined.setdefault(symbol, unit)
    graph = {}
    problems = []
    for unit, symbols in wanted.items():
        for symbol in symbols:
            target = defined.get(symbol)
            if target and target != unit:
                graph.setdefault(unit, set()).add(target)
                downward(problems, "call", unit, target)
    for group in cycles(graph):
        problems.append("call circle: " + " -> ".join(group))
    return problems, len(graph)


def object_unit(root, path):
    """src/x/y.cpp for an object of it, whatever the build put around it."""
    m = re.search(r"(?:^|/)((?:page|driver|image|screen|keyboard|platform)/.*?)(?:\.cpp|\.S)?\.o$",
                  path)
    if not m:
        sys.exit("not an object of src/: " + path)
    return m.group(1)


def source_list(root, programs=None):
    """The parts of src/sources.list: part -> the files it names, under src/;
    and, into programs, each program's parts (name -> list)."""
    src = os.path.join(root, "src")
    parts, problems = {}, []
    programs = {} if programs is None else programs
    line_form = re.compile(r"^([a-z_]+) \+= (\S+)$")
    program_form = re.compile(r"^([a-z_]+)_program = ([a-z_ ]+)$")
    for number, line in enumerate(open(os.path.join(src, "sources.list"), encoding="utf-8"), 1):
        line = line.rstrip("\n")
        if not line.strip() or line.startswith("#"):
            continue
        m = program_form.match(line)
        if m:
            programs[m.group(1)] = m.group(2).split()
            continue
        m = line_form.match(line)
        if not m:
            problems.append("sources.list:%d: not 'part += path' or 'name_program = parts': %s"
                            % (number, line))
            continue
        name, path = m.groups()
        if path.endswith("/"):
            folder = os.path.join(src, path)
            if not os.path.isdir(folder):
                problems.append("sources.list:%d: no folder src/%s" % (number, path))
                continue
            files = [path + f for f in sorted(os.listdir(folder)) if f.endswith((".cpp", ".S"))]
        else:
            if not os.path.isfile(os.path.join(src, path)):
                problems.append("sources.list:%d: no file src/%s" % (number, path))
            files = [path]
        parts.setdefault(name, []).extend(files)
    return parts, problems


def check_sources(root):
    programs = {}
    parts, problems = source_list(root, programs)
    if not programs:
        problems.append("sources.list names no program")
    for name, wanted in sorted(programs.items()):
        for part in wanted:
            if part not in parts:
                problems.append("sources.list: %s_program names %s, which no line has" % (name, part))
    named = {}
    for name, files in sorted(parts.items()):
        for f in files:
            named.setdefault(f, []).append(name)
    for relative, _ in sources(root):
        if not relative.endswith((".cpp", ".S")):
            continue
        owners = named.get(relative, [])
        if not owners:
            problems.append("sources.list names no part for src/" + relative)
        elif len(owners) > 1:
            problems.append("sources.list names src/%s in %s" % (relative, ", ".join(owners)))
    return problems, len(named)


def check_program(root, wanted_parts, objects):
    programs = {}
    parts, problems = source_list(root, programs)
    if len(wanted_parts) == 1 and wanted_parts[0].endswith("_program"):
        name = wanted_parts[0][:-len("_program")]
        if name not in programs:
            problems.append("sources.list has no program " + name)
        wanted_parts = programs.get(name, [])
    wanted = set()
    for name in wanted_parts:
        if name not in parts:
            problems.append("sources.list has no part " + name)
        wanted.update(os.path.splitext(f)[0] for f in parts.get(name, []))
    built = {object_unit(root, o) for o in objects}
    for unit in sorted(built - wanted):
        problems.append("built but not in %s: src/%s" % ("+".join(wanted_parts), unit))
    for unit in sorted(wanted - built):
        problems.append("in %s but not built: src/%s" % ("+".join(wanted_parts), unit))
    return problems


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "includes":
        problems = check_includes(sys.argv[2])
        what = "includes"
    elif len(sys.argv) >= 4 and sys.argv[1] == "calls":
        problems, units = check_calls(sys.argv[2], sys.argv[3:])
        what = "calls among %d object files" % units
        if units < 10:
            problems.append("only %d object files with calls: the wrong folder?" % units)
    elif len(sys.argv) == 3 and sys.argv[1] == "sources":
        problems, count = check_sources(sys.argv[2])
        what = "src/sources.list: each of %d sources in one part" % count
    elif len(sys.argv) == 4 and sys.argv[1] == "parts":
        programs = {}
        problems = source_list(sys.argv[2], programs)[1]
        if sys.argv[3] not in programs:
            sys.exit("sources.list has no program " + sys.argv[3])
        print(" ".join(programs[sys.argv[3]]))
        sys.exit(1 if problems else 0)
    elif len(sys.argv) >= 4 and sys.argv[1] == "program":
        problems = check_program(sys.argv[2], sys.argv[3].split(","), sys.argv[4:])
        what = "the objects of %s: those of its parts, no more" % sys.argv[3]
    else:
        sys.exit(__doc__)
    for p in problems:
        print(p)
    if not problems:
        print("ok: " + what + ("" if sys.argv[1] in ("sources", "program") else " go down only, no circle"))
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
