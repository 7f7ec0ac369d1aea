#!/usr/bin/env python3
"""Every text item of the QML tree that shows a value which is not a fixed literal says how it
shows it.

A Qt Quick Text (and Label, TextEdit, TextArea, a ToolTip with its own text item) guesses rich
text from its text by default: a translated or outside value holding markup would then load
pictures and show links. The check reads every .qml file under the given folder and lists, with
file and line, each such item (or item of a type whose root is one) that neither sets
`textFormat` itself nor inherits it from its type, and whose `text` is not a fixed string or
number. A missing `text` counts as not fixed: it may be set from code.

Usage: check_plain_text.py QML_FOLDER      (exit 1 and one line per finding when any)
       check_plain_text.py --self-test     (the checker against a table of small files)
"""
import os
import re
import sys

# Qt's types that show their text with a guessed format unless told otherwise.
GUESSING_TYPES = {"Text", "Label", "TextEdit", "TextArea", "ToolTip"}
# A ToolTip that brings its own content item shows nothing through its default text item.
OWN_CONTENT = {"ToolTip": "contentItem"}

IDENT = re.compile(r"[A-Za-z_][\w]*")
OBJECT_HEAD = re.compile(
    r"(?:^|[\s;{}:])(?:component\s+\w+\s*:\s*)?([A-Z][\w]*(?:\.[A-Z][\w]*)*)(?:\s+on\s+[\w.]+)?\s*$")
INLINE_COMPONENT = re.compile(r"component\s+(\w+)\s*:\s*$")


class Obj:
    def __init__(self, type_name, line, component=None):
        self.type = type_name.split(".")[-1]
        self.line = line
        self.component = component  # the inline component this object is the root of
        self.props = {}             # name -> value text (direct bindings only)
        self.children = []


def strip_comments(source):
    """The source with comments blanked (newlines kept); strings are left as they are."""
    out = []
    i, n = 0, len(source)
    quote = None
    while i < n:
        c = source[i]
        if quote:
            out.append(c)
            if c == "\\" and i + 1 < n:
                out.append(source[i + 1])
                i += 2
                continue
            if c == quote:
                quote = None
            i += 1
            continue
        if c in "\"'`":
            quote = c
            out.append(c)
            i += 1
            continue
        if source.startswith("//", i):
            end = source.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
            continue
        if source.startswith("/*", i):
            end = source.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("".join(ch if ch == "\n" else " " for ch in source[i:end]))
            i = end
            continue
        out.append(c)
        i += 1
    return "".join(out)


def skip_string(text, i):
    """Index just after the string literal that starts at i."""
    quote = text[i]
    i += 1
    while i < len(text):
        if text[i] == "\\":
            i += 2
            continue
        if text[i] == quote:
            return i + 1
        i += 1
    return i


def last_char(text, i):
    """The last character before i that is not white space ('' when none)."""
    while i > 0 and text[i - 1].isspace():
        i -= 1
    return text[i - 1] if i > 0 else ""


def next_char(text, i):
    """The first character from i on that is not white space ('' when none)."""
    while i < len(text) and text[i].isspace():
        i += 1
    return text[i] if i < len(text) else ""


def statement_end(text, i):
    """End of the binding value that starts at i: a newline or ';' at bracket depth 0 that does
    not continue the expression, or the '}' that closes the object."""
    depth = 0
    n = len(text)
    while i < n:
        c = text[i]
        if c in "\"'`":
            i = skip_string(text, i)
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                return i
            depth -= 1
        elif depth == 0 and c == ";":
            return i
        elif depth == 0 and c == "\n":
            before = last_char(text, i)
            after = next_char(text, i)
            continues = before in "+-*/%?:=&|<>,!(" or after in "+-*/%?:.&|<>=,[("
            if not continues:
                return i
        i += 1
    return i


def parse(source):
    """The object tree of a QML file: the root objects (the file's root and inline components)."""
    text = strip_comments(source)
    roots = []
    stack = []          # Obj for an object body, None for a code block
    i, n = 0, len(text)
    stmt_start = 0      # where the current statement of an object body begins
    while i < n:
        c = text[i]
        if c in "\"'`":
            i = skip_string(text, i)
            continue
        in_object = not stack or stack[-1] is not None
        if c == "{":
            head = text[stmt_start:i] if in_object else ""
            match = OBJECT_HEAD.search(head) if in_object else None
            if match and not re.search(r"[=(,\[]\s*$", head[:match.start(1)]):
                component = INLINE_COMPONENT.search(head[:match.start(1)])
                obj = Obj(match.group(1), text.count("\n", 0, match.start(1) + stmt_start) + 1,
                          component.group(1) if component else None)
                if stack:
                    stack[-1].children.append(obj)
                else:
                    roots.append(obj)
                stack.append(obj)
            else:
                stack.append(None)
            i += 1
            stmt_start = i
            continue
        if c == "}":
            if stack:
                stack.pop()
            i += 1
            stmt_start = i
            continue
        if c in ";\n" and in_object:
            i += 1
            stmt_start = i
            continue
        if in_object and stack and c == ":":
            name = text[stmt_start:i].strip()
            if re.fullmatch(r"[A-Za-z_][\w.]*", name):
                value_start = i + 1
                end = statement_end(text, value_start)
                value = text[value_start:end].strip()
                # An object as the value opens its own body: parse on from its head.
                if re.match(r"[A-Z][\w.]*\s*\{", value) or re.match(r"[A-Z][\w.]*\s+on\s", value):
                    stack[-1].props[name] = "<object>"
                    i += 1
                    continue
                stack[-1].props[name] = value
                i = end
                stmt_start = i
                continue
            if re.fullmatch(r"component\s+\w+", name):
                i += 1
                continue
        i += 1
    return roots


