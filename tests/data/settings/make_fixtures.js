// Writes the settings-block fixtures of tests/data/settings without Tarn's
// own code: every field is laid out here by hand from the format's rules
// (little-endian int32, bool as 1/0, text and payload scrambles, zlib for
// pictures), variable values are enciphered with Blowfish-CBC under the
// SHA-384 key, and the protected movie is encrypted with Node's RSA-OAEP and
// Blowfish-ECB (little-endian words) under a key from `openssl genrsa`.
//
// Run:  node --openssl-legacy-provider tests/data/settings/make_fixtures.js
// The keys in protected/ are kept when present; RSA-OAEP is randomised, so the
// encrypted blocks differ from run to run. The protected-movie procedure
// itself is in protected_movie.js.
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { execFileSync } = require('child_process');
const { protect, reveal } = require('./protected_movie.js');

const here = __dirname;
const K = { embedded: 125, movie: 122, keyText: 63, splash: -74, tray: -72 };
const MARKER = Buffer.from([0x14, 0x09, 0x13, 0x49, 0x49, 0x13, 0x09, 0x14]);
const mod256 = (x) => ((x % 256) + 256) % 256;

// --- primitives -------------------------------------------------------------
const int32 = (v) => { const b = Buffer.alloc(4); b.writeInt32LE(v); return b; };
const bool = (v) => int32(v === true ? 1 : v === false ? 0 : v); // a number is stored as it is

function scrambleText(buf) {
  const n = buf.length, q = Math.floor(n / 512), r = n % 512;
  for (let k = 0; k < q; k++) buf[513 * k] ^= mod256(33 * k - 110);
  for (let i = 0; i < r; i++) buf[512 * q + i] ^= mod256(r - 110 + 33 * i);
  return buf;
}
function text(s) {
  if (typeof s === 'number') return int32(s); // a bare (zero or negative) length
  const bytes = Buffer.from(s, 'utf8');
  return Buffer.concat([int32(bytes.length), scrambleText(Buffer.from(bytes))]);
}
function scramble(plain, k) {
  const n = plain.length, out = Buffer.from(plain);
  for (let i = 0; i < n; i++) out[i] ^= mod256(33 * i + n + k);
  return out;
}
const raw = (b) => Buffer.concat([int32(b.length), b]);
function image(plain, k) {
  if (!plain) return Buffer.concat([int32(0), int32(0)]);
  const stored = scramble(zlib.deflateSync(plain), k);
  return Buffer.concat([int32(stored.length), int32(plain.length), stored]);
}
const blob = (header, plain) => Buffer.concat([int32(header), raw(scramble(plain, K.embedded))]);

// SettingValue: kind 1 holds the enciphered UTF-16LE text; other kinds a text.
const digest = crypto.createHash('sha384').update('Quiet hour ahead.').digest('hex');
const valueKey = Buffer.concat([Buffer.from(digest, 'ascii'), Buffer.alloc(1)]);
function encipher(s) {
  const plain = Buffer.from(s + '\0', 'utf16le');
  const block = Buffer.alloc(Math.ceil(plain.length / 8) * 8);
  plain.copy(block);
  const c = crypto.createCipheriv('bf-cbc', valueKey, Buffer.alloc(8));
  c.setAutoPadding(false);
  return Buffer.concat([c.update(block), c.final()]);
}
const value = (s, kind = 1) => kind === 1 ? Buffer.concat([int32(1), raw(encipher(s))])
                                          : Buffer.concat([int32(kind), text(s)]);
const list = (items) => Buffer.concat([int32(items.length), ...items]);
const named = (pairs) => list(pairs.map(([name, entry]) => Buffer.concat([text(name), entry])));

