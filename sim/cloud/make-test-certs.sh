#!/bin/sh
# make-test-certs.sh <dir>
# Test certificates for the cloud simulator (openssl command line):
#   ca.crt/ca.key                 test CA
#   server.crt/server.key         from the CA, for IP:127.0.0.1 and DNS:localhost
#   wronghost.crt/wronghost.key   from the CA, only DNS:wrong-host.invalid
#   untrusted-ca.crt              a second CA nobody trusts
#   untrusted.crt/untrusted.key   from that CA, for IP:127.0.0.1
#   expired.crt/expired.key       from the CA, for IP:127.0.0.1 and DNS:localhost, valid only in 2020
#   selfsigned.crt/selfsigned.key signed by itself, for IP:127.0.0.1 and DNS:localhost
set -eu
[ $# -eq 1 ] || { echo "usage: $0 <dir>" >&2; exit 2; }
dir=$1
mkdir -p "$dir"
tmp=$(mktemp -d "$dir/.make-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

ca() { # name subject
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -keyout "$1.key" -out "$1.crt" \
    -subj "/CN=$2" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}
leaf() { # name ca san
  openssl req -newkey rsa:2048 -nodes -sha256 -keyout "$1.key" -out "$1.csr" -subj "/CN=$1" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\nsubjectAltName=%s\n' "$3" > "$1.ext"
  openssl x509 -req -sha256 -days 825 -in "$1.csr" -CA "$2.crt" -CAkey "$2.key" -CAcreateserial \
    -out "$1.crt" -extfile "$1.ext" 2>/dev/null
}

# A leaf whose validity ended long ago: "openssl x509 -req" cannot set a start
# date in the past, "openssl ca" can.
expired() { # name ca san
  openssl req -newkey rsa:2048 -nodes -sha256 -keyout "$1.key" -out "$1.csr" -subj "/CN=$1" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\nsubjectAltName=%s\n' "$3" > "$1.ext"
  mkdir -p ca-db
  : > ca-db/index.txt
  printf '[ca]\ndefault_ca = old\n[old]\ndatabase = ca-db/index.txt\nnew_certs_dir = ca-db\nrand_serial = yes\ndefault_md = sha256\npolicy = any\nunique_subject = no\n[any]\ncommonName = supplied\n' > ca-db/ca.cnf
  openssl ca -batch -notext -config ca-db/ca.cnf -cert "$2.crt" -keyfile "$2.key" -in "$1.csr" -out "$1.crt" \
    -startdate 20200101000000Z -enddate 20200102000000Z -extfile "$1.ext" 2>/dev/null
}
selfsigned() { # name san
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 825 -keyout "$1.key" -out "$1.crt" -subj "/CN=$1" \
    -addext "basicConstraints=critical,CA:FALSE" -addext "extendedKeyUsage=serverAuth" \
    -addext "subjectAltName=$2" 2>/dev/null
}

ca ca "OCL Test CA"
leaf server ca "IP:127.0.0.1,DNS:localhost"
leaf wronghost ca "DNS:wrong-host.invalid"
ca untrusted-ca "OCL Untrusted Test CA"
leaf untrusted untrusted-ca "IP:127.0.0.1"
expired expired ca "IP:127.0.0.1,DNS:localhost"
selfsigned selfsigned "IP:127.0.0.1,DNS:localhost"

chmod 600 ./*.key
for f in ca.crt ca.key server.crt server.key wronghost.crt wronghost.key \
         untrusted-ca.crt untrusted.crt untrusted.key expired.crt expired.key selfsigned.crt selfsigned.key; do
  mv -f "$f" "$dir/$f"
done
