// The fuzz target of the page's zip reader (web/zip.js), in Node: random bytes and mutations of
// well-formed shows in .zip files, each opened and, when the reader takes it, every file of it
// read, as the page does when the show opens its files. What must hold:
//   - the reader refuses only with ZipError (no TypeError, RangeError, ... of its own);
//   - a .zip it opens has no name twice and no file past the player's limits, the show's
//     files within the total;
//   - a file it reads has the size and the CRC its directory gives;
//   - no input takes more than 10 s, and the process stays under 1 GiB.
// A finding is written to FINDINGS/ (its input, as crash-<sha1>) and the run fails.
//
//   node fuzz/zip_reader.js [--seconds N] [--findings DIR] [--seed N] [FILE...]
// FILEs are run once each (a finding again), with no fuzzing.
"use strict";

const crypto = require("crypto");
const fs = require("fs");
const path = require("path");
const { openZipShow, ZipError, limits, largestFor, crc32 } = require("../web/zip.js");
const { entry, zip } = require("../tests/web/zip_builder.js");

const kInputSeconds = 10;
const kMostMemory = 1024 * 1024 * 1024;

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  if (at < 0) return fallback;
  const value = process.argv[at + 1];
  process.argv.splice(at, 2);
  return value;
}
const seconds = Number(option("--seconds", "10"));
const findings = option("--findings", "fuzz-findings/zip_reader");
let state = Number(option("--seed", String(Date.now() % 0x7fffffff))) >>> 0 || 1;
const files = process.argv.slice(2);

// xorshift32: the run is the same for the same --seed.
function random(n) {
  state ^= state << 13;
  state ^= state >>> 17;
  state ^= state << 5;
  state >>>= 0;
  return state % n;
}

// Well-formed shows: stored and deflated, at the top or in a folder, with and without a library.
function seeds() {
  const script = Buffer.from("Darlivette\r\nA show\r\nN\r\n".repeat(20));
  const library = Buffer.from(Array.from({ length: 4000 }, (_, i) => (i * 7) % 256));
  const text = Buffer.from("words ".repeat(300));
  return [
    zip([entry("DVScr.dat", script), entry("DemoLib.pcl", library)]),
    zip([entry("DVScr.dat", script, 0), entry("DemoLib.pcl", library, 0)]),
    zip([entry("show/", Buffer.alloc(0), 0), entry("show/DVSCR.DAT", script), entry("show/demolib.pcl", library),
         entry("show/Sound1.vox", text), entry("readme.txt", text)]),
    zip([entry("a/b/DVScr.dat", Buffer.alloc(0)), entry("a/b/x.vox", Buffer.alloc(70000, 3))]),
    zip([entry("DVScr.dat", script)], { comment: Buffer.from("a comment") }),
  ];
}

const interesting = [0, 1, 0x7f, 0x80, 0xff, 0xffff, 0x10000, 0x7fffffff, 0xffffffff, 16 << 20, (16 << 20) + 1, 30, 46];

function mutate(input, pool) {
  let bytes = Buffer.from(input);
  const rounds = 1 + random(4);
  for (let r = 0; r < rounds; r++) {
    const at = bytes.length ? random(bytes.length) : 0;
    switch (random(8)) {
      case 0: // flip a bit
        if (bytes.length) bytes[at] ^= 1 << random(8);
        break;
      case 1: // a random byte
        if (bytes.length) bytes[at] = random(256);
        break;
      case 2: // a field of 2 or 4 bytes set to a value that matters
        if (at + 4 <= bytes.length) {
          const value = interesting[random(interesting.length)];
          if (random(2)) bytes.writeUInt32LE(value >>> 0, at);
          else bytes.writeUInt16LE(value & 0xffff, at);
        }
        break;
      case 3: // cut the end off
        bytes = bytes.subarray(0, at);
        break;
      case 4: // a range removed
        bytes = Buffer.concat([bytes.subarray(0, at), bytes.subarray(Math.min(bytes.length, at + 1 + random(64)))]);
        break;
      case 5: // random bytes put in
        bytes = Buffer.concat([bytes.subarray(0, at), crypto.randomBytes(1 + random(32)), bytes.subarray(at)]);
        break;
      case 6: { // a range of the input copied over another place
        const from = random(bytes.length + 1);
        const length = random(64);
        bytes.copy(bytes, at, from, Math.min(bytes.length, from + length));
        break;
      }
      default: { // a part of another input spliced in
        const other = pool[random(pool.length)];
        const from = random(other.length + 1);
        bytes = Buffer.concat([bytes.subarray(0, at), other.subarray(from, from + random(200)), bytes.subarray(at)]);
      }
    }
  }
  return bytes;
}

