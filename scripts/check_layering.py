#!/usr/bin/env python3
"""Checks the layering of the sources: who may include what.

- a layer includes only itself and the layers it stands on (a graph, not ranks: the window
  layer stands on the runtime alone, beside the domain, configuration and server layers),
  whether the include is written in quotes, in angle brackets or through "../";
- a layer's *Internal.h is included only inside that layer and by its tests (tests/<layer>,
  fuzz targets);
- operating-system headers, <cctype>, <ctype.h>, <strings.h> and <signal.h> only under
  src/runtime/posix;
- Qt headers only under src/ui, and always in angle brackets;
- libxml2 only in the XML tree module, libjpeg only in the JPEG module;
- no atoi/strtol family in src/ (the runtime has its own number readers, locale-free).
Prints every offending line and exits 1 when there is one.
"""
import os
import posixpath
import re
import sys

# What each layer (a folder of src/) may include besides itself. app and scene are one layer.
ALLOWED = {
    "runtime": set(),
    "domain": {"runtime"},
    "mail": {"runtime", "domain"},
    "config": {"runtime", "domain"},
    "server": {"runtime", "domain", "config"},
    "ui": {"runtime"},
    "app": {"runtime", "domain", "mail", "config", "server", "ui", "scene"},
    "scene": {"runtime", "domain", "mail", "config", "server", "ui", "app"},
}
# Layers that are one: each may take the other's internal header.
SAME_LAYER = {"app": {"app", "scene"}, "scene": {"app", "scene"}}
# The test folder of each layer.
TEST_FOLDERS = {"runtime": "runtime", "domain": "domain", "mail": "mail", "config": "config",
                "server": "server", "ui": "ui", "app": "gui", "scene": "gui"}

OS_HEADERS = re.compile(
    r"^(unistd\.h|pthread\.h|fcntl\.h|dirent\.h|poll\.h|netdb\.h|dlfcn\.h|iconv\.h|pwd\.h|grp\.h|"
    r"termios\.h|sched\.h|semaphore\.h|spawn\.h|syslog\.h|langinfo\.h|mntent\.h|fnmatch\.h|glob\.h|"
    r"ifaddrs\.h|strings\.h|libgen\.h|execinfo\.h|malloc\.h|regex\.h|ftw\.h|utime\.h|wordexp\.h|"
    r"crypt\.h|shadow\.h|resolv\.h|err\.h|error\.h|utmp\.h|endian\.h|byteswap\.h|link\.h|ucontext\.h|"
    r"aio\.h|nl_types\.h|sys/.*|netinet/.*|arpa/.*|net/.*|linux/.*|asm/.*|windows\.h|winsock2\.h)$")
# Headers that follow the process locale or reach the operating system, refused outside posix/.
LOCALE_OR_OS_HEADERS = re.compile(r"^(cctype|ctype\.h|strings\.h|signal\.h|csignal)$")
QT_HEADER = re.compile(r"^Q[A-Za-z]|^Qt[A-Za-z]*/")
XML_HEADER = re.compile(r"^libxml/")
JPEG_HEADER = re.compile(r"^(jpeglib\.h|jerror\.h|jconfig\.h|jmorecfg\.h|turbojpeg\.h)$")

XML_MODULE = re.compile(r"^config/XmlTools[A-Za-z]*\.(h|cpp)$")
JPEG_MODULE = re.compile(r"^domain/(JpegIO|ImageJpeg)[A-Za-z]*\.(h|cpp)$")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
NUMBER_CALL = re.compile(r"\b(atoi|atol|atoll|atof|strtol|strtoll|strtoul|strtoull|strtod|strtof|strtold)\s*\(")
LINE_COMMENT = re.compile(r"//.*$")
BLOCK_COMMENT = re.compile(r"/\*.*?\*/")
STRING = re.compile(r'"(\\.|[^"\\])*"')

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".c", ".inc")


def layer_of(rel):
    """Layer of a path relative to src/: its first folder when that is a layer."""
    first = rel.split("/", 1)[0]
    return first if first in ALLOWED and "/" in rel else None


def project_target(kind, header, rel_dir):
    """The src/-relative path an include names, or None when it names no project header.

    rel_dir is the including file's folder relative to src/ (None outside src/)."""
    if header.startswith("../") or header.startswith("./"):
        if rel_dir is None:
            return None
        resolved = posixpath.normpath(posixpath.join(rel_dir, header))
        return None if resolved.startswith("..") else resolved
    if layer_of(header) is not None:
        return header
    return None


