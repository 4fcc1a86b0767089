// The web page as people use it, in headless Chromium driven through the DevTools protocol on
// the real clock: screens of four sizes (two of them phones, touch-emulated), keys typed and
// the screen and buttons touched as a person does, a slow network, and a show that is not there.
//
//   node tests/web/page_test.mjs SOURCE_DIR BUILD_DIR layout|touch|loading
//
// layout:  at 1280 x 800, 1920 x 1080, 390 x 844 and 844 x 390 the whole page is visible with no
//          scrolling, the screen's 4:3 box is centred and as large as fits, a screenshot's pixels
//          are the PC's own colours away from their edges, and the box does not move or change
//          size when the show goes from its text screen to graphics.
// touch:   on a touch phone (390 x 844) a tap on the poster plays the show, the name typed into
//          the text field reaches the show, the ESC button is acknowledged, taps go through the
//          closing pages to "The show has ended", the focus is on Play again and it starts the
//          show again.
// loading: at 400 kbit/s the status line says what is loading within a second, then how much
//          of how much, then that a click plays the show; a show folder that is not there, or
//          a bad parameter, is named without a key.
//
// Exits 77 (skipped) where Emscripten or Chromium is not installed.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";

const [source, build, part] = process.argv.slice(2);
const failures = [];
const check = (ok, what) => {
  console.log((ok ? "ok   " : "FAIL ") + what);
  if (!ok) failures.push(what);
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function installed(program) {
  return spawnSync("sh", ["-c", "command -v " + program], { stdio: "ignore" }).status === 0;
}
if (!installed("emcc") || !installed("chromium")) {
  console.log("skipped: the page test needs Emscripten (emcc) and Chromium; scripts/install-deps.sh installs them");
  process.exit(77);
}

// The player, built as the other browser test builds it (incremental).
const site = path.join(build, "web", "site");
{
  fs.mkdirSync(path.join(build, "web"), { recursive: true });
  const log = path.join(build, "web", "build.log");
  const r = spawnSync("sh", ["-c", "scripts/build-web.sh '" + site + "' >'" + log + "' 2>&1"], {
    cwd: source,
    env: { ...process.env, DV_SKIP_INSTALL: "1", DV_NATIVE_BUILD: build, DV_WASM_BUILD: path.join(build, "web", "wasm") },
  });
  if (r.status !== 0) {
    console.log("scripts/build-web.sh failed: see " + log);
    process.exit(1);
  }
}

// ---- A static server for the site ---------------------------------------------------------
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".wasm": "application/wasm" };
const server = http.createServer((req, res) => {
  const url = new URL(req.url, "http://x/");
  const file = path.join(site, decodeURIComponent(url.pathname === "/" ? "/index.html" : url.pathname));
  if (!file.startsWith(site) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
    res.writeHead(404);
    res.end("not found");
    return;
  }
  const body = fs.readFileSync(file);
  res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream", "Content-Length": body.length });
  res.end(body);
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));
const base = "http://127.0.0.1:" + server.address().port + "/";

// ---- Chromium over the DevTools protocol (its pipe: fd 3 to it, fd 4 from it) ----------------
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "dvpage-"));
const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--remote-debugging-pipe", "--user-data-dir=" + profile,
  "--autoplay-policy=user-gesture-required"];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
// In a process group of its own, so that it ends with all its helpers.
const chrome = spawn("chromium", args, { stdio: ["ignore", "ignore", "ignore", "pipe", "pipe"],
  detached: true });
const toChrome = chrome.stdio[3], fromChrome = chrome.stdio[4];
let nextId = 1;
const pending = new Map();
const listeners = [];
let buffered = "";
fromChrome.on("data", (chunk) => {
  buffered += chunk.toString("utf8");
  let end;
  while ((end = buffered.indexOf("\0")) >= 0) {
    const message = JSON.parse(buffered.slice(0, end));
    buffered = buffered.slice(end + 1);
    if (message.id && pending.has(message.id)) {
      const { resolve, reject } = pending.get(message.id);
      pending.delete(message.id);
      if (message.error) reject(new Error(JSON.stringify(message.error)));
      else resolve(message.result);
    } else {
      for (const l of listeners) l(message);
    }
  }
});
function send(method, params = {}, sessionId) {
  const id = nextId++;
  const message = { id, method, params };
  if (sessionId) message.sessionId = sessionId;
  toChrome.write(JSON.stringify(message) + "\0");
  return new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
}

