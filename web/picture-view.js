// The picture panel: the decoder's own pixels drawn into a canvas that is
// sized in device pixels, with nearest-neighbour scaling, so that the picture
// stays two-coloured at every device pixel ratio and zoom. At "fit" the whole
// picture fills the panel (an integer scale where it is larger than one);
// zoomed, one picture pixel is `zoom` device pixels and the frame scrolls over
// a spacer of the picture's size while the canvas draws the visible part.
export const ZOOMS = [1, 2, 3, 4, 6, 8, 12, 16, 24, 32];
const TAP_SLOP = 4;
const MARK_COLOUR = '#ff7a00';

export function createPictureView({ frame, space, canvas, mark, zoomLabel, onPoint }) {
  const view = { source: null, side: 0, zoom: 'fit', pixels: [], layout: null };
  let queued = false;

  // The smallest step of whole CSS pixels that is also whole device pixels
  // (1 at ratios 1 and 2, 2 at 1.5, 4 at 1.25): the canvas stands on such a
  // step, because the compositor puts it on whole CSS pixels.
  function step(dpr) {
    for (let css = 1; css < 16; ++css) if (Math.abs(css * dpr - Math.round(css * dpr)) < 1e-6) return css;
    return 1;
  }

  function fitScale() {
    const dpr = devicePixelRatio;
    // Less the room to move onto such a step.
    const room = Math.ceil(step(dpr) * dpr);
    const scale = (Math.min(Math.floor(frame.clientWidth * dpr), Math.floor(frame.clientHeight * dpr)) - room) / view.side;
    return scale >= 1 ? Math.floor(scale) : scale;
  }

  // The offset from the frame's inside edge at `origin` (CSS pixels in the
  // viewport) to the first whole step at or after `origin + offset`.
  function onStep(origin, offset, dpr) {
    const unit = step(dpr);
    return Math.ceil((origin + offset) / unit - 1e-6) * unit - origin;
  }

  // Where the canvas stands and what it shows, all in device pixels.
  function layOut() {
    const dpr = devicePixelRatio;
    const room = Math.ceil(step(dpr) * dpr);
    const width = Math.floor(frame.clientWidth * dpr) - room;
    const height = Math.floor(frame.clientHeight * dpr) - room;
    const scale = view.zoom === 'fit' ? fitScale() : view.zoom;
    const content = Math.max(1, Math.floor(view.side * scale));
    const zoomed = view.zoom !== 'fit' && content > Math.min(width, height);
    const left = zoomed ? frame.scrollLeft * dpr : 0;
    const top = zoomed ? frame.scrollTop * dpr : 0;
    const box = frame.getBoundingClientRect();
    const centre = (free) => (free > 0 ? Math.floor(free / 2) / dpr : 0);
    return {
      dpr,
      scale,
      content,
      zoomed,
      width: Math.min(width, content),
      height: Math.min(height, content),
      originX: left / scale,
      originY: top / scale,
      cssLeft: frame.scrollLeft + onStep(box.left + frame.clientLeft, centre(width - content), dpr),
      cssTop: frame.scrollTop + onStep(box.top + frame.clientTop, centre(height - content), dpr),
    };
  }

  // The smallest whole number of CSS pixels that is a whole number of device
  // pixels and holds `size` device pixels: the compositor then shows the
  // canvas as it is, without resampling. Zoomed, the canvas must not reach
  // past the view (it would widen the scrolled area): the largest not larger.
  function wholeCss(size, dpr, notLarger) {
    const start = notLarger ? Math.floor(size / dpr) : Math.ceil(size / dpr);
    for (let more = 0; more < 16; ++more) {
      const css = notLarger ? start - more : start + more;
      if (Math.abs(css * dpr - Math.round(css * dpr)) < 1e-6) return css;
    }
    return start;
  }

  function place(target, layout) {
    const cssWidth = wholeCss(layout.width, layout.dpr, layout.zoomed);
    const cssHeight = wholeCss(layout.height, layout.dpr, layout.zoomed);
    const width = Math.round(cssWidth * layout.dpr);
    const height = Math.round(cssHeight * layout.dpr);
    if (target.width !== width) target.width = width;
    if (target.height !== height) target.height = height;
    target.style.width = `${cssWidth}px`;
    target.style.height = `${cssHeight}px`;
    target.style.left = `${layout.cssLeft}px`;
    target.style.top = `${layout.cssTop}px`;
  }

  function drawPicture(layout) {
    const context = canvas.getContext('2d');
    context.imageSmoothingEnabled = false;
    context.fillStyle = '#000';
    context.fillRect(0, 0, canvas.width, canvas.height);
    if (!view.source) return;
    const { scale, originX, originY } = layout;
    const x = Math.floor(originX);
    const y = Math.floor(originY);
    const columns = Math.min(view.side - x, Math.ceil(layout.width / scale) + 1);
    const rows = Math.min(view.side - y, Math.ceil(layout.height / scale) + 1);
    if (columns <= 0 || rows <= 0) return;
    const dx = -Math.round((originX - x) * scale);
    const dy = -Math.round((originY - y) * scale);
    const fit = view.zoom === 'fit';
    context.drawImage(view.source, x, y, columns, rows, dx, dy, fit ? layout.content : columns * scale, fit ? layout.content : rows * scale);
  }

  // The highlighted pixels, each at least one device pixel, and a box around
  // them where they would be too small to find.
  function drawMark(layout) {
    const context = mark.getContext('2d');
    context.clearRect(0, 0, mark.width, mark.height);
    if (!view.pixels.length) return;
    const { scale, originX, originY } = layout;
    const size = Math.max(1, scale);
    context.fillStyle = MARK_COLOUR;
    let [minX, minY, maxX, maxY] = [Infinity, Infinity, -Infinity, -Infinity];
    for (const [x, y] of view.pixels) {
      const left = Math.floor((x - originX) * scale);
      const top = Math.floor((y - originY) * scale);
      context.fillRect(left, top, size, size);
      [minX, minY, maxX, maxY] = [Math.min(minX, left), Math.min(minY, top), Math.max(maxX, left + size), Math.max(maxY, top + size)];
    }
    if (scale >= 4) return;
    const margin = 6 * layout.dpr;
    context.strokeStyle = MARK_COLOUR;
    context.lineWidth = Math.max(2, Math.round(2 * layout.dpr));
    context.strokeRect(minX - margin, minY - margin, maxX - minX + 2 * margin, maxY - minY + 2 * margin);
  }

  function render() {
    queued = false;
    zoomLabel.textContent = view.zoom === 'fit' ? 'fit' : `${view.zoom}:1`;
    if (!view.side) {
      canvas.hidden = mark.hidden = true;
      space.style.width = space.style.height = '1px';
      return;
    }
    canvas.hidden = mark.hidden = false;
    const dpr = devicePixelRatio;
    const zoomedSize = view.zoom === 'fit' ? 1 : (view.side * view.zoom) / dpr;
    space.style.width = space.style.height = `${zoomedSize}px`;
    const layout = layOut();
    view.layout = layout;
    frame.classList.toggle('zoomed', layout.zoomed);
    place(canvas, layout);
    place(mark, layout);
    drawPicture(layout);
    drawMark(layout);
  }

  function queueRender() {
    if (queued) return;
    queued = true;
    requestAnimationFrame(render);
  }

  function setZoom(zoom) {
    const before = view.layout;
    view.zoom = zoom;
    if (!view.side || !before) return render();
    // Keep the middle of the view where it was.
    const middleX = before.originX + before.width / before.scale / 2;
    const middleY = before.originY + before.height / before.scale / 2;
    render();
    if (zoom !== 'fit') {
      const dpr = devicePixelRatio;
      frame.scrollLeft = (middleX * zoom - frame.clientWidth * dpr / 2) / dpr;
      frame.scrollTop = (middleY * zoom - frame.clientHeight * dpr / 2) / dpr;
      render();
    }
  }

  const currentScale = () => (view.zoom === 'fit' ? fitScale() : view.zoom);
  const zoomIn = () => setZoom(ZOOMS.find((zoom) => zoom > currentScale()) ?? ZOOMS[ZOOMS.length - 1]);
  function zoomOut() {
    const smaller = ZOOMS.filter((zoom) => zoom < currentScale() && zoom >= fitScale());
    setZoom(view.zoom === 'fit' || !smaller.length ? 'fit' : smaller[smaller.length - 1]);
  }

  // The picture pixel under a point of the page, or null.
  function pixelAt(clientX, clientY) {
    const layout = view.layout;
    if (!view.side || !layout) return null;
    const box = canvas.getBoundingClientRect();
    const x = Math.floor(layout.originX + ((clientX - box.left) * layout.dpr) / layout.scale);
    const y = Math.floor(layout.originY + ((clientY - box.top) * layout.dpr) / layout.scale);
    return x >= 0 && y >= 0 && x < view.side && y < view.side ? [x, y] : null;
  }

  // Hover points with a mouse; a drag pans when zoomed; a tap points.
  let drag = null;
  frame.addEventListener('pointerdown', (event) => {
    drag = { x: event.clientX, y: event.clientY, left: frame.scrollLeft, top: frame.scrollTop, moved: false };
    if (view.layout?.zoomed) frame.setPointerCapture(event.pointerId);
  });
  frame.addEventListener('pointermove', (event) => {
    if (!drag) {
      if (event.pointerType === 'mouse') onPoint(pixelAt(event.clientX, event.clientY));
      return;
    }
    const dx = event.clientX - drag.x;
    const dy = event.clientY - drag.y;
    drag.moved ||= Math.hypot(dx, dy) > TAP_SLOP;
    if (drag.moved && view.layout?.zoomed) {
      frame.classList.add('dragging');
      frame.scrollLeft = drag.left - dx;
      frame.scrollTop = drag.top - dy;
    }
  });
  const endDrag = (event) => {
    if (drag && !drag.moved && event.type === 'pointerup') onPoint(pixelAt(event.clientX, event.clientY));
    drag = null;
    frame.classList.remove('dragging');
  };
  frame.addEventListener('pointerup', endDrag);
  frame.addEventListener('pointercancel', endDrag);
  frame.addEventListener('scroll', queueRender);
  frame.addEventListener('keydown', (event) => {
    const action = { '+': zoomIn, '=': zoomIn, '-': zoomOut, 0: () => setZoom('fit'), 1: () => setZoom(1) }[event.key];
    if (action && !event.ctrlKey && !event.metaKey && !event.altKey) {
      event.preventDefault();
      action();
    }
  });
  new ResizeObserver(queueRender).observe(frame);
  addEventListener('resize', queueRender);

  return {
    show(source, side) {
      view.source = source;
      view.side = source ? side : 0;
      view.pixels = [];
      render();
    },
    highlight(pixels) {
      view.pixels = pixels;
      if (view.layout && view.side) drawMark(view.layout);
    },
    render,
    setZoom,
    zoomIn,
    zoomOut,
    pixelAt,
    get zoom() {
      return view.zoom;
    },
    get highlighted() {
      return view.pixels;
    },
    get layout() {
      return view.layout;
    },
  };
}
