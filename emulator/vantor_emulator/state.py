"""Everything the emulator holds, shared by the API routes and the control API."""
from vantor_emulator.journal import Journal
from vantor_emulator.scripting import ScriptBook
from vantor_emulator.store import Store

DEFAULT_VERSION = "v0.57.0"
API_VERSION = "v1"


class EmulatorState:
    def __init__(self, version=DEFAULT_VERSION, token="", releases_dir=""):
        self.initial_version = version
        # A release directory (scripts/release writes one): its release.json is the listing of
        # /download/ and its files the downloads, read afresh on every request.
        self.releases_dir = releases_dir
        self.version = version
        self.api_version = API_VERSION
        self.token = token
        self.store = Store()
        self.journal = Journal()
        self.scripts = ScriptBook()
        self._reset_hooks = []

    def on_reset(self, hook):
        """Registers a callable that clears state a resource module keeps outside the store."""
        self._reset_hooks.append(hook)

    def version_info(self):
        return {"version": self.version, "apiVersion": self.api_version}

    def reset(self):
        """Back to a fresh start: empty collections, journal and scripts, the initial version."""
        self.version = self.initial_version
        self.api_version = API_VERSION
        self.store.reset()
        self.journal.clear()
        self.scripts.clear()
        for hook in self._reset_hooks:
            hook()


STATE_KEY = "vantor_state"


def app_state(app):
    return app[STATE_KEY]


def state_of(request):
    return app_state(request.app)