// A page (tab) of its own, with its viewport.
async function openPage({ width, height, touch, ratio = 1 }) {
  const { targetId } = await send("Target.createTarget", { url: "about:blank" });
  const { sessionId } = await send("Target.attachToTarget", { targetId, flatten: true });
  const page = {
    send: (method, params) => send(method, params, sessionId),
    async eval(expression) {
      const r = await this.send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
      if (r.exceptionDetails) throw new Error(expression + ": " + JSON.stringify(r.exceptionDetails));
      return r.result.value;
    },
    async waitFor(expression, seconds, what) {
      const until = Date.now() + seconds * 1000;
      for (;;) {
        const value = await this.eval(expression).catch(() => undefined);
        if (value) return value;
        if (Date.now() > until) throw new Error("timed out after " + seconds + " s waiting for " + what);
        await sleep(100);
      }
    },
    // A tap with one finger at (x, y), as a touch screen sends it.
    async tap(x, y) {
      await this.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y }] });
      await sleep(60);
      await this.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
    },
    async tapElement(id) {
      const r = await this.eval(`(() => { const r = document.getElementById(${JSON.stringify(id)}).getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; })()`);
      await this.tap(r.x, r.y);
    },
    close: () => send("Target.closeTarget", { targetId }),
  };
  await page.send("Page.enable");
  await page.send("Runtime.enable");
  await page.send("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: ratio, mobile: !!touch });
  if (touch) await page.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
  return page;
}

// ---- PNG screenshots ----------------------------------------------------------------------
function decodePng(buffer) {
  let at = 8, width = 0, height = 0, colourType = 0;
  const data = [];
  while (at < buffer.length) {
    const length = buffer.readUInt32BE(at), type = buffer.toString("ascii", at + 4, at + 8);
    const chunk = buffer.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = chunk.readUInt32BE(0);
      height = chunk.readUInt32BE(4);
      colourType = chunk[9];
    } else if (type === "IDAT") {
      data.push(chunk);
    }
    at += 12 + length;
  }
  const channels = colourType === 6 ? 4 : 3;
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels, pixels = Buffer.alloc(width * height * 3);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? line[i - channels] : 0, b = previous[i], c = i >= channels ? previous[i - channels] : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + add) & 255;
    }
    for (let x = 0; x < width; x++) line.copy(pixels, (y * width + x) * 3, x * channels, x * channels + 3);
    previous = line;
  }
  return { width, height, at: (x, y) => pixels.subarray((y * width + x) * 3, (y * width + x) * 3 + 3) };
}

// The page's geometry: its viewport, how far it scrolls, the stage and the canvas.
const geometry = `(() => {
  const c = document.getElementById("dv-screen").getBoundingClientRect();
  const s = document.getElementById("dv-stage").getBoundingClientRect();
  const e = document.scrollingElement;
  return { innerW: innerWidth, innerH: innerHeight, scrollW: e.scrollWidth, scrollH: e.scrollHeight,
    canvas: { x: c.left, y: c.top, w: c.width, h: c.height }, stage: { x: s.left, y: s.top, w: s.width, h: s.height },
    controls: document.getElementById("dv-controls").getBoundingClientRect().toJSON() };
})()`;
// The size of the picture the player handed over last (the frame at scale 1).
const frameSize = `(() => { const i = Module.dvPlayer; return i.firstPicture ? i.frameSize() : null; })()`;

