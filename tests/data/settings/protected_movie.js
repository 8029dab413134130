// The protected-movie procedure, written apart from Tarn's code: the movie's
// Base64 text in pieces of k - 42 bytes, piece i encrypted with RSA-OAEP when
// i is a multiple of 48 and otherwise zero-padded to k bytes and encrypted
// with Blowfish-ECB, whose key is characters 48..79 of the PEM key text and
// whose 8-byte units are read as two little-endian words.
//
//   node --openssl-legacy-provider protected_movie.js decode STORED_KEY PAYLOAD OUT
// STORED_KEY is the key text as a settings block stores it (scrambled with
// K = 63); the command also checks that the key is a traditional "RSA PRIVATE
// KEY" of 1024 bits with exponent 65537, and exits non-zero otherwise.
'use strict';
const crypto = require('crypto');
const fs = require('fs');

const oaep = { padding: crypto.constants.RSA_PKCS1_OAEP_PADDING };

function blowfishLe(block, key, encrypt) {
  // Node's bf-ecb reads big-endian halves; swapping each 4-byte word first
  // and after gives the little-endian reading.
  const c = (encrypt ? crypto.createCipheriv : crypto.createDecipheriv)('bf-ecb', key, null);
  c.setAutoPadding(false);
  return Buffer.concat([c.update(Buffer.from(block).swap32()), c.final()]).swap32();
}

function protect(movie, pem) {
  const key = crypto.createPrivateKey(pem);
  const k = key.asymmetricKeyDetails.modulusLength / 8;
  const bfKey = Buffer.from(pem, 'latin1').subarray(48, 80);
  const b64 = Buffer.from(movie.toString('base64'), 'latin1');
  const blocks = [];
  for (let i = 0, at = 0; at < b64.length; i++, at += k - 42) {
    const piece = b64.subarray(at, at + k - 42);
    if (i % 48 === 0) blocks.push(crypto.publicEncrypt({ key, ...oaep }, piece));
    else { const b = Buffer.alloc(k); piece.copy(b); blocks.push(blowfishLe(b, bfKey, true)); }
  }
  return Buffer.concat(blocks);
}

function reveal(payload, pem) {
  const key = crypto.createPrivateKey(pem);
  const k = key.asymmetricKeyDetails.modulusLength / 8;
  const bfKey = Buffer.from(pem, 'latin1').subarray(48, 80);
  const text = [];
  for (let i = 0; (i + 1) * k <= payload.length; i++) {
    const block = payload.subarray(i * k, (i + 1) * k);
    if (i % 48 === 0) text.push(crypto.privateDecrypt({ key, ...oaep }, block));
    else text.push(blowfishLe(block, bfKey, false).subarray(0, k - 42));
  }
  const all = Buffer.concat(text);
  const end = all.indexOf(0);
  return Buffer.from((end < 0 ? all : all.subarray(0, end)).toString('latin1'), 'base64');
}

function unscramble(stored, k) {
  const n = stored.length, out = Buffer.from(stored);
  for (let i = 0; i < n; i++) out[i] ^= (((33 * i + n + k) % 256) + 256) % 256;
  return out;
}

module.exports = { protect, reveal };

if (require.main === module) {
  const [command, keyFile, payloadFile, outFile] = process.argv.slice(2);
  if (command !== 'decode' || !outFile) {
    console.error('usage: protected_movie.js decode STORED_KEY PAYLOAD OUT');
    process.exit(2);
  }
  const pem = unscramble(fs.readFileSync(keyFile), 63).toString('latin1');
  const details = crypto.createPrivateKey(pem).asymmetricKeyDetails;
  if (!pem.startsWith('-----BEGIN RSA PRIVATE KEY-----') || details.modulusLength !== 1024
      || details.publicExponent !== 65537n) {
    console.error('not a traditional 1024-bit RSA key with exponent 65537');
    process.exit(1);
  }
  fs.writeFileSync(outFile, reveal(fs.readFileSync(payloadFile), pem));
}
