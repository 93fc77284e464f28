// Checks a compiled Windows resource file (.res) against the executable's expected resources:
// version block, icon group 32512 and manifest 1.
// node check-windows-resources.mjs FILE.res ICONS_DIR MANIFEST
import { readFileSync } from "node:fs";
import path from "node:path";

const [resFile, iconsDir, manifestFile] = process.argv.slice(2);
const RT_ICON = 3;
const RT_GROUP_ICON = 14;
const RT_VERSION = 16;
const RT_MANIFEST = 24;

const align4 = (n) => (n + 3) & ~3;

function readId(buf, off) {
  if (buf.readUInt16LE(off) === 0xffff) return { id: buf.readUInt16LE(off + 2), next: off + 4 };
  let end = off;
  while (buf.readUInt16LE(end) !== 0) end += 2;
  return { id: buf.toString("utf16le", off, end), next: end + 2 };
}

function readResources(buf) {
  const out = [];
  let off = 0;
  while (off + 8 <= buf.length) {
    const dataSize = buf.readUInt32LE(off);
    const headerSize = buf.readUInt32LE(off + 4);
    const type = readId(buf, off + 8);
    const name = readId(buf, type.next);
    const fields = off + align4(name.next - off);
    const language = buf.readUInt16LE(fields + 6);
    const data = buf.subarray(off + headerSize, off + headerSize + dataSize);
    // The file starts with an empty entry of type 0.
    if (!(type.id === 0 && dataSize === 0)) out.push({ type: type.id, name: name.id, language, data });
    off = align4(off + headerSize + dataSize);
  }
  return out;
}

// One node of the version block: length, value length, type, key, value, children.
function readVersionNode(buf, off) {
  const length = buf.readUInt16LE(off);
  const valueLength = buf.readUInt16LE(off + 2);
  const isText = buf.readUInt16LE(off + 4) === 1;
  let end = off + 6;
  while (buf.readUInt16LE(end) !== 0) end += 2;
  const key = buf.toString("utf16le", off + 6, end);
  const valueStart = align4(end + 2);
  const valueBytes = isText ? valueLength * 2 : valueLength;
  let value = buf.subarray(valueStart, valueStart + valueBytes);
  if (isText) value = value.toString("utf16le").replace(/\0+$/, "");
  const children = [];
  let child = align4(valueStart + valueBytes);
  while (child < off + length) {
    const node = readVersionNode(buf, child);
    children.push(node);
    child = align4(child + node.length);
  }
  return { length, key, value, children };
}

let passed = 0;
let failed = 0;
function check(what, ok, detail = "") {
  if (ok) {
    passed += 1;
    console.log(`ok - ${what}`);
  } else {
    failed += 1;
    console.log(`not ok - ${what}${detail ? `: ${detail}` : ""}`);
  }
}
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

const resources = readResources(readFileSync(resFile));
const find = (type, name) => resources.filter((r) => r.type === type && r.name === name);