// Every screen pixel at least half a pixel inside a PC pixel (both ways) must be its colour.
// The frame (frame.width x frame.height) is centred in the canvas's box keeping its shape.
async function blemishes(page, cssBox, frame, ratio, savedAs) {
  // In the screenshot's pixels, the screen's own.
  const box = { x: cssBox.x * ratio, y: cssBox.y * ratio, w: Math.round(cssBox.w * ratio), h: Math.round(cssBox.h * ratio) };
  const canvas = { ...box };
  if (box.w * frame.height <= box.h * frame.width) {
    canvas.h = Math.round((box.w * frame.height) / frame.width);
  } else {
    canvas.w = Math.round((box.h * frame.width) / frame.height);
  }
  canvas.x = box.x + Math.floor((box.w - canvas.w) / 2);
  canvas.y = box.y + Math.floor((box.h - canvas.h) / 2);
  for (let attempt = 0; attempt < 5; attempt++) {
    const rows = [1, 0.3, 0.55, 0.9].map((f) => Math.floor(f * (frame.height - 1)));
    const pcRows = `(() => Module.dvPlayer.frameRows(${JSON.stringify(rows)}))()`;
    const before = await page.eval(pcRows);
    const png = Buffer.from((await page.send("Page.captureScreenshot", { format: "png" })).data, "base64");
    fs.writeFileSync(savedAs, png);  // to look at
    const shot = decodePng(png);
    const after = await page.eval(pcRows);
    if (JSON.stringify(before) !== JSON.stringify(after)) continue;  // the picture changed meanwhile
    const across = canvas.w / frame.width, down = canvas.h / frame.height;
    let bad = 0, checked = 0, where = "";
    rows.forEach((row, n) => {
      // A screen row whose pixels' centres lie at least half a pixel inside PC row `row`.
      const sy = Math.floor(canvas.y + (row + 0.5) * down);
      const v = (sy + 0.5 - canvas.y) / down - row;
      if (Math.min(v, 1 - v) * down < 0.5) return;
      for (let sx = Math.ceil(canvas.x); sx < canvas.x + canvas.w; sx++) {
        const u = (sx + 0.5 - canvas.x) / across, px = Math.floor(u);
        if (Math.min(u - px, px + 1 - u) * across < 0.5 || px >= frame.width) continue;
        checked++;
        const want = before[n].slice(px * 3, px * 3 + 3), got = shot.at(sx, sy);
        if (want[0] !== got[0] || want[1] !== got[1] || want[2] !== got[2]) {
          if (!bad++) where = `(${sx}, ${sy}) is ${[...got]}, PC pixel (${px}, ${row}) ${want}`;
        }
      }
    });
    return { bad, checked, where };
  }
  return { bad: -1, checked: 0, where: "the picture kept changing" };
}

async function layout() {
  const screens = [
    { width: 1280, height: 800 },
    { width: 1920, height: 1080 },
    // Phones, with three screen pixels to a CSS pixel as most have.
    { width: 390, height: 844, touch: true, ratio: 3 },
    { width: 844, height: 390, touch: true, ratio: 3 },
  ];
  for (const screen of screens) {
    const name = screen.width + " x " + screen.height + (screen.touch ? " (touch)" : "");
    const page = await openPage(screen);
    // The text layout: its title is the text screen, its gallery graphics (played at once, with
    // no poster, to see both).
    await page.send("Page.navigate", { url: base + "?mute=1&time=10:00:00&adapter=cga&poster=0" });
    const first = await page.waitFor(frameSize, 30, "the first picture on " + name);
    const g = await page.eval(geometry);
    check(g.scrollW <= g.innerW && g.scrollH <= g.innerH,
      `${name}: nothing to scroll (page ${g.scrollW} x ${g.scrollH})`);
    const c = g.canvas, s = g.stage;
    const r = screen.ratio || 1, whole = (v) => Math.abs(v * r - Math.round(v * r)) < 0.05;
    check(whole(c.x) && whole(c.y), `${name}: the screen sits on whole screen pixels (${c.x * r}, ${c.y * r})`);
    check(c.x >= 0 && c.y >= 0 && c.x + c.w <= g.innerW && c.y + c.h <= g.innerH, `${name}: the screen is all in view`);
    check(Math.abs(c.x - (s.x + (s.w - c.w) / 2)) <= 1 && Math.abs(c.y - (s.y + (s.h - c.h) / 2)) <= 1,
      `${name}: the screen is centred in the room the controls leave`);
    const fit = Math.floor(Math.min(s.w / 640, s.h / 480) * 640);
    check(Math.abs(c.w - fit) <= 1 && Math.abs(c.h - Math.floor((c.w * 3) / 4)) <= 1,
      `${name}: the 4:3 box is the largest that fits: ${c.w} x ${c.h}, scale ${(c.w / 640).toFixed(3)}`);
    const controlsBeside = g.controls.left >= c.x + c.w - 1, controlsBelow = g.controls.top >= c.y + c.h - 1;
    check(screen.height < screen.width && screen.height < 540 ? controlsBeside : controlsBelow,
      `${name}: the controls are ${screen.height < 540 ? "beside" : "below"} the screen`);
    const graphics = await page.waitFor(`(() => { const f = ${frameSize}; return f && f.height !== ${first.height} ? f : null; })()`,
      60, "a change of mode on " + name);
    const g2 = await page.eval(geometry);
    check(JSON.stringify(g2.canvas) === JSON.stringify(g.canvas),
      `${name}: the box stays put from ${first.width} x ${first.height} to ${graphics.width} x ${graphics.height}`);
    const sharp = async (frame) => {
      const ratio = screen.ratio || 1;
      const saved = path.join(build, "web", `page-${screen.width}x${screen.height}-${frame.width}x${frame.height}.png`);
      const b = await blemishes(page, g2.canvas, frame, ratio, saved);
      check(b.bad === 0 && b.checked > 200, `${name}: ${frame.width} x ${frame.height} sharp at ${((g2.canvas.w * ratio) / 640).toFixed(3)}: ` +
        `${b.checked} pixels checked, ${b.bad} not their PC colour ${b.where}`);
    };
    await sharp(graphics);
    // The VGA layout: every page 640 x 480.
    await page.send("Page.navigate", { url: base + "?mute=1&time=10:00:00&poster=0" });
    await page.waitFor(`Module.dvPlayer.firstPicture && performance.now() > 3000`, 30, "the VGA title on " + name);
    await sharp({ width: 640, height: 480 });
    await page.close();
  }
}

