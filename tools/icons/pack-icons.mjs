// Packs PNG files into an .ico (PNG-compressed entries, in the given order) or an .icns.
// node pack-icons.mjs ico OUT.ico a.png b.png ...   |   node pack-icons.mjs icns OUT.icns TYPE=file.png ...
import { readFileSync, writeFileSync } from "node:fs";

function pngSize(png) {
  const signature = "89504e470d0a1a0a";
  if (png.subarray(0, 8).toString("hex") !== signature || png.toString("latin1", 12, 16) !== "IHDR") {
    throw new Error("not a PNG");
  }
  return { width: png.readUInt32BE(16), height: png.readUInt32BE(20), depth: png[24], colour: png[25] };
}

function ico(out, files) {
  const images = files.map((f) => readFileSync(f));
  const header = Buffer.alloc(6 + 16 * images.length);
  header.writeUInt16LE(0, 0); // reserved
  header.writeUInt16LE(1, 2); // type: icon
  header.writeUInt16LE(images.length, 4);
  let offset = header.length;
  images.forEach((png, i) => {
    const { width, height, depth, colour } = pngSize(png);
    if (width > 256 || height > 256) throw new Error(`${files[i]}: larger than 256 pixels`);
    if (depth !== 8 || colour !== 6) throw new Error(`${files[i]}: not 8-bit RGBA`);
    const e = 6 + 16 * i;
    header[e] = width === 256 ? 0 : width; // 0 means 256
    header[e + 1] = height === 256 ? 0 : height;
    header[e + 2] = 0; // no palette
    header[e + 3] = 0;
    header.writeUInt16LE(1, e + 4); // planes
    header.writeUInt16LE(32, e + 6); // bits per pixel
    header.writeUInt32LE(png.length, e + 8);
    header.writeUInt32LE(offset, e + 12);
    offset += png.length;
  });
  writeFileSync(out, Buffer.concat([header, ...images]));
}

function icns(out, specs) {
  const chunks = specs.map((spec) => {
    const [type, file] = spec.split("=");
    if (type.length !== 4) throw new Error(`bad icns type ${type}`);
    const png = readFileSync(file);
    pngSize(png);
    const head = Buffer.alloc(8);
    head.write(type, 0, "latin1");
    head.writeUInt32BE(png.length + 8, 4);
    return Buffer.concat([head, png]);
  });
  const head = Buffer.alloc(8);
  head.write("icns", 0, "latin1");
  head.writeUInt32BE(8 + chunks.reduce((n, c) => n + c.length, 0), 4);
  writeFileSync(out, Buffer.concat([head, ...chunks]));
}

const [kind, out, ...inputs] = process.argv.slice(2);
if (kind === "ico") ico(out, inputs);
else if (kind === "icns") icns(out, inputs);
else {
  console.error("usage: pack-icons.mjs ico|icns OUT inputs...");
  process.exit(2);
}
