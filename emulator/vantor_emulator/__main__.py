import sys

from vantor_emulator.server import main

sys.exit(main())
