#!/usr/bin/env python3
"""Serves one folder on a free port of 127.0.0.1 and writes the port to a file; it stops by
itself after a time limit, so that a failed test leaves nothing running.

    feed-server.py FOLDER PORT_FILE [SECONDS]
"""
import functools
import http.server
import sys
import os
import threading

folder, port_file = sys.argv[1], sys.argv[2]
seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 120



class FeedHandler(http.server.SimpleHTTPRequestHandler):
    # Feeds are UTF-8, and the header says so (without it a client takes windows-1252).
    extensions_map = {".xml": "text/xml; charset=utf-8", "": "application/octet-stream"}

    def log_message(self, *args):
        pass


handler = functools.partial(FeedHandler, directory=folder)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
with open(port_file + ".tmp", "w") as out:
    out.write(str(server.server_address[1]))
os.replace(port_file + ".tmp", port_file)
threading.Timer(seconds, server.shutdown).start()
server.serve_forever()
