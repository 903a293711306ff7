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
})();
