#!/usr/bin/python3
"""A loopback FTP server for the tests, with faults on request.

Serves --root read-only to anonymous users on 127.0.0.1, on a port of the
system's choice, prints "PORT <number>" on its first line and ends itself
after --lifetime seconds.
"""

import argparse
import logging
import os
import signal
import sys

from pyftpdlib.authorizers import AuthenticationFailed, DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

FAULTS = ("none", "refuse-logon", "no-greeting", "list-fails", "crafted-list", "bad-content", "cut",
          "stall-transfer", "drip", "early-pasv", "refuse-file")
# The drip fault's pace: --drip-bytes (one by default, as a failing link
# might) every half second.
DRIP_INTERVAL = 0.5


class RefusingAuthorizer(DummyAuthorizer):
    def validate_authentication(self, username, password, handler):
        raise AuthenticationFailed("Login refused.")


class FaultyHandler(FTPHandler):
    fault = "none"
    fault_file = ""
    fault_count = 1
    crafted = b""
    served = {}
    record = None
    record_ends = None
    no_size = False
    ignore_quit = False
    drip_bytes = 1
    pasv_answered = False
    early_pasv = None

    def handle(self):
        if self.fault == "no-greeting":
            return  # accepts the connection and says nothing
        super().handle()

    def pre_process_command(self, line, cmd, arg):
        if self.record:
            with open(self.record, "a") as f:
                f.write(line + "\n")
        return super().pre_process_command(line, cmd, arg)

    def on_disconnect(self):
        if self.record_ends:
            with open(self.record_ends, "a") as f:
                f.write("ended\n")

    def ftp_QUIT(self, line):
        if self.ignore_quit:
            return  # neither answers nor ends the connection
        return super().ftp_QUIT(line)

    def ftp_NLST(self, path):
        if self.fault == "list-fails":
            self.respond("550 Cannot list the directory.")
            return
        if self.fault == "crafted-list":
            self.push_dtp_data(self.crafted, cmd="NLST")
            return
        return super().ftp_NLST(path)

    def on_file_sent(self, file):
        if self.fault == "early-pasv":
            # The next PASV is answered before it arrives, so that its reply
            # is there the moment the client has sent it: a server that
            # answers at once, made certain.
            self.early_pasv = self.ioloop.call_later(0, self.answer_pasv_early)

    def answer_pasv_early(self):
        self.early_pasv = None
        self.pasv_answered = True
        self._make_epasv(extmode=False)

    def ftp_PASV(self, line):
        if self.early_pasv is not None:
            # The client was quicker: answered as usual.
            self.early_pasv.cancel()
            self.early_pasv = None
        elif self.pasv_answered:
            self.pasv_answered = False
            return
        return super().ftp_PASV(line)

    def ftp_SIZE(self, path):
        if self.no_size:
            # Some servers do not tell sizes; the client learns of a cut
            # transfer only from what arrives.
            self.respond("502 Command not implemented.")
            return
        return super().ftp_SIZE(path)

    def drip(self, content):
        """Sends content a few bytes at a time over the data connection."""
        channel = self.data_channel
        if channel is None:  # the client has not connected yet
            self.ioloop.call_later(0.05, self.drip, content)
            return
        self.respond("125 Data connection already open. Transfer starting.")
        channel.cmd = "RETR"

        def step(pos):
            if channel._closed:  # the client ended the transfer
                return
            end = pos + self.drip_bytes
            channel.push(content[pos:end])
            if end >= len(content):
                channel.close_when_done()
            else:
                self.ioloop.call_later(DRIP_INTERVAL, step, end)

        step(0)

    def ftp_RETR(self, file):
        name = os.path.basename(file)
        times = FaultyHandler.served.get(name, 0)
        FaultyHandler.served[name] = times + 1
        if name == self.fault_file and times < self.fault_count:
            with open(file, "rb") as f:
                content = f.read()
            if self.fault == "bad-content":
                # The first record's checksum no longer matches.
                damaged = bytearray(content)
                damaged[1:3] = b"FF" if damaged[1:3] != b"FF" else b"EE"
                self.push_dtp_data(bytes(damaged), cmd="RETR")
                return
            if self.fault == "cut":
                self.push_dtp_data(content[: len(content) // 2], cmd="RETR")
                return
            if self.fault == "drip":
                self.drip(content)
                return
            if self.fault == "refuse-file":
                # Told its size, refused its content.
                self.respond("550 Permission denied.")
                return
            if self.fault == "stall-transfer":
                # Opens the data connection and sends nothing.
                self.respond("150 File status okay. About to open data connection.")
                return
        return super().ftp_RETR(file)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--fault", choices=FAULTS, default="none")
    parser.add_argument("--fault-file", default="")
    parser.add_argument("--fault-count", type=int, default=1)
    parser.add_argument("--drip-bytes", type=int, default=1)
    parser.add_argument("--no-size", action="store_true", help="answer SIZE with an error")
    parser.add_argument("--ignore-quit", action="store_true", help="never answer QUIT")
    parser.add_argument("--names", help="file whose bytes are the crafted name list")
    parser.add_argument("--lifetime", type=int, default=60)
    parser.add_argument("--record", help="file that receives each command line received")
    parser.add_argument("--record-ends", help="file that receives a line for each control connection that ended")
    args = parser.parse_args()

    logging.basicConfig(level=logging.ERROR)
    signal.alarm(args.lifetime)

    authorizer = RefusingAuthorizer() if args.fault == "refuse-logon" else DummyAuthorizer()
    authorizer.add_anonymous(os.path.abspath(args.root))
    FaultyHandler.authorizer = authorizer
    FaultyHandler.fault = args.fault
    FaultyHandler.fault_file = args.fault_file
    FaultyHandler.fault_count = args.fault_count
    FaultyHandler.record = args.record
    FaultyHandler.record_ends = args.record_ends
    FaultyHandler.no_size = args.no_size
    FaultyHandler.ignore_quit = args.ignore_quit
    FaultyHandler.drip_bytes = args.drip_bytes
    if args.names:
        with open(args.names, "rb") as f:
            FaultyHandler.crafted = f.read()
    FaultyHandler.banner = "V7 test server ready."
    FaultyHandler.auth_failed_timeout = 0.1
    FaultyHandler.timeout = args.lifetime

    server = FTPServer(("127.0.0.1", 0), FaultyHandler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    server.serve_forever(timeout=0.5)


if __name__ == "__main__":
    sys.exit(main())