async function touch() {
  const page = await openPage({ width: 390, height: 844, touch: true });
  await page.send("Page.navigate", { url: base + "?mute=1&time=10:00:00" });
  await page.waitFor(`document.body.dataset.poster === "drawn"`, 30, "the poster");
  check(await page.eval(`!document.getElementById("dv-touch-keys").hidden`), "Enter and ESC buttons are shown on a touch screen");
  const asked = await page.eval(`document.getElementById("dv-status").textContent`);
  check(/^Tap the screen to play/.test(asked), `the poster asks for a tap: "${asked}"`);
  const screen = (await page.eval(geometry)).canvas;
  await page.tap(screen.x + screen.w / 2, screen.y + screen.h / 2);
  check(await page.waitFor(`Module.dvPlayer.running && !Module.dvPlayer.waitingToPlay`, 10, "the show to start").catch(() => false),
    "a tap on the poster plays the show");
  await page.waitFor(`!document.getElementById("dv-line-box").hidden`, 120, "the text field for the name");
  check(await page.eval(`document.activeElement === document.getElementById("dv-line")`), "the text field has the focus");
  await page.tapElement("dv-line");
  // A touch keyboard's letters, one at a time, and a slip taken back.
  for (const ch of "Robim") await page.send("Input.insertText", { text: ch });
  await page.send("Input.dispatchKeyEvent", { type: "keyDown", key: "Backspace", code: "Backspace", windowsVirtualKeyCode: 8 });
  await page.send("Input.dispatchKeyEvent", { type: "keyUp", key: "Backspace", code: "Backspace", windowsVirtualKeyCode: 8 });
  await page.send("Input.insertText", { text: "n" });
  await page.tapElement("dv-enter");
  await page.waitFor(`document.getElementById("dv-line-box").hidden`, 10, "the text field to go with the line");
  await sleep(1500);
  await page.tapElement("dv-esc");
  const said = await page.eval(`document.getElementById("dv-status").textContent`);
  check(/ESC/.test(said) && /end/.test(said), `the ESC button is acknowledged: "${said}"`);
  // The closing pages, a tap each.
  const until = Date.now() + 150000;
  while (!(await page.eval(`!document.getElementById("dv-ended").hidden`)) && Date.now() < until) {
    const box = (await page.eval(geometry)).canvas;
    await page.tap(box.x + box.w / 2, box.y + box.h / 2);
    await sleep(1000);
  }
  const ended = await page.eval(`document.getElementById("dv-ended").textContent`);
  check(/The show has ended/.test(ended), "taps go through the closing pages to \"The show has ended\"");
  check(await page.eval(`document.body.dataset.exitStatus`) === "0", "the show ended with status 0");
  // The show's reply to the name, as its page showed it (the transcript keeps what it said).
  const replies = await page.eval(`[...document.querySelectorAll("#dv-log .dv-said-reply")].map((p) => p.textContent)`);
  const greeting = replies.find((r) => /\bRobin\b/.test(r));
  check(greeting && !replies.some((r) => /Robim/.test(r)), `the name typed in the field reached the show: "${greeting}"`);
  check(!(await page.eval(`document.getElementById("dv-status").textContent`)).includes("ESC"), "the ESC note is gone at the end");
  check(await page.eval(`document.activeElement === document.getElementById("dv-again")`), "Play again has the focus");
  await page.tapElement("dv-again");
  const again = await page.waitFor(`document.getElementById("dv-ended").hidden && Module.dvPlayer.running &&
    !document.body.dataset.exitStatus`, 10, "the show to start again").catch(() => false) &&
    await page.waitFor(`!document.getElementById("dv-line-box").hidden`, 120, "the name's text field again").catch(() => false);
  check(again, "Play again starts the show again, up to its name prompt");
  // The page was opened muted: the Mute button gives the sound back, and takes it again.
  const sound = `(() => { const b = document.getElementById("dv-mute"), a = Module.dvPlayer.audio;
    return b.textContent + " " + b.getAttribute("aria-pressed") + " " + (a ? a.state : "none"); })()`;
  const muted = await page.eval(sound);
  await page.tapElement("dv-mute");
  const on = await page.waitFor(`(() => { const s = ${sound}; return s.endsWith("running") ? s : ""; })()`, 5, "the sound").catch(() => page.eval(sound));
  await page.tapElement("dv-mute");
  const off = await page.waitFor(`(() => { const s = ${sound}; return s.endsWith("suspended") ? s : ""; })()`, 5, "no sound").catch(() => page.eval(sound));
  check(/^Sound on true/.test(muted) && on === "Mute false running" && off === "Sound on true suspended",
    `the Mute button: "${muted}", tapped "${on}", again "${off}"`);
  await page.close();
}

