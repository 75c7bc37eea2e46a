#!/usr/bin/env python3
"""raw_client.py exchange PORT [half-close] | answers PREFIX [HEADS] | crowd PORT HOST SILENT KEPT

exchange: sends the bytes of standard input in one write, ends the sending
half with half-close, and writes every byte received until the server ends
the connection (at most 10 s without a byte) to standard output.

answers: reads answers from standard input, one after the other by their
Content-Length (none after the answers numbered in HEADS, a comma list: they
answer HEAD), writes the body of answer N to PREFIX.N and prints "N STATUS"
a line; "rest BYTES" when bytes are left over.

crowd: opens SILENT connections that send nothing, then KEPT that each send
one GET and read its answer and stay open; then one GET with Connection:
close. Prints "answered STATUS SECONDS", then "silent-closed N FIRST-HALF"
and "kept-closed N": how many of those the server had closed by then, and how
many of the silent ones closed were among the first half opened.
"""
import socket
import sys
import time


def read_until_end(sock, seconds=10):
    sock.settimeout(seconds)
    data = b""
    while True:
        try:
            got = sock.recv(65536)
        except socket.timeout:
            break
        if not got:
            break
        data += got
    return data


def closed(sockets):
    """The indexes of the connections the server has ended."""
    out = []
    for i, s in enumerate(sockets):
        s.setblocking(False)
        try:
            if s.recv(1) == b"":
                out.append(i)
        except BlockingIOError:
            pass
        except OSError:
            out.append(i)
    return out


def exchange(port, half_close):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(sys.stdin.buffer.read())
    if half_close:
        s.shutdown(socket.SHUT_WR)
    sys.stdout.buffer.write(read_until_end(s))


def answers(prefix, heads):
    data = sys.stdin.buffer.read()
    n = 0
    while data.startswith(b"HTTP/1.1 "):
        n += 1
        head, _, data = data.partition(b"\r\n\r\n")
        length = 0
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value.strip())
        if str(n) in heads:
            length = 0
        with open("%s.%d" % (prefix, n), "wb") as body:
            body.write(data[:length])
        data = data[length:]
        print("%d %s" % (n, head.split(b" ", 2)[1].decode()))
    if data:
        print("rest %d" % len(data))


def crowd(port, host, silent, kept):
    head = b"GET /index.html HTTP/1.1\r\nHost: " + host.encode() + b"\r\n"
    quiet = [socket.create_connection(("127.0.0.1", port)) for _ in range(silent)]
    time.sleep(0.5)
    alive = []
    for _ in range(kept):
        s = socket.create_connection(("127.0.0.1", port))
        s.sendall(head + b"\r\n")
        s.settimeout(20)
        answer = b""
        while b"\r\n\r\n" not in answer:
            got = s.recv(65536)
            if not got:
                break
            answer += got
        alive.append(s)
    started = time.time()
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(head + b"Connection: close\r\n\r\n")
    answer = read_until_end(s, 20)
    status = answer.split(b" ", 2)[1].decode() if answer.startswith(b"HTTP/1.1 ") else "none"
    print("answered %s %.3f" % (status, time.time() - started))
    gone = closed(quiet)
    print("silent-closed %d %d" % (len(gone), len([i for i in gone if i < silent // 2])))
    print("kept-closed %d" % len(closed(alive)))


if __name__ == "__main__":
    if sys.argv[1] == "exchange":
        exchange(int(sys.argv[2]), len(sys.argv) > 3 and sys.argv[3] == "half-close")
    elif sys.argv[1] == "answers":
        answers(sys.argv[2], sys.argv[3].split(",") if len(sys.argv) > 3 else [])
    elif sys.argv[1] == "crowd":
        crowd(int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
    else:
        sys.exit("usage: raw_client.py exchange PORT [half-close] | answers PREFIX [HEADS] | crowd PORT HOST SILENT KEPT")
