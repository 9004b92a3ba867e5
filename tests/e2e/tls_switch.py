"""The switch that runs the whole bench over TLS: with VANTOR_E2E_TLS=1 in the environment (or
`pytest --tls`, which sets it), every emulator and the S3 stand-in serve HTTPS and WSS under
one certificate authority made for the run, and every vantor run trusts it through
SSL_CERT_FILE (a test may still override or remove that variable)."""
import atexit
import os
import shutil
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
VARIABLE = "VANTOR_E2E_TLS"
_authority_dir = None


def enabled():
    return os.environ.get(VARIABLE, "") not in ("", "0")


def authority_dir():
    """The folder of the run's authority (ca.pem, ca.key), made on first use; None when off."""
    global _authority_dir
    if not enabled():
        return None
    if _authority_dir is None:
        sys.path.insert(0, os.path.join(REPO, "emulator"))
        from vantor_emulator import tls

        _authority_dir = tempfile.mkdtemp(prefix="vantor-e2e-tls-")
        atexit.register(shutil.rmtree, _authority_dir, True)
        tls.authority(_authority_dir)
        # The tests' own HTTPS clients (urllib, http.client) trust it too: OpenSSL reads this.
        os.environ["SSL_CERT_FILE"] = os.path.join(_authority_dir, "ca.pem")
    return _authority_dir


def authority_file():
    folder = authority_dir()
    return os.path.join(folder, "ca.pem") if folder else None


def server_args():
    """What an emulator's command line gets under the switch."""
    folder = authority_dir()
    return ["--tls", "--tls-authority", folder] if folder else []
