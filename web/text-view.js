// The text panel: the output as `cat -v` shows it, or with every wall marked
// '#' as `tr -c ' \n' '#'` does, and at "fit" either the text at the largest
// size that fits or, where that would be too small to read, a map with one
// dot per character cell (walls dark, passages light). Only the lines in view
// are laid out, so that a 4 MB output scrolls and switches views at once.
const LF = 0x0a;
const SPACE = 0x20;
const SMALLEST_FIT_TEXT = 6;
const LARGEST_FIT_TEXT = 16;
const MAP_MARK = '#ff7a00';

// One byte as cat -v shows it.
function shownByte(b) {
  let text = '';
  if (b >= 0x80) {
    text = 'M-';
    b -= 0x80;
  }
  if (b >= 0x20 && b < 0x7f) return text + String.fromCharCode(b);
  return text + (b === 0x7f ? '^?' : `^${String.fromCharCode(b + 0x40)}`);
}

export function catVText(bytes) {
  let text = '';
  let plainFrom = 0;
  for (let i = 0; i < bytes.length; ++i) {
    const b = bytes[i];
    if (b === LF || (b >= 0x20 && b < 0x7f)) continue;
    text += String.fromCharCode(...bytes.subarray(plainFrom, i)) + shownByte(b);
    plainFrom = i + 1;
  }
  return text + String.fromCharCode(...bytes.subarray(plainFrom));
}

export function wallsText(bytes) {
  let text = '';
  for (const b of bytes) text += b === SPACE || b === LF ? String.fromCharCode(b) : '#';
  return text;
}

// The byte of a cat -v line under display column `column`.
function byteAtColumn(bytes, start, end, column) {
  let shown = 0;
  for (let i = start; i < end; ++i) {
    shown += shownByte(bytes[i]).length;
    if (shown > column) return i;
  }
  return -1;
}

