// Runs inside rinkora.js before the game starts (linked with --pre-js).
//
// The saved tables live in /documents, in memory, one IndexedDB record per file. The
// folder is filled from IndexedDB before main() runs. When the game has written a file
// whole, the engine calls Module.rkKeepDocument: that one file goes to IndexedDB, and to
// the page's other tabs over a BroadcastChannel, which put it in their own folder at once
// (before their next read of it). A tab never writes back files it did not change, so
// two tabs cannot wipe each other's saves. Each copy carries a stamp (time, tab): of two
// saves of one file the later wins, in IndexedDB and in every tab alike.
//
// Module.rkDocuments tells scripts and tests how far that has got.
(function () {
  var documents = '/documents';
  var dbName = 'rinkora', storeName = 'documents';
  Module['arguments'] = (Module['arguments'] || []).concat(['--documents', documents]);
  var st = (Module['rkDocuments'] = { path: documents, loaded: false, saves: 0, pending: 0, received: 0, errors: 0 });
  var tab = Math.random().toString(36).slice(2) + Date.now().toString(36);
  var stamps = {}; // the stamp of the copy of each file this tab holds
  var db = null;
  var channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel('rinkora-documents') : null;
  // What other tabs saved while this one was starting, taken once the folder exists.
  var early = [];
  if (channel)
    channel.onmessage = function (e) {
      st.received++;
      if (early) early.push(e.data);
      else take(e.data);
    };

  function newer(a, b) {
    return !b || a[0] > b[0] || (a[0] === b[0] && a[1] > b[1]);
  }
  function failed(what, err) {
    st.errors++;
    console.warn('rinkora: ' + what + ':', err);
  }
  // A copy from IndexedDB or another tab, when it is newer than this tab's.
  function take(rec) {
    if (!rec || typeof rec.name !== 'string' || rec.name.indexOf('/') >= 0 || !newer(rec.stamp, stamps[rec.name])) return;
    FS.writeFile(documents + '/' + rec.name, rec.data);
    stamps[rec.name] = rec.stamp;
  }

  // Writes the record unless IndexedDB already holds a newer copy (another tab's).
  function store(rec) {
    if (!db) return;
    st.pending++;
    var tx = db.transaction(storeName, 'readwrite');
    var os = tx.objectStore(storeName);
    os.get(rec.name).onsuccess = function (e) {
      var old = e.target.result;
      if (!old || newer(rec.stamp, old.stamp)) os.put(rec, rec.name);
    };
    tx.oncomplete = function () {
      st.pending--;
      st.saves++;
    };
    tx.onerror = tx.onabort = function () {
      st.pending--;
      failed('could not save ' + rec.name + ' to IndexedDB', tx.error);
    };
  }

  Module['rkKeepDocument'] = function (path) {
    if (path.indexOf(documents + '/') !== 0) return;
    var name = path.slice(documents.length + 1);
    if (name.indexOf('/') >= 0) return;
    var data;
    try {
      data = FS.readFile(path);
    } catch (e) {
      return failed('could not read ' + path, e);
    }
    var before = stamps[name];
    var rec = { name: name, data: data, stamp: [Math.max(Date.now(), before ? before[0] + 1 : 0), tab] };
    stamps[name] = rec.stamp;
    if (channel) channel.postMessage(rec);
    store(rec);
  };

  Module['preRun'] = [].concat(Module['preRun'] || []);
  Module['preRun'].push(function () {
    FS.mkdir(documents);
    // A browser without IndexedDB (or a private window that refuses it) still plays;
    // nothing is kept past the page.
    var done = function () {
      early.forEach(take);
      early = null;
      st.loaded = true;
      removeRunDependency('rk-documents');
    };
    addRunDependency('rk-documents');
    var req;
    try {
      req = indexedDB.open(dbName, 1);
    } catch (e) {
      failed('saved tables are not kept on this browser', e);
      return done();
    }
    req.onupgradeneeded = function () {
      req.result.createObjectStore(storeName);
    };
    req.onerror = function () {
      failed('saved tables are not kept on this browser', req.error);
      done();
    };
    req.onsuccess = function () {
      db = req.result;
      var all = db.transaction(storeName, 'readonly').objectStore(storeName).getAll();
      all.onsuccess = function () {
        all.result.forEach(take);
        done();
      };
      all.onerror = function () {
        failed('could not read the saved tables', all.error);
        done();
      };
    };
  });
})();
