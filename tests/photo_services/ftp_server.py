#!/usr/bin/python3
"""A loopback FTP server (pyftpdlib) for the FTP upload's tests.

It serves ROOT with the user USER (password PASSWORD) and anonymous logins, each into
its own folder below ROOT ("user" and "anonymous"), writes its port to STATE/port and
logs every command it is sent, in order, to STATE/commands.log (the PASS argument
replaced by "***"). With "tls" it offers explicit TLS (AUTH TLS) with a self-signed
certificate it makes with openssl (STATE/cert.pem); with "slow" it takes uploads at 64 KiB a
second, so that a test can end it mid-file.

    ftp_server.py STATE ROOT USER PASSWORD [tls] [slow]
"""
import os
import subprocess
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

STATE, ROOT, USER, PASSWORD = sys.argv[1:5]
OPTIONS = sys.argv[5:]
TLS = "tls" in OPTIONS
SLOW = "slow" in OPTIONS


def log(line):
    with open(os.path.join(STATE, "commands.log"), "a") as f:
        f.write(line + "\n")


def handler_class():
    base = FTPHandler
    if TLS:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
        base = TLS_FTPHandler
        base.certfile = os.path.join(STATE, "cert.pem")
        base.keyfile = os.path.join(STATE, "key.pem")

        class PatientTLSDTP(TLS_DTPHandler):
            # pyftpdlib closes a data connection that is readable before its command has
            # come; a client that shakes hands on the data connection first (libcurl does,
            # as RFC 4217 allows) would lose it.
            def readable(self):
                if self._ssl_accepting:
                    return True
                if self._ssl_established and not self._initialized:
                    return False
                return super().readable()

    class Handler(base):
        def pre_process_command(self, line, cmd, arg):
            log("PASS ***" if cmd == "PASS" else line)
            return super().pre_process_command(line, cmd, arg)

    if SLOW:
        from pyftpdlib.handlers import ThrottledDTPHandler
        ThrottledDTPHandler.read_limit = 64 * 1024
        Handler.dtp_handler = ThrottledDTPHandler
    elif TLS:
        Handler.dtp_handler = PatientTLSDTP
    return Handler


def main():
    if TLS:
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                        "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                        "-keyout", os.path.join(STATE, "key.pem"), "-out", os.path.join(STATE, "cert.pem")],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    authorizer = DummyAuthorizer()
    for name in ("user", "anonymous"):
        os.makedirs(os.path.join(ROOT, name), exist_ok=True)
    authorizer.add_user(USER, PASSWORD, os.path.join(ROOT, "user"), perm="elradfmwMT")
    authorizer.add_anonymous(os.path.join(ROOT, "anonymous"), perm="elradfmwMT")
    handler = handler_class()
    handler.authorizer = authorizer
    handler.passive_ports = None
    server = FTPServer(("127.0.0.1", 0), handler)
    with open(os.path.join(STATE, "port.tmp"), "w") as f:
        f.write(str(server.address[1]))
    os.rename(os.path.join(STATE, "port.tmp"), os.path.join(STATE, "port"))
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    import logging
    logging.basicConfig(level=int(os.environ.get("FTP_LOG_LEVEL", logging.WARNING)))
    main()
