#!/usr/bin/env python3
"""Checks the layering of the sources: who may include what.

- operating-system headers only under src/runtime/posix;
- Qt headers only under src/ui;
- libxml2 only in the XML tree module, libjpeg only in the JPEG module;
- a layer includes only itself and the layers below it.
Prints every offending line and exits 1 when there is one.
"""
import os
import re
import sys

# Layers bottom to top; a folder of src/ maps to its rank. app and scene are one layer.
RANKS = {
    "runtime": 0,
    "domain": 1,
    "runtime/mail": 2,
    "config": 3,
    "server": 4,
    "ui": 5,
    "app": 6,
    "scene": 6,
}

OS_HEADERS = re.compile(
    r"^(unistd\.h|pthread\.h|fcntl\.h|dirent\.h|poll\.h|netdb\.h|dlfcn\.h|iconv\.h|pwd\.h|grp\.h|"
    r"termios\.h|sched\.h|semaphore\.h|spawn\.h|syslog\.h|langinfo\.h|mntent\.h|fnmatch\.h|glob\.h|"
    r"ifaddrs\.h|strings\.h|libgen\.h|execinfo\.h|malloc\.h|regex\.h|ftw\.h|utime\.h|wordexp\.h|"
    r"crypt\.h|shadow\.h|resolv\.h|err\.h|error\.h|utmp\.h|endian\.h|byteswap\.h|link\.h|ucontext\.h|"
    r"aio\.h|nl_types\.h|sys/.*|netinet/.*|arpa/.*|net/.*|linux/.*|asm/.*|windows\.h|winsock2\.h)$")
QT_HEADER = re.compile(r"^Q[A-Za-z]|^Qt[A-Za-z]*/")
XML_HEADER = re.compile(r"^libxml/")
JPEG_HEADER = re.compile(r"^(jpeglib\.h|jerror\.h|jconfig\.h|jmorecfg\.h|turbojpeg\.h)$")

XML_MODULE = re.compile(r"^config/XmlTools[A-Za-z]*\.(h|cpp)$")
JPEG_MODULE = re.compile(r"^domain/(JpegIO|ImageJpeg)[A-Za-z]*\.(h|cpp)$")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(rel):
    """Layer folder of a path relative to src/ (the longest folder prefix that is a layer)."""
    best = None
    for name in RANKS:
        if rel == name or rel.startswith(name + "/"):
            if best is None or len(name) > len(best):
                best = name
    return best


def check_file(src, rel, problems):
    own = layer_of(rel)
    with open(os.path.join(src, rel), encoding="utf-8", errors="replace") as f:
        for number, text in enumerate(f, 1):
            m = INCLUDE.match(text)
            if not m:
                continue
            kind, header = m.group(1), m.group(2)
            where = "src/%s:%d: %s" % (rel, number, header)
            if kind == "<":
                if OS_HEADERS.match(header) and not rel.startswith("runtime/posix/"):
                    problems.append(where + " (operating-system header outside src/runtime/posix)")
                if QT_HEADER.match(header) and not rel.startswith("ui/"):
                    problems.append(where + " (Qt header outside src/ui)")
                if XML_HEADER.match(header) and not XML_MODULE.match(rel):
                    problems.append(where + " (libxml2 outside the XML tree module)")
                if JPEG_HEADER.match(header) and not JPEG_MODULE.match(rel):
                    problems.append(where + " (libjpeg outside the JPEG module)")
                continue
            target = layer_of(header)
            if target is None:
                # A header next to the includer (same folder) or a generated one.
                continue
            if own is not None and RANKS[target] > RANKS[own]:
                problems.append(where + " (layer %s includes the higher layer %s)" % (own, target))


def check_tree(src):
    problems = []
    for root, _dirs, files in os.walk(src):
        for name in sorted(files):
            if name.endswith((".h", ".hpp", ".cpp", ".c", ".inc")):
                rel = os.path.relpath(os.path.join(root, name), src).replace(os.sep, "/")
                check_file(src, rel, problems)
    return problems


def self_test():
    """The check on a small tree with one fault of each kind and lines that are fine."""
    import tempfile
    files = {
        "runtime/posix/Fine.cpp": "#include <unistd.h>\n#include <strings.h>\n",
        "runtime/Os.cpp": "#include <strings.h>\n",
        "runtime/Up.cpp": '#include "config/Config.h"\n#include "runtime/QVTypes.h"\n',
        "domain/Xml.cpp": "#include <libxml/tree.h>\n",
        "config/XmlTools.cpp": "#include <libxml/parser.h>\n",
        "config/Jpeg.cpp": "#include <jpeglib.h>\n",
        "server/Qt.cpp": "#include <QWidget>\n",
        "ui/Window.cpp": '#include <QWidget>\n#include "app/CKelvaraApp.h"\n',
        "scene/Page.cpp": '#include "app/CKelvaraApp.h"\n#include "ui/Window.h"\n',
        "domain/Mail.cpp": '#include "runtime/mail/QVMail.h"\n',
    }
    expected = {
        "src/runtime/Os.cpp:1: strings.h",
        "src/runtime/Up.cpp:1: config/Config.h",
        "src/domain/Xml.cpp:1: libxml/tree.h",
        "src/config/Jpeg.cpp:1: jpeglib.h",
        "src/server/Qt.cpp:1: QWidget",
        "src/ui/Window.cpp:2: app/CKelvaraApp.h",
        "src/domain/Mail.cpp:1: runtime/mail/QVMail.h",
    }
    with tempfile.TemporaryDirectory() as src:
        for rel, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(src, rel)), exist_ok=True)
            with open(os.path.join(src, rel), "w", encoding="utf-8") as f:
                f.write(text)
        found = {p.split(" (")[0] for p in check_tree(src)}
    if found != expected:
        print("layering self-test: missed %s, wrongly reported %s" % (sorted(expected - found), sorted(found - expected)))
        return 1
    print("layering self-test: every fault found")
    return 0


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--self-test":
        return self_test()
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    problems = check_tree(src)
    for p in problems:
        print(p)
    if problems:
        print("%d layering problem(s)" % len(problems))
        return 1
    print("layering: clean")
    return 0


if __name__ == "__main__":
    sys.exit(main())
