#!/usr/bin/env python3
"""scripts/docs-check.py on the project's own docs (they must hold) and on
a small tree of this test's whose README names a make target, a script, a
program, a file and a link that do not exist, beside ones that do: each
fault is told once, and only the faults.

Usage: docs_check_test.py"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "..", "scripts", "docs-check.py")
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def run(root):
    done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout


README = """# A tree
Run `make demo CLIENT=ts3` or `make nothing-such`; `scripts/tool.sh ARG` and `scripts/gone.sh`.
`build/linux/bin/real_program --flag` but `build/linux/bin/no_program`, `ctest --preset linux -L unit`
and `ctest --preset linux -L nolabel`. Files: `docs/there.md`, `docs/missing.md`, `tests/<area>/*_test.cpp`.
[a link](docs/there.md), [a broken one](docs/away.md), [a site](https://example.invalid/).

```
cd docs && python3 -m http.server 8080
make vanished
```

```text
Anything: a log line
```
"""


def main():
    status, out = run(os.path.join(HERE, "..", ".."))
    check(status == 0, "the project's docs hold (%s)" % out.strip().split("\n")[-1])

    with tempfile.TemporaryDirectory() as root:
        for folder in ("docs", "scripts", "tests/app"):
            os.makedirs(os.path.join(root, folder))
        files = {
            "README.md": README,
            "Makefile": "demo:\n\t@true\ntest: deps\n",
            "CMakePresets.json": '{"configurePresets": [{"name": "linux"}], "testPresets": [{"name": "linux"}]}',
            "CMakeLists.txt": "add_executable(real_program main.cpp)\nadd_test(NAME t COMMAND x)\n"
                              "set_tests_properties(t PROPERTIES LABELS unit TIMEOUT 5)\n",
            "docs/there.md": "nothing to check\n",
            "tests/app/one_test.cpp": "",
            "scripts/tool.sh": "#!/bin/sh\n",
        }
        for name, text in files.items():
            with open(os.path.join(root, name), "w") as f:
                f.write(text)
        os.chmod(os.path.join(root, "scripts", "tool.sh"), 0o755)
        status, out = run(root)
        faults = [line for line in out.split("\n") if line.startswith("README.md:")]
        expected = ["no make target nothing-such", "no script scripts/gone.sh",
                    "the build makes no program no_program", "no test label nolabel",
                    "no such file: docs/missing.md", "link to docs/away.md", "no make target vanished"]
        check(status == 1, "a tree with faults fails the check")
        for fault in expected:
            check(sum(fault in line for line in faults) == 1, "told once: %s" % fault)
        check(len(faults) == len(expected), "nothing else is told (%d faults: %s)" % (len(faults), faults))

    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
