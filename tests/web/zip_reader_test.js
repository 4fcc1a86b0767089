// The page's zip reader (web/zip.js) in Node: what it opens, where it finds a show's files, and
// every refusal, at opening (the directory) or when the show opens a file (its data).
// Run: node tests/web/zip_reader_test.js
"use strict";

const test = require("node:test");
const assert = require("node:assert");
const { openZipShow, limits } = require("../../web/zip.js");
const { MiB, entry, zip } = require("./zip_builder.js");

const script = Buffer.from("a script\r\n".repeat(50));
const library = Buffer.from(Array.from({ length: 3000 }, (_, i) => i % 251));
const blobOf = (bytes) => new Blob([bytes]);

// An entry that claims `size` bytes without holding them (nothing is unpacked at opening).
const claiming = (name, size) => ({ name, method: 8, packed: Buffer.from([3, 0]), size, crc: 0 });

test("a show in a folder of the .zip: its files found as the player finds them and unpacked", async () => {
  const show = await openZipShow(blobOf(zip([
    entry("readme.txt", Buffer.from("not the show's")),
    entry("show/", Buffer.alloc(0), 0),
    entry("show/DVSCR.DAT", script),
    entry("show/DemoLib.pcl", library, 0),
    entry("show/Sound1.vox", Buffer.from("b")),
    entry("show/sound1.VOX", Buffer.from("a")),
    entry("show/pics/Face.pcx", Buffer.from("face")),
  ])));
  assert.strictEqual(show.folder, "show/");
  const cases = [
    ["DVScr.dat", script],
    ["demolib.PCL", library],
    ["Sound1.vox", Buffer.from("b")], // its own name first
    ["sound1.VOX", Buffer.from("a")],
    ["SOUND1.vox", Buffer.from("b")], // else the first in sorted order
    ["pics/FACE.PCX", Buffer.from("face")],
  ];
  for (const [name, bytes] of cases) {
    const found = show.find(name);
    assert.ok(found, name);
    assert.deepStrictEqual(Buffer.from(await show.read(found)), bytes, name);
  }
  for (const name of ["readme.txt", "../readme.txt", "PICS/face.pcx", "Sound1", ""]) {
    assert.strictEqual(show.find(name), null, name);
  }
});

test("a .zip is refused at opening, before any file is unpacked", async () => {
  const s = entry("DVScr.dat", script);
  const zip64 = { ...s, size: 0xffffffff };
  const cases = [
    ["not a zip", Buffer.from("PK\x03\x04 and then nothing of a zip"), /not a \.zip file/],
    ["too short", Buffer.alloc(5), /not a \.zip file/],
    ["no script", zip([entry("DemoLib.pcl", library)]), /not a show: it has no DVScr\.dat/],
    ["a name twice", zip([s, entry("DemoLib.pcl", library), s]), /holds DVScr\.dat twice/],
    ["entries sharing data", zip([s, { ...s, name: "DemoLib.pcl", at: 0 }]), /overlaps/],
    ["a script over its limit", zip([claiming("DVScr.dat", limits.script + 1)]), /DVScr\.dat is 16 MiB unpacked; the player takes at most 16 MiB/],
    ["a voice file over its limit", zip([s, claiming("x/../Intro.VOX", limits.voice + 1)]), /Intro\.VOX is 4\.0 MiB unpacked; the player takes at most 4\.0 MiB/],
    ["a library over its limit", zip([s, claiming("DemoLib.pcl", limits.library + 1)]), /DemoLib\.pcl is 64 MiB unpacked; the player takes at most 64 MiB/],
    ["a show over the total", zip([s, ...Array.from({ length: 9 }, (_, i) => claiming("p" + i + ".pcx", 16 * MiB))]), /its files are 144 MiB unpacked; the player takes at most 128 MiB/],
    ["a zip64 size", zip([zip64]), /zip64/],
    ["an encrypted file", zip([{ ...s, flags: 1 }]), /DVScr\.dat is encrypted/],
    ["another method", zip([{ ...s, method: 12 }]), /method 12/],
    ["a stored file whose sizes differ", zip([{ ...entry("DVScr.dat", script, 0), size: 1 }]), /damaged/],
  ];
  for (const [what, bytes, expected] of cases) {
    await assert.rejects(openZipShow(blobOf(bytes)), expected, what);
  }
  // A directory that says more entries than it holds, or lies where it is.
  const good = zip([s]);
  const moreEntries = Buffer.from(good);
  moreEntries.writeUInt16LE(2, good.length - 14);
  moreEntries.writeUInt16LE(2, good.length - 12);
  const pastTheEnd = Buffer.from(good);
  pastTheEnd.writeUInt32LE(good.length, good.length - 6);
  const split = Buffer.from(good);
  split.writeUInt16LE(1, good.length - 18);
  for (const [what, bytes, expected] of [
    ["more entries than records", moreEntries, /directory is damaged/],
    ["a directory past the end record", pastTheEnd, /directory is damaged/],
    ["several disks", split, /several disks/],
  ]) {
    await assert.rejects(openZipShow(blobOf(bytes)), expected, what);
  }
});

test("a file whose data does not keep to its directory entry is refused when the show opens it", async () => {
  const s = entry("DVScr.dat", script);
  const bomb = zip([s, { name: "DemoLib.pcl", method: 8, packed: require("zlib").deflateRawSync(Buffer.alloc(64 * MiB)), size: 1000, crc: 0 }]);
  const longExtra = zip([s]);
  longExtra.writeUInt16LE(200, 28); // the local header's extra field pushes the data past its room
  const otherLocalName = zip([s]);
  otherLocalName.write("X", 30);
  const cases = [
    ["a bad CRC", zip([{ ...s, crc: (s.crc ^ 1) >>> 0 }]), "DVScr.dat", /DVScr\.dat is damaged \(its CRC does not match\)/],
    ["a stored file with a bad CRC", zip([{ ...entry("DVScr.dat", script, 0), crc: 7 }]), "DVScr.dat", /CRC does not match/],
    ["more data than declared", bomb, "DemoLib.pcl", /DemoLib\.pcl unpacks to more than the 1000 bytes its directory says/],
    ["less data than declared", zip([{ ...s, size: s.size + 1 }]), "DVScr.dat", /unpacks to 500 bytes, not the 501/],
    ["damaged packed data", zip([{ ...s, packed: Buffer.from([0xff, 0xff, 0xff, 0xff]) }]), "DVScr.dat", /DVScr\.dat is damaged \(/],
    ["packed data cut short", zip([{ ...s, packed: s.packed.subarray(0, 5) }]), "DVScr.dat", /DVScr\.dat (is damaged|unpacks to)/],
    ["a local header running into the directory", longExtra, "DVScr.dat", /DVScr\.dat overlaps the next entry/],
    ["a local header naming another file", otherLocalName, "DVScr.dat", /its header names another file/],
  ];
  for (const [what, bytes, name, expected] of cases) {
    const show = await openZipShow(blobOf(bytes));
    await assert.rejects(show.read(show.find(name)), expected, what);
  }
});