// --- SWF movies ---------------------------------------------------------------
function swf(version, extraTags = Buffer.alloc(0)) {
  // Stage 0..11000 x 0..8000 twips (550 x 400 px) in a 15-bit RECT, 24 fps, 1 frame.
  const bits = '01111' + [0, 11000, 0, 8000].map((v) => v.toString(2).padStart(15, '0')).join('');
  const rect = Buffer.alloc(Math.ceil(bits.length / 8));
  for (let i = 0; i < bits.length; i++) if (bits[i] === '1') rect[i >> 3] |= 0x80 >> (i & 7);
  const body = Buffer.concat([rect, Buffer.from([0x00, 0x18, 0x01, 0x00]),
    Buffer.from([0x43, 0x02, 0x33, 0x66, 0x99]), extraTags, Buffer.from([0x40, 0x00, 0x00, 0x00])]);
  const head = Buffer.from([0x46, 0x57, 0x53, version, 0, 0, 0, 0]);
  head.writeUInt32LE(8 + body.length, 4);
  return Buffer.concat([head, body]);
}
// A movie of a few kilobytes, so that its Base64 text runs past piece 48.
function bigSwf() {
  const data = Buffer.alloc(4000);
  for (let i = 0; i < data.length; i++) data[i] = (i * 7 + 3) & 0xff;
  const tag = Buffer.concat([Buffer.from([0xff, 0x15]), int32(6 + data.length), Buffer.from([1, 0, 0, 0, 0, 0]), data]);
  return swf(11, tag); // DefineBinaryData (87), long form
}

// --- forms and blocks -----------------------------------------------------------
function form(f) {
  const w = f.recordVersion;
  const parts = [int32(w), text(f.name), bool(f.centred), int32(f.x), int32(f.y), int32(f.sizeUnit),
    int32(f.width), int32(f.height), int32(f.windowMode), int32(f.style), bool(f.maximizeBox),
    bool(f.minimizeBox), bool(f.closeBox), int32(f.startState), bool(f.scaleToWindow), bool(f.keepAspect),
    bool(f.visible), bool(f.alwaysOnTop), int32(f.reservedPair[0]), int32(f.reservedPair[1]), int32(f.alpha),
    int32(f.reservedInt), int32(f.fadeIn), int32(f.fadeOut), text(f.reservedText), bool(f.escapeCloses),
    bool(f.altF4Closes), raw(f.movieStored)];
  if (w > 1) parts.push(image(f.shape, K.movie));
  if (w >= 3) parts.push(int32(f.backgroundColour));
  if (w >= 4) parts.push(bool(f.hideTitleBar));
  if (w >= 5) parts.push(int32(f.buttons[0]), int32(f.buttons[1]), int32(f.buttons[2]));
  if (w >= 6) parts.push(text(f.title));
  if (w >= 7) parts.push(int32(f.positionUnit));
  if (w > 7) parts.push(raw(scramble(f.preview, K.movie)), raw(f.fourth));
  if (w >= 9) parts.push(bool(f.fixedMovieSize), int32(f.fixedBackground));
  if (w >= 10) parts.push(int32(f.fixedMovieWidth), int32(f.fixedMovieHeight));
  if (w > 10) parts.push(raw(f.keyStored));
  if (w >= 12) parts.push(int32(f.movieVersion));
  return Buffer.concat(parts);
}

function block(s) {
  const v = s.formatVersion;
  const parts = [int32(v), int32(s.projectKind), text(s.title), text(s.textA), bool(s.showTrayIcon),
    bool(s.showInTaskbar), bool(s.showSplash), text(s.textB), int32(s.splash[0]), int32(s.splash[1]),
    int32(s.splash[2]), s.formsList || list(s.forms.map(form))];
  if (v > 1) parts.push(s.modulesList || list(s.modules.map(([h, b]) => blob(h, b))));
  if (v > 2) parts.push(s.secureList || named(s.secureVariables.map(([n, t]) => [n, value(t)])));
  if (v > 3) parts.push(named(s.files.map(([n, h, b]) => [n, blob(h, b)])));
  if (v > 4) parts.push(list(s.reservedValues.map((t) => value(t))), ...s.reservedGroup.slice(0, 4).map(int32),
    bool(s.reservedGroup[4]), text(s.reservedGroup[5]), bool(s.passwordRequired), int32(s.reservedInt));
  if (v > 5) parts.push(image(s.splashImage, K.splash));
  if (v >= 7) parts.push(text(s.password));
  if (v > 7) parts.push(image(s.trayIcon, K.tray));
  if (v > 8) parts.push(s.variablesList || named(s.variables.map(([n, t]) => [n, value(t)])));
  if (v >= 10) parts.push(...s.extraTexts.map(text));
  if (v >= 11) parts.push(bool(s.finalFlag));
  return Buffer.concat(parts);
}

