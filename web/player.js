// The page's side of the web player: it loads the player (dvdemo.js and dvdemo.wasm), gives it
// the show's files and the page's keys, draws the pictures it hands over on the canvas and
// plays its sound through WebAudio. The show itself runs in the player.
//
// The page's address chooses the show and how it runs:
//   ?show=PATH/      the show's folder, relative to the page (default the show the page
//                    carries, else the folder its <meta name="dvdemo-show"> names, else sample/)
//   adapter=vga|ega|cga  clock=real|virtual  time=HH:MM:SS  keys=PATH (a key file)
//   mute=1  volume=0..100  aspect=1 (4:3)
//   scaling=sharp|integer  the screen's 4:3 box as large as fits (sharp, the default) or the
//                    largest whole multiple of 640 x 480 that fits
//   scale=1..8       the box exactly N times 640 x 480, whatever the room
//   page=N           leave page N on the screen when the show has ended (for screenshots)
//   timing=1         log the time of every clear and mode change on the console
//   turn=N           start at turn N, as dvdemo --from-turn N does
//   embed=1          only the screen, for an <iframe>
//   poster=0         on the real clock, start the show at once, with no poster
//   speed=0.25..4    the show's clock that many times as fast (the speed control changes it)
//   step=1           pause after each line of the show until F2 or the pause button
//   speak=1          say each thing the show says through the browser's speech (F8 toggles)
// F2 or the pause button pauses the show and goes on; F3 or the fast-forward button, held, runs
// it 8 times as fast; "Save my keys" downloads every key of the run as a key file.
// On the real clock the page first draws the poster, the page of the first turn shown (made by
// the player on the virtual clock, in silence), and starts the show at the first click or key,
// so its sound is heard from the start.
// show= and keys= are paths on the page's own server; other addresses are refused.
"use strict";

