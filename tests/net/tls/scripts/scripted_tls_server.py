#!/usr/bin/env python3
"""A TLS 1.0 server (RSA key exchange, AES128-SHA) written for the tests, that misbehaves on
purpose in ways no real server does.

    scripted_tls_server.py SCENARIO PORT CERT_DER KEY_PEM

It listens on 127.0.0.1:PORT and serves every connection with SCENARIO; a connection that
closes before its ClientHello (a readiness probe) is skipped. After the handshake the server
reads one request (up to an empty line) and answers as the scenario says. Scenarios:

  normal              the whole handshake, then an HTTP answer and close-notify
  split-handshake     the Certificate message cut over two records
  one-record-flight   ServerHello, Certificate and ServerHelloDone in one record
  wrong-mac           the answer's record carries a MAC with one bit changed
  odd-padding         padding bytes that differ from the padding length (MAC still right)
  warning-alert       a warning alert (user canceled) before the answer
  fatal-alert         a fatal handshake-failure alert instead of the ServerHello
  close-mid-body      a header with Content-Length 100, 20 body bytes, then close-notify
  hello-extensions    a ServerHello that carries an extension
  unsupported-suite   a ServerHello that picks RSA_WITH_DES_CBC_SHA
  truncated-record    a record header announcing 100 bytes, 10 bytes, then the socket closes
  ssl2-record         a first record in the SSL 2.0 hello format
  stall               accepts and never answers
  bad-finished        a server Finished with one byte changed
  early-ccs           a change-cipher-spec before the ServerHelloDone
  certificate-request asks for a client certificate; checks that the client answers with an
                      empty Certificate message and no CertificateVerify
  hello-request       after the answer's first half, a HelloRequest; then a full new handshake
                      and the second half
The server prints one line per connection on standard output saying how it ended.
"""
import hashlib
import hmac
import os
import socket
import struct
import sys
import time

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import padding as asym_padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

HANDSHAKE, CCS, ALERT, APPDATA = 22, 20, 21, 23


def p_hash(name, secret, seed, length):
    out, a = b"", seed
    while len(out) < length:
        a = hmac.new(secret, a, name).digest()
        out += hmac.new(secret, a + seed, name).digest()
    return out[:length]


def prf(secret, label, seed, length):
    half = (len(secret) + 1) // 2
    md5 = p_hash("md5", secret[:half], label + seed, length)
    sha = p_hash("sha1", secret[-half:], label + seed, length)
    return bytes(x ^ y for x, y in zip(md5, sha))


def message(kind, body):
    return bytes([kind]) + struct.pack(">I", len(body))[1:] + body


class Closed(Exception):
    pass