// A stand-in for the runtime: an MZ start and two near-misses of the marker
// (seven of its bytes; then an extra first byte right before the real one).
const runtime = Buffer.concat([Buffer.from('MZ fake runtime\0', 'latin1'), MARKER.subarray(0, 7),
  Buffer.from([0x00, 0x14])]);
const projector = (s) => Buffer.concat([runtime, MARKER, block(s)]);

const movie = swf(10);
const baseForm = {
  recordVersion: 12, name: 'main', centred: true, x: 10, y: 20, sizeUnit: 0, width: 640, height: 480,
  windowMode: 1, style: 4, maximizeBox: true, minimizeBox: false, closeBox: true, startState: 2,
  scaleToWindow: true, keepAspect: false, visible: true, alwaysOnTop: false, reservedPair: [7, -7], alpha: 200,
  reservedInt: 99, fadeIn: 1, fadeOut: 0, reservedText: 'kept', escapeCloses: false, altF4Closes: true,
  movieStored: scramble(movie, K.movie), shape: null, backgroundColour: 0x336699, hideTitleBar: false,
  buttons: [0, 1, 2], title: 'Main window', positionUnit: 1, preview: Buffer.alloc(0), fourth: Buffer.alloc(0),
  fixedMovieSize: false, fixedBackground: 0, fixedMovieWidth: 0, fixedMovieHeight: 0, keyStored: Buffer.alloc(0),
  movieVersion: 0,
};
const emptySettings = {
  formatVersion: 11, projectKind: 0, title: '', textA: '', showTrayIcon: false, showInTaskbar: false,
  showSplash: false, textB: '', splash: [0, 0, 0], forms: [], modules: [], secureVariables: [], files: [],
  reservedValues: [], reservedGroup: [0, 0, 0, 0, false, ''], passwordRequired: false, reservedInt: 0,
  splashImage: null, password: '', trayIcon: null, variables: [], extraTexts: ['', '', '', '', '', '', ''],
  finalFlag: false,
};

function write(name, bytes) {
  fs.writeFileSync(path.join(here, name), bytes);
  console.log(`${name}: ${bytes.length} bytes`);
}

// Version 1: title, flags, splash values and forms only.
write('v1.exe', projector({ ...emptySettings, formatVersion: 1, projectKind: 1, title: 'Version one',
  textA: 'a', showTrayIcon: true, showInTaskbar: false, showSplash: true, textB: 'b', splash: [320, 240, 1500],
  forms: [{ ...baseForm, recordVersion: 1, name: 'only' }] }));

// Version 6: everything up to the splash image, but no password text.
const splashPicture = Buffer.from('BM splash picture bytes '.repeat(8), 'latin1');
write('v6.exe', projector({ ...emptySettings, formatVersion: 6, title: 'Version six', showInTaskbar: true,
  forms: [{ ...baseForm, recordVersion: 6, name: 'six', title: 'Six' }],
  modules: [[0, Buffer.from('MZ module zero', 'latin1')]],
  secureVariables: [['token', 'abc']], files: [['notes.txt', 5, Buffer.from('hello notes', 'latin1')]],
  reservedValues: ['r'], reservedGroup: [1, 2, 3, 4, true, 'group'], passwordRequired: false, reservedInt: 42,
  splashImage: splashPicture }));

// Version 7: the password, but not yet the tray icon.
write('v7.exe', projector({ ...emptySettings, formatVersion: 7, title: 'Version seven',
  forms: [{ ...baseForm, recordVersion: 7, name: 'seven' }], passwordRequired: true, password: 's3cret' }));

// A 600-byte title: one full 512-byte block and 88 more bytes.
const title600 = '0123456789'.repeat(60);
write('text600.exe', projector({ ...emptySettings, formatVersion: 1, title: title600,
  forms: [{ ...baseForm, recordVersion: 1 }] }));