class Finding extends Error {}

function check(condition, what) {
  if (!condition) throw new Finding(what);
}

// One input through the reader; a Finding when something that must hold does not.
async function runOne(bytes) {
  let show;
  try {
    show = await openZipShow(new Blob([bytes]));
  } catch (e) {
    if (e instanceof ZipError) return "refused";
    throw new Finding("opening threw " + (e && e.stack ? e.stack : e));
  }
  check(show.find("DVScr.dat") !== null, "an opened show has no DVScr.dat");
  const names = new Set();
  let total = 0;
  for (const e of show.files) {
    check(!names.has(e.name), "the name " + e.name + " twice");
    names.add(e.name);
    check(e.size <= largestFor(e.name), e.name + " is past its limit");
    total += e.size;
  }
  check(total <= limits.total, "the show is past the total limit");
  for (const e of show.files) {
    let data;
    try {
      data = await show.read(e);
    } catch (error) {
      if (error instanceof ZipError) continue;
      throw new Finding("reading " + e.name + " threw " + (error && error.stack ? error.stack : error));
    }
    check(data.length === e.size, e.name + " read as " + data.length + " bytes, not " + e.size);
    check(crc32(data) === e.crc, e.name + " read with another CRC");
  }
  check(process.memoryUsage().rss < kMostMemory, "the process holds more than 1 GiB");
  return "opened";
}

async function runWithLimit(bytes) {
  let timer;
  const limit = new Promise((_, fail) => {
    timer = setTimeout(() => fail(new Finding("an input took more than " + kInputSeconds + " s")), kInputSeconds * 1000);
  });
  try {
    return await Promise.race([runOne(bytes), limit]);
  } finally {
    clearTimeout(timer);
  }
}

function report(bytes, finding) {
  fs.mkdirSync(findings, { recursive: true });
  const file = path.join(findings, "crash-" + crypto.createHash("sha1").update(bytes).digest("hex"));
  fs.writeFileSync(file, bytes);
  console.log("fuzz check failed: " + finding.message);
  console.log("Test unit written to " + file);
}

async function main() {
  if (files.length) {
    for (const file of files) {
      const bytes = fs.readFileSync(file);
      try {
        console.log(file + ": " + (await runWithLimit(bytes)));
      } catch (finding) {
        report(bytes, finding);
        process.exit(1);
      }
    }
    return;
  }
  const pool = seeds();
  const counts = { refused: 0, opened: 0 };
  const started = Date.now();
  let runs = 0;
  while (Date.now() - started < seconds * 1000) {
    const choice = random(10);
    const bytes = choice === 0 ? crypto.randomBytes(random(600)) : mutate(pool[random(pool.length)], pool);
    let outcome;
    try {
      outcome = await runWithLimit(bytes);
    } catch (finding) {
      report(bytes, finding);
      process.exit(1);
    }
    counts[outcome]++;
    runs++;
    // Some of the inputs the reader opens are kept, to be mutated further.
    if (outcome === "opened" && pool.length < 2000 && random(4) === 0) pool.push(bytes);
  }
  console.log("stat::number_of_executed_units: " + runs);
  console.log("zip_reader: " + runs + " inputs in " + seconds + " s (" + counts.opened + " opened, " +
              counts.refused + " refused)");
}

main();
