// Runs esptool-js against esp_sim the way a user's browser would: connect
// with its reset strategies, identify the chip, read the MAC and the flash
// id, change the baud, write files compressed and check each by the flash's
// MD5. Prints one JSON line with what it found and how long it took.
//
//   node esptool_flash.mjs --modules DIR --pty PATH --lines PATH
//        [--baud 115200] [--flash-baud 921600] [--file ADDRESS=PATH ...]

import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { PtySerialPort } from "./esptool_port.mjs";

const args = { file: [] };
for (let i = 2; i < process.argv.length; i += 2) {
  const key = process.argv[i].replace(/^--/, "");
  const value = process.argv[i + 1];
  if (key === "file") args.file.push(value);
  else args[key] = value;
}
const baud = Number(args.baud ?? 115200);
const flashBaud = Number(args["flash-baud"] ?? 921600);

const esptool = await import(pathToFileURL(path.join(args.modules, "esptool-js", "lib", "index.js")).href);
const log = [];
const terminal = {
  clean() {},
  writeLine(text) { log.push(text); },
  write(text) { log.push(text); },
};

const started = performance.now();
const port = new PtySerialPort(args.pty, args.lines);
const transport = new esptool.Transport(port, false);
const loader = new esptool.ESPLoader({ transport, baudrate: flashBaud, romBaudrate: baud, terminal });
const result = {};
try {
  await loader.detectChip("default_reset");
  result.chip = loader.chip.CHIP_NAME;
  // Without its stub esptool sends the ROM blocks of the target's own size
  // (0x400); esptool-js keeps the stub's 0x4000 unless told.
  loader.FLASH_WRITE_SIZE = loader.chip.FLASH_WRITE_SIZE;
  result.blockSize = loader.FLASH_WRITE_SIZE;
  result.mac = await loader.chip.readMac(loader);
  result.flashId = (await loader.readFlashId()) >>> 0;
  if (flashBaud !== baud) await loader.changeBaud();
  result.baud = loader.baudrate;
  const fileArray = args.file.map((spec) => {
    const [address, file] = spec.split("=");
    return { address: Number(address), data: new Uint8Array(fs.readFileSync(file)) };
  });
  const writeStarted = performance.now();
  await loader.writeFlash({
    fileArray,
    flashSize: "keep",
    flashMode: "keep",
    flashFreq: "keep",
    eraseAll: false,
    compress: true,
  });
  // The check writeFlash can make expects a stub's raw digest; the ROM
  // answers in hex text, so the digest is compared here.
  result.verified = 0;
  for (const { address, data } of fileArray) {
    const padded = Buffer.alloc(Math.ceil(data.length / 4) * 4, 0xff);
    padded.set(data);
    const answer = Buffer.from(await loader.flashMd5sum(address, padded.length), "hex").toString("latin1");
    const expected = crypto.createHash("md5").update(padded).digest("hex");
    if (answer !== expected) throw new Error(`MD5 at 0x${address.toString(16)}: flash ${answer}, file ${expected}`);
    ++result.verified;
  }
  result.writeMs = performance.now() - writeStarted;
  result.totalMs = performance.now() - started;
  await transport.disconnect();
} catch (error) {
  result.error = String(error?.message ?? error);
  result.log = log;
}
port.end();
console.log(JSON.stringify(result));
process.exit(result.error ? 1 : 0);