// The current version with every field; two forms, the second protected.
const protDir = path.join(here, 'protected');
fs.mkdirSync(protDir, { recursive: true });
const keyPath = path.join(protDir, 'key.pem');
if (!fs.existsSync(keyPath))
  fs.writeFileSync(keyPath, execFileSync('openssl', ['genrsa', '-traditional', '1024'], { stdio: ['ignore', 'pipe', 'ignore'] }));
const pem = fs.readFileSync(keyPath, 'latin1');
const big = bigSwf();
fs.writeFileSync(path.join(protDir, 'movie.swf'), big);
const payload = protect(big, pem);
if (!reveal(payload, pem).equals(big)) throw new Error('the protected movie does not decode');
fs.writeFileSync(path.join(protDir, 'payload.bin'), payload);
// Keys that must be refused: one under a pass phrase, one that is not RSA.
const openssl = (...args) => execFileSync('openssl', args, { stdio: ['ignore', 'pipe', 'ignore'] });
for (const [name, args] of [['encrypted-key.pem', ['genrsa', '-traditional', '-aes128', '-passout', 'pass:tarn', '1024']],
                            ['ec-key.pem', ['ecparam', '-name', 'prime256v1', '-genkey', '-noout']]])
  if (!fs.existsSync(path.join(protDir, name))) fs.writeFileSync(path.join(protDir, name), openssl(...args));

const shapePicture = Buffer.from('BM shape '.repeat(20), 'latin1');
const trayPicture = Buffer.concat([Buffer.from([0, 0, 1, 0, 1, 0]), Buffer.from('icon bytes '.repeat(6), 'latin1')]);
write('v11.exe', projector({ ...emptySettings, formatVersion: 11, projectKind: 2, title: 'Grüße – Tarn',
  textA: 'text A', showTrayIcon: true, showInTaskbar: true, showSplash: true, textB: 'text B',
  splash: [400, 300, 2500],
  forms: [
    { ...baseForm, shape: shapePicture, preview: swf(9), fourth: Buffer.from([1, 2, 3]), fixedMovieSize: true,
      fixedBackground: 0x00112233, fixedMovieWidth: 320, fixedMovieHeight: 200 },
    { ...baseForm, name: 'locked', centred: false, windowMode: 0, title: 'Locked', movieStored: payload,
      keyStored: scramble(Buffer.from(pem, 'latin1'), K.keyText), movieVersion: 11 },
  ],
  modules: [[0, Buffer.from('MZ module zero', 'latin1')], [17, Buffer.from('MZ module one!', 'latin1')]],
  secureVariables: [['apiKey', 'k-123'], ['pin', '0000']],
  files: [['data/config.xml', 0, Buffer.from('<config/>', 'latin1')], ['readme.txt', 0, Buffer.from('Read me.\n', 'latin1')]],
  reservedValues: ['x', 'y'], reservedGroup: [-1, 0, 1, 2, false, 'rg'], passwordRequired: true, reservedInt: -5,
  splashImage: splashPicture, password: 'pässword', trayIcon: trayPicture,
  variables: [['greeting', 'Hello'], ['lang', 'en']],
  extraTexts: ['one', 'two', '', 'four', 'five', 'six', 'seven'], finalFlag: true }));

// Rules that only a reader meets: a bool stored as 2, texts of negative length,
// a text cut at a zero byte, values stored as texts (kind 0), a later entry of a
// named list replacing an earlier one, a negative list count, and a record
// version above the newest.
write('quirks.exe', projector({ ...emptySettings, formatVersion: 11, title: 'ab\0cd', textA: -5,
  showTrayIcon: 2, showInTaskbar: 1, textB: 0,
  forms: [{ ...baseForm, recordVersion: 13, name: 'future', reservedText: -1 }],
  modulesList: int32(-3),
  secureList: named([['b', value('first', 0)], ['a', value('alpha', 7)], ['b', value('second', 1)]]),
  variablesList: named([['x', value('one', 0)], ['x', value('two', 0)]]) }));
