"""The console off loopback against the installed program: HTTPS only. With a certificate
made for the box: the handshake (TLS 1.2 or newer), the certificate served is the one kept
in the state folder with its key (mode 600) and the fingerprint logged, the same after a
restart; a plain HTTP request redirected to https; the sign-in with a Secure cookie. With
the store's own certificate (and the chain that vouches for it): served and verified. A
certificate or key that cannot be used is reported naming the file, and the console does
not start while the terminals are served. On loopback the console stays plain HTTP. Run by
console_https.sh inside the test namespace, with ADDRESS on its loopback interface.

usage: console_https.py BIN WORK PASSWORD ADDRESS"""
import datetime
import hashlib
import http.client
import os
import re
import socket
import ssl
import subprocess
import sys
import warnings
from urllib.parse import urlencode

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, rsa
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

from installed import WEB_PORT, Program, Terminal, wait_until

BIN, WORK, PASSWORD, ADDRESS = sys.argv[1:5]
PLAIN = "7891317202644"
STATE = os.path.join(WORK, "state")
SETTINGS = os.path.join(BIN, "sistema_yor.ini")
with open(SETTINGS, encoding="latin-1") as settings:
    BASE_SETTINGS = settings.read()
HASH = subprocess.run([os.path.join(BIN, "precivox"), "--hash-web-password"], input=PASSWORD,
                      capture_output=True, text=True, check=True).stdout.strip()
program = Program(BIN, WORK)


def expect(what, got, wanted):
    if got != wanted:
        program.fail(f"{what}: got {got!r}, expected {wanted!r}")


def write_web_section(**keys):
    lines = "".join(f"{key}={value}\n" for key, value in keys.items())
    with open(SETTINGS, "w", encoding="latin-1") as settings:
        settings.write(BASE_SETTINGS + f"\n[Web]\nSenha={HASH}\n{lines}")


def start(web):
    program.start(["--web", web], {"STATE_DIRECTORY": STATE})


def web_started():
    log = program.log()
    if "web console not started" in log:
        return "not started"
    return "listening" if re.search(r"web console listening on \S+", log) else None


def fingerprint_logged():
    found = re.findall(r"web console certificate (\S+), SHA-256 fingerprint ([0-9A-F:]{95})$",
                       program.log(), re.M)
    if len(found) != 1:
        program.fail(f"one fingerprint line expected, got {found}")
    return found[0]


def browsers_fingerprint(der):
    return ":".join(f"{byte:02X}" for byte in hashlib.sha256(der).digest())


def trusting(ca_file):
    """A client that trusts only `ca_file`, as Prometheus' ca_file does, names checked."""
    return ssl.create_default_context(cafile=ca_file)


def handshake(context, server_name):
    with socket.create_connection((ADDRESS, WEB_PORT), timeout=10) as raw:
        with context.wrap_socket(raw, server_hostname=server_name) as tls:
            return tls.version(), tls.getpeercert(binary_form=True)


def https(context, method, path, body=None, headers=None):
    connection = http.client.HTTPSConnection(ADDRESS, WEB_PORT, timeout=10, context=context)
    connection.request(method, path, body=body, headers=headers or {})
    answer = connection.getresponse()
    answer.read()
    connection.close()
    return answer.status, answer


def the_terminals_are_served():
    terminal = Terminal(4, program, "127.0.0.4")
    expect("a scan", terminal.scan(PLAIN, "PRICE"), "PRICE ARROZ TIPO 1 5KG\t22,50")
    terminal.close()


# --- a certificate made for the box, kept in the state folder
write_web_section()
start(f"{ADDRESS}:{WEB_PORT}")
expect("the console off loopback", wait_until("the console", 10, web_started, program),
       "listening")
if not re.search(rf"web console: made a self-signed certificate for \S+ and {ADDRESS}, valid "
                 r"until \d{4}-\d\d-\d\d, kept in .*console-tls\.crt \(none was kept\)$",
                 program.log(), re.M):
    program.fail("no line says the certificate was made")
if f"web console listening on {ADDRESS}:{WEB_PORT} (HTTPS)" not in program.log():
    program.fail("the listening line does not say HTTPS")
kept = os.path.join(STATE, "console-tls.crt")
expect("the certificate logged", fingerprint_logged()[0], kept)
expect("the key's mode", oct(os.stat(os.path.join(STATE, "console-tls.key")).st_mode & 0o777),
       "0o600")
context = trusting(kept)
version, served = handshake(context, ADDRESS)
if version not in ("TLSv1.2", "TLSv1.3"):
    program.fail(f"the handshake's version: {version}")
expect("the fingerprint logged", fingerprint_logged()[1], browsers_fingerprint(served))
with open(kept, "rb") as pem:
    expect("the certificate served", served, ssl.PEM_cert_to_DER_cert(pem.read().decode()))

old = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
old.check_hostname, old.verify_mode = False, ssl.CERT_NONE
old.set_ciphers("DEFAULT:@SECLEVEL=0")
with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    old.minimum_version, old.maximum_version = ssl.TLSVersion.TLSv1, ssl.TLSVersion.TLSv1_1
try:
    handshake(old, ADDRESS)
    program.fail("a client of TLS 1.1 was served")
except ssl.SSLError as refused:
    expect("a client of TLS 1.1", refused.reason, "TLSV1_ALERT_PROTOCOL_VERSION")

