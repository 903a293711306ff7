// Runs inside rinkora.js before the game starts (linked with --pre-js).
//
// The page has no thread to read pictures on: a picture decoded in the frame that first
// drew it stopped that frame (a goal burst's sheet for over a second, the "GOAL!" text or a
// mallet's glow for a tenth). Pictures asked for ahead (`Display::preload`, and every image
// and sprite as it is made) are decoded instead by the browser's own image decoder in a
// worker: each cell's visible part comes back as RGBA bytes with its box, and the renderer
// makes one a texture each drawn frame (src/engine/platform/renderer.cpp). The bytes are
// libwebp's to the bit: a picture is read back unpremultiplied through WebGL, a sheet
// stored by rows (its colour X.rgb.webp, the alpha of each row of frames X.a<row>.png)
// through a 2D canvas, as both its parts are opaque. A browser without workers or
// OffscreenCanvas gets 0 from rkReadSheet, and the renderer reads the picture itself.
(function () {
  // The worker's whole code: it runs alone, from a blob: address.
  function pictureWorker() {
    var opts = { premultiplyAlpha: 'none', colorSpaceConversion: 'none' };
    var queue = Promise.resolve();
    var dropped = {};
    self.onmessage = function (e) {
      if (e.data.drop) {
        dropped[e.data.drop] = true;
        return;
      }
      queue = queue.then(function () {
        if (dropped[e.data.id]) return delete dropped[e.data.id];
        return (e.data.byRows ? sheet(e.data) : picture(e.data)).catch(function (err) {
          self.postMessage({ id: e.data.id, error: String((err && err.message) || err) });
        });
      });
    };
    function decode(bytes, type) {
      return createImageBitmap(new Blob([bytes], { type: type }), opts);
    }
    // The pixels of w by h at (sx, sy) in bmp, exactly as decoded (opaque pictures only:
    // a 2D canvas holds its pixels premultiplied).
    function pixels(ctx, bmp, sx, sy, w, h) {
      ctx.drawImage(bmp, sx, sy, w, h, 0, 0, w, h);
      return ctx.getImageData(0, 0, w, h).data;
    }
    // Every pixel of bmp as decoded, alpha unpremultiplied: through a texture of WebGL's.
    var gl = null;
    function exactPixels(bmp) {
      if (!gl) gl = new OffscreenCanvas(1, 1).getContext('webgl', { premultipliedAlpha: false, antialias: false, depth: false });
      if (!gl) throw new Error('no WebGL in the worker');
      var tex = gl.createTexture(), fb = gl.createFramebuffer();
      gl.bindTexture(gl.TEXTURE_2D, tex);
      gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
      gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
      gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, bmp);
      gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
      gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, tex, 0);
      var out = new Uint8Array(bmp.width * bmp.height * 4);
      if (gl.checkFramebufferStatus(gl.FRAMEBUFFER) === gl.FRAMEBUFFER_COMPLETE)
        gl.readPixels(0, 0, bmp.width, bmp.height, gl.RGBA, gl.UNSIGNED_BYTE, out);
      var failed = gl.getError() !== gl.NO_ERROR || gl.checkFramebufferStatus(gl.FRAMEBUFFER) !== gl.FRAMEBUFFER_COMPLETE;
      gl.bindFramebuffer(gl.FRAMEBUFFER, null);
      gl.deleteFramebuffer(fb);
      gl.deleteTexture(tex);
      if (failed) throw new Error('WebGL could not read the picture back');
      return out;
    }
    // A picture of cols by rows cells of fw by fh pixels.
    function picture(m) {
      return decode(m.files[0], 'image/webp').then(function (bmp) {
        var w = bmp.width, h = bmp.height;
        if (w !== m.fw * m.cols || h !== m.fh * m.rows) throw new Error('it is ' + w + 'x' + h + ', not ' + m.fw * m.cols + 'x' + m.fh * m.rows);
        var px = exactPixels(bmp);
        bmp.close();
        var opaque = true;
        for (var i = 3; i < px.length && opaque; i += 4) opaque = px[i] === 255;
        for (var r = 0; r < m.rows; ++r)
          for (var c = 0; c < m.cols; ++c) cell(m, r * m.cols + c, px, px, 3, w, c * m.fw, r * m.fh, opaque);
      });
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
            for (var c = 0; c < m.cols; ++c)
              cell(m, r * m.cols + c, pixels(ctx, colour, c * fw, r * fh, fw, fh), pixels(ctx, alpha, c * fw, 0, fw, fh), 0, fw, 0, 0, false);
            alpha.close();
            return next();
          });
        }
        return next();
      });
    }
    // One cell at (sx, sy) of rgb (stride pixels a row), its alpha at aOff in each pixel of
    // a: the box of its pixels that are not wholly see-through, and that part as RGBA.
    function cell(m, index, rgb, a, aOff, stride, sx, sy, opaque) {
      var fw = m.fw, fh = m.fh;
      var x0 = fw, y0 = fh, x1 = -1, y1 = -1;
      for (var y = 0; y < fh; ++y) {
        var at = ((sy + y) * stride + sx) * 4 + aOff, first = -1, last = -1;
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
        self.postMessage({ id: m.id, index: index, box: [0, 0, 0, 0], opaque: opaque, pixels: null });
        return;
      }
      var w = x1 - x0 + 1, h = y1 - y0 + 1;
      var part = new Uint8Array(w * h * 4);
      for (var py = 0; py < h; ++py) {
        var from = ((sy + y0 + py) * stride + sx + x0) * 4, to = py * w * 4;
        part.set(rgb.subarray(from, from + w * 4), to);
        if (rgb !== a) for (var px = 0; px < w; ++px) part[to + px * 4 + 3] = a[from + px * 4 + aOff];
      }
      self.postMessage({ id: m.id, index: index, box: [x0, y0, w, h], opaque: opaque, pixels: part }, [part.buffer]);
    }
  }

  Module['rkPictureWorker'] = pictureWorker; // the worker's code, for the tests
  // For scripts and tests: pictures handed to the worker (sheets stored by rows of them),
  // cells taken, pictures it could not decode, pictures the renderer read on the spot, and
  // the cells' bytes taken.
  var st = (Module['rkPictures'] = { sheets: 0, byRows: 0, frames: 0, failed: 0, onSpot: 0, bytes: 0 });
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

  // Starts decoding the picture at file (cols by rows cells of fw by fh pixels; byRows: a
  // sheet stored by rows, file its colour): its number, or 0 when it is left to the renderer.
  Module['rkReadSheet'] = function (file, fw, fh, cols, rows, byRows) {
    if (!start()) return 0;
    var base = file.slice(0, file.length - '.rgb.webp'.length);
    var files = [];
    try {
      files.push(FS.readFile(file));
      for (var r = 0; byRows && r < rows; ++r) files.push(FS.readFile(base + '.a' + r + '.png'));
    } catch (e) {
      return 0; // a part missing: the renderer names it
    }
    var id = nextId++;
    reading[id] = true;
    st.sheets++;
    if (byRows) st.byRows++;
    worker.postMessage({ id: id, files: files, fw: fw, fh: fh, cols: cols, rows: rows, byRows: !!byRows }, files.map(function (f) { return f.buffer; }));
    return id;
  };
  // The next cell that came: writes its picture, index, box (x, y, w, h) and whether the
  // picture is opaque at out (seven ints; index -1 when the picture failed) and gives 1, or
  // 0 when none waits.
  Module['rkSheetFrame'] = function (out) {
    if (!arrived.length) return 0;
    var m = arrived[0];
    var box = m.box || [0, 0, 0, 0];
    HEAP32.set([m.id, m.error ? -1 : m.index, box[0], box[1], box[2], box[3], m.opaque ? 1 : 0], out >> 2);
    if (m.error) {
      st.failed++;
      console.warn('rinkora: the browser could not decode a picture (' + m.error + '); the game reads it itself');
      arrived.shift();
      delete reading[m.id];
    }
    return 1;
  };
  // Rows y to y + rows of the cell rkSheetFrame named, copied to to.
  Module['rkSheetRows'] = function (to, y, rows) {
    var m = arrived[0];
    if (!m || !m.pixels) return;
    var stride = m.box[2] * 4;
    HEAPU8.set(m.pixels.subarray(y * stride, (y + rows) * stride), to);
    st.bytes += rows * stride;
  };
  // The same rows as they are ({w, bytes}), for the renderer to upload itself.
  Module['rkSheetPart'] = function (y, rows) {
    var m = arrived[0];
    if (!m || !m.pixels) return null;
    var stride = m.box[2] * 4;
    st.bytes += rows * stride;
    return { w: m.box[2], bytes: m.pixels.subarray(y * stride, (y + rows) * stride) };
  };
  // That cell is taken: the next one may come.
  Module['rkSheetDone'] = function () {
    if (arrived.shift()) st.frames++;
  };
  Module['rkDropSheet'] = function (id) {
    if (worker && reading[id]) worker.postMessage({ drop: id });
    delete reading[id];
    arrived = arrived.filter(function (m) { return m.id !== id; });
  };
})();
