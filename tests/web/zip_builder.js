// Builds .zip files for the tests of the page's zip reader (web/zip.js), its fuzz harness and the
// browser test: well-formed ones, and ones whose directory lies about sizes, CRCs or where an
// entry is.
//
// As a program it writes one of the browser test's .zip files:
//   node zip_builder.js huge OUT            DVScr.dat: 1.5 GiB of zeros, honestly declared
//   node zip_builder.js overlapping OUT     three directory entries on one 768 MiB entry
//   node zip_builder.js lying OUT           DVScr.dat declared 1000 bytes, 1.5 GiB packed
//   node zip_builder.js bad-crc OUT FILE... the files, DVScr.dat's CRC off by one
//   node zip_builder.js unused-bomb OUT FILE...  the files and an entry the show never opens
//                                           that unpacks to 1.5 GiB
"use strict";

const fs = require("fs");
const path = require("path");
const zlib = require("zlib");
const { crc32 } = require("../../web/zip.js");

const MiB = 1024 * 1024;

// Deflated zeros, `mib` MiB of them, without building them whole: one flushed block of 64 MiB
// (the flush resets the dictionary, so copies of it follow each other) repeated, then the
// final empty block.
function deflatedZeros(mib) {
  const block = zlib.deflateRawSync(Buffer.alloc(64 * MiB), { level: 9, finishFlush: zlib.constants.Z_FULL_FLUSH });
  const parts = [];
  for (let left = mib; left > 0; left -= 64) parts.push(block);
  if (mib % 64 !== 0) throw new Error("deflatedZeros takes a multiple of 64 MiB");
  parts.push(zlib.deflateRawSync(Buffer.alloc(0)));
  return Buffer.concat(parts);
}

// An entry of `data` (a Buffer): deflated unless `method` is 0.
function entry(name, data, method = 8) {
  return {
    name,
    method,
    packed: method === 8 ? zlib.deflateRawSync(data) : Buffer.from(data),
    size: data.length,
    crc: crc32(data),
  };
}

// The .zip of `entries`: each {name, method, packed, size, crc}, with optional {flags, at} where
// `at` is the index of an earlier entry whose data this directory entry points at (written no
// data of its own). `comment` is the end record's comment.
function zip(entries, { comment = Buffer.alloc(0) } = {}) {
  const parts = [];
  const offsets = [];
  let offset = 0;
  const nameOf = (e) => Buffer.from(e.name, "utf8");
  // The fields a local header and a directory record share, from `at` on: the version needed,
  // flags, method, time and date (0), CRC, sizes and the name's length.
  const describe = (header, at, e) => {
    header.writeUInt16LE(20, at);
    header.writeUInt16LE(e.flags || 0, at + 2);
    header.writeUInt16LE(e.method, at + 4);
    header.writeUInt32LE(e.crc, at + 10);
    header.writeUInt32LE(e.packed.length, at + 14);
    header.writeUInt32LE(e.size, at + 18);
    header.writeUInt16LE(nameOf(e).length, at + 22);
  };
  entries.forEach((e, i) => {
    if (e.at !== undefined) {
      offsets[i] = offsets[e.at];
      return;
    }
    const header = Buffer.alloc(30);
    header.writeUInt32LE(0x04034b50, 0);
    describe(header, 4, e);
    offsets[i] = offset;
    parts.push(header, nameOf(e), e.packed);
    offset += 30 + nameOf(e).length + e.packed.length;
  });
  const directoryAt = offset;
  entries.forEach((e, i) => {
    const header = Buffer.alloc(46);
    header.writeUInt32LE(0x02014b50, 0);
    header.writeUInt16LE(20, 4);
    describe(header, 6, e);
    header.writeUInt32LE(offsets[i], 42);
    parts.push(header, nameOf(e));
    offset += 46 + nameOf(e).length;
  });
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(offset - directoryAt, 12);
  end.writeUInt32LE(directoryAt, 16);
  end.writeUInt16LE(comment.length, 20);
  parts.push(end, comment);
  return Buffer.concat(parts);
}

// `mib` MiB of zeros, deflated; the CRC is left 0, as no test reads so much.
function zerosEntry(name, mib) {
  return { name, method: 8, packed: deflatedZeros(mib), size: mib * MiB, crc: 0 };
}

function filesOf(paths) {
  return paths.map((p) => entry(path.basename(p), fs.readFileSync(p)));
}

const hostile = {
  huge: () => zip([zerosEntry("DVScr.dat", 1536)]),
  overlapping: () => {
    const big = zerosEntry("DVScr.dat", 768);
    return zip([big, { ...big, name: "DemoLib.pcl", at: 0 }, { ...big, name: "Sound1.vox", at: 0 }]);
  },
  lying: () => zip([{ ...zerosEntry("DVScr.dat", 1536), size: 1000 }]),
  "bad-crc": (files) =>
    zip(filesOf(files).map((e) => (/^dvscr\.dat$/i.test(e.name) ? { ...e, crc: (e.crc + 1) >>> 0 } : e))),
  "unused-bomb": (files) => zip([...filesOf(files), { ...zerosEntry("Unused.bin", 1536), size: 1000 }]),
};

if (require.main === module) {
  const [kind, out, ...files] = process.argv.slice(2);
  if (!hostile[kind] || !out) {
    console.error("usage: node zip_builder.js " + Object.keys(hostile).join("|") + " OUT [FILE...]");
    process.exit(2);
  }
  fs.writeFileSync(out, hostile[kind](files));
}

module.exports = { MiB, entry, zip, zerosEntry, deflatedZeros };
