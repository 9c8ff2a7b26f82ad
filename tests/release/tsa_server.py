#!/usr/bin/env python3
"""A time-stamping authority of the tests' own (RFC 3161 over HTTP), on the
loopback address only: each POSTed time-stamp request is answered by
`openssl ts -reply` with a certificate made here.

    tsa_server.py DIR

makes DIR/tsa-ca.pem (the authority's root, for `osslsigncode verify
-TSA-CAfile`), its signing certificate and key, then listens on 127.0.0.1
on a free port, writes "http://127.0.0.1:PORT/" to DIR/tsa-url once it
listens, and serves until it is ended (SIGTERM) or, at the latest, after an
hour. Every answer goes to DIR/tsa.log.
"""
import http.server
import os
import subprocess
import sys
import tempfile
import threading

CONFIG = """\
[req]
distinguished_name = dn
[dn]
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[tsa_cert]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, nonRepudiation
extendedKeyUsage = critical, timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[tsa]
default_tsa = tsa_config
[tsa_config]
serial = {dir}/tsa-serial
crypto_device = builtin
signer_cert = {dir}/tsa-cert.pem
certs = {dir}/tsa-ca.pem
signer_key = {dir}/tsa-key.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""
LIFETIME_S = 3600


def openssl(*args):
    subprocess.run(["openssl"] + list(args), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_authority(d):
    config = os.path.join(d, "tsa.cnf")
    with open(config, "w") as f:
        f.write(CONFIG.format(dir=d))
    with open(os.path.join(d, "tsa-serial"), "w") as f:
        f.write("01\n")
    openssl("req", "-x509", "-new", "-newkey", "rsa:2048", "-nodes", "-config", config, "-extensions", "ca",
            "-subj", "/CN=Quindle test time-stamping root", "-days", "3",
            "-keyout", os.path.join(d, "tsa-ca-key.pem"), "-out", os.path.join(d, "tsa-ca.pem"))
    openssl("req", "-new", "-newkey", "rsa:2048", "-nodes", "-config", config,
            "-subj", "/CN=Quindle test time-stamping authority",
            "-keyout", os.path.join(d, "tsa-key.pem"), "-out", os.path.join(d, "tsa.csr"))
    openssl("x509", "-req", "-in", os.path.join(d, "tsa.csr"), "-CA", os.path.join(d, "tsa-ca.pem"),
            "-CAkey", os.path.join(d, "tsa-ca-key.pem"), "-CAcreateserial", "-days", "2",
            "-extfile", config, "-extensions", "tsa_cert", "-out", os.path.join(d, "tsa-cert.pem"))
    return config


def main():
    d = os.path.abspath(sys.argv[1])
    os.makedirs(d, exist_ok=True)
    config = make_authority(d)
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            with lock, tempfile.TemporaryDirectory() as tmp:
                q, r = os.path.join(tmp, "q.tsq"), os.path.join(tmp, "r.tsr")
                with open(q, "wb") as f:
                    f.write(query)
                proc = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", q, "-out", r],
                                      stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
                with open(os.path.join(d, "tsa.log"), "ab") as log:
                    log.write(b"request of %d bytes: openssl ts -reply exit %d\n" % (len(query), proc.returncode))
                    log.write(proc.stdout)
                if proc.returncode != 0:
                    self.send_error(500)
                    return
                with open(r, "rb") as f:
                    reply = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(reply)))
            self.end_headers()
            self.wfile.write(reply)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    timer = threading.Timer(LIFETIME_S, server.shutdown)
    timer.daemon = True
    timer.start()
    url = os.path.join(d, "tsa-url")
    with open(url + ".tmp", "w") as f:
        f.write("http://127.0.0.1:%d/\n" % server.server_address[1])
    os.rename(url + ".tmp", url)
    try:
        server.serve_forever()
    finally:
        os._exit(0)


if __name__ == "__main__":
    main()
