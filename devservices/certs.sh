#!/bin/sh
# Local test certificate authority for the loopback services: creates, when missing, a CA and a
# server certificate for 127.0.0.1, ::1 and localhost in the given folder (default build/dev-ca).
# Files: ca.pem, ca-key.pem, server.pem, server-key.pem. Only dev builds trust ca.pem.
set -eu

dir="${1:-build/dev-ca}"
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"

# Several test runs may ask at once: one of them generates, the others wait for it.
exec 9>"$dir/.lock"
flock 9

if [ -s "$dir/ca.pem" ] && [ -s "$dir/server.pem" ] && [ -s "$dir/server-key.pem" ] &&
  openssl verify -CAfile "$dir/ca.pem" "$dir/server.pem" >/dev/null 2>&1 &&
  openssl x509 -in "$dir/server.pem" -noout -checkend 86400 >/dev/null 2>&1; then
  exit 0
fi

tmp="$(mktemp -d "$dir/.gen.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT

if [ -s "$dir/ca.pem" ] && [ -s "$dir/ca-key.pem" ] &&
  openssl x509 -in "$dir/ca.pem" -noout -checkend 86400 >/dev/null 2>&1; then
  cp "$dir/ca.pem" "$dir/ca-key.pem" "$tmp/"
else
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$tmp/ca-key.pem" -out "$tmp/ca.pem" -days 3650 \
    -subj "/O=Quorivo VESKA development/CN=Quorivo VESKA local test CA" \
    -addext "basicConstraints=critical,CA:TRUE,pathlen:0" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -addext "subjectKeyIdentifier=hash" 2>/dev/null
fi

cat >"$tmp/server.ext" <<'EOF'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost
authorityKeyIdentifier=keyid
subjectKeyIdentifier=hash
EOF

openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout "$tmp/server-key.pem" -out "$tmp/server.csr" \
  -subj "/O=Quorivo VESKA development/CN=127.0.0.1" 2>/dev/null
openssl x509 -req -in "$tmp/server.csr" -CA "$tmp/ca.pem" -CAkey "$tmp/ca-key.pem" \
  -CAcreateserial -days 825 -sha256 -extfile "$tmp/server.ext" -out "$tmp/server.pem" 2>/dev/null

chmod 600 "$tmp/ca-key.pem" "$tmp/server-key.pem"
# Keys first, certificates last: a reader that sees server.pem also sees its key.
for f in ca-key.pem server-key.pem ca.pem server.pem; do
  mv -f "$tmp/$f" "$dir/$f"
done
