"""A throwaway certificate authority and the server certificate it issues, made at start-up
with the `cryptography` package (nothing comes from the network), so the emulator can serve
HTTPS and WSS the way the platform does.

The authority's certificate is written to a file a client can be told to trust; the server's
key never leaves the process's folder. `hosts` names what the certificate is valid for, and
`valid_days` < 0 issues one that expired that many days ago (for the failure tests).
"""
import datetime
import ipaddress
import os
import secrets
import ssl

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

CA_FILE = "ca.pem"
CERT_FILE = "server.pem"
KEY_FILE = "server.key"


def _name(common_name):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common_name)])


def _alternative_names(hosts):
    names = []
    for host in hosts:
        try:
            names.append(x509.IPAddress(ipaddress.ip_address(host)))
        except ValueError:
            names.append(x509.DNSName(host))
    return x509.SubjectAlternativeName(names)


def _write(path, data, mode=0o600):
    with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode), "wb") as f:
        f.write(data)


AUTHORITY_KEY_FILE = "ca.key"


def _make_authority():
    now = datetime.datetime.now(datetime.timezone.utc)
    ca_key = ec.generate_private_key(ec.SECP256R1())
    # A name of its own, as every real authority has: a client trusting another throwaway
    # authority must not take this one for it.
    name = _name(f"vantor emulator test authority {secrets.token_hex(4)}")
    ca_cert = (
        x509.CertificateBuilder()
        .subject_name(name)
        .issuer_name(name)
        .public_key(ca_key.public_key())
        .serial_number(x509.random_serial_number())
        .not_valid_before(now - datetime.timedelta(days=30))
        .not_valid_after(now + datetime.timedelta(days=3650))
        .add_extension(x509.BasicConstraints(ca=True, path_length=0), critical=True)
        .add_extension(
            x509.KeyUsage(
                digital_signature=True, key_cert_sign=True, crl_sign=True,
                content_commitment=False, key_encipherment=False, data_encipherment=False,
                key_agreement=False, encipher_only=False, decipher_only=False,
            ),
            critical=True,
        )
        .sign(ca_key, hashes.SHA256())
    )
    return ca_cert, ca_key


def _private_pem(key):
    return key.private_bytes(
        serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8, serialization.NoEncryption()
    )


def authority(directory):
    """The authority kept in `directory` (ca.pem, ca.key), made there when missing, so that
    several servers of one test run can share it: (certificate, key, path of ca.pem)."""
    ca_path = os.path.join(directory, CA_FILE)
    key_path = os.path.join(directory, AUTHORITY_KEY_FILE)
    if not os.path.exists(ca_path):
        ca_cert, ca_key = _make_authority()
        _write(key_path, _private_pem(ca_key))
        _write(ca_path, ca_cert.public_bytes(serialization.Encoding.PEM), 0o644)
    with open(ca_path, "rb") as f:
        ca_cert = x509.load_pem_x509_certificate(f.read())
    with open(key_path, "rb") as f:
        ca_key = serialization.load_pem_private_key(f.read(), password=None)
    return ca_cert, ca_key, ca_path


def issue(directory, hosts=("127.0.0.1", "localhost"), valid_days=90, authority_dir=None):
    """Writes server.pem and server.key into `directory`, issued by the authority of
    `authority_dir` or else by a new one written to `directory`; returns their paths (and the
    authority's under CA_FILE)."""
    now = datetime.datetime.now(datetime.timezone.utc)
    ca_cert, ca_key, ca_path = authority(authority_dir or directory)
    if valid_days >= 0:
        not_before, not_after = now - datetime.timedelta(hours=1), now + datetime.timedelta(days=valid_days)
    else:
        not_after = now + datetime.timedelta(days=valid_days)
        not_before = not_after - datetime.timedelta(days=7)
    key = ec.generate_private_key(ec.SECP256R1())
    cert = (
        x509.CertificateBuilder()
        .subject_name(_name(hosts[0]))
        .issuer_name(ca_cert.subject)
        .public_key(key.public_key())
        .serial_number(x509.random_serial_number())
        .not_valid_before(not_before)
        .not_valid_after(not_after)
        .add_extension(_alternative_names(hosts), critical=False)
        .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
        .add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]), critical=False)
        .sign(ca_key, hashes.SHA256())
    )
    paths = {name: os.path.join(directory, name) for name in (CERT_FILE, KEY_FILE)}
    paths[CA_FILE] = ca_path
    _write(paths[CERT_FILE], cert.public_bytes(serialization.Encoding.PEM), 0o644)
    _write(paths[KEY_FILE], _private_pem(key))
    return paths


def server_context(paths):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(paths[CERT_FILE], paths[KEY_FILE])
    return context
