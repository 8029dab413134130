#!/bin/sh
# Writes the known enciphered forms of a few setting texts, one <name>.hex per
# text (lowercase hex, one line), without using Tarn's own code: the key digest
# comes from the openssl command line and the cipher from Node.js (whose
# bf-cbc takes a variable-length key, unlike `openssl enc`, which cuts -K to
# 16 bytes).
#
# Run from anywhere: sh tests/data/setting_value/make_fixtures.sh
set -eu
cd "$(dirname "$0")"

# SHA-384 of the key text as 96 lowercase hex digits; the key is those digits
# plus one zero byte.
digest=$(printf %s 'Quiet hour ahead.' | openssl dgst -sha384 -r | cut -d' ' -f1)

write() { # name text (UTF-8)
    node --openssl-legacy-provider - "$digest" "$2" >"$1.hex" <<'JS'
const crypto = require('crypto');
const [digest, text] = process.argv.slice(2);
const key = Buffer.concat([Buffer.from(digest, 'ascii'), Buffer.alloc(1)]);
// UTF-16LE text, its terminating zero, zero padding to a multiple of 8.
const plain = Buffer.from(text + '\0', 'utf16le');
const block = Buffer.alloc(Math.ceil(plain.length / 8) * 8);
plain.copy(block);
const cipher = crypto.createCipheriv('bf-cbc', key, Buffer.alloc(8));
cipher.setAutoPadding(false);
console.log(Buffer.concat([cipher.update(block), cipher.final()]).toString('hex'));
JS
}

write a 'a'
write abc 'abc'
write abcd 'abcd'
write hello 'Hello, world'
write greeting 'Grüße €'
write clef '𝄞 clef'