def is_literal(value):
    if value is None:
        return False
    if re.fullmatch(r"-?\d+(\.\d+)?", value):
        return True
    return bool(value) and value[0] in "\"'" and skip_string(value, 0) == len(value)


def walk(obj):
    yield obj
    for child in obj.children:
        yield from walk(child)


def check_files(files):
    """files: {path: source}. Returns the findings as 'path:line: message'."""
    trees = {path: parse(source) for path, source in files.items()}
    # Types defined by the tree: a file's root or an inline component.
    defined = {}
    for path, roots in trees.items():
        for root in roots:
            defined.setdefault(os.path.splitext(os.path.basename(path))[0], []).append(root)
            for obj in walk(root):
                if obj.component:
                    defined.setdefault(obj.component, []).append(obj)

    # A type guesses its format when it is one of Qt's guessing types, or derives from a guessing
    # type without setting textFormat (or a content item of its own) at its root.
    guessing = {}

    def guesses(type_name, seen=()):
        if type_name in guessing:
            return guessing[type_name]
        if type_name in GUESSING_TYPES:
            return True
        if type_name in seen or type_name not in defined:
            return False
        result = False
        for root in defined[type_name]:
            if "textFormat" in root.props or OWN_CONTENT.get(root.type) in root.props:
                continue
            if guesses(root.type, seen + (type_name,)):
                result = True
        guessing[type_name] = result
        return result

    findings = []
    for path, roots in sorted(trees.items()):
        for root in roots:
            for obj in walk(root):
                if not guesses(obj.type):
                    continue
                if "textFormat" in obj.props or OWN_CONTENT.get(obj.type) in obj.props:
                    continue
                if is_literal(obj.props.get("text")):
                    continue
                shown = obj.props.get("text")
                what = "no text binding" if shown is None else "text: " + " ".join(shown.split())[:60]
                findings.append(f"{path}:{obj.line}: {obj.type} without textFormat ({what})")
    return findings


def read_tree(folder):
    files = {}
    for base, _, names in os.walk(folder):
        for name in sorted(names):
            if name.endswith(".qml"):
                path = os.path.join(base, name)
                with open(path, encoding="utf-8") as f:
                    files[os.path.relpath(path, os.path.dirname(os.path.abspath(folder)))] = f.read()
    return files


# The checker's own cases: files, and the lines it must name (nothing else).
SELF_TEST = [
    ("a binding without textFormat",
     {"A.qml": 'import QtQuick\nItem {\n    Text {\n        text: model.name\n    }\n}\n'}, ["A.qml:3"]),
    ("a translated text", {"A.qml": 'Item {\n    Text { text: TS.corTr("key") }\n}\n'}, ["A.qml:2"]),
    ("plain text", {"A.qml": 'Item {\n    Text { textFormat: Text.PlainText; text: model.name }\n}\n'}, []),
    ("a fixed literal", {"A.qml": 'Item {\n    Text { text: ":" }\n    Text { text: 12 }\n}\n'}, []),
    ("a literal continued on the next line",
     {"A.qml": 'Item {\n    Text {\n        text: "a"\n              + name\n    }\n}\n'}, ["A.qml:2"]),
    ("no text binding", {"A.qml": 'Item {\n    Label { id: l }\n}\n'}, ["A.qml:2"]),
    ("an object as a property value",
     {"A.qml": 'Popup {\n    contentItem: TextEdit {\n        text: value\n    }\n}\n'}, ["A.qml:2"]),
    ("a derived type without textFormat",
     {"Caption.qml": 'Text {\n    textFormat: Text.PlainText\n}\n', "Title.qml": 'Text {\n    font.bold: true\n}\n',
      "Page.qml": 'Item {\n    Caption { text: a }\n    Title { text: b }\n}\n'}, ["Page.qml:3", "Title.qml:1"]),
    ("an inline component",
     {"A.qml": 'Item {\n    component Line: Text {\n        text: label\n    }\n    Line { label: x }\n}\n'},
     ["A.qml:2", "A.qml:5"]),
    ("a tool tip with its own content and one without",
     {"Tip.qml": 'ToolTip {\n    contentItem: Text { textFormat: Text.PlainText; text: tip.text }\n}\n',
      "A.qml": 'Item {\n    Tip { text: a }\n    ToolTip { text: b }\n}\n'}, ["A.qml:3"]),
    ("code blocks and comments",
     {"A.qml": 'Item {\n    // Text { text: a }\n    function f() {\n        if (x) { return { Text: 1 } }\n    }\n'
               '    Behavior on x { NumberAnimation {} }\n    Text { text: "/* not a comment */" }\n}\n'}, []),
]


def self_test():
    failures = 0
    for name, files, expected in SELF_TEST:
        found = sorted(":".join(f.split(":")[:2]) for f in check_files(files))
        if found != sorted(expected):
            print(f"self-test '{name}': found {found}, expected {sorted(expected)}")
            failures += 1
    return failures


def main(argv):
    if argv[1:] == ["--self-test"]:
        return 1 if self_test() else 0
    if len(argv) != 2 or not os.path.isdir(argv[1]):
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    files = read_tree(argv[1])
    if not files:
        print(f"no QML files under {argv[1]}", file=sys.stderr)
        return 2
    findings = check_files(files)
    for finding in findings:
        print(finding)
    if findings:
        print(f"{len(findings)} text item(s) without textFormat show a value that is not a fixed literal: "
              "set textFormat: Text.PlainText (or escape every value put into markup).")
        return 1
    print(f"{len(files)} QML files: every text item that shows a value sets its format")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
