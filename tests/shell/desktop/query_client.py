#!/usr/bin/env python3
"""Asks the test build's query hook (the local socket given as the argument) each request read from
standard input, one line each, over a new connection, and prints its one-line answer: "none" when
the application does not listen (or gave nothing), "busy" when it did not answer within 30 s (its
main thread can be held up for many seconds on a busy machine)."""

import socket
import sys

sys.dont_write_bytecode = True

for line in sys.stdin:
    try:
        with socket.socket(socket.AF_UNIX) as s:
            s.settimeout(30)
            s.connect(sys.argv[1])
            s.sendall(line.strip().encode() + b"\n")
            data = b""
            while not data.endswith(b"\n"):
                chunk = s.recv(4096)
                if not chunk:
                    break
                data += chunk
        print(data.decode(errors="replace").strip() or "none", flush=True)
    except socket.timeout:
        print("busy", flush=True)
    except OSError:
        print("none", flush=True)
