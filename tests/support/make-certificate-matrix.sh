#!/bin/sh
# Makes the certificates of the certificate-verification tests in the folder given (created when
# missing), with the OpenSSL tool: two roots, intermediates and leaves that are good or wrong in
# one way each. Every certificate is written as <name>.pem (PEM) and its key as <name>.key.
# Names:
#   root (RSA), other-root (a root nobody trusts), ec-root (P-384)
#   int (the good intermediate), int-no-ca (no basic constraints), int-pathlen0 (path length 0),
#   int2-under-pathlen0, int-no-certsign (key usage without certificate signing),
#   int-imposter (int's name with another key), int-pss (signed with RSA-PSS), ec-int (P-384)
#   leaf, leaf-sha1, leaf-expired, leaf-future, leaf-late-end (valid until 2055: GeneralizedTime),
#   leaf-wildcard, leaf-ip, leaf-cn-only, leaf-cn-and-other-san, leaf-client-only,
#   leaf-under-no-ca, leaf-under-pathlen, leaf-under-no-certsign, leaf-imposter,
#   leaf-by-leaf (issued by leaf), leaf-unknown-root, leaf-self-signed, leaf-pss, ec-leaf
# The DNS names are in test.example; leaf's names are www.test.example and test.example.
set -e
out=$1
mkdir -p "$out"
cd "$out"

cat > ext.cnf <<'CNF'
[req]
distinguished_name = dn
[dn]
[ca]
default_ca = dated
[dated]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = anything
unique_subject = no
[anything]
commonName = supplied
[root]
basicConstraints = critical,CA:true
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[int]
basicConstraints = critical,CA:true
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[int_pathlen0]
basicConstraints = critical,CA:true,pathlen:0
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[int_no_ca]
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[int_no_certsign]
basicConstraints = critical,CA:true
keyUsage = critical,digitalSignature,cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[leaf]
basicConstraints = CA:false
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:www.test.example,DNS:test.example
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[leaf_wildcard]
basicConstraints = CA:false
extendedKeyUsage = serverAuth
subjectAltName = DNS:*.wild.test.example
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[leaf_ip]
basicConstraints = CA:false
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1,IP:::1
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[leaf_cn_only]
basicConstraints = CA:false
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[leaf_other_san]
basicConstraints = CA:false
extendedKeyUsage = serverAuth
subjectAltName = DNS:other.test.example
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[leaf_client_only]
basicConstraints = CA:false
extendedKeyUsage = clientAuth
subjectAltName = DNS:www.test.example
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[self_signed]
basicConstraints = CA:false
subjectAltName = DNS:www.test.example
subjectKeyIdentifier = hash
CNF

rsa_key() { openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1.key" 2>/dev/null; }
ec_key() { openssl genpkey -algorithm EC -pkeyopt "ec_paramgen_curve:$2" -out "$1.key" 2>/dev/null; }
root() { # name subject section digest
    openssl req -new -x509 -config ext.cnf -key "$1.key" -subj "$2" -days 3650 "$4" \
        -extensions "$3" -out "$1.pem"
}
issue() { # name subject issuer section [options of openssl x509 -req]
    name=$1 subject=$2 issuer=$3 section=$4
    shift 4
    openssl req -new -config ext.cnf -key "$name.key" -subj "$subject" -out "$name.csr"
    openssl x509 -req -in "$name.csr" -CA "$issuer.pem" -CAkey "$issuer.key" -CAcreateserial \
        -days 1000 -extfile ext.cnf -extensions "$section" -out "$name.pem" "$@" 2>/dev/null
}
dated() { # name subject issuer section start end
    : > index.txt
    [ -f serial ] || echo 1000 > serial
    openssl req -new -config ext.cnf -key "$1.key" -subj "$2" -out "$1.csr"
    openssl ca -batch -config ext.cnf -cert "$3.pem" -keyfile "$3.key" -in "$1.csr" -out "$1.pem" \
        -extfile ext.cnf -extensions "$4" -startdate "$5" -enddate "$6" -notext 2>/dev/null
}

for k in root other-root int int-imposter leaf; do rsa_key $k; done
ec_key ec-root P-384
ec_key ec-int P-384
ec_key ec-leaf P-256
for k in int-no-ca int-pathlen0 int2-under-pathlen0 int-no-certsign int-pss; do cp int.key $k.key; done
for k in leaf-sha1 leaf-expired leaf-future leaf-late-end leaf-wildcard leaf-ip leaf-cn-only \
    leaf-cn-and-other-san leaf-client-only leaf-under-no-ca leaf-under-pathlen \
    leaf-under-no-certsign leaf-imposter leaf-by-leaf leaf-unknown-root leaf-self-signed leaf-pss; do
    cp leaf.key $k.key
done

root root "/CN=Matrix Root" root -sha256
root other-root "/CN=Other Root" root -sha256
root ec-root "/CN=Matrix EC Root" root -sha384

issue int "/CN=Matrix Intermediate" root int -sha256
issue int-no-ca "/CN=Intermediate Without CA Flag" root int_no_ca -sha256
issue int-pathlen0 "/CN=Intermediate Path Length 0" root int_pathlen0 -sha256
issue int2-under-pathlen0 "/CN=Intermediate Under Path Length 0" int-pathlen0 int -sha256
issue int-no-certsign "/CN=Intermediate Without Certificate Signing" root int_no_certsign -sha256
issue int-imposter "/CN=Matrix Intermediate" other-root int -sha256
issue int-pss "/CN=Matrix PSS Intermediate" root int -sha256 \
    -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32
issue ec-int "/CN=Matrix EC Intermediate" ec-root int -sha384

issue leaf "/CN=www.test.example" int leaf -sha256
issue leaf-sha1 "/CN=www.test.example" int leaf -sha1
dated leaf-expired "/CN=www.test.example" int leaf 20200101000000Z 20210101000000Z
dated leaf-future "/CN=www.test.example" int leaf 20900101000000Z 20910101000000Z
dated leaf-late-end "/CN=www.test.example" int leaf 20200101000000Z 20550101000000Z
issue leaf-wildcard "/CN=wild" int leaf_wildcard -sha256
issue leaf-ip "/CN=loopback" int leaf_ip -sha256
issue leaf-cn-only "/CN=cn.test.example" int leaf_cn_only -sha256
issue leaf-cn-and-other-san "/CN=www.test.example" int leaf_other_san -sha256
issue leaf-client-only "/CN=www.test.example" int leaf_client_only -sha256
issue leaf-under-no-ca "/CN=www.test.example" int-no-ca leaf -sha256
issue leaf-under-pathlen "/CN=www.test.example" int2-under-pathlen0 leaf -sha256
issue leaf-under-no-certsign "/CN=www.test.example" int-no-certsign leaf -sha256
issue leaf-imposter "/CN=www.test.example" int-imposter leaf -sha256
issue leaf-by-leaf "/CN=Issued By A Leaf" leaf leaf -sha256
issue leaf-unknown-root "/CN=www.test.example" other-root leaf -sha256
openssl req -new -x509 -config ext.cnf -key leaf-self-signed.key -subj "/CN=www.test.example" \
    -days 1000 -sha256 -extensions self_signed -out leaf-self-signed.pem
issue leaf-pss "/CN=www.test.example" int-pss leaf -sha256 \
    -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32
issue ec-leaf "/CN=www.test.example" ec-int leaf -sha256
echo made
