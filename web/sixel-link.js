// The link between the two readings of one output, read from the output's
// own tokens: which pixels a byte of the text paints, and which bytes paint a
// pixel. The worker has found where the header ends and where each band of
// six pixel rows starts (bandStarts); a band is read token by token, past the
// spaces and line feeds that a decoder passes over. A token is one data
// character ("?" to "~": one column of six pixels, bit 0 the top row) or a
// repeat token ("!", a count, a data character: that many columns), and never
// spans a space or a line feed.
const LF = 0x0a;
const SPACE = 0x20;
const BANG = 0x21;
const DOLLAR = 0x24;
const DASH = 0x2d;
const ESC = 0x1b;
const FIRST_DATA = 0x3f;
const BAND_ROWS = 6;

const isDigit = (b) => b >= 0x30 && b <= 0x39;

// The index of the band whose bytes hold `offset`: the last start at or before it.
function bandAt(bandStarts, offset) {
  let low = 0;
  let high = bandStarts.length - 1;
  if (high < 0 || offset < bandStarts[0]) return -1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (bandStarts[middle] <= offset) low = middle;
    else high = middle - 1;
  }
  return low;
}

// The tokens of band `band` in order, until `stop(token)` is true; returns
// that token, or null at the band's "-".
function findInBand(bytes, bandStarts, band, stop) {
  let x = 0;
  for (let at = bandStarts[band]; at < bytes.length; ) {
    const b = bytes[at];
    if (b === SPACE || b === LF) {
      ++at;
      continue;
    }
    if (b === DASH || b === DOLLAR || b === ESC) return null;
    let count = 1;
    let end = at;
    if (b === BANG) {
      count = 0;
      for (++end; isDigit(bytes[end]); ++end) count = count * 10 + bytes[end] - 0x30;
    }
    const token = { kind: b === BANG ? 'repeat' : 'data', start: at, end: end + 1, band, x, count, value: bytes[end] - FIRST_DATA };
    if (stop(token)) return token;
    x += count;
    at = end + 1;
  }
  return null;
}

// What the byte at `offset` is in the picture: a token with its pixels, or a
// kind that paints none (passage, header, newline, fill, terminator).
export function tokenAtByte(picture, bytes, offset) {
  const b = bytes[offset];
  if (b === undefined || b === SPACE || b === LF) return { kind: 'passage', start: offset, end: offset + 1 };
  if (!picture) return { kind: 'text', start: offset, end: offset + 1 };
  if (offset < picture.headerEnd) return { kind: 'header', start: 0, end: picture.headerEnd };
  if (offset >= picture.fillStart) {
    return b === DOLLAR ? { kind: 'fill', start: offset, end: offset + 1 } : { kind: 'terminator', start: offset, end: offset + 1 };
  }
  const band = bandAt(picture.bandStarts, offset);
  if (b === DASH) return { kind: 'newline', start: offset, end: offset + 1, band };
  return findInBand(bytes, picture.bandStarts, band, (token) => token.end > offset);
}

// The token that paints pixel (x, y), or null where no character does (past
// a band's last set column the encoder writes nothing).
export function tokenAtPixel(picture, bytes, x, y) {
  if (!picture || x < 0 || y < 0 || x >= picture.side || y >= picture.side) return null;
  const band = Math.floor(y / BAND_ROWS);
  if (band >= picture.bandStarts.length) return null;
  const token = findInBand(bytes, picture.bandStarts, band, (candidate) => candidate.x + candidate.count > x);
  return token && token.value & (1 << (y - band * BAND_ROWS)) ? token : null;
}

// The pixels a token paints: the set bits of its sixel value in each of its columns.
export function pixelsOf(token) {
  const pixels = [];
  if (token?.kind !== 'data' && token?.kind !== 'repeat') return pixels;
  for (let column = token.x; column < token.x + token.count; ++column) {
    for (let bit = 0; bit < BAND_ROWS; ++bit) {
      if (token.value & (1 << bit)) pixels.push([column, token.band * BAND_ROWS + bit]);
    }
  }
  return pixels;
}

const bits = (value) => value.toString(2).padStart(BAND_ROWS, '0');
const rows = (band) => `pixel rows ${band * BAND_ROWS}..${band * BAND_ROWS + BAND_ROWS - 1}`;

// The token in words.
export function describeToken(token, picture) {
  switch (token?.kind) {
    case 'data':
      return `a sixel: column ${token.x} of band ${token.band} (${rows(token.band)}), bits ${bits(token.value)} (bottom row first)`;
    case 'repeat':
      return `a repeat token: ${token.count} columns ${token.x}..${token.x + token.count - 1} of band ${token.band} (${rows(token.band)}), each with bits ${bits(token.value)}`;
    case 'newline':
      return `"-", a graphics new line: band ${token.band} ends, drawing goes on at the left edge six pixel rows down`;
    case 'header':
      return `the sixel header: ESC P q starts a sixel image, "1;1;${picture.side};${picture.side} makes it ${picture.side} x ${picture.side} pixels, #1;2;100;100;100 makes colour 1 white, #1 selects it`;
    case 'fill':
      return '"$", a graphics carriage return: after the last band it draws nothing; it fills the walls that are left';
    case 'terminator':
      return 'ESC \\, the string terminator: the picture ends here';
    case 'passage':
      return 'a passage (space or line feed): the decoder passes over it';
    default:
      return '';
  }
}