def code_of(text):
    """The line without its // comment and string literals."""
    return LINE_COMMENT.sub("", BLOCK_COMMENT.sub(" ", STRING.sub('""', text)))


def check_file(root, path, problems):
    """Checks one file; path is relative to the project root."""
    rel = path[len("src/"):] if path.startswith("src/") else None
    own = layer_of(rel) if rel is not None else None
    in_posix = rel is not None and rel.startswith("runtime/posix/")
    rel_dir = posixpath.dirname(rel) if rel is not None else None
    parts = path.split("/")
    test_folder = parts[1] if parts[0] == "tests" and len(parts) > 2 else None
    in_block_comment = False
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        for number, text in enumerate(f, 1):
            where = "%s:%d" % (path, number)
            # Block comments are skipped for the call check (includes are never inside one here).
            line = text
            if in_block_comment:
                end = line.find("*/")
                if end < 0:
                    continue
                line = line[end + 2:]
                in_block_comment = False
            start = line.find("/*")
            if start >= 0 and line.find("*/", start) < 0:
                in_block_comment = True
                line = line[:start]
            m = INCLUDE.match(line)
            if not m:
                if rel is not None and not in_posix:
                    call = NUMBER_CALL.search(code_of(line))
                    if call:
                        problems.append("%s: %s (C number reader in src/: use runtime/QVNumberText.h)"
                                        % (where, call.group(1)))
                continue
            kind, header = m.group(1), m.group(2)
            named = "%s: %s" % (where, header)
            base = posixpath.basename(header)
            if QT_HEADER.match(header) and kind == '"':
                problems.append(named + " (Qt header in quotes: write it in angle brackets, in src/ui only)")
            if rel is not None and kind == "<":
                if OS_HEADERS.match(header) and not in_posix:
                    problems.append(named + " (operating-system header outside src/runtime/posix)")
                elif LOCALE_OR_OS_HEADERS.match(header) and not in_posix:
                    problems.append(named + " (locale or signal header outside src/runtime/posix)")
                if QT_HEADER.match(header) and not rel.startswith("ui/"):
                    problems.append(named + " (Qt header outside src/ui)")
                if XML_HEADER.match(header) and not XML_MODULE.match(rel):
                    problems.append(named + " (libxml2 outside the XML tree module)")
                if JPEG_HEADER.match(header) and not JPEG_MODULE.match(rel):
                    problems.append(named + " (libjpeg outside the JPEG module)")
            target = project_target(kind, header, rel_dir)
            if target is None:
                # A header next to the includer (same folder), a system or a generated one.
                continue
            to = layer_of(target)
            if to is None:
                continue
            if rel is not None and own is not None and to != own and to not in ALLOWED[own]:
                problems.append(named + " (layer %s does not stand on layer %s)" % (own, to))
            if target.startswith("runtime/posix/") and not (
                    (rel is not None and rel.startswith("runtime/")) or test_folder == "runtime"):
                problems.append(named + " (platform header outside src/runtime: call the runtime's public functions)")
            if base.endswith("Internal.h"):
                owners = SAME_LAYER.get(to, {to})
                if rel is not None:
                    allowed = own in owners
                elif parts[0] == "tests":
                    allowed = test_folder in {TEST_FOLDERS[o] for o in owners}
                else:
                    allowed = parts[0] == "fuzz"
                if not allowed:
                    problems.append(named + " (internal header of layer %s outside that layer and its tests)" % to)


def check_tree(root):
    problems = []
    for top in ("src", "tests", "bench", "fuzz"):
        for folder, _dirs, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                    check_file(root, path, problems)
    return problems


