#!/usr/bin/python3
"""Starts the platform emulator: run.py --port 0 [--token TOKEN] [--version VERSION]."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from vantor_emulator.server import main  # noqa: E402

sys.exit(main())
