// Runs inside rinkora.js before the game starts (linked with --pre-js).
//
// The saved tables live in /documents, an IndexedDB-backed folder: it is filled from
// IndexedDB before main() runs, and the engine's frame loop copies it back after every
// change (see src/engine/web.cpp). Module.rkDocuments tells scripts and tests how far
// that has got.
(function () {
  var documents = '/documents';
  Module['arguments'] = (Module['arguments'] || []).concat(['--documents', documents]);
  Module['rkDocuments'] = { path: documents, loaded: false, busy: false, again: false, syncs: 0, errors: 0 };

  Module['preRun'] = [].concat(Module['preRun'] || []);
  Module['preRun'].push(function () {
    var st = Module['rkDocuments'];
    FS.mkdir(documents);
    FS.mount(IDBFS, {}, documents);
    addRunDependency('rk-documents');
    FS.syncfs(true, function (err) {
      // A browser without IndexedDB (or a private window that refuses it) still plays;
      // nothing is kept past the page.
      if (err) {
        st.errors++;
        console.warn('rinkora: saved tables are not kept on this browser:', err);
      }
      st.loaded = true;
      removeRunDependency('rk-documents');
    });
  });

  // Browsers start audio only from a gesture that ends: touchend, pointerup, a key or a
  // click, never touchstart. SDL opens its AudioContext early; resume it on the first
  // such gesture (and again after the browser suspends it).
  function resumeAudio() {
    var sdl = Module['SDL2'];
    var ctx = sdl && sdl.audioContext;
    if (ctx && ctx.state !== 'running' && ctx.resume) ctx.resume();
  }
  if (typeof document !== 'undefined') {
    ['touchend', 'pointerup', 'mouseup', 'keydown', 'click'].forEach(function (type) {
      document.addEventListener(type, resumeAudio, { capture: true, passive: true });
    });
  }
})();