class Connection:
    def __init__(self, sock):
        self.sock = sock
        self.buffer = b""
        self.transcript = b""
        self.read_keys = None   # (mac key, decryptor)
        self.write_keys = None  # (mac key, encryptor)
        self.read_seq = 0
        self.write_seq = 0
        self.pending = []       # handshake messages read but not taken

    def read_exact(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise Closed()
            self.buffer += chunk
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def mac(self, key, seq, kind, data):
        header = struct.pack(">QBBBH", seq, kind, 3, 1, len(data))
        return hmac.new(key, header + data, "sha1").digest()

    def record_bytes(self, kind, data, bad_mac=False, odd_padding=False):
        if self.write_keys:
            key, encryptor = self.write_keys
            mac = bytearray(self.mac(key, self.write_seq, kind, data))
            if bad_mac:
                mac[0] ^= 1
            plain = data + bytes(mac)
            pad = (16 - (len(plain) + 1) % 16) % 16
            if odd_padding:
                pad += 16
                plain += bytes([0xEE] * pad) + bytes([pad])
            else:
                plain += bytes([pad] * (pad + 1))
            data = encryptor.update(plain)
        self.write_seq += 1
        return struct.pack(">BBBH", kind, 3, 1, len(data)) + data

    def send(self, kind, data, **options):
        self.sock.sendall(self.record_bytes(kind, data, **options))

    def read_record(self):
        kind, _, _, length = struct.unpack(">BBBH", self.read_exact(5))
        data = self.read_exact(length)
        if self.read_keys:
            key, decryptor = self.read_keys
            plain = decryptor.update(data)
            plain = plain[: len(plain) - plain[-1] - 1]
            data, mac = plain[:-20], plain[-20:]
            if self.mac(key, self.read_seq, kind, data) != mac:
                raise RuntimeError("bad MAC from the client")
        self.read_seq += 1
        return kind, data

    def read_handshake(self):
        """The next whole handshake message (type, body); change-cipher-spec as (CCS, b"")."""
        while True:
            if self.pending:
                return self.pending.pop(0)
            kind, data = self.read_record()
            if kind == CCS:
                return CCS, b""
            if kind == ALERT:
                raise RuntimeError("alert from the client: %r" % data)
            if kind != HANDSHAKE:
                raise RuntimeError("unexpected record type %d" % kind)
            while data:
                length = int.from_bytes(data[1:4], "big")
                self.pending.append((data[0], data[4 : 4 + length]))
                self.transcript += data[: 4 + length]
                data = data[4 + length :]


def server_hello(random, suite=b"\x00\x2f", extensions=b""):
    body = b"\x03\x01" + random + b"\x00" + suite + b"\x00" + extensions
    return message(2, body)


def certificate_message(cert):
    entry = struct.pack(">I", len(cert))[1:] + cert
    return message(11, struct.pack(">I", len(entry))[1:] + entry)


def handshake(conn, scenario, cert, key, client_hello_body):
    client_random = client_hello_body[2:34]
    server_random = os.urandom(32)
    if scenario == "fatal-alert":
        conn.send(ALERT, b"\x02\x28")
        return None
    if scenario == "ssl2-record":
        conn.sock.sendall(b"\x80\x2c\x01\x03\x01\x00\x03\x00\x00\x00\x20" + b"\x00\x00\x2f" +
                          os.urandom(32))
        return None
    if scenario == "truncated-record":
        conn.sock.sendall(b"\x16\x03\x01\x00\x64" + os.urandom(10))
        return None
    if scenario == "stall":
        time.sleep(30)
        return None
    suite = b"\x00\x09" if scenario == "unsupported-suite" else b"\x00\x2f"
    extensions = b"\x00\x05\xff\x01\x00\x01\x00" if scenario == "hello-extensions" else b""
    flight = [server_hello(server_random, suite, extensions), certificate_message(cert)]
    if scenario == "certificate-request":
        flight.append(message(13, b"\x01\x01\x00\x00"))
    if scenario == "early-ccs":
        flight.append(None)  # the change-cipher-spec goes here, before the ServerHelloDone
    flight.append(message(14, b""))
    for m in flight:
        if m is not None:
            conn.transcript += m
    if scenario == "one-record-flight":
        conn.send(HANDSHAKE, b"".join(flight))
    elif scenario == "split-handshake":
        certificate = flight[1]
        conn.send(HANDSHAKE, flight[0])
        conn.send(HANDSHAKE, certificate[:100])
        conn.send(HANDSHAKE, certificate[100:])
        for m in flight[2:]:
            conn.send(HANDSHAKE, m)
    else:
        for m in flight:
            if m is None:
                conn.send(CCS, b"\x01")
            else:
                conn.send(HANDSHAKE, m)

    kind, body = conn.read_handshake()
    if scenario == "certificate-request":
        if (kind, body) != (11, b"\x00\x00\x00"):
            raise RuntimeError("expected an empty Certificate, got type %d %r" % (kind, body))
        kind, body = conn.read_handshake()
    if kind != 16:
        raise RuntimeError("expected a ClientKeyExchange, got type %d" % kind)
    encrypted = body[2:]
    pre_master = key.decrypt(encrypted, asym_padding.PKCS1v15())
    if pre_master[:2] != b"\x03\x01":
        raise RuntimeError("pre-master secret starts %r" % pre_master[:2])
    master = prf(pre_master, b"master secret", client_random + server_random, 48)
    block = prf(master, b"key expansion", server_random + client_random, 104)
    client_mac, server_mac = block[0:20], block[20:40]
    client_key, server_key = block[40:56], block[56:72]
    client_iv, server_iv = block[72:88], block[88:104]

    kind, _ = conn.read_handshake()
    if kind != CCS:
        raise RuntimeError("expected the client's change-cipher-spec, got %d" % kind)
    conn.read_keys = (client_mac, Cipher(algorithms.AES(client_key), modes.CBC(client_iv)).decryptor())
    conn.read_seq = 0
    before_finished = conn.transcript
    kind, body = conn.read_handshake()
    expected = prf(master, b"client finished",
                   hashlib.md5(before_finished).digest() + hashlib.sha1(before_finished).digest(), 12)
    if kind != 20 or body != expected:
        raise RuntimeError("the client's Finished is wrong")
    conn.send(CCS, b"\x01")
    conn.write_keys = (server_mac, Cipher(algorithms.AES(server_key), modes.CBC(server_iv)).encryptor())
    conn.write_seq = 0
    verify = bytearray(prf(master, b"server finished",
                           hashlib.md5(conn.transcript).digest() + hashlib.sha1(conn.transcript).digest(), 12))
    if scenario == "bad-finished":
        verify[5] ^= 0x40
    finished = message(20, bytes(verify))
    conn.transcript += finished
    conn.send(HANDSHAKE, finished)
    return True


def read_request(conn):
    request = b""
    while b"\r\n\r\n" not in request:
        kind, data = conn.read_record()
        if kind == HANDSHAKE:
            raise RuntimeError("unexpected handshake message from the client")
        if kind == APPDATA:
            request += data
    return request


def serve(conn, scenario, cert, key):
    kind, data = conn.read_record()
    if kind != HANDSHAKE or data[0] != 1:
        return "no ClientHello"
    conn.transcript += data
    if not handshake(conn, scenario, cert, key, data[4:]):
        time.sleep(0.5)
        return "refused the handshake"
    read_request(conn)
    body = b"<rss>scripted</rss>"
    answer = b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body
    if scenario == "wrong-mac":
        conn.send(APPDATA, answer, bad_mac=True)
    elif scenario == "odd-padding":
        conn.send(APPDATA, answer, odd_padding=True)
    elif scenario == "warning-alert":
        conn.send(ALERT, b"\x01\x5a")
        conn.send(APPDATA, answer)
    elif scenario == "close-mid-body":
        conn.send(APPDATA, b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + b"x" * 20)
        conn.send(ALERT, b"\x01\x00")
    elif scenario == "hello-request":
        half = len(answer) // 2
        conn.send(APPDATA, answer[:half])
        conn.send(HANDSHAKE, message(0, b""))
        conn.transcript = b""
        kind, hello = conn.read_handshake()
        if kind != 1:
            raise RuntimeError("expected a new ClientHello, got %d" % kind)
        handshake(conn, "normal", cert, key, hello)
        conn.send(APPDATA, answer[half:])
    else:
        conn.send(APPDATA, answer)
    conn.send(ALERT, b"\x01\x00")
    time.sleep(0.2)
    return "answered"


def main():
    scenario, port, cert_path, key_path = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    cert = open(cert_path, "rb").read()
    key = serialization.load_pem_private_key(open(key_path, "rb").read(), password=None)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(8)
    while True:
        sock, _ = listener.accept()
        conn = Connection(sock)
        try:
            outcome = serve(conn, scenario, cert, key)
        except Closed:
            outcome = "the client closed"
        except Exception as error:  # the test reads the reason from the output
            outcome = "error: %s" % error
        print(outcome, flush=True)
        sock.close()


if __name__ == "__main__":
    main()
