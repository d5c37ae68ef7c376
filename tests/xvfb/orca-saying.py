#!/usr/bin/env python3
"""Runs Orca as its own launcher does, with every utterance it speaks also
written to the file LOG, a line each ("SPEECH OUTPUT: '...'"), from Orca's
own speech log: no speech server is needed, and nothing slows Orca down the
way its debug log does. Another Orca of the same user (a person's own, or a
check beside this one) does not stop this one, nor is it stopped by it.

Usage: orca-saying.py LOG ORCA"""
import logging
import runpy
import sys

log, orca = sys.argv[1:3]
handler = logging.FileHandler(log, encoding="utf-8")
handler.setFormatter(logging.Formatter("%(message)s"))
logging.getLogger("speech").addHandler(handler)

launcher = runpy.run_path(orca, run_name="orca_launcher")
main = launcher["main"]
main.__globals__["otherOrcas"] = lambda: []
main.__globals__["setProcessName"] = lambda name: False
sys.argv = [orca]
sys.exit(main())