plain = http.client.HTTPConnection(ADDRESS, WEB_PORT, timeout=10)
plain.request("GET", "/api/status?x=1")
answer = plain.getresponse()
expect("plain HTTP", (answer.status, answer.getheader("Location")),
       (301, f"https://{ADDRESS}:{WEB_PORT}/api/status?x=1"))
plain.close()

status, answer = https(context, "POST", "/login", urlencode({"password": PASSWORD}),
                       {"Content-Type": "application/x-www-form-urlencoded"})
expect("the sign-in", status, 303)
cookie = answer.getheader("Set-Cookie")
for attribute in ("HttpOnly", "SameSite=Strict", "Secure"):
    if f"; {attribute}" not in cookie:
        program.fail(f"the session cookie over HTTPS lacks {attribute}: {cookie}")
expect("a request in the session",
       https(context, "GET", "/api/status", headers={"Cookie": cookie.split(";")[0]})[0], 200)
program.stop()

start(f"{ADDRESS}:{WEB_PORT}")
wait_until("the console after a restart", 10, web_started, program)
if "made a self-signed certificate" in program.log():
    program.fail("a new certificate at the restart")
expect("the certificate after a restart", handshake(context, ADDRESS)[1], served)
program.stop()

# --- on loopback, plain HTTP as before: no certificate at all
start(f"127.0.0.1:{WEB_PORT}")
program.wait_for_web()
loopback = http.client.HTTPConnection("127.0.0.1", WEB_PORT, timeout=10)
loopback.request("GET", "/livez")
expect("plain HTTP on loopback", loopback.getresponse().status, 200)
if "certificate" in program.log() or "(HTTPS)" in program.log():
    program.fail("a certificate on loopback")
program.stop()


# --- the store's own certificate: a leaf for the box's name, and the authority that signed it
def name(common):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common)])


def certificate(subject, key, issuer, issuer_key, days, authority=False):
    now = datetime.datetime.now(datetime.timezone.utc)
    builder = (x509.CertificateBuilder().subject_name(name(subject)).issuer_name(name(issuer))
               .public_key(key.public_key()).serial_number(x509.random_serial_number())
               .not_valid_before(now + datetime.timedelta(days=min(days, 0) - 1))
               .not_valid_after(now + datetime.timedelta(days=days))
               .add_extension(x509.BasicConstraints(ca=authority, path_length=None), True))
    if not authority:
        builder = builder.add_extension(
            x509.SubjectAlternativeName([x509.DNSName("caixa.loja.example")]), False
        ).add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]), False)
    return builder.sign(issuer_key, hashes.SHA256())


def write(file, content):
    path = os.path.join(WORK, file)
    with open(path, "wb") as out:
        out.write(content)
    return path


def pem(*certificates):
    return b"".join(c.public_bytes(serialization.Encoding.PEM) for c in certificates)


def key_pem(key):
    return key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                             serialization.NoEncryption())


authority_key = ec.generate_private_key(ec.SECP256R1())
authority = certificate("Rede de Lojas CA", authority_key, "Rede de Lojas CA", authority_key,
                        3650, True)
leaf_key = rsa.generate_private_key(65537, 2048)
leaf = certificate("caixa.loja.example", leaf_key, "Rede de Lojas CA", authority_key, 365)
chain_file = write("loja.crt", pem(leaf, authority))
key_file = write("loja.key", key_pem(leaf_key))
authority_file = write("rede.crt", pem(authority))

write_web_section(Certificado=chain_file, Chave=key_file)
start(f"{ADDRESS}:{WEB_PORT}")
expect("the console with the store's certificate",
       wait_until("the console", 10, web_started, program), "listening")
context = trusting(authority_file)
served = handshake(context, "caixa.loja.example")[1]
expect("the store's certificate served", served, leaf.public_bytes(serialization.Encoding.DER))
expect("its fingerprint logged", fingerprint_logged(),
       (chain_file, browsers_fingerprint(served)))
program.stop()

# --- what cannot be used: reported naming the file, no console, the terminals served
expired_key = ec.generate_private_key(ec.SECP256R1())
faults = (
    ({"Certificado": chain_file,
      "Chave": write("outra.key", key_pem(ec.generate_private_key(ec.SECP256R1())))},
     os.path.join(WORK, "outra.key"), "the key does not match the certificate"),
    ({"Certificado": os.path.join(WORK, "ausente.crt"), "Chave": key_file},
     os.path.join(WORK, "ausente.crt"), "cannot be read (No such file or directory)"),
    ({"Certificado": write("vencido.crt", pem(certificate(
        "caixa.loja.example", expired_key, "Rede de Lojas CA", authority_key, -1))),
      "Chave": write("vencido.key", key_pem(expired_key))}, os.path.join(WORK, "vencido.crt"),
     "the certificate expired on "),
    ({"Certificado": chain_file}, chain_file, "[Web] Certificado names it but Chave names no key"),
)
for keys, named, reason in faults:
    write_web_section(**keys)
    start(f"{ADDRESS}:{WEB_PORT}")
    expect(f"the console with {keys}", wait_until("the console", 10, web_started, program),
           "not started")
    if f"web console not started: {named}: {reason}" not in program.log():
        program.fail(f"{reason}: not reported naming {named}")
    the_terminals_are_served()
    try:
        socket.create_connection((ADDRESS, WEB_PORT), timeout=2).close()
        program.fail(f"{reason}: the console listens")
    except ConnectionRefusedError:
        pass
    program.stop()
print(f"console over HTTPS on {ADDRESS}: made for the box and kept, the store's own, redirect, "
      f"Secure cookie, {len(faults)} faults reported with the terminals served; loopback plain")
