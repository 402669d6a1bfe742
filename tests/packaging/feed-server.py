#!/usr/bin/env python3
"""Serves one folder on a free port of 127.0.0.1 and writes the port to a file; it stops by
itself after a time limit, so that a failed test leaves nothing running.

    feed-server.py FOLDER PORT_FILE [SECONDS]
"""
import functools
import http.server
import sys
import threading

folder, port_file = sys.argv[1], sys.argv[2]
seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 120

handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
handler.log_message = lambda *args: None
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
with open(port_file + ".tmp", "w") as out:
    out.write(str(server.server_address[1]))
import os
os.replace(port_file + ".tmp", port_file)
threading.Timer(seconds, server.shutdown).start()
server.serve_forever()
