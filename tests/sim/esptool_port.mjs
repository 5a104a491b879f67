// A Web Serial port for esptool-js under Node, on the pseudo-terminal that
// esp_sim serves: bytes through the pty device, DTR/RTS and the baud through
// esp_sim's stream socket for line reports (the messages of the pty shim,
// one per line, each answered with one byte once applied).

import fs from "node:fs";
import net from "node:net";
import tty from "node:tty";

export class PtySerialPort {
  constructor(ptyPath, linesSocketPath) {
    this.path = ptyPath;
    this.linesPath = linesSocketPath;
    this.readable = null;
    this.writable = null;
    this.dtr = false;
    this.rts = false;
    this.socket = null;
    this.acks = [];
  }

  getInfo() {
    return {}; // no USB ids: a plain USB-UART bridge
  }

  async open({ baudRate }) {
    await this.connectLines();
    // Two descriptors: the reading stream makes its own non-blocking, and
    // writes to a full pty must wait instead of failing with EAGAIN.
    this.readFd = fs.openSync(this.path, fs.constants.O_RDWR | fs.constants.O_NOCTTY);
    this.fd = fs.openSync(this.path, fs.constants.O_WRONLY | fs.constants.O_NOCTTY);
    this.input = new tty.ReadStream(this.readFd);
    this.input.setRawMode(true);
    await this.setBaudRate(baudRate);
    const input = this.input;
    this.readable = new ReadableStream({
      start(controller) {
        input.on("data", (chunk) => controller.enqueue(new Uint8Array(chunk)));
        input.on("end", () => controller.close());
        input.on("error", (e) => controller.error(e));
      },
      cancel() {
        input.pause();
      },
    });
    const fd = this.fd;
    this.writable = new WritableStream({
      write(chunk) {
        return new Promise((resolve, reject) => {
          const buffer = Buffer.from(chunk);
          const next = (offset) => {
            if (offset >= buffer.length) return resolve();
            fs.write(fd, buffer, offset, buffer.length - offset, null, (err, n) =>
              err ? reject(err) : next(offset + n));
          };
          next(0);
        });
      },
    });
  }

  async close() {
    this.input?.destroy();
    this.input = null;
    this.readable = null;
    this.writable = null;
    // The reading stream closes its descriptor itself.
    if (this.fd !== undefined) fs.closeSync(this.fd);
    this.fd = undefined;
  }

  async setSignals({ dataTerminalReady, requestToSend }) {
    if (dataTerminalReady !== undefined) this.dtr = dataTerminalReady;
    if (requestToSend !== undefined) this.rts = requestToSend;
    await this.report(`lines tty=${this.path} dtr=${this.dtr ? 1 : 0} rts=${this.rts ? 1 : 0}`);
  }

  // Not in Web Serial; esptool-js uses it when a port has it, instead of
  // closing and reopening the port.
  async setBaudRate(baudRate) {
    await this.report(`framing tty=${this.path} baud=${baudRate} bits=8 parity=none stop=1`);
  }

  connectLines() {
    if (this.socket) return Promise.resolve();
    return new Promise((resolve, reject) => {
      const socket = net.createConnection(this.linesPath);
      socket.once("connect", () => {
        this.socket = socket;
        resolve();
      });
      socket.once("error", reject);
      socket.on("data", (data) => {
        for (let i = 0; i < data.length; ++i) this.acks.shift()?.();
      });
    });
  }

  report(message) {
    return new Promise((resolve) => {
      this.acks.push(resolve);
      this.socket.write(message + "\n");
    });
  }

  end() {
    this.socket?.destroy();
    this.socket = null;
  }
}
