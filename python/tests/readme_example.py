#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs the README's Python example as it stands there: the first python
block of its section "Python", under pytest and under mypy --strict.
   readme_example.py README.md WORK_FOLDER"""

from __future__ import annotations

import re
import subprocess
import sys
from pathlib import Path

readme, work = Path(sys.argv[1]), Path(sys.argv[2])
section = readme.read_text().split("\n## Python\n", 1)[1].split("\n## ", 1)[0]
block = re.search(r"```python\n(.*?)```", section, re.S)
if not block:
    sys.exit("README.md: no python block in the section Python")
work.mkdir(parents=True, exist_ok=True)
example = work / "test_sine.py"
example.write_text(block.group(1))
for command in (
    [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", str(example)],
    [sys.executable, "-m", "mypy", "--strict", "--cache-dir", str(work / "mypy-cache"), str(example)],
):
    print("$", " ".join(command), flush=True)
    if subprocess.run(command, cwd=work).returncode:
        sys.exit(1)
