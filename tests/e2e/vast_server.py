# The loopback ad server of the desktop VAST test: the IAB sample document with every address
# pointed back here, the sample video for every .mp4 it names, and an empty 200 for every
# tracking address. Each request's path is appended to the log file as it arrives.
# /config.json is the file CONFIG (the remote configuration's answer), when given.
#   usage: vast_server.py DOCUMENT VIDEO LOG [SKIPOFFSET [CONFIG]]   (prints the port)
import http.server
import re
import sys

document_path, video_path, log_path = sys.argv[1:4]
skipoffset = sys.argv[4] if len(sys.argv) > 4 else ""
config_path = sys.argv[5] if len(sys.argv) > 5 else ""
video = open(video_path, "rb").read()
log = open(log_path, "a", buffering=1)


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        log.write(self.path + "\n")
        path = self.path.split("?")[0]
        if path == "/tag.xml":
            doc = open(document_path, encoding="utf-8").read()
            doc = re.sub(r"https?://[A-Za-z0-9.\-]+(:[0-9]+)?", "http://127.0.0.1:%d" % port, doc)
            if skipoffset:
                doc = doc.replace("<Linear>", '<Linear skipoffset="%s">' % skipoffset, 1)
            body, kind = doc.encode(), "application/xml"
        elif path == "/config.json" and config_path:
            body, kind = open(config_path, "rb").read(), "application/json"
        elif path.endswith(".mp4"):
            body, kind = video, "video/mp4"
        else:
            body, kind = b"", "text/plain"
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
port = server.server_address[1]
print(port, flush=True)
server.serve_forever()