def self_test():
    """The check on a small tree with one fault of each kind and lines that are fine."""
    import tempfile
    files = {
        # Fine: what each rule allows.
        "src/runtime/posix/Fine.cpp": "#include <unistd.h>\n#include <strings.h>\n#include <cctype>\n"
                                      "#include <signal.h>\nint f() { return atoi(\"1\"); }\n",
        "src/runtime/Fine.cpp": '#include "runtime/QVTypes.h"\n#include "Local.h"\n'
                                "// as atoi reads it\nint g() { return qv_atoi64(\"1\") + my_strtol_x(); }\n"
                                'const char *t = "atoi(";\n/* strtol(\n   atoi( */\n',
        "src/ui/Fine.cpp": '#include <QWidget>\n#include "runtime/QVTypes.h"\n#include "ui/UiInternal.h"\n',
        "src/app/Fine.cpp": '#include "server/QVHttpdClient.h"\n#include "ui/Ui.h"\n#include "scene/SettingDlg.h"\n'
                            '#include "mail/QVMail.h"\n#include "app/AppInternal.h"\n',
        "src/scene/Fine.cpp": '#include "app/AppInternal.h"\n#include <app/QVConfigApp.h>\n',
        "src/config/XmlTools.cpp": "#include <libxml/parser.h>\n",
        "src/domain/JpegIO.cpp": "#include <jpeglib.h>\n",
        "src/server/Fine.cpp": '#include "../config/Config.h"\n',
        "tests/config/Fine.cpp": '#include "config/ConfigInternal.h"\n',
        "tests/runtime/Fine.cpp": '#include "runtime/posix/QVPlatform.h"\n',
        "tests/gui/Fine.cpp": '#include "app/AppInternal.h"\n#include "scene/SceneInternal.h"\n',
        "fuzz/fuzz_fine.cpp": '#include "mail/MailInternal.h"\n',
        # One fault of each kind.
        "src/runtime/Os.cpp": "#include <unistd.h>\n",                            # 1 OS header
        "src/server/Qt.cpp": "#include <QWidget>\n",                              # 2 Qt outside ui
        "src/domain/Xml.cpp": "#include <libxml/tree.h>\n",                       # 3 libxml2 outside its module
        "src/config/Jpeg.cpp": "#include <jpeglib.h>\n",                          # 4 libjpeg outside its module
        "src/runtime/Up.cpp": '#include "config/Config.h"\n',                     # 5 a layer not below
        "src/ui/Beside.cpp": '#include "server/QVHttpdClient.h"\n',               # 5 ui stands on runtime alone
        "src/config/Angle.cpp": "#include <app/QVConfigApp.h>\n",                 # 6 angle-bracket project include
        "src/domain/Dots.cpp": '#include "../server/QVXmlParse.h"\n',             # 7 "../" include
        "src/ui/QtQuoted.cpp": '#include "QWidget"\n',                            # 8 Qt in quotes
        "src/config/Ctype.cpp": "#include <cctype>\n#include <ctype.h>\n",        # 9 locale headers
        "src/server/Signal.cpp": "#include <strings.h>\n#include <signal.h>\n",   # 10 strings.h, signal.h
        "src/app/Number.cpp": "int p = atoi(text);\nlong q = std::strtol(t, nullptr, 10);\n",  # 11 C readers
        "src/server/Internal.cpp": '#include "domain/DomainInternal.h"\n',        # 12 internal header
        "tests/gui/Internal.cpp": '#include "config/ConfigInternal.h"\n',         # 12 in another layer's tests
        "bench/bench_internal.cpp": '#include "runtime/RuntimeInternal.h"\n',     # 12 in a benchmark
        "src/mail/Platform.cpp": '#include "runtime/posix/QVPlatform.h"\n',      # 13 platform header above the runtime
    }
    expected = {
        "src/runtime/Os.cpp:1",
        "src/server/Qt.cpp:1",
        "src/domain/Xml.cpp:1",
        "src/config/Jpeg.cpp:1",
        "src/runtime/Up.cpp:1",
        "src/ui/Beside.cpp:1",
        "src/config/Angle.cpp:1",
        "src/domain/Dots.cpp:1",
        "src/ui/QtQuoted.cpp:1",
        "src/config/Ctype.cpp:1",
        "src/config/Ctype.cpp:2",
        "src/server/Signal.cpp:1",
        "src/server/Signal.cpp:2",
        "src/app/Number.cpp:1",
        "src/app/Number.cpp:2",
        "src/server/Internal.cpp:1",
        "tests/gui/Internal.cpp:1",
        "bench/bench_internal.cpp:1",
        "src/mail/Platform.cpp:1",
    }
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        found = {":".join(p.split(":")[:2]) for p in check_tree(root)}
    if found != expected:
        print("layering self-test: missed %s, wrongly reported %s" % (sorted(expected - found), sorted(found - expected)))
        return 1
    print("layering self-test: every planted fault found (%d lines, thirteen kinds)" % len(expected))
    return 0


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--self-test":
        return self_test()
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    problems = check_tree(root)
    for p in problems:
        print(p)
    if problems:
        print("%d layering problem(s)" % len(problems))
        return 1
    print("layering: clean")
    return 0


if __name__ == "__main__":
    sys.exit(main())
