// The page's reader of a show packed in a .zip file ("Open a .zip"). It reads the file through
// slices of the Blob, so only the directory and the files the show opens are ever in memory, and
// it unpacks a file only when the show asks for it. A .zip is refused, with a line saying why,
// when its directory is damaged or lies: entries that overlap or share a name, sizes past what
// the player takes, packed data that unpacks to more or less than the directory says, or a CRC
// that does not match.
//
// The page loads it as a plain script (window.dvZip); Node loads it as a module, for the tests
// and the fuzz harness. It needs Blob and DecompressionStream, as browsers and Node have them.
"use strict";

(function (api) {
  const MiB = 1024 * 1024;

  // The largest files the player takes, unpacked: the script as large as dvscript stores one,
  // a voice file as large as an export mixes one in, a picture library room for several of
  // pcllib's largest pictures; any other file as large as a script. The whole show at most
  // `total`, and at most `files` entries in the directory.
  const limits = Object.freeze({
    script: 16 * MiB,
    library: 64 * MiB,
    voice: 4 * MiB,
    other: 16 * MiB,
    total: 128 * MiB,
    files: 4096,
    directory: 4 * MiB,
  });

  // The unpacked data is fed to the decompressor in small pieces, so a piece that unpacks to
  // much (deflate unpacks at most about 1032 times its size) never makes more than a few MiB
  // at once, and the reading stops soon after the declared size is passed.
  const kPiece = 4096;
  const kBlock = MiB;

  const kEndRecord = 0x06054b50;
  const kDirectoryRecord = 0x02014b50;
  const kLocalRecord = 0x04034b50;
  const kEndRecordSize = 22;
  const kLocalHeaderSize = 30;
  const kDirectoryHeaderSize = 46;
  const kLongestComment = 65535;

  class ZipError extends Error {}

  function largestFor(name) {
    const leaf = name.slice(name.lastIndexOf("/") + 1).toLowerCase();
    if (leaf === "dvscr.dat") return limits.script;
    if (leaf.endsWith(".pcl")) return limits.library;
    if (leaf.endsWith(".vox")) return limits.voice;
    return limits.other;
  }

  function mib(bytes) {
    return bytes / MiB >= 10 ? Math.round(bytes / MiB) + " MiB" : (bytes / MiB).toFixed(1) + " MiB";
  }

  async function bytesOf(blob, start, length) {
    return new Uint8Array(await blob.slice(start, start + length).arrayBuffer());
  }

  const crcTable = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();

  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; i++) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  // The directory's end record: the last one in the file's final 64 KiB and 22 bytes.
  async function findEnd(blob) {
    if (blob.size < kEndRecordSize) throw new ZipError("it is not a .zip file");
    const tailStart = Math.max(0, blob.size - kEndRecordSize - kLongestComment);
    const tail = await bytesOf(blob, tailStart, blob.size - tailStart);
    const view = new DataView(tail.buffer);
    for (let i = tail.length - kEndRecordSize; i >= 0; i--) {
      if (view.getUint32(i, true) !== kEndRecord) continue;
      return {
        at: tailStart + i,
        disk: view.getUint16(i + 4, true),
        directoryDisk: view.getUint16(i + 6, true),
        countHere: view.getUint16(i + 8, true),
        count: view.getUint16(i + 10, true),
        size: view.getUint32(i + 12, true),
        offset: view.getUint32(i + 16, true),
      };
    }
    throw new ZipError("it is not a .zip file");
  }

  function readDirectory(bytes, count, directoryOffset) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const decoder = new TextDecoder();
    const entries = [];
    let at = 0;
    for (let n = 0; n < count; n++) {
      if (at + kDirectoryHeaderSize > bytes.length || view.getUint32(at, true) !== kDirectoryRecord) {
        throw new ZipError("its directory is damaged");
      }
      const nameLength = view.getUint16(at + 28, true);
      const next = at + kDirectoryHeaderSize + nameLength + view.getUint16(at + 30, true) +
          view.getUint16(at + 32, true);
      if (next > bytes.length) throw new ZipError("its directory is damaged");
      const nameBytes = bytes.slice(at + kDirectoryHeaderSize, at + kDirectoryHeaderSize + nameLength);
      const entry = {
        name: decoder.decode(nameBytes),
        nameBytes,
        flags: view.getUint16(at + 8, true),
        method: view.getUint16(at + 10, true),
        crc: view.getUint32(at + 16, true),
        packed: view.getUint32(at + 20, true),
        size: view.getUint32(at + 24, true),
        local: view.getUint32(at + 42, true),
        end: 0, // where the next entry, or the directory, begins
      };
      if (entry.packed === 0xffffffff || entry.size === 0xffffffff || entry.local === 0xffffffff) {
        throw new ZipError(entry.name + " is stored as zip64, which this page does not open");
      }
      if (entry.local + kLocalHeaderSize > directoryOffset) throw new ZipError("its directory is damaged");
      entries.push(entry);
      at = next;
    }
    return entries;
  }

  // No two entries share a name or a byte of the file: each entry's header, name and packed
  // data end before the next entry (in the file's order) begins, the last before the directory.
  function checkLayout(entries, directoryOffset) {
    const names = new Set();
    for (const e of entries) {
      if (names.has(e.name)) throw new ZipError("it holds " + e.name + " twice");
      names.add(e.name);
    }
    const inFileOrder = entries.slice().sort((a, b) => a.local - b.local);
    for (let i = 0; i < inFileOrder.length; i++) {
      const e = inFileOrder[i];
      e.end = i + 1 < inFileOrder.length ? inFileOrder[i + 1].local : directoryOffset;
      if (e.local + kLocalHeaderSize + e.nameBytes.length + e.packed > e.end) {
        const other = i + 1 < inFileOrder.length ? inFileOrder[i + 1].name : "its directory";
        throw new ZipError(e.name + " overlaps " + other + " in the file");
      }
    }
  }

  function checkSizes(files) {
    let total = 0;
    for (const e of files) {
      if (e.flags & 1) throw new ZipError(e.name + " is encrypted");
      if (e.method !== 0 && e.method !== 8) {
        throw new ZipError(e.name + " is packed in a way this page cannot unpack (method " + e.method + ")");
      }
      if (e.method === 0 && e.packed !== e.size) throw new ZipError("its directory is damaged at " + e.name);
      const largest = largestFor(e.name);
      if (e.size > largest) {
        throw new ZipError(e.name + " is " + mib(e.size) + " unpacked; the player takes at most " + mib(largest));
      }
      total += e.size;
    }
    if (total > limits.total) {
      throw new ZipError("its files are " + mib(total) + " unpacked; the player takes at most " + mib(limits.total));
    }
  }

  // Unpacks deflated `packed` (a Blob) into exactly `size` bytes, or refuses.
  async function inflate(name, packed, size) {
    const out = new Uint8Array(size);
    let got = 0;
    const stream = new DecompressionStream("deflate-raw");
    const writer = stream.writable.getWriter();
    const reader = stream.readable.getReader();
    const feeding = (async () => {
      for (let at = 0; at < packed.size; at += kBlock) {
        const block = await bytesOf(packed, at, kBlock);
        for (let i = 0; i < block.length; i += kPiece) {
          await writer.ready;
          await writer.write(block.subarray(i, i + kPiece));
        }
      }
      await writer.close();
    })();
    feeding.catch(() => {}); // its failure is the reader's too
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        if (got + value.length > size) {
          throw new ZipError(name + " unpacks to more than the " + size + " bytes its directory says");
        }
        out.set(value, got);
        got += value.length;
      }
      await feeding;
    } catch (e) {
      reader.cancel().catch(() => {});
      if (e instanceof ZipError) throw e;
      throw new ZipError(name + " is damaged (" + e.message + ")");
    }
    if (got !== size) throw new ZipError(name + " unpacks to " + got + " bytes, not the " + size + " its directory says");
    return out;
  }

  class ZipShow {
    constructor(blob, files, folder) {
      this.blob = blob;
      this.files = files; // the entries that are files, in the directory's order
      this.folder = folder; // the show's folder in the .zip: "" or a path ending in "/"
    }

    // The entry of the show's file `name` (a path relative to the show's folder): the one of
    // that name, else one whose last part differs only in letter case (the first such in
    // sorted order), as the player finds files in a folder; null when there is none.
    find(name) {
      const wanted = this.folder + name;
      const slash = wanted.lastIndexOf("/") + 1;
      const folder = wanted.slice(0, slash);
      const leaf = wanted.slice(slash).toLowerCase();
      let found = null;
      for (const e of this.files) {
        if (e.name === wanted) return e;
        if (e.name.length === wanted.length && e.name.startsWith(folder) &&
            e.name.slice(slash).toLowerCase() === leaf && (!found || e.name < found.name)) {
          found = e;
        }
      }
      return found;
    }

    // The unpacked bytes of `entry`, checked against its directory entry and its CRC.
    async read(entry) {
      const header = await bytesOf(this.blob, entry.local, kLocalHeaderSize);
      const view = new DataView(header.buffer);
      if (header.length < kLocalHeaderSize || view.getUint32(0, true) !== kLocalRecord) {
        throw new ZipError(entry.name + " is damaged (its header is not where the directory says)");
      }
      const nameLength = view.getUint16(26, true);
      const dataAt = entry.local + kLocalHeaderSize + nameLength + view.getUint16(28, true);
      const localName = await bytesOf(this.blob, entry.local + kLocalHeaderSize, nameLength);
      if (nameLength !== entry.nameBytes.length || !localName.every((b, i) => b === entry.nameBytes[i])) {
        throw new ZipError(entry.name + " is damaged (its header names another file)");
      }
      if (dataAt + entry.packed > entry.end) {
        throw new ZipError(entry.name + " overlaps the next entry in the file");
      }
      const packed = this.blob.slice(dataAt, dataAt + entry.packed);
      const data = entry.method === 0
        ? new Uint8Array(await packed.arrayBuffer())
        : await inflate(entry.name, packed, entry.size);
      if (crc32(data) !== entry.crc) throw new ZipError(entry.name + " is damaged (its CRC does not match)");
      return data;
    }
  }

  // Opens the show in the .zip `blob`: its directory read and checked whole, nothing unpacked.
  // The show's folder is the one holding the first DVScr.dat (any letter case) of the directory.
  async function openZipShow(blob) {
    const end = await findEnd(blob);
    if (end.disk !== 0 || end.directoryDisk !== 0 || end.countHere !== end.count) {
      throw new ZipError("it is split over several disks");
    }
    if (end.count === 0xffff || end.size === 0xffffffff || end.offset === 0xffffffff) {
      throw new ZipError("it is a zip64 file, which this page does not open");
    }
    if (end.count > limits.files) throw new ZipError("it holds more than " + limits.files + " files");
    if (end.size > limits.directory) throw new ZipError("its directory is larger than " + mib(limits.directory));
    if (end.offset + end.size > end.at) throw new ZipError("its directory is damaged");
    const entries = readDirectory(await bytesOf(blob, end.offset, end.size), end.count, end.offset);
    checkLayout(entries, end.offset);
    const files = entries.filter((e) => !e.name.endsWith("/"));
    checkSizes(files);
    const script = files.find((e) => /(^|\/)dvscr\.dat$/i.test(e.name));
    if (!script) throw new ZipError("it is not a show: it has no DVScr.dat");
    return new ZipShow(blob, files, script.name.slice(0, script.name.length - "dvscr.dat".length));
  }

  api.ZipError = ZipError;
  api.limits = limits;
  api.crc32 = crc32;
  api.largestFor = largestFor;
  api.openZipShow = openZipShow;
})(typeof module === "object" && module.exports ? module.exports : (window.dvZip = {}));