async function loading() {
  const page = await openPage({ width: 1280, height: 800 });
  await page.send("Network.enable");
  await page.send("Network.setCacheDisabled", { cacheDisabled: true });
  await page.send("Network.emulateNetworkConditions",
    { offline: false, latency: 400, downloadThroughput: 400000 / 8, uploadThroughput: 400000 / 8 });
  const started = Date.now();
  await page.send("Page.navigate", { url: base + "?time=10:00:00" });
  await page.waitFor(`/Loading/.test(document.getElementById("dv-status").textContent)`, 5, "the status line");
  const after = (Date.now() - started) / 1000;
  check(after <= 1.5, `the progress line is there ${after.toFixed(2)} s after the page was asked for`);
  const counted = await page.waitFor(`(() => { const t = document.getElementById("dv-status").textContent;
    return /KB of \\d+ KB/.test(t) ? t : ""; })()`, 60, "the player's size on the status line").catch(() => "");
  check(counted, `it says how much of how much: "${counted}"`);
  await page.waitFor(`document.body.dataset.poster`, 120, "the poster on the slow network");
  const then = await page.eval(`document.getElementById("dv-status").textContent`);
  check(/Click the screen or press a key to play/.test(then), `then it asks for a click to play: "${then}"`);
  await page.close();

  // A show that cannot start is named without a key, and the page says no more that it loads
  // or waits for a click.
  const cannotStart = [
    { address: "?show=nope/", named: /Not found on the web server: \S*nope\/DVScr\.dat/ },
    { address: "?scaling=bogus", named: /bad parameter: scaling=bogus: give sharp or integer/ },
  ];
  for (const { address, named } of cannotStart) {
    const failed = await openPage({ width: 1280, height: 800 });
    await failed.send("Page.navigate", { url: base + address });
    const said = await failed.waitFor(`document.body.dataset.exitStatus && {
      message: document.getElementById("dv-message").textContent,
      status: document.getElementById("dv-status").textContent,
      ended: !document.getElementById("dv-ended").hidden }`, 30, "the end of " + address).catch(() => ({}));
    check(named.test(said.message) && said.status === "" && said.ended,
      `${address} is named without a key: "${(said.message || "").trim()}", status line "${said.status}"`);
    await failed.close();
  }
}

try {
  await { layout, touch, loading }[part]();
} catch (e) {
  check(false, e.message);
}
const exited = new Promise((r) => chrome.once("exit", r));
try {
  process.kill(-chrome.pid, "SIGKILL");  // the browser and every helper it started
} catch {
  chrome.kill("SIGKILL");
}
await exited;
server.close();
// A helper the kill has not reached yet may still write to the profile: tried again a while,
// and a profile left in the temporary folder is said, not counted as a failure of the page.
try {
  fs.rmSync(profile, { recursive: true, force: true, maxRetries: 50, retryDelay: 200 });
} catch (e) {
  console.log("note: Chromium's profile " + profile + " was left behind: " + e.message);
}
console.log(failures.length ? failures.length + " failed" : "all passed");
process.exit(failures.length ? 1 : 0);
