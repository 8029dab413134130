#!/usr/bin/env python3
"""docs/project.schema.json against the project reader.

The schema must itself be a valid draft 2020-12 schema, accept every project
in examples/ and the test project, and agree with `tarnpack build` on a table
of projects: one the schema accepts is read, one it refuses is refused by the
reader with the message given. A few checks need the files themselves or the
values' versions; there only the reader refuses, as the table says.

Usage: project_schema_test.py SCHEMA TARNPACK SOURCE_DIR
Exits 77 (skipped) when Python's jsonschema is not installed.
"""
import json
import pathlib
import shutil
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:
    print("skipped: Python's jsonschema is not installed (scripts/setup.sh installs python3-jsonschema)")
    sys.exit(77)

SCHEMA, TARNPACK, SOURCE = pathlib.Path(sys.argv[1]), sys.argv[2], pathlib.Path(sys.argv[3])
DATA = SOURCE / "tests" / "data" / "settings" / "project"

schema = json.loads(SCHEMA.read_text(encoding="utf-8"))
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)


def form(**keys):
    return {"forms": [{"movie": "small.swf", **keys}]}


def top(**keys):
    return {**keys, "forms": [{"movie": "small.swf"}]}


ACCEPT = None
# (what, project, the reader's message after "tarnpack: PROJECT: " or ACCEPT,
#  whether the schema too can tell)
CASES = [
    ("smallest project", form(), ACCEPT, True),
    ("schema pointer", {"$schema": "../docs/project.schema.json", **form()}, ACCEPT, True),
    ("names and numbers for choices", form(style=5, startState="maximized", leftButtonMode="drag",
                                           rightButtonMode=1, positionUnit="percent"), ACCEPT, True),
    ("fades on an alpha window", form(windowMode="alpha", fadeIn=True, fadeOut=True, alpha=0), ACCEPT, True),
    ("shaped with its outline", form(windowMode="shaped", shapeImage="picture.ppm"), ACCEPT, True),
    ("colours both ways", form(backgroundColour=0xFFFFFF, fixedBackground="#a0B0c0", fixedMovieSize=True),
     ACCEPT, True),
    ("size in percent", form(sizeUnit="percent", width=50, height=100), ACCEPT, True),
    ("protected movie", form(protect=True), ACCEPT, True),
    ("extremes of int32", form(x=-2147483648, y=2147483647, width=0), ACCEPT, True),
    ("everything at the top", {"formatVersion": 11, "projectKind": "screensaver", "title": "T\u00e9",
                               "showTrayIcon": True, "showInTaskbar": False, "splashImage": "picture.ppm",
                               "showSplash": True, "splashWidth": 3, "splashHeight": 4, "splashDuration": 0,
                               "trayIconImage": "picture.ppm", "password": "pw", "passwordRequired": True,
                               "variables": {"a": "", "b c": "d"}, "secureVariables": {"s": "t"},
                               "files": {"x/y.txt": "notes.txt"}, "modules": ["module.bin"],
                               "forms": [{"movie": "small.swf"}, {"movie": "small.swf", "name": "two"}]},
     ACCEPT, True),

    ("unknown key, close to one", top(titel="x"), 'titel: unknown key; did you mean "title"?', True),
    ("unknown form key, swapped letters", form(widht=3), 'forms[0].widht: unknown key; did you mean "width"?', True),
    ("unknown key, American spelling", form(backgroundColor="#000000"),
     'forms[0].backgroundColor: unknown key; did you mean "backgroundColour"?', True),
    ("unknown key, far from all", form(colour=1), "forms[0].colour: unknown key\n", True),
    ("schema pointer that is no text", {"$schema": 1, **form()}, '["$schema"]: expected a string, found a number', True),
    ("no forms", {"title": "t"}, "forms: required: a project needs at least its main form", True),
    ("empty forms", {"forms": []}, "forms: a project needs at least its main form", True),
    ("forms not a list", {"forms": {}}, "forms: expected an array of forms, found an object", True),
    ("form without movie", {"forms": [{"name": "main"}]}, "forms[0].movie: every form needs a movie", True),
    ("text of the wrong type", top(title=5), "title: expected a string, found a number", True),
    ("boolean of the wrong type", form(centred="yes"), "forms[0].centred: expected true or false", True),
    ("fraction for an integer", form(x=1.5), "forms[0].x: expected an integer, found a fractional number", True),
    ("alpha too large", form(alpha=256), "forms[0].alpha: must be from 0 to 255", True),
    ("negative size", form(width=-1), "forms[0].width: must be from 0 to 2147483647", True),
    ("position beyond int32", form(x=2147483648), "forms[0].x: must be from -2147483648 to 2147483647", True),
    ("name out of the list", form(style="fancy"), 'forms[0].style: must be "standard"', True),
    ("number out of the list", form(style=6), "forms[0].style: must be from 0 to 5", True),
    ("format version too new", top(formatVersion=12), "formatVersion: must be from 1 to 11", True),
    ("record version zero", form(recordVersion=0), "forms[0].recordVersion: must be from 1 to 12", True),
    ("colour without #", form(backgroundColour="336699"), "forms[0].backgroundColour: a colour is written", True),
    ("colour too large", form(backgroundColour=0x1000000), "forms[0].backgroundColour: must be from 0 to 16777215",
     True),
    ("shaped without outline", form(windowMode="shaped"), "forms[0].shapeImage: required", True),
    ("fade on a normal window", form(fadeIn=True), "forms[0].fadeIn: fades work only with", True),
    ("protect in record version 11", form(protect=True, recordVersion=11),
     "forms[0].protect: a protected movie needs recordVersion 12", True),
    ("percent without a size", form(sizeUnit=1), "forms[0].width: required", True),
    ("password required but none", top(passwordRequired=True), "passwordRequired: a start-up password needs", True),
    ("splash without picture", top(showSplash=True), "showSplash: a splash needs splashImage", True),
    ("variable that is no text", top(variables={"a": 1}), "variables.a: expected a string, found a number", True),
    ("variable without a name", top(secureVariables={"": "x"}), 'secureVariables[""]: a name may not be empty', True),
    ("zero character", top(title="a\u0000b"), "title: a text may not hold a zero character", True),
    ("modules not a list", top(modules="module.bin"), "modules: expected an array of file paths", True),
    ("file path that is no text", top(files={"a": 1}), "files.a: expected a file path, found a number", True),
    ("empty file path", top(files={"a": ""}), "files.a: the file path is empty", True),

    # Only the reader can tell: the files themselves, and what a version can store.
    ("missing movie", {"forms": [{"movie": "no-such.swf"}]}, "forms[0].movie: cannot read '", False),
    ("movie that is not a SWF", {"forms": [{"movie": "notes.txt"}]}, "forms[0].movie: 'notes.txt' is not a SWF", False),
    ("title in record version 5", form(recordVersion=5, title="T"),
     "forms[0].title: record version 5 cannot store this field (it needs record version 6)", False),
]