var Module = (function () {
  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById("dv-screen");
  const context = canvas.getContext("2d", { alpha: false });
  const messageBox = document.getElementById("dv-message");
  const endedBox = document.getElementById("dv-ended");
  const pagesBox = document.getElementById("dv-pages");
  const stage = document.getElementById("dv-stage");
  const statusBox = document.getElementById("dv-status");
  const lineBox = document.getElementById("dv-line-box");
  const lineField = document.getElementById("dv-line");
  const touchKeys = document.getElementById("dv-touch-keys");
  const muteButton = document.getElementById("dv-mute");
  const againButton = document.getElementById("dv-again");
  const copyLink = document.getElementById("dv-copy-link");
  const embedded = params.get("embed") === "1";
  if (embedded) document.body.classList.add("dv-embed");
  // The picture as the player hands it over (the frame at scale 1), and the frame scaled up by
  // a whole number on its way into the canvas's box.
  const source = document.createElement("canvas");
  const sourceContext = source.getContext("2d", { alpha: false });
  const wholeScaled = document.createElement("canvas");
  const wholeContext = wholeScaled.getContext("2d", { alpha: false });

  // The log keeps its newest entries only, and takes new ones in at most every quarter second: a
  // show on the virtual clock says thousands of things a second, and the page stays small.
  const kLogEntries = 500;
  const kLogInterval = 250;
  // What the show says, an entry for each utterance as it completes: a live region a screen
  // reader announces, which the Transcript button (or F4) also shows as a pane, scrolled to its
  // newest line.
  const transcript = {
    log: document.getElementById("dv-log"),
    button: document.getElementById("dv-transcript"),
    // Entries not yet in the log, which go in together.
    waiting: [],
    flushing: false,
    said(kind, line) {
      // When the show said it, for a test of how soon a screen reader has it.
      this.waiting.push({ kind, line, at: performance.now() });
      // Only the newest are kept (cut back now and then, not at every entry).
      if (this.waiting.length >= 2 * kLogEntries) this.waiting.splice(0, kLogEntries);
      if (this.flushing) return;
      this.flushing = true;
      setTimeout(() => this.flush(), kLogInterval);
    },
    flush() {
      this.flushing = false;
      const entries = document.createDocumentFragment();
      for (const { kind, line, at } of this.waiting.slice(-kLogEntries)) {
        const entry = document.createElement("p");
        entry.className = "dv-said-" + kind;
        entry.textContent = line;
        entry.dataset.saidAt = String(at);
        entries.appendChild(entry);
      }
      this.waiting = [];
      this.log.appendChild(entries);
      while (this.log.childElementCount > kLogEntries) this.log.firstElementChild.remove();
      if (this.shown()) this.log.scrollTop = this.log.scrollHeight;
    },
    clear() {
      this.waiting = [];
      this.log.textContent = "";
    },
    shown() { return !this.log.classList.contains("dv-offscreen"); },
    toggle() {
      const show = !this.shown();
      this.log.classList.toggle("dv-offscreen", !show);
      this.button.setAttribute("aria-expanded", String(show));
      if (show) this.log.scrollTop = this.log.scrollHeight;
    },
  };

  // What the show says, spoken by the browser (speak=1, or the speech button): one line at a
  // time; the show waits for each line's 'end' before its next one starts. A browser that never
  // sends 'end' (no voice installed, a speech engine that hangs) is given up on after the time
  // the line could take said slowly, so the show never hangs on it.
  const kSpeechGrace = 3000;        // ms, on top of
  const kSpeechPerCharacter = 150;  // ms a character, about half the usual speaking rate
  const speech = {
    current: null,  // the utterance being said, kept so the browser does not drop its events
    timer: 0,
    available() { return "speechSynthesis" in window && "SpeechSynthesisUtterance" in window; },
    say(text) {
      if (!this.available()) return;
      const utterance = new SpeechSynthesisUtterance(text);
      const done = () => {
        if (this.current !== utterance) return;
        this.current = null;
        clearTimeout(this.timer);
      };
      utterance.addEventListener("end", done);
      utterance.addEventListener("error", done);
      this.current = utterance;
      clearTimeout(this.timer);
      this.timer = setTimeout(() => {
        if (this.current !== utterance) return;
        console.log("dvdemo: the browser did not say when a line's speech ended; going on");
        window.speechSynthesis.cancel();
        done();
      }, kSpeechGrace + kSpeechPerCharacter * text.length);
      window.speechSynthesis.speak(utterance);
    },
    speaking() { return this.current !== null; },
    cancel() {
      if (!this.current) return;
      this.current = null;
      clearTimeout(this.timer);
      window.speechSynthesis.cancel();
    },
  };

  // The page's own controls of the show's pace and voice: each goes to the show as a line of
  // its own among the keys ("!pause", "!fast 1", "!speed 2", "!speech"), which the show takes
  // in order and never sees as keys.
  const speedBox = document.getElementById("dv-speed");
  const pauseButton = document.getElementById("dv-pause");
  const fastButton = document.getElementById("dv-fast");
  const speechButton = document.getElementById("dv-speech");
  const baseTitle = document.title;
  const controls = {
    // Parameters the controls chose, for the next start of the show too.
    chosen: {},
    fastHeld: false,
    speechOn: ["1", "true", "yes", ""].includes(params.get("speak")),
    send(line) {
      if (player.running) player.keys.push("!" + line);
    },
    pause() { this.send("pause"); },
    fast(on) {
      if (this.fastHeld === on) return;
      this.fastHeld = on;
      this.send("fast " + (on ? 1 : 0));
    },
    speed(value) {
      this.chosen.speed = value;
      this.send("speed " + value);
    },
    toggleSpeech() {
      this.speechOn = !this.speechOn;
      this.chosen.speak = this.speechOn ? "1" : "0";
      this.showSpeech();
      if (!speech.available()) {
        messageBox.textContent = "This browser cannot speak (it has no Web Speech API).";
      } else if (player.running) {
        this.send("speech");
      } else {
        speech.say(this.speechOn ? "speech on" : "speech off");
      }
    },
    showSpeech() {
      speechButton.setAttribute("aria-pressed", String(this.speechOn));
    },
    // The speeds on offer, and the one the address asked for among them.
    showSpeed() {
      const asked = params.get("speed");
      const value = Number(asked);
      if (asked === null || !(value >= 0.25 && value <= 4)) return;
      if (![...speedBox.options].some((o) => Number(o.value) === value)) {
        speedBox.add(new Option(value + "\u00d7", String(value)));
      }
      speedBox.value = [...speedBox.options].find((o) => Number(o.value) === value).value;
    },
    // What the show's pace is now, outside its picture: the status line, the pause button and
    // the page's title.
    paced(paused, fast, speed, pace) {
      if (paused) document.body.dataset.paused = paused;
      else delete document.body.dataset.paused;
      pauseButton.setAttribute("aria-pressed", String(!!paused));
      pauseButton.textContent = paused ? "Go on" : "Pause";
      // The text field types nothing while the show is paused: what it held would no longer be
      // the show's line.
      lineField.readOnly = !!paused;
      let text = "";
      if (paused === "step") text = "Paused at the end of a line: F2 or Go on goes on.";
      else if (paused) text = "Paused: F2 or Go on goes on.";
      else if (fast) text = "Fast-forward: " + pace + "\u00d7 while held.";
      else if (speed !== 1) text = "Speed " + speed + "\u00d7.";
      player.pace = text;
      player.updateStatus();
      document.title = paused ? baseTitle + " \u2014 paused (F2 goes on)" : baseTitle;
    },
  };

  const player = {
    image: null,          // the canvas's picture, reused while its size stays
    imageWaiting: false,  // image holds a picture not drawn yet
    framePending: false,
    keys: [],
    running: false,
    stopRequested: false,
    nextStart: null,      // a show to start once the running one has stopped
    missing: [],          // files of the show the server did not have
    audio: null,
    muted: params.get("mute") === "1",
    waitingToPlay: false, // the poster (or, embedded, the ended show) waits for a click or key
    turn: 0,              // the turn the show is in

    // ---- The screen ---------------------------------------------------------------------
    present(rgba, width, height, now) {
      // One picture's worth of memory, filled in place: a new one for every present is
      // garbage the browser collects late when it is short of time, and the tab grows.
      if (!this.image || this.image.width !== width || this.image.height !== height) {
        this.image = new ImageData(width, height);
      }
      this.image.data.set(rgba);
      this.imageWaiting = true;
      if (now) {
        this.draw();
      } else if (!this.framePending) {
        this.framePending = true;
        requestAnimationFrame(() => this.draw());
      }
    },
    draw() {
      this.framePending = false;
      if (!this.imageWaiting) return;
      if (source.width !== this.image.width || source.height !== this.image.height) {
        source.width = this.image.width;
        source.height = this.image.height;
      }
      sourceContext.putImageData(this.image, 0, 0);
      this.imageWaiting = false;
      this.fit();  // the room may have changed unseen (a window resized before it was shown)
      if (!this.firstPicture) {
        this.firstPicture = performance.now();
        console.log("dvdemo: first picture " + this.firstPicture.toFixed(1) + " ms after the page began to load");
      }
    },
    // With ?timing=1, when each clear or mode change came, in ms since the page began to load.
    screenChanging(pagesKept) {
      if (params.get("timing") !== "1") return;
      console.log("dvdemo: screen change after page " + pagesKept + " at " + performance.now().toFixed(1) + " ms");
    },
    // The canvas is one 4:3 box whatever the show's mode: as large as fits the stage (sharp),
    // the largest whole multiple of 640 x 480 that fits (scaling=integer), or exactly scale=N
    // times it. Its pixels are the screen's own (devicePixelRatio), so nothing blurs it after.
    fit() {
      const exact = params.has("scale") ? Math.min(8, Math.max(1, parseInt(params.get("scale"), 10) || 1)) : 0;
      stage.style.minWidth = exact ? 640 * exact + "px" : "";
      stage.style.minHeight = exact ? 480 * exact + "px" : "";
      const room = stage.getBoundingClientRect();
      const roomW = room.width, roomH = room.height;
      let scale = Math.min(roomW / 640, roomH / 480);
      if (exact) scale = exact;
      else if (params.get("scaling") === "integer") scale = Math.max(1, Math.floor(scale));
      const width = Math.max(1, Math.floor(640 * scale)), height = Math.max(1, Math.floor(480 * scale));
      const ratio = window.devicePixelRatio || 1;
      canvas.style.width = width + "px";
      canvas.style.height = height + "px";
      // Centred on whole screen pixels, so the browser copies the canvas without resampling it.
      const snap = (v) => Math.round(v * ratio) / ratio;
      canvas.style.left = snap(room.left + (roomW - width) / 2) - room.left + "px";
      canvas.style.top = snap(room.top + (roomH - height) / 2) - room.top + "px";
      const pixelsW = Math.round(width * ratio), pixelsH = Math.round(height * ratio);
      if (canvas.width !== pixelsW || canvas.height !== pixelsH) {
        canvas.width = pixelsW;
        canvas.height = pixelsH;
      }
      this.paint();
    },
    // Draws the picture centred in the box on black, keeping its shape. Sharp: scaled up by
    // whole pixels to the smallest multiple at least the size it is shown at, then smoothly
    // down by the last fraction, so every pixel stays one crisp colour but at its edges. With
    // a whole-number scale it is drawn by whole pixels only.
    paint() {
      const W = canvas.width, H = canvas.height;
      context.fillStyle = "#000";
      context.fillRect(0, 0, W, H);
      if (!source.width) return;
      const place = placeFrame(source.width, source.height, W, H,
                               params.has("scale") || params.get("scaling") === "integer");
      if (place.whole === 0) {
        context.imageSmoothingEnabled = false;
        context.drawImage(source, place.x, place.y, place.width, place.height);
        return;
      }
      // (Its size is set only when it changes: setting it clears and reallocates it.)
      if (wholeScaled.width !== source.width * place.whole) wholeScaled.width = source.width * place.whole;
      if (wholeScaled.height !== source.height * place.whole) wholeScaled.height = source.height * place.whole;
      wholeContext.imageSmoothingEnabled = false;
      wholeContext.drawImage(source, 0, 0, wholeScaled.width, wholeScaled.height);
      context.imageSmoothingEnabled = true;
      context.imageSmoothingQuality = "low";
      context.drawImage(wholeScaled, place.x, place.y, place.width, place.height);
    },
    // For tests: the size of the picture last handed over, and rows of it as RGB triples.
    frameSize() {
      return { width: source.width, height: source.height };
    },
    frameRows(rows) {
      return rows.map((y) => {
        const rgba = sourceContext.getImageData(0, y, source.width, 1).data, rgb = [];
        for (let i = 0; i < rgba.length; i += 4) rgb.push(rgba[i], rgba[i + 1], rgba[i + 2]);
        return rgb;
      });
    },
    toggleFullscreen() {
      if (document.fullscreenElement) document.exitFullscreen();
      else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
    },

    // ---- What the page says it is doing ---------------------------------------------------
    loading: "Loading the player…",  // while the player and the show's files load
    escPending: false,                // ESC pressed: the show ends at its next stop
    pace: "",                         // paused, fast-forward or another speed, said so
    updateStatus() {
      const act = this.touch ? "Tap the screen" : "Click the screen or press a key";
      let text = "";
      if (this.loading) text = this.loading;
      else if (this.escPending) text = "ESC: the show ends at the end of this turn.";
      else if (this.pace) text = this.pace;
      else if (this.waitingToPlay && !embedded) text = act + " to play.";
      else if (this.running && !this.muted && !this.audioLive()) text = act + " for sound.";
      statusBox.textContent = text;
      // The counts while files load are not read out one by one.
      statusBox.setAttribute("aria-busy", String(!!this.loading));
    },
    // Fetches `url`, saying how much of it has come in the status line as `what`. Returns the
    // response and its bytes (null when the server did not have it).
    async fetchShowing(url, what, options) {
      const response = await fetch(url, options);
      if (!response.ok || !response.body) {
        return { response, bytes: response.ok ? new Uint8Array(await response.arrayBuffer()) : null };
      }
      // A compressed answer's length is not the length of what it unpacks to.
      const total = response.headers.get("Content-Encoding") ? 0 : Number(response.headers.get("Content-Length")) || 0;
      const reader = response.body.getReader();
      const chunks = [];
      let received = 0;
      const kb = (n) => Math.round(n / 1024) + " KB";
      const say = () => {
        this.loading = "Loading " + what + ": " + kb(received) + (total ? " of " + kb(total) : "");
        this.updateStatus();
      };
      say();
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        chunks.push(value);
        received += value.length;
        say();
      }
      const bytes = new Uint8Array(received);
      let at = 0;
      for (const c of chunks) {
        bytes.set(c, at);
        at += c.length;
      }
      this.loading = this.firstPicture ? "" : "Starting the show…";
      this.updateStatus();
      return { response, bytes };
    },

    // ---- Keys ---------------------------------------------------------------------------
    takeKeys() {
      if (this.keys.length === 0) return "";
      const text = this.keys.join("\n");
      this.keys = [];
      return text;
    },
    stopRequestedNow() {
      return this.stopRequested;
    },

    // ---- Sound --------------------------------------------------------------------------
    // Browsers let a page sound only after the user did something: the first click or key.
    startAudio() {
      if (this.muted) return;
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      if (!this.audio) this.audio = new Context({ latencyHint: "interactive" });
      if (this.audio.state === "suspended") this.audio.resume().then(() => this.updateStatus());
      this.updateStatus();
    },
    toggleMute() {
      this.muted = !this.muted;
      muteButton.textContent = this.muted ? "Sound on" : "Mute";
      muteButton.setAttribute("aria-pressed", String(this.muted));
      if (this.muted && this.audio) this.audio.suspend();
      if (!this.muted) this.startAudio();
      this.updateStatus();
    },
    audioLive() {
      return this.audio && this.audio.state === "running";
    },
    audioRate() {
      return this.audioLive() ? this.audio.sampleRate : 0;
    },
    // The speaker's sound, piece after piece: each starts where the one before ended, a little
    // ahead of the audio clock. After a stall it starts afresh; while the speaker is silent a
    // queue grown too long (the show's clock running ahead of the audio's) is shortened.
    playSpeaker(samples, silent) {
      const now = this.audio.currentTime;
      if (this.speakerTime < now + 0.01) this.speakerTime = now + 0.05;
      if (silent && this.speakerTime > now + 0.2) return;
      if (!silent) {
        const buffer = this.audio.createBuffer(1, samples.length, this.audio.sampleRate);
        buffer.copyToChannel(samples, 0);
        const source = this.audio.createBufferSource();
        source.buffer = buffer;
        source.connect(this.audio.destination);
        source.start(this.speakerTime);
      }
      this.speakerTime += samples.length / this.audio.sampleRate;
    },
    speakerTime: 0,
    playVoice(samples, rate) {
      if (!this.audioLive() || samples.length === 0) return 0;
      const buffer = this.audio.createBuffer(1, samples.length, rate);
      const channel = buffer.getChannelData(0);
      for (let i = 0; i < samples.length; i++) channel[i] = samples[i] / 32768;
      const source = this.audio.createBufferSource();
      source.buffer = buffer;
      source.connect(this.audio.destination);
      source.start();
      return samples.length / rate;
    },

    // ---- The show's files ---------------------------------------------------------------
    // A file of the show, as the show opens it: unpacked from the open .zip, or fetched from
    // the page's own server (the address was checked by ownAddress; a redirect elsewhere fails).
    async fetchShowFile(address, name, path) {
      if (this.zipShow) return this.unpackShowFile(name, path);
      let url;
      try {
        url = new URL(name.split("/").map(encodeURIComponent).join("/"), address);
        const { response, bytes } = await this.fetchShowing(url, "the show's " + name, { cache: "no-cache", mode: "same-origin" });
        if (!bytes) {
          this.missing.push(url.href);
          this.sayMissing();
          return 0;
        }
        writeShowFile(path, bytes, Date.parse(response.headers.get("Last-Modified")));
        return 1;
      } catch (e) {
        this.missing.push((url ? url.href : name) + " (" + e.message + ")");
        this.sayMissing();
        return 0;
      }
    },
    zipShow: null,     // the show of the .zip opened last, while it is the one played
    zipName: "",
    zipModified: NaN, // when the .zip was written, in ms since 1970
    refused: [],       // files of the .zip refused while the show ran, a line each
    async unpackShowFile(name, path) {
      const entry = this.zipShow.find(name);
      if (!entry) return 0;
      try {
        const bytes = await this.zipShow.read(entry);
        writeShowFile(path, bytes, this.zipModified);
        return 1;
      } catch (e) {
        this.refused.push(this.zipName + ": " + e.message + ".");
        return 0;
      }
    },

    // The show's own files (its script and picture library) are named as soon as the server
    // has not got them; another file it looks for may be one it can do without.
    sayMissing() {
      const needed = this.missing.filter((u) => /\/(dvscr\.dat|demolib\.pcl)( |$)/i.test(u));
      if (needed.length) messageBox.textContent = "Not found on the web server: " + needed.join(", ") + "\n";
    },

    // ---- Typed lines and touch -------------------------------------------------------------
    lineActive: false,  // the show takes a typed line now
    touch: false,       // the page is used by touch: a text field, Enter and ESC buttons
    lineEntry(on) {
      this.lineActive = on;
      lineField.value = "";
      this.lineSent = "";
      lineBox.hidden = !(on && this.touch);
      if (on && this.touch) lineField.focus({ preventScroll: true });
      else if (document.activeElement === lineField) lineField.blur();
    },
    // An ESC for the show: the status line says it waits for the end of the turn.
    escPressed() {
      // While the show is paused, ESC goes to nobody as every key does.
      if (!this.inTurns || this.lineActive || document.body.dataset.paused) return;
      this.escPending = true;
      this.updateStatus();
    },
    keyTaken(code) {
      if (code === 27 && this.escPending) {
        this.escPending = false;
        this.updateStatus();
      }
    },
    // A key for the show from the page's own controls, as the keyboard's keydown gives it.
    sendKey(name) {
      if (!this.running) return;
      if (name === "Escape") this.escPressed();
      this.keys.push("0" + name);
    },
    // The text field's characters go to the show as typed keys, as they change: what was taken
    // back is erased with Backspace, what is new is typed.
    lineSent: "",
    lineChanged() {
      const was = Array.from(this.lineSent), now = Array.from(lineField.value);
      let same = 0;
      while (same < was.length && same < now.length && was[same] === now[same]) same++;
      for (let i = same; i < was.length; i++) this.keys.push("0Backspace");
      for (let i = same; i < now.length; i++) this.keys.push("0" + now[i]);
      this.lineSent = lineField.value;
    },
    useTouch() {
      if (this.touch) return;
      this.touch = true;
      document.body.dataset.touch = "1";
      touchKeys.hidden = false;
      if (this.lineActive) this.lineEntry(true);
    },

    // ---- Turns ---------------------------------------------------------------------------
    inTurns: false,  // the conversation has begun: an ESC there ends the show at the turn's end
    turnReached(number) {
      this.turn = number;
      this.inTurns = true;
      copyLink.hidden = false;
    },
    said(kind, line) { transcript.said(kind, line); },
    speech,
    paceChanged(paused, fast, speed, pace) { controls.paced(paused, fast, speed, pace); },

    // ---- A person's run as a key file ---------------------------------------------------
    // The keys of the run on the real clock playing now (or played last), as the player saved
    // them, downloaded.
    saveKeys() {
      let bytes;
      try {
        bytes = FS.readFile("/dvdemo/saved-keys.txt");
      } catch (e) {
        messageBox.textContent = "There are no keys to save yet: they are saved while the show plays on the real clock.";
        return;
      }
      const url = URL.createObjectURL(new Blob([bytes], { type: "text/plain" }));
      const link = document.createElement("a");
      link.href = url;
      link.download = "dvdemo-keys.txt";
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
      messageBox.textContent = "Your keys are in dvdemo-keys.txt: keys=FILE on this page, or dvdemo --keys FILE, plays the same run.";
    },

    // ---- The end of the show ------------------------------------------------------------
    // Starts the show asked for while one ran; false when there is none.
    startNext() {
      if (!this.nextStart) return false;
      const start = this.nextStart;
      this.nextStart = null;
      start();
      return true;
    },
    // The poster is on the canvas (or could not be made: the canvas stays as it is); the show
    // starts at the first click or key. A show whose files are not there cannot start: it has
    // ended, saying what it missed.
    posterEnded(status, messages) {
      this.running = false;
      if (this.image) this.draw();
      if (this.startNext()) return;
      document.body.dataset.poster = status === 0 ? "drawn" : "none";
      if (status !== 0) console.log("dvdemo: no poster (status " + status + "): " + messages);
      this.loading = "";
      if (status !== 0 && (this.missing.length || this.refused.length)) {
        this.ended(status, null, messages);
        return;
      }
      this.waitingToPlay = true;
      this.updateStatus();
    },
    ended(status, pages, messages, showSeconds, viewerSeconds) {
      this.running = false;
      // How long the show ran, on its own clock and on the viewer's (speed and pauses count).
      if (showSeconds !== undefined) {
        document.body.dataset.showSeconds = String(showSeconds);
        document.body.dataset.viewerSeconds = String(viewerSeconds);
      }
      speech.cancel();
      this.pace = "";
      controls.fastHeld = false;
      if (this.image) this.draw();
      if (this.startNext()) return;
      // Embedded, the page has no button: a click plays the show again.
      this.waitingToPlay = embedded;
      this.loading = "";  // a show that stopped before its first picture
      this.escPending = false;
      this.lineEntry(false);
      this.updateStatus();
      document.body.dataset.exitStatus = String(status);
      if (pages !== null) pagesBox.textContent = pages;
      let text = messages;
      for (const line of this.refused) text += line + "\n";
      if (status !== 0 && this.missing.length) {
        text += "Not found on the web server: " + this.missing.join(", ") + "\n";
      }
      if (status !== 0 && !messages && !this.missing.length && !this.refused.length) {
        text += "The show ended with status " + status + " (a run-time error; its report is on the screen).\n";
      }
      messageBox.textContent = text;
      endedBox.hidden = false;
      if (!embedded) againButton.focus({ preventScroll: true });
      console.log("dvdemo: the show has ended with status " + status + " at " + performance.now().toFixed(1) + " ms");
    },
  };

  // Where a frame of frameW x frameH pixels goes in a box of boxW x boxH: centred, keeping its
  // shape. By whole pixels only (`wholeOnly`): the largest whole multiple that fits (`whole`
  // 0: drawn straight). Else as large as fits, reached from `whole` times the frame (the
  // smallest whole multiple at least that size); `whole` 0 when that is the size itself.
  function placeFrame(frameW, frameH, boxW, boxH, wholeOnly) {
    let width, height, whole;
    if (wholeOnly) {
      const k = Math.max(1, Math.floor(Math.min(boxW / frameW, boxH / frameH)));
      width = frameW * k;
      height = frameH * k;
      whole = 0;
      if (width > boxW || height > boxH) {
        const f = Math.min(boxW / frameW, boxH / frameH);
        width = Math.round(frameW * f);
        height = Math.round(frameH * f);
      }
    } else {
      if (boxW * frameH <= boxH * frameW) {
        width = boxW;
        height = Math.round((boxW * frameH) / frameW);
      } else {
        height = boxH;
        width = Math.round((boxH * frameW) / frameH);
      }
      whole = Math.max(1, Math.ceil(Math.max(width / frameW, height / frameH)));
      if (width === frameW * whole && height === frameH * whole) whole = 0;
    }
    return { x: Math.floor((boxW - width) / 2), y: Math.floor((boxH - height) / 2), width, height, whole };
  }

  function makeFolders(path) {
    const parts = path.split("/").slice(1, -1);
    let folder = "";
    for (const part of parts) {
      folder += "/" + part;
      try { FS.mkdir(folder); } catch (e) { /* there already */ }
    }
  }

  // A file of the show, put where the player opens it, dated as its source dates it (the
  // server's Last-Modified, the file's or the .zip's own date) when that is known. The show's
  // files never change while it runs, and a date of the moment the page wrote them would have
  // the picture kit take the library for one still being written, and index it anew at every
  // picture.
  function writeShowFile(path, bytes, modified) {
    makeFolders(path);
    FS.writeFile(path, bytes);
    if (Number.isFinite(modified)) FS.utime(path, modified, modified);
  }

  function clearFolder(folder) {
    let names = [];
    try { names = FS.readdir(folder); } catch (e) { return; }
    for (const name of names) {
      if (name === "." || name === "..") continue;
      const path = folder + "/" + name;
      if (FS.isDir(FS.stat(path).mode)) {
        clearFolder(path);
        FS.rmdir(path);
      } else {
        FS.unlink(path);
      }
    }
  }

  // The address of a show's folder or a key file, from the page's address: a path on the
  // page's own server, relative to the page. Another server's address, or one with a scheme of
  // its own (javascript:, data:, ...), would play what the page does not serve; a malformed
  // one plays nothing. Either is refused with a message: null.
  function ownAddress(what, value) {
    let url = null;
    if (!/^[a-z][a-z0-9+.\-]*:/i.test(value) && !/^[\\/][\\/]/.test(value)) {
      try {
        url = new URL(value, location.href);
      } catch (e) {
        fail("The " + what + " address \"" + value + "\" is not an address (" + e.message + ").");
        return null;
      }
    }
    // A page opened from the disk has no origin to share: its own files are the disk's.
    const own = url && (location.protocol === "file:" ? url.protocol === "file:" : url.origin === location.origin);
    if (!own) {
      fail("The " + what + " address \"" + value + "\" is refused: give a path on this page's own " +
           "server, relative to the page (as in " + what + "=" + (what === "show" ? "sample/" : "keys.txt") + ").");
      return null;
    }
    return url;
  }

  // ---- A page that carries everything itself (dvdemo --export show.html) -----------------
  // The player's code, its fonts and the show sit in the page as base64 in elements the browser
  // keeps as text and never runs (<script type="application/octet-stream">), gzip-packed where
  // that pays. The show is a .zip, read through the same checks and limits as one the user
  // opens.
  async function embeddedBytes(id) {
    const block = document.getElementById(id);
    if (!block) return null;
    const text = atob(block.textContent.trim());
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    if (block.dataset.encoding !== "gzip") return bytes;
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("gzip"));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // The player's own files: from the page itself, or from its server.
  async function playerFile(id, name, what) {
    const inPage = await embeddedBytes(id);
    if (inPage) return inPage;
    const { response, bytes } = await player.fetchShowing(name, what);
    if (!bytes) throw new Error("HTTP " + response.status);
    return bytes;
  }

  // A file of the page's own: fetched from its server, or read from the disk beside a page
  // opened from there (which a browser allows only when told to, as the tests do).
  async function ownFile(url) {
    if (url.protocol !== "file:") {
      const response = await fetch(url, { cache: "no-cache", mode: "same-origin" });
      if (!response.ok) throw new Error("HTTP " + response.status);
      return new Uint8Array(await response.arrayBuffer());
    }
    return new Promise((resolve, reject) => {
      const request = new XMLHttpRequest();
      request.open("GET", url.href);
      request.responseType = "arraybuffer";
      request.onload = () => resolve(new Uint8Array(request.response));
      request.onerror = () => reject(new Error("it cannot be read from the disk"));
      request.send();
    });
  }

  function fail(text) {
    player.loading = "";
    player.updateStatus();
    messageBox.textContent = text;
    document.body.dataset.exitStatus = "2";
    console.log("dvdemo: " + text);
  }

  // The player's arguments from the page's address; the show's files from `address` (a URL
  // ending in "/"), or none when they are in /show already.
  async function start(address, poster) {
    player.waitingToPlay = false;
    endedBox.hidden = true;
    messageBox.textContent = "";
    pagesBox.textContent = "";
    transcript.clear();
    delete document.body.dataset.exitStatus;
    player.missing = [];
    player.refused = [];
    const args = [];
    for (const [name, value] of params) {
      if (name !== "show" && name !== "keys" && name !== "poster" && !(name in controls.chosen)) {
        args.push(name + "=" + value);
      }
    }
    for (const [name, value] of Object.entries(controls.chosen)) args.push(name + "=" + value);
    if (address) args.push("show-address=" + address);
    if (poster) args.push("poster=1");
    if (params.has("keys")) {
      const url = ownAddress("keys", params.get("keys"));
      if (!url) return;
      try {
        const keys = await ownFile(url);
        makeFolders("/dvdemo/keys.txt");
        FS.writeFile("/dvdemo/keys.txt", keys);
        args.push("keys-file=/dvdemo/keys.txt");
      } catch (e) {
        fail("The key file " + url.href + " could not be loaded (" + e.message + ").");
        return;
      }
    }
    player.running = true;
    player.inTurns = false;
    player.escPending = false;
    player.updateStatus();
    player.stopRequested = false;
    Module.callMain(args);
  }

  // Starts a show now, or once the running one has stopped.
  function startWhenFree(begin) {
    if (player.running) {
      player.nextStart = begin;
      player.stopRequested = true;
    } else {
      begin();
    }
  }

  let showAddress = null;

  // The show the page opened with: on the real clock its poster first (poster=0: at once).
  function startFirst(address) {
    start(address, params.get("clock") !== "virtual" && params.get("poster") !== "0");
  }

  // A show opened from the user's disk: its files go into /show; the folder holding the
  // script is the show's folder.
  function startFromFiles(entries) {
    const script = entries.find((e) => /(^|\/)dvscr\.dat$/i.test(e.name));
    if (!script) {
      messageBox.textContent = "That is not a show: it has no DVScr.dat.";
      return;
    }
    const prefix = script.name.slice(0, script.name.length - "dvscr.dat".length);
    startWhenFree(() => {
      clearFolder("/show");
      for (const e of entries) {
        if (!e.name.startsWith(prefix) || e.name.endsWith("/")) continue;
        writeShowFile("/show/" + e.name.slice(prefix.length), e.data, e.modified);
      }
      player.zipShow = null;
      showAddress = null;
      start(null);
    });
  }

  // A show in a .zip from the user's disk: its directory is checked now, and each file is
  // unpacked into /show when the show opens it (the show's address "zip:" has the player ask
  // the page for its files).
  function startFromZip(show, name, first, modified) {
    startWhenFree(() => {
      clearFolder("/show");
      player.zipShow = show;
      player.zipName = name;
      player.zipModified = modified;
      showAddress = "zip:";
      if (first) startFirst(showAddress);
      else start(showAddress);
    });
  }

  document.getElementById("dv-open-folder").addEventListener("change", async (event) => {
    const entries = [];
    for (const file of event.target.files) {
      entries.push({ name: file.webkitRelativePath || file.name, data: new Uint8Array(await file.arrayBuffer()),
                     modified: file.lastModified });
    }
    event.target.value = "";
    startFromFiles(entries);
  });
  document.getElementById("dv-open-zip").addEventListener("change", async (event) => {
    const file = event.target.files[0];
    event.target.value = "";
    if (!file) return;
    try {
      startFromZip(await dvZip.openZipShow(file), file.name, false, file.lastModified);
    } catch (e) {
      messageBox.textContent = file.name + " cannot be opened: " + e.message + ".";
    }
  });
  document.getElementById("dv-again").addEventListener("click", () => {
    startWhenFree(() => start(showAddress));
  });
  document.getElementById("dv-fullscreen").addEventListener("click", () => player.toggleFullscreen());
  // The address of this page at the show's turn: the link copied, or shown to copy by hand.
  copyLink.addEventListener("click", () => {
    const url = new URL(location.href);
    url.searchParams.set("turn", String(player.turn));
    const link = url.href;
    const shown = (text) => () => { messageBox.textContent = text + link; };
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(link).then(shown("Copied the link to turn " + player.turn + ": "),
                                               shown("The link to turn " + player.turn + ": "));
    } else {
      shown("The link to turn " + player.turn + ": ")();
    }
  });
  // The first click or key after the poster starts the show, and is the show's no longer.
  function playOnRequest() {
    if (!player.waitingToPlay) return false;
    player.waitingToPlay = false;
    startWhenFree(() => start(showAddress));
    return true;
  }
  transcript.button.addEventListener("click", () => transcript.toggle());
  pauseButton.addEventListener("click", () => controls.pause());
  speechButton.addEventListener("click", () => controls.toggleSpeech());
  speedBox.addEventListener("change", () => controls.speed(speedBox.value));
  document.getElementById("dv-save-keys").addEventListener("click", () => player.saveKeys());
  // Fast-forward while the button is held, by the pointer or by Space or Enter on it.
  fastButton.addEventListener("pointerdown", () => controls.fast(true));
  for (const type of ["pointerup", "pointercancel", "pointerleave"]) {
    fastButton.addEventListener(type, () => controls.fast(false));
  }
  fastButton.addEventListener("keydown", (event) => {
    if (event.key === " " || event.key === "Enter") {
      if (!event.repeat) controls.fast(true);
      event.preventDefault();
    }
  });
  fastButton.addEventListener("keyup", (event) => {
    if (event.key === " " || event.key === "Enter") controls.fast(false);
  });
  // A key let go of elsewhere never comes back here.
  window.addEventListener("blur", () => controls.fast(false));
  document.addEventListener("keyup", (event) => {
    if (event.key === "F3") controls.fast(false);
  });
  controls.showSpeed();
  controls.showSpeech();
  document.addEventListener("fullscreenchange", () => player.fit());
  window.addEventListener("resize", () => player.fit());
  canvas.addEventListener("mousedown", () => { player.startAudio(); canvas.focus(); playOnRequest(); });
  if (window.ResizeObserver) new ResizeObserver(() => player.fit()).observe(stage);
  muteButton.addEventListener("click", () => player.toggleMute());
  if (player.muted) {
    muteButton.textContent = "Sound on";
    muteButton.setAttribute("aria-pressed", "true");
  }
  player.fit();

  // Touch: the first touch (or a touch screen) brings the text field and the Enter and ESC
  // buttons. A tap on the screen is a key (Enter) for the closing pages, or, while the show
  // takes a line, brings back the text field and its keyboard.
  if (navigator.maxTouchPoints > 0 || (window.matchMedia && matchMedia("(pointer: coarse)").matches)) player.useTouch();
  document.addEventListener("touchstart", () => player.useTouch(), { passive: true });
  canvas.addEventListener("pointerup", (event) => {
    if (event.pointerType !== "touch") return;
    player.useTouch();
    player.startAudio();
    if (player.lineActive) lineField.focus();
    else player.sendKey("Enter");
  });
  // The Enter and ESC buttons are keys, as a key on the keyboard: the first plays the poster's
  // show.
  for (const [id, key] of [["dv-enter", "Enter"], ["dv-esc", "Escape"]]) {
    document.getElementById(id).addEventListener("click", () => {
      player.startAudio();
      if (!playOnRequest()) player.sendKey(key);
    });
  }
  lineBox.addEventListener("submit", (event) => event.preventDefault());
  lineField.addEventListener("input", () => player.lineChanged());
  lineField.addEventListener("keydown", (event) => {
    player.startAudio();
    if (event.isComposing) return;
    if (event.key === "Enter" || event.key === "Escape") {
      event.preventDefault();
      player.sendKey(event.key);
    } else if (event.key === "Backspace" && lineField.value === "") {
      player.sendKey("Backspace");
    }
  });

  // Keys the show takes are the page's no longer (no scrolling, no going back).
  document.addEventListener("keydown", (event) => {
    player.startAudio();
    if (event.altKey && event.key === "Enter") {
      player.toggleFullscreen();
      event.preventDefault();
      return;
    }
    // F4 opens and closes the transcript, wherever the focus is; the show never sees it.
    if (event.key === "F4" && !event.ctrlKey && !event.altKey && !event.metaKey) {
      transcript.toggle();
      event.preventDefault();
      return;
    }
    // F2 pauses and goes on, F3 held fast-forwards, F8 turns speech on or off, wherever the
    // focus is; the show never sees them.
    const plain = !event.ctrlKey && !event.altKey && !event.metaKey;
    if (plain && (event.key === "F2" || event.key === "F3" || event.key === "F8")) {
      if (!event.repeat) {
        if (event.key === "F2") controls.pause();
        if (event.key === "F3") controls.fast(true);
        if (event.key === "F8") controls.toggleSpeech();
      }
      event.preventDefault();
      return;
    }
    // Tab moves the focus on to the page's controls: the show never takes it, so the screen is
    // no trap for the keyboard.
    if (event.key === "Tab") return;
    const target = event.target;
    const onScreen = !target || target === canvas || target === document.body || target.tagName === "HTML";
    if (onScreen && playOnRequest()) {
      event.preventDefault();
      return;
    }
    if (!player.running || event.isComposing || !onScreen) return;
    const mods = (event.ctrlKey ? 1 : 0) | (event.altKey ? 2 : 0) | (event.metaKey ? 4 : 0);
    if (mods === 0) event.preventDefault();
    if (mods === 0 && event.key === "Escape") player.escPressed();
    player.keys.push(String(mods) + event.key);
  });

  return {
    canvas,
    dvPlayer: player,
    noInitialRun: true,
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    // The player's WebAssembly: from the page itself (a page that carries the player), or
    // fetched with its progress on the status line.
    instantiateWasm(imports, done) {
      const inPage = !!document.getElementById("dv-embedded-wasm");
      playerFile("dv-embedded-wasm", "dvdemo.wasm", "the player")
        .then((bytes) => {
          player.loading = "Starting the player…";
          player.updateStatus();
          return WebAssembly.instantiate(bytes, imports);
        })
        .then((result) => done(result.instance, result.module))
        .catch((e) => fail((inPage ? "The player in this page cannot start: " : "The player (dvdemo.wasm) could not be loaded: ") + e.message + "."));
      return {};
    },
    async onRuntimeInitialized() {
      try {
        const fonts = await playerFile("dv-embedded-fonts", "pcfonts.bin", "the PC's fonts");
        makeFolders("/dvdemo/pcfonts.bin");
        FS.writeFile("/dvdemo/pcfonts.bin", fonts);
      } catch (e) {
        fail("The player's fonts (pcfonts.bin) could not be loaded: " + e.message + ".");
        return;
      }
      makeFolders("/show/x");
      if (!params.has("show") && document.getElementById("dv-embedded-show")) {
        try {
          startFromZip(await dvZip.openZipShow(new Blob([await embeddedBytes("dv-embedded-show")])),
                       "The show in this page", true, Date.parse(document.lastModified));
        } catch (e) {
          fail("The show in this page cannot be opened: " + e.message + ".");
        }
        return;
      }
      // A site's page names the folder of its show (dvdemo --export site.zip); else sample/.
      const folder = document.querySelector('meta[name="dvdemo-show"]');
      let show = params.get("show") || (folder ? folder.content : "sample/");
      if (!show.endsWith("/")) show += "/";
      const url = ownAddress("show", show);
      if (!url) return;
      showAddress = url.href;
      startFirst(showAddress);
    },
  };
})();