// Version block.
const versions = find(RT_VERSION, 1);
check("one version block", versions.length === 1, `found ${versions.length}`);
if (versions.length === 1) {
  const root = readVersionNode(versions[0].data, 0);
  const fixed = root.value;
  const u32 = (i) => fixed.readUInt32LE(4 * i);
  check("fixed part signature", root.key === "VS_VERSION_INFO" && u32(0) === 0xfeef04bd);
  check("file version 0.1.0.0", u32(2) === 0x00000001 && u32(3) === 0, `${u32(2)}.${u32(3)}`);
  check("product version 0.1.0.0", u32(4) === 0x00000001 && u32(5) === 0, `${u32(4)}.${u32(5)}`);
  check("no file flags", u32(7) === 0, `0x${u32(7).toString(16)}`);
  check("OS is Windows NT, 32-bit Windows interface", u32(8) === 0x00040004, `0x${u32(8).toString(16)}`);
  check("file type application", u32(9) === 1 && u32(10) === 0, `type ${u32(9)}, subtype ${u32(10)}`);

  const stringInfo = root.children.filter((c) => c.key === "StringFileInfo");
  const tables = stringInfo.flatMap((c) => c.children);
  check("one string table, language 0000, code page 04B0", same(tables.map((t) => t.key), ["000004b0"]),
    JSON.stringify(tables.map((t) => t.key)));
  const strings = Object.fromEntries((tables[0]?.children ?? []).map((s) => [s.key, s.value]));
  check("string table values", same(strings, {
    CompanyName: "quorivo",
    FileDescription: "Quorivo VESKA",
    FileVersion: "0.1.0",
    ProductName: "Quorivo VESKA",
    ProductVersion: "0.1.0",
  }), JSON.stringify(strings));

  const vars = root.children.filter((c) => c.key === "VarFileInfo").flatMap((c) => c.children);
  const translation = vars.find((v) => v.key === "Translation")?.value;
  check("translation 0x0000, 0x04B0",
    vars.length === 1 && translation?.length === 4 &&
      translation.readUInt16LE(0) === 0x0000 && translation.readUInt16LE(2) === 0x04b0,
    translation ? translation.toString("hex") : "missing");
}

// Icon group 32512.
const groups = find(RT_GROUP_ICON, 32512);
check("one icon group 32512", groups.length === 1, `found ${groups.length}`);
if (groups.length === 1) {
  const g = groups[0].data;
  const count = g.readUInt16LE(4);
  const entries = [];
  for (let i = 0; i < count; i++) {
    const e = 6 + 14 * i;
    entries.push({ width: g[e] || 256, height: g[e + 1] || 256, bits: g.readUInt16LE(e + 6), id: g.readUInt16LE(e + 12) });
  }
  check("six images of 32, 16, 24, 48, 64 and 256 pixels, in that order",
    same(entries.map((e) => [e.width, e.height]), [[32, 32], [16, 16], [24, 24], [48, 48], [64, 64], [256, 256]]),
    JSON.stringify(entries.map((e) => e.width)));
  check("every image of 32-bit colour", entries.every((e) => e.bits === 32));
  const images = entries.map((e) => find(RT_ICON, e.id)[0]?.data);
  const pngOk = images.every((png, i) =>
    png && png.subarray(0, 8).toString("hex") === "89504e470d0a1a0a" &&
    png.readUInt32BE(16) === entries[i].width && png.readUInt32BE(20) === entries[i].height &&
    png[24] === 8 && png[25] === 6);
  check("every image PNG-compressed RGBA of its size", pngOk);
  const windowIcon = readFileSync(path.join(iconsDir, "32x32.png"));
  check("first image is the 32 by 32 window icon", images[0] !== undefined && windowIcon.equals(images[0]));
}

// Manifest 1.
const manifests = find(RT_MANIFEST, 1);
check("one manifest 1", manifests.length === 1, `found ${manifests.length}`);
if (manifests.length === 1) {
  const text = manifests[0].data.toString("utf8");
  check("manifest is the committed file", text === readFileSync(manifestFile, "utf8"));
  const identities = [...text.matchAll(/<assemblyIdentity\b([^>]*)\/?>/g)].map((m) =>
    Object.fromEntries([...m[1].matchAll(/(\w+)="([^"]*)"/g)].map((a) => [a[1], a[2]])));
  check("only the common-controls 6.0.0.0 dependency", same(identities, [{
    type: "win32",
    name: "Microsoft.Windows.Common-Controls",
    version: "6.0.0.0",
    processorArchitecture: "*",
    publicKeyToken: "6595b64144ccf1df",
    language: "*",
  }]), JSON.stringify(identities));
  check("no DPI-awareness or execution-level entries", !/dpiAware|dpiAwareness|requestedExecutionLevel|trustInfo/.test(text));
}

const kinds = new Set(resources.map((r) => r.type));
check("no other kinds of resources", [...kinds].every((t) => [RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST].includes(t)),
  JSON.stringify([...kinds]));

console.log(`windows resources: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