# Each key at its documented default: the schema's defaults are values the
# reader takes, and the schema names no key that the reader does not know.
for key, rule in schema["properties"].items():
    if "default" in rule and key != "forms":
        CASES.append((f"{key} at its default", top(**{key: rule["default"]}), ACCEPT, True))
for key, rule in schema["$defs"]["form"]["properties"].items():
    if "default" in rule:
        CASES.append((f"forms[0].{key} at its default", form(**{key: rule["default"]}), ACCEPT, True))

failures = []
passed = 0


def check(what, ok, detail=""):
    global passed
    if ok:
        passed += 1
    else:
        failures.append(f"{what}: {detail}")
        print(f"FAILED {what}: {detail}")


# Every project in examples/ and the test project.
projects = sorted((SOURCE / "examples").glob("*/*.json")) + [DATA / "full.json"]
for path in projects:
    project = json.loads(path.read_text(encoding="utf-8"))
    if not isinstance(project, dict) or "forms" not in project:
        continue  # not a project
    errors = [e.message for e in validator.iter_errors(project)]
    check(str(path.relative_to(SOURCE)), not errors, "; ".join(errors))

with tempfile.TemporaryDirectory(prefix="tarnpack-schema-") as scratch:
    scratch = pathlib.Path(scratch)
    for name in ["small.swf", "picture.ppm", "notes.txt", "module.bin"]:
        shutil.copy(DATA / name, scratch / name)
    runtime = scratch / "runtime.exe"
    runtime.write_bytes(b"MZ stand-in runtime\0")
    project_file = scratch / "project.json"
    output = scratch / "out.exe"
    for what, project, message, schema_tells in CASES:
        project_file.write_text(json.dumps(project), encoding="utf-8")
        result = subprocess.run([TARNPACK, "build", str(project_file), "-o", str(output), "--runtime", str(runtime)],
                                capture_output=True, text=True)
        read = result.returncode == 0
        schema_errors = [e.message for e in validator.iter_errors(project)]
        if message is ACCEPT:
            check(what, read, "the reader refused it: " + result.stderr.strip())
            check(what + " (schema)", not schema_errors, "the schema refused it: " + "; ".join(schema_errors))
        else:
            expected = f"tarnpack: {project_file}: {message}"
            check(what, not read and result.stderr.startswith(expected),
                  f"expected {expected!r}, got status {result.returncode} and {result.stderr!r}")
            if schema_tells:
                check(what + " (schema)", bool(schema_errors), "the schema accepted it")
            else:
                check(what + " (schema)", not schema_errors, "the schema refused it: " + "; ".join(schema_errors))
            check(what + " (no output)", not output.exists(), "an output was left behind")
        output.unlink(missing_ok=True)

print(f"{passed} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
