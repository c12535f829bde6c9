// Decodes one sixmaze output file with the npm "sixel" decoder and writes the
// picture as a binary PPM. Usage: node sixel-to-ppm.mjs OUTPUT.txt PICTURE.ppm
//
// The decoder gets the raw bytes from just after the "q" of the introducer up
// to the string terminator, spaces and line feeds included: coping with them
// is part of what is being checked.
import { readFileSync, writeFileSync } from 'node:fs';
import { Decoder } from 'sixel';

const [input, output] = process.argv.slice(2);
if (!input || !output) {
  console.error('usage: node sixel-to-ppm.mjs OUTPUT.txt PICTURE.ppm');
  process.exit(2);
}
const bytes = readFileSync(input);
const start = bytes.indexOf('\x1bPq');
const end = bytes.lastIndexOf('\x1b\\');
if (start < 0 || end < start) {
  console.error(`${input}: no sixel introducer and terminator`);
  process.exit(1);
}

// Black fill and no memory cap: only the sixel colour may come out white.
const decoder = new Decoder({ memoryLimit: 0 });
decoder.init(0xff000000, null, 256, true);
decoder.decode(bytes, start + 3, end);
const { width, height } = decoder;
const rgba = decoder.data8;
if (width === 0 || height === 0 || rgba.length < width * height * 4) {
  console.error(`${input}: decoder produced ${width}x${height} with ${rgba.length} bytes`);
  process.exit(1);
}

const header = Buffer.from(`P6\n${width} ${height}\n255\n`, 'ascii');
const rgb = Buffer.alloc(width * height * 3);
for (let i = 0, j = 0; j < rgb.length; i += 4, j += 3) {
  rgb[j] = rgba[i];
  rgb[j + 1] = rgba[i + 1];
  rgb[j + 2] = rgba[i + 2];
}
writeFileSync(output, Buffer.concat([header, rgb]));
