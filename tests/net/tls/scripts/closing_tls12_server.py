#!/usr/bin/env python3
"""A TLS 1.2 server that does not answer a TLS 1.0 hello at all: it closes the connection, as
some servers and middleboxes do, instead of sending an alert. Any other hello gets a TLS 1.2
handshake (Python's ssl module) and one HTTP answer carrying the feed file.

    closing_tls12_server.py PORT CERT.pem KEY.pem FEED

Prints "closed a TLS 1.0 hello" or "served" for every connection, so a test can count them.
"""
import socket
import ssl
import sys
import threading

port, cert, key, feed_path = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
with open(feed_path, "rb") as f:
    feed = f.read()

context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.minimum_version = ssl.TLSVersion.TLSv1_2
context.maximum_version = ssl.TLSVersion.TLSv1_2
context.load_cert_chain(cert, key)


def peek_head(conn, count):
    """The first `count` bytes of the connection, left unread; fewer when the client stops."""
    conn.settimeout(5)
    head = b""
    for _ in range(50):
        head = conn.recv(count, socket.MSG_PEEK)
        if len(head) >= count or not head:
            break
        threading.Event().wait(0.02)
    return head


def is_tls10_hello(head):
    # A handshake record holding a ClientHello whose client_version is 3.1.
    return len(head) >= 11 and head[0] == 0x16 and head[5] == 0x01 and head[9:11] == b"\x03\x01"


def serve(conn):
    try:
        head = peek_head(conn, 11)
        if not head:
            return  # a probe that only checks the port
        if is_tls10_hello(head):
            print("closed a TLS 1.0 hello", flush=True)
            return
        tls = context.wrap_socket(conn, server_side=True)
        request = b""
        while b"\r\n\r\n" not in request:
            piece = tls.recv(4096)
            if not piece:
                return
            request += piece
        tls.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\n"
                    b"Content-Length: " + str(len(feed)).encode() + b"\r\n\r\n" + feed)
        print("served", flush=True)
        tls.unwrap()
    except (OSError, ssl.SSLError):
        pass
    finally:
        conn.close()


listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", port))
listener.listen(16)
while True:
    connection, _ = listener.accept()
    threading.Thread(target=serve, args=(connection,), daemon=True).start()
