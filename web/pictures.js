// Runs inside rinkora.js before the game starts (linked with --pre-js).
//
// The page has no thread to read pictures on, and a goal burst's sheet took a whole
// second or more to decode in the frame that first drew it. A sheet stored by rows (its
// colour X.rgb.webp, the alpha of each row of frames X.a<row>.png) is decoded instead by
// the browser's own image decoder in a worker: each frame's visible part comes back as
// RGBA bytes with its box, and the renderer takes one an animation frame
// (src/engine/platform/renderer.cpp). A browser without workers or OffscreenCanvas gets
// 0 from rkReadSheet, and the renderer reads the sheet itself.
(function () {
  // The worker's whole code: it runs alone, from a blob: address.
  function pictureWorker() {
    var opts = { premultiplyAlpha: 'none', colorSpaceConversion: 'none' };
    var queue = Promise.resolve();
    self.onmessage = function (e) {
      queue = queue.then(function () {
        return sheet(e.data).catch(function (err) {
          self.postMessage({ id: e.data.id, error: String((err && err.message) || err) });
        });
      });
    };
    function decode(bytes, type) {
      return createImageBitmap(new Blob([bytes], { type: type }), opts);
    }
    // The pixels of w by h at (sx, sy) in bmp, exactly as decoded.
    function pixels(ctx, bmp, sx, sy, w, h) {
      ctx.drawImage(bmp, sx, sy, w, h, 0, 0, w, h);
      return ctx.getImageData(0, 0, w, h, { colorSpace: 'srgb' }).data;
    }
    function sheet(m) {
      var fw = m.fw, fh = m.fh;
      var canvas = new OffscreenCanvas(fw, fh);
      var ctx = canvas.getContext('2d', { willReadFrequently: true });
      ctx.imageSmoothingEnabled = false;
      ctx.globalCompositeOperation = 'copy';
      return decode(m.files[0], 'image/webp').then(function (colour) {
        if (colour.width !== fw * m.cols || colour.height !== fh * m.rows)
          throw new Error('the colour is ' + colour.width + 'x' + colour.height + ', not ' + fw * m.cols + 'x' + fh * m.rows);
        var row = 0;
        function next() {
          if (row >= m.rows) {
            colour.close();
            return;
          }
          var r = row++;
          return decode(m.files[1 + r], 'image/png').then(function (alpha) {
            if (alpha.width !== colour.width || alpha.height !== fh)
              throw new Error('the alpha of row ' + r + ' is ' + alpha.width + 'x' + alpha.height);
            for (var c = 0; c < m.cols; ++c) frame(r * m.cols + c, pixels(ctx, colour, c * fw, r * fh, fw, fh), pixels(ctx, alpha, c * fw, 0, fw, fh));
            alpha.close();
            return next();
          });
        }
        return next();
      });
      // One frame: the box of its pixels that are not wholly see-through, and that part
      // as RGBA with the alpha put in.
      function frame(index, rgb, a) {
        var x0 = fw, y0 = fh, x1 = -1, y1 = -1;
        for (var y = 0; y < fh; ++y) {
          var at = y * fw * 4, first = -1, last = -1;
          for (var x = 0; x < fw; ++x)
            if (a[at + x * 4] !== 0) {
              if (first < 0) first = x;
              last = x;
            }
          if (first < 0) continue;
          if (first < x0) x0 = first;
          if (last > x1) x1 = last;
          if (y0 > y) y0 = y;
          y1 = y;
        }
        if (x1 < 0) {
          self.postMessage({ id: m.id, index: index, box: [0, 0, 0, 0], pixels: null });
          return;
        }
        var w = x1 - x0 + 1, h = y1 - y0 + 1;
        var part = new Uint8Array(w * h * 4);
        for (var py = 0; py < h; ++py) {
          var from = ((y0 + py) * fw + x0) * 4, to = py * w * 4;
          part.set(rgb.subarray(from, from + w * 4), to);
          for (var px = 0; px < w; ++px) part[to + px * 4 + 3] = a[from + px * 4];
        }
        self.postMessage({ id: m.id, index: index, box: [x0, y0, w, h], pixels: part }, [part.buffer]);
      }
    }
  }

  Module['rkPictureWorker'] = pictureWorker; // the worker's code, for the tests
  // For scripts and tests: sheets handed to the worker, frames taken, sheets it could not decode.
  var st = (Module['rkPictures'] = { sheets: 0, frames: 0, failed: 0 });
  var worker = null, broken = !(typeof Worker === 'function' && typeof OffscreenCanvas === 'function' && typeof createImageBitmap === 'function');
  var nextId = 1;
  var arrived = []; // frames (and failures) not taken yet, in order
  var reading = {}; // the sheets asked for and not dropped, by id
  function start() {
    if (worker || broken) return worker;
    try {
      var code = '(' + pictureWorker.toString() + ')()';
      worker = new Worker(URL.createObjectURL(new Blob([code], { type: 'text/javascript' })));
    } catch (e) {
      broken = true;
      console.warn('rinkora: no picture worker: ' + e);
      return null;
    }
    worker.onmessage = function (e) {
      if (reading[e.data.id]) arrived.push(e.data);
    };
    worker.onerror = function (e) {
      // Every sheet still on its way is read by the renderer instead.
      broken = true;
      for (var id in reading) arrived.push({ id: Number(id), error: 'the picture worker failed: ' + (e.message || e) });
    };
    return worker;
  }

  // Starts decoding the sheet whose colour is at colour (frames of fw by fh pixels, cols
  // by rows of them): its number, or 0 when it is left to the renderer.
  Module['rkReadSheet'] = function (colour, fw, fh, cols, rows) {
    if (!start()) return 0;
    var base = colour.slice(0, colour.length - '.rgb.webp'.length);
    var files = [];
    try {
      files.push(FS.readFile(colour));
      for (var r = 0; r < rows; ++r) files.push(FS.readFile(base + '.a' + r + '.png'));
    } catch (e) {
      return 0; // a part missing: the renderer names it
    }
    var id = nextId++;
    reading[id] = true;
    st.sheets++;
    worker.postMessage({ id: id, files: files, fw: fw, fh: fh, cols: cols, rows: rows }, files.map(function (f) { return f.buffer; }));
    return id;
  };
  // The next frame that came: writes its sheet, index and box (x, y, w, h) at out (six
  // ints; index -1 when the sheet failed) and gives 1, or 0 when none waits.
  Module['rkSheetFrame'] = function (out) {
    if (!arrived.length) return 0;
    var m = arrived[0];
    var box = m.box || [0, 0, 0, 0];
    HEAP32.set([m.id, m.error ? -1 : m.index, box[0], box[1], box[2], box[3]], out >> 2);
    if (m.error) {
      st.failed++;
      console.warn('rinkora: the browser could not decode a picture (' + m.error + '); the game reads it itself');
      arrived.shift();
      delete reading[m.id];
    }
    return 1;
  };
  // The pixels of the frame rkSheetFrame named, copied to to; that frame is then gone.
  Module['rkSheetPixels'] = function (to) {
    var m = arrived.shift();
    if (m && m.pixels && to) HEAPU8.set(m.pixels, to);
    if (m) st.frames++;
  };
  Module['rkDropSheet'] = function (id) {
    delete reading[id];
    arrived = arrived.filter(function (m) { return m.id !== id; });
  };
})();