export function createTextView({ frame, space, pre, map, viewSelect, zoomSelect, onPoint }) {
  const view = { bytes: new Uint8Array(0), shape: null, bitmap: null, mark: null, layout: null };
  let charRatio = 0;
  let queued = false;

  // A monospace character's width per pixel of font size, measured once.
  function measureRatio() {
    const probe = document.createElement('span');
    probe.style.cssText = 'position:absolute;visibility:hidden;font:100px monospace;white-space:pre';
    probe.textContent = '0'.repeat(100);
    document.body.append(probe);
    charRatio = probe.getBoundingClientRect().width / 10000;
    probe.remove();
  }

  const lineCount = () => view.shape?.lineStarts.length ?? 0;
  const columns = () => (viewSelect.value === 'walls' ? view.shape?.widest : view.shape?.widestShown) ?? 0;
  const lineEnd = (line) => {
    const next = view.shape.lineStarts[line + 1];
    return next === undefined ? (view.bytes[view.bytes.length - 1] === LF ? view.bytes.length - 1 : view.bytes.length) : next - 1;
  };

  function layOut() {
    if (!charRatio) measureRatio();
    const lines = lineCount();
    const width = frame.clientWidth;
    const height = frame.clientHeight;
    if (zoomSelect.value !== 'fit') return { mode: 'text', font: Number(zoomSelect.value) };
    const font = Math.floor(Math.min(width / Math.max(1, columns() * charRatio), height / Math.max(1, lines), LARGEST_FIT_TEXT));
    return font >= SMALLEST_FIT_TEXT || !view.bitmap ? { mode: 'text', font: Math.max(font, 1) } : { mode: 'map' };
  }

  function lineText(line, from, to) {
    const slice = view.bytes.subarray(from, to);
    return viewSelect.value === 'walls' ? wallsText(slice) : catVText(slice);
  }

  // The lines in view, with the marked bytes wrapped in <mark>.
  function renderText(layout) {
    const { font } = layout;
    const lineHeight = font;
    const charWidth = font * charRatio;
    layout.lineHeight = lineHeight;
    layout.charWidth = charWidth;
    pre.hidden = false;
    map.hidden = true;
    pre.style.fontSize = `${font}px`;
    space.style.width = `${columns() * charWidth}px`;
    space.style.height = `${lineCount() * lineHeight}px`;
    const first = Math.min(lineCount(), Math.floor(frame.scrollTop / lineHeight));
    const last = Math.min(lineCount(), Math.ceil((frame.scrollTop + frame.clientHeight) / lineHeight) + 1);
    layout.first = first;
    layout.last = last;
    pre.style.top = `${first * lineHeight}px`;
    const nodes = [];
    let plain = '';
    for (let line = first; line < last; ++line) {
      const start = view.shape.lineStarts[line];
      const end = lineEnd(line);
      const mark = view.mark;
      if (mark && mark.start >= start && mark.start < end) {
        nodes.push(plain + lineText(line, start, mark.start));
        const marked = document.createElement('mark');
        marked.textContent = lineText(line, mark.start, Math.min(mark.end, end));
        nodes.push(marked);
        plain = lineText(line, Math.min(mark.end, end), end);
      } else {
        plain += lineText(line, start, end);
      }
      plain += '\n';
    }
    nodes.push(plain);
    pre.replaceChildren(...nodes);
  }

  function renderMap(layout) {
    pre.hidden = true;
    map.hidden = false;
    space.style.width = space.style.height = '1px';
    const { width, height } = view.shape.map;
    const dpr = devicePixelRatio;
    const scale = Math.min((frame.clientWidth * dpr) / width, (frame.clientHeight * dpr) / height);
    const drawnWidth = Math.max(1, Math.floor(width * scale));
    const drawnHeight = Math.max(1, Math.floor(height * scale));
    Object.assign(layout, { scale, dpr, drawnWidth, drawnHeight });
    map.width = drawnWidth;
    map.height = drawnHeight;
    map.style.width = `${drawnWidth / dpr}px`;
    map.style.height = `${drawnHeight / dpr}px`;
    const context = map.getContext('2d');
    // Shrunk, neighbouring cells are averaged so that the cave's shape shows.
    context.imageSmoothingEnabled = scale < 1;
    context.imageSmoothingQuality = 'high';
    context.drawImage(view.bitmap, 0, 0, drawnWidth, drawnHeight);
    if (!view.mark) return;
    const startLine = lineOf(view.mark.start);
    const x = (view.mark.start - view.shape.lineStarts[startLine]) * scale;
    const y = startLine * scale;
    const size = Math.max(scale, 6 * dpr);
    context.strokeStyle = MAP_MARK;
    context.lineWidth = Math.max(2, Math.round(2 * dpr));
    context.strokeRect(x - size, y - size, (view.mark.end - view.mark.start) * scale + 2 * size, 3 * size);
  }

  function lineOf(offset) {
    const starts = view.shape.lineStarts;
    let low = 0;
    let high = starts.length - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (starts[middle] <= offset) low = middle;
      else high = middle - 1;
    }
    return low;
  }

  function render() {
    queued = false;
    if (!view.shape || !view.bytes.length) {
      pre.replaceChildren();
      map.hidden = true;
      space.style.width = space.style.height = '1px';
      view.layout = null;
      return;
    }
    const layout = layOut();
    view.layout = layout;
    if (layout.mode === 'map') renderMap(layout);
    else renderText(layout);
  }

  function queueRender() {
    if (queued) return;
    queued = true;
    requestAnimationFrame(render);
  }

  // The byte under a point of the page, or -1.
  function byteAt(clientX, clientY) {
    const layout = view.layout;
    if (!layout) return -1;
    const box = (layout.mode === 'map' ? map : frame).getBoundingClientRect();
    const scrollX = layout.mode === 'map' ? 0 : frame.scrollLeft - frame.clientLeft;
    const scrollY = layout.mode === 'map' ? 0 : frame.scrollTop - frame.clientTop;
    const x = clientX - box.left + scrollX;
    const y = clientY - box.top + scrollY;
    const cell = layout.mode === 'map' ? layout.scale / layout.dpr : layout.charWidth;
    const line = Math.floor(y / (layout.mode === 'map' ? cell : layout.lineHeight));
    const column = Math.floor(x / cell);
    if (line < 0 || line >= lineCount() || column < 0) return -1;
    const start = view.shape.lineStarts[line];
    const end = lineEnd(line);
    if (layout.mode === 'text' && viewSelect.value === 'cat-v') return byteAtColumn(view.bytes, start, end, column);
    return start + column < end ? start + column : -1;
  }

  frame.addEventListener('scroll', queueRender);
  frame.addEventListener('pointermove', (event) => {
    if (event.pointerType === 'mouse') onPoint(byteAt(event.clientX, event.clientY));
  });
  frame.addEventListener('pointerup', (event) => {
    if (event.pointerType !== 'mouse') onPoint(byteAt(event.clientX, event.clientY));
  });
  viewSelect.addEventListener('change', render);
  zoomSelect.addEventListener('change', () => {
    frame.scrollTop = frame.scrollLeft = 0;
    render();
  });
  new ResizeObserver(queueRender).observe(frame);

  return {
    show(bytes, shape, bitmap) {
      if (view.bitmap && view.bitmap !== bitmap) view.bitmap.close();
      view.bytes = bytes;
      view.shape = shape;
      view.bitmap = bitmap;
      view.mark = null;
      frame.scrollTop = frame.scrollLeft = 0;
      render();
    },
    mark(range) {
      view.mark = range;
      render();
    },
    // Brings a byte into view (zoomed in only: the map shows everything).
    reveal(offset) {
      const layout = view.layout;
      if (layout?.mode !== 'text') return;
      const line = lineOf(offset);
      if (line < layout.first || line >= layout.last - 1) frame.scrollTop = Math.max(0, (line - 2) * layout.lineHeight);
    },
    render,
    byteAt,
    get layout() {
      return view.layout;
    },
  };
}
